// One registered target: its box, when that box held, its appearance model
// and how well the latest frame matched it.
#ifndef VISTREL_TRACKING_TRACKED_OBJECT_H_
#define VISTREL_TRACKING_TRACKED_OBJECT_H_

#include <memory>
#include <string>

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "tracking/box_template.h"
#include "tracking/correlation_threshold.h"
#include "tracking/object_exemplar.h"
#include "tracking/object_model.h"

namespace vistrel {
namespace client_vision {

// A target stays visible through this many low frames in a row.
constexpr int kMaxLowCorrelationFrames = 7;

struct TrackedObject {
  TrackedObject(const std::string& id, const BoundingBox& position)
      : id_(id),
        position_(position),
        position_time_(0),
        model_(std::make_unique<ObjectModel>()),
        patch_(kPatchSize, kPatchSize),
        correlation_(0.0f),
        num_consecutive_frames_below_threshold_(0),
        velocity_{0.0f, 0.0f},
        bridged_frames_(0),
        left_frame_(false) {
    patch_.Clear(0.0f);
  }
  TrackedObject(const TrackedObject&) = delete;
  TrackedObject& operator=(const TrackedObject&) = delete;

  bool IsVisible() const {
    if (left_frame_) return false;
    return correlation_ >= kMinCorrelation ||
           num_consecutive_frames_below_threshold_ <= kMaxLowCorrelationFrames;
  }

  std::string id_;
  BoundingBox position_;
  // 0 until the first update.
  long long position_time_;
  std::unique_ptr<ObjectModel> model_;
  Image<float> patch_;
  float correlation_;
  int num_consecutive_frames_below_threshold_;
  // Robust mode only: the box's motion over the last frame step, the
  // frames in a row in which it went on with that motion for want of
  // features, whether the box lies mostly outside the frame (then not
  // visible), and the target's template (taken at registration or on the
  // first robust frame). The plain mode leaves them at (0, 0), 0, false and
  // no template.
  Point2f velocity_;
  int bridged_frames_;
  bool left_frame_;
  BoxTemplate look_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_TRACKED_OBJECT_H_
