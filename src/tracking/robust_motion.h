// The robust mode's flow and box motion: every point followed coarse to
// fine through the pyramid from its own guess and checked by following it
// back, and a box moved by the consistent motion of the points inside it.
#ifndef VISTREL_TRACKING_ROBUST_MOTION_H_
#define VISTREL_TRACKING_ROBUST_MOTION_H_

#include "foundation/geometry.h"
#include "tracking/frame_pair.h"
#include "tracking/optical_flow.h"

namespace vistrel {
namespace client_vision {

// A point followed back from where it was found must land within this many
// pixels of where it started.
constexpr float kMaxRoundTripError = 1.0f;

// Follows the point (x, y) of the flow's first frame into its second one,
// from the coarsest pyramid level to full resolution, starting from guess
// (level-0 pixels); a level whose solve fails keeps the guess of the level
// above. Then follows the found point back the same way. True, with
// *found the point in the second frame, when both full-resolution solves
// succeed and the round trip ends within kMaxRoundTripError of (x, y);
// *found is only meaningful then.
bool FollowPointBothWays(const OpticalFlow& flow, float x, float y,
                         const Point2f& guess, Point2f* found);

// How a box moved over one frame step, from the points inside it.
struct BoxMotion {
  Point2f translation{0.0f, 0.0f};
  float scale = 1.0f;
  // Features of the pair that lie inside the box, those followed, and
  // those among them that agree with the translation.
  int inside = 0;
  int followed = 0;
  int inliers = 0;
  // The picture's motion: the median motion of the followed features
  // outside the box.
  Point2f picture{0.0f, 0.0f};
};

// The median motion of the followed features inside box, recomputed over
// those within a few median deviations of it; the scale is the median
// ratio of their pairwise distances (pairs at least a quarter of the box's
// smaller side apart), kept within [1 / 1.1, 1.1] and 1 with fewer than
// three inliers. When at least three of the followed features, and at
// least a fifth of them, move by more than 0.75 pixels against the
// picture's motion (that of the features outside the box), only those
// count: the others are the background seen through the box. With no
// followed feature inside, the median motion of all the pair's followed
// features (the picture's), scale 1.
BoxMotion EstimateBoxMotion(const FramePair& pair, const BoundingBox& box);

// The median motion of every followed feature of the pair outside box;
// (0, 0) when there is none.
Point2f MedianMotionOutside(const FramePair& pair, const BoundingBox& box);

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_ROBUST_MOTION_H_
