#include "tracking/robust_motion.h"

#include <algorithm>
#include <cmath>

#include "foundation/image_data.h"

namespace vistrel {
namespace client_vision {

namespace {

// Inliers lie within this many median absolute deviations of the median
// motion, and never need to be closer than kMinInlierDistance pixels.
constexpr float kInlierDeviations = 3.0f;
constexpr float kMinInlierDistance = 1.0f;
// Scale from at most this many inliers (their pairs), within these bounds.
constexpr int kMaxScalePoints = 24;
constexpr float kMaxScaleStep = 1.1f;
constexpr int kMinScaleInliers = 3;
// Features that move by more than kStaticDistance pixels against the
// picture move on their own; at least kMinMovingFeatures of them, and at
// least one in kMovingShareDenominator of the box's followed features.
constexpr float kStaticDistance = 0.75f;
constexpr int kMinMovingFeatures = 3;
constexpr int kMovingShareDenominator = 5;

// The median of values[0 .. n) (the upper one of an even count), reordering
// them; 0 for none.
float Median(float* values, int n) {
  if (n <= 0) return 0.0f;
  float* middle = values + n / 2;
  std::nth_element(values, middle, values + n);
  return *middle;
}

// The level-0 flow of (x, y) from level kNumPyramidLevels - 1 down to 0,
// starting at *flow_out (the guess); backwards from the second frame to the
// first when reverse. A level whose solve fails keeps the guess of the one
// above; true when the full-resolution solve succeeded.
bool CoarseToFine(const OpticalFlow& flow, float x, float y, bool reverse,
                  Point2f* flow_out) {
  bool solved = false;
  for (int level = ImageData::kNumPyramidLevels - 1; level >= 0; --level) {
    float dx = flow_out->x;
    float dy = flow_out->y;
    solved = flow.FindFlowAtPointReversible(level, x, y, reverse, &dx, &dy) &&
             std::isfinite(dx) && std::isfinite(dy);
    if (solved) *flow_out = Point2f{dx, dy};
  }
  return solved;
}

// Of the n features (index, motion xs, ys), keeps those that move against
// picture when at least kMinMovingFeatures of them do, and at least one in
// kMovingShareDenominator, but not all; returns how many are kept.
int KeepOwnMotion(const Point2f& picture, int n, int* index, float* xs,
                  float* ys) {
  bool moving[kMaxFeaturesPerFrame];
  int count = 0;
  for (int k = 0; k < n; ++k) {
    moving[k] = std::hypot(xs[k] - picture.x, ys[k] - picture.y) > kStaticDistance;
    if (moving[k]) ++count;
  }
  if (count < kMinMovingFeatures || count == n ||
      count * kMovingShareDenominator < n) {
    return n;
  }
  int m = 0;
  for (int k = 0; k < n; ++k) {
    if (!moving[k]) continue;
    index[m] = index[k];
    xs[m] = xs[k];
    ys[m] = ys[k];
    ++m;
  }
  return m;
}

}  // namespace

bool FollowPointBothWays(const OpticalFlow& flow, float x, float y,
                         const Point2f& guess, Point2f* found) {
  Point2f forward = guess;
  if (!CoarseToFine(flow, x, y, false, &forward)) return false;
  const float x2 = x + forward.x;
  const float y2 = y + forward.y;
  Point2f backward{-forward.x, -forward.y};
  if (!CoarseToFine(flow, x2, y2, true, &backward)) return false;
  const float ex = forward.x + backward.x;
  const float ey = forward.y + backward.y;
  found->x = x2;
  found->y = y2;
  // Also false for a NaN error.
  return ex * ex + ey * ey <= kMaxRoundTripError * kMaxRoundTripError;
}

Point2f MedianMotionOutside(const FramePair& pair, const BoundingBox& box) {
  float xs[kMaxFeaturesPerFrame];
  float ys[kMaxFeaturesPerFrame];
  int n = 0;
  for (int i = 0; i < pair.number_of_features_ && i < kMaxFeaturesPerFrame; ++i) {
    if (!pair.optical_flow_found_feature_[i]) continue;
    const Feature& p = pair.frame1_features_[i];
    if (box.Contains(Point2f{p.x, p.y})) continue;
    xs[n] = pair.frame2_features_[i].x - p.x;
    ys[n] = pair.frame2_features_[i].y - p.y;
    ++n;
  }
  return Point2f{Median(xs, n), Median(ys, n)};
}

BoxMotion EstimateBoxMotion(const FramePair& pair, const BoundingBox& box) {
  BoxMotion motion;
  motion.picture = MedianMotionOutside(pair, box);
  int index[kMaxFeaturesPerFrame];
  float xs[kMaxFeaturesPerFrame];
  float ys[kMaxFeaturesPerFrame];
  const int count = std::min(pair.number_of_features_, kMaxFeaturesPerFrame);
  for (int i = 0; i < count; ++i) {
    const Feature& p = pair.frame1_features_[i];
    if (!box.Contains(Point2f{p.x, p.y})) continue;
    ++motion.inside;
    if (!pair.optical_flow_found_feature_[i]) continue;
    index[motion.followed] = i;
    xs[motion.followed] = pair.frame2_features_[i].x - p.x;
    ys[motion.followed] = pair.frame2_features_[i].y - p.y;
    ++motion.followed;
  }
  if (motion.followed == 0) {
    // Nothing of the box was followed: it moves with the picture.
    motion.translation = MedianMotionOutside(pair, BoundingBox());
    return motion;
  }

  // Over a picture that moves otherwise (a still background, most often),
  // the features that move with the picture are the background seen
  // through the box: when enough of the others agree, they alone move it.
  const int n = KeepOwnMotion(motion.picture, motion.followed, index, xs, ys);

  // First median, then the spread about it.
  float scratch[kMaxFeaturesPerFrame];
  for (int k = 0; k < n; ++k) scratch[k] = xs[k];
  const float mx = Median(scratch, n);
  for (int k = 0; k < n; ++k) scratch[k] = ys[k];
  const float my = Median(scratch, n);
  float distances[kMaxFeaturesPerFrame];
  for (int k = 0; k < n; ++k) distances[k] = std::hypot(xs[k] - mx, ys[k] - my);
  for (int k = 0; k < n; ++k) scratch[k] = distances[k];
  const float spread = Median(scratch, n);
  const float limit = std::max(kMinInlierDistance, kInlierDeviations * spread);

  // The inliers' median, and their pairwise distance ratios.
  int inliers[kMaxFeaturesPerFrame];
  float ixs[kMaxFeaturesPerFrame];
  float iys[kMaxFeaturesPerFrame];
  int m = 0;
  for (int k = 0; k < n; ++k) {
    if (!(distances[k] <= limit)) continue;
    inliers[m] = index[k];
    ixs[m] = xs[k];
    iys[m] = ys[k];
    ++m;
  }
  motion.inliers = m;
  if (m == 0) {
    motion.translation = Point2f{mx, my};
    return motion;
  }
  motion.translation = Point2f{Median(ixs, m), Median(iys, m)};

  if (m < kMinScaleInliers) return motion;
  const float min_distance =
      0.25f * std::fmin(box.GetWidth(), box.GetHeight());
  float ratios[kMaxScalePoints * (kMaxScalePoints - 1) / 2];
  int r = 0;
  const int points = std::min(m, kMaxScalePoints);
  for (int a = 0; a < points; ++a) {
    const Feature& p1 = pair.frame1_features_[inliers[a]];
    const Feature& q1 = pair.frame2_features_[inliers[a]];
    for (int b = a + 1; b < points; ++b) {
      const Feature& p2 = pair.frame1_features_[inliers[b]];
      const Feature& q2 = pair.frame2_features_[inliers[b]];
      const float before = std::hypot(p2.x - p1.x, p2.y - p1.y);
      if (!(before >= min_distance) || !(before > 0.0f)) continue;
      const float after = std::hypot(q2.x - q1.x, q2.y - q1.y);
      ratios[r++] = after / before;
    }
  }
  if (r == 0) return motion;
  const float scale = Median(ratios, r);
  if (std::isfinite(scale)) {
    motion.scale =
        std::min(kMaxScaleStep, std::max(1.0f / kMaxScaleStep, scale));
  }
  return motion;
}

}  // namespace client_vision
}  // namespace vistrel
