// The tracker's robust mode: features followed coarse to fine and checked
// backwards, boxes moved by the features inside them, checked against the
// target's appearance and, where those features are few, moved the last
// pixels by it, frames in which a target's features mostly fail
// bridged by its last motion, and boxes that left the frame not visible.
#include <cmath>

#include "foundation/image.h"
#include "tracking/object_exemplar.h"
#include "tracking/object_tracker.h"
#include "tracking/robust_motion.h"
#include "tracking/tracked_object.h"

namespace vistrel {
namespace client_vision {

namespace {

// Another candidate motion replaces the features' own only when its box
// correlates better by this much.
constexpr float kCandidateMargin = 0.1f;
// Below this a correlation is low even while the features agree (the
// target is hidden or replaced); between it and kMinCorrelation a frame
// whose features agree is taken for blur and not counted as low.
constexpr float kMinConsistentCorrelation = 0.2f;
// A box goes on with its last motion through at most this many frames in
// a row without features.
constexpr int kMaxBridgedFrames = 3;
// Features agree when at least this many are inliers.
constexpr int kMinAgreeingFeatures = 3;
// A box found by fewer agreeing features than this (of at most
// FeatureDetector::kMaxFeaturesPerBox) is placed by the target's
// appearance: its template's best match nearby, then up to kMaxRefineSteps
// steps of half a patch cell, each taken when it raises the correlation by
// more than kRefineMargin.
constexpr int kMaxInliersToRefine = 14;
// Such a box moves to its template's best match when that correlates above
// kMinTemplateCorrelation and by kTemplateMargin more than the box itself.
constexpr float kMinTemplateCorrelation = 0.5f;
constexpr float kTemplateMargin = 0.05f;
constexpr int kMaxRefineSteps = 2;
constexpr float kRefineMargin = 0.02f;

BoundingBox Moved(const BoundingBox& box, const Point2f& translation,
                  float scale) {
  BoundingBox moved(box.left_ + translation.x, box.top_ + translation.y,
                    box.right_ + translation.x, box.bottom_ + translation.y);
  if (scale != 1.0f) moved.Scale(scale, scale);
  return moved;
}

}  // namespace

float ObjectTracker::RefineByAppearance(TrackedObject* object,
                                        const Image<unsigned char>& image,
                                        float correlation,
                                        BoundingBox* box) const {
  // Half the distance between two samples of the patch.
  const float step_x = 0.5f * box->GetWidth() / (kPatchSize - 1);
  const float step_y = 0.5f * box->GetHeight() / (kPatchSize - 1);
  const Point2f steps[] = {
      {step_x, 0.0f}, {-step_x, 0.0f}, {0.0f, step_y}, {0.0f, -step_y}};
  for (int round = 0; round < kMaxRefineSteps; ++round) {
    int chosen = -1;
    float chosen_correlation = correlation + kRefineMargin;
    for (int k = 0; k < 4; ++k) {
      const float c = CorrelationAt(object, Moved(*box, steps[k], 1.0f), image);
      if (c > chosen_correlation) {
        chosen = k;
        chosen_correlation = c;
      }
    }
    if (chosen < 0) break;
    *box = Moved(*box, steps[chosen], 1.0f);
    correlation = chosen_correlation;
  }
  // The target's patch becomes the chosen box's again (the last one
  // measured was a neighbour's).
  return CorrelationAt(object, *box, image);
}

void ObjectTracker::SetOptions(const ObjectTrackerOptions& options) {
  if (options_.robust && !options.robust) {
    for (auto& entry : objects_) {
      TrackedObject* object = entry.second.get();
      object->velocity_ = Point2f{0.0f, 0.0f};
      object->bridged_frames_ = 0;
      object->left_frame_ = false;
      object->look_.Clear();
    }
  }
  options_ = options;
}

void ObjectTracker::FindCorrespondencesRobust(FramePair* pair) const {
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    pair->optical_flow_found_feature_[i] = false;
  }
  const OpticalFlow& flow = flow_cache_.optical_flow();
  const float max_x = static_cast<float>(frame_width_ - 1);
  const float max_y = static_cast<float>(frame_height_ - 1);
  const bool prior = flow_cache_.has_motion_prior();
  const float* a = flow_cache_.motion_prior();
  for (int i = 0; i < pair->number_of_features_; ++i) {
    const float x = pair->frame1_features_[i].x;
    const float y = pair->frame1_features_[i].y;
    Point2f guess{0.0f, 0.0f};
    if (prior) {
      guess = Point2f{a[0] * x + a[1] * y + a[2] - x,
                      a[3] * x + a[4] * y + a[5] - y};
      if (!std::isfinite(guess.x) || !std::isfinite(guess.y)) {
        guess = Point2f{0.0f, 0.0f};
      }
    }
    Point2f found;
    if (!FollowPointBothWays(flow, x, y, guess, &found)) continue;
    pair->frame2_features_[i].x = found.x;
    pair->frame2_features_[i].y = found.y;
    pair->optical_flow_found_feature_[i] =
        found.x >= 0 && found.x <= max_x && found.y >= 0 && found.y <= max_y;
  }
}

bool ObjectTracker::MostlyOutsideFrame(const BoundingBox& box) const {
  const BoundingBox frame(0.0f, 0.0f, static_cast<float>(frame_width_),
                          static_cast<float>(frame_height_));
  const float area = box.GetWidth() * box.GetHeight();
  // A box of no (or no finite) area has nothing inside the frame to show.
  if (!(area > 0.0f) || !std::isfinite(area)) return true;
  return BoundingBox::Intersect(box, frame).Area() < 0.5f * area;
}

void ObjectTracker::TrackTargetsRobust() {
  const FramePair& pair = frame_pairs_[FramePairIndexFromEnd(0)];
  const Image<unsigned char>& image = *curr_image_data_->GetImage();
  for (auto& entry : objects_) {
    TrackedObject* object = entry.second.get();
    const BoundingBox before = object->position_;
    // A target registered before the mode was chosen takes its template
    // from the frame its box was last placed in.
    if (!object->look_.taken()) {
      object->look_.Take(*prev_image_data_->GetImage(), before);
    }
    const BoxMotion motion = EstimateBoxMotion(pair, before);
    object->position_time_ = last_time_;
    if (motion.inside > 0 && 2 * motion.followed < motion.inside) {
      // Most of the box's features were lost (a damaged or badly blurred
      // frame): the box goes on with its last motion, and a low
      // correlation in that frame does not count towards invisibility.
      // Beyond a few such frames the box holds still, and low correlations
      // count again.
      const bool bridged = ++object->bridged_frames_ <= kMaxBridgedFrames;
      if (!bridged) object->velocity_ = Point2f{0.0f, 0.0f};
      object->position_ = Moved(before, object->velocity_, 1.0f);
      object->left_frame_ = MostlyOutsideFrame(object->position_);
      const int low_before = object->num_consecutive_frames_below_threshold_;
      ScoreTarget(object, image);
      if (bridged) object->num_consecutive_frames_below_threshold_ = low_before;
      continue;
    }

    // The features' motion, unless the picture's motion or the last one
    // puts the box on something clearly more like the target. The
    // features' own box is measured last, so that the target's patch is
    // already its patch when that box stays, as it mostly does.
    const Point2f others[] = {motion.picture, object->velocity_};
    BoundingBox other_boxes[2];
    float other_correlations[2];
    for (int c = 0; c < 2; ++c) {
      other_boxes[c] = Moved(before, others[c], 1.0f);
      other_correlations[c] = CorrelationAt(object, other_boxes[c], image);
    }
    BoundingBox best = Moved(before, motion.translation, motion.scale);
    Point2f best_translation = motion.translation;
    const float own = CorrelationAt(object, best, image);
    float best_correlation = own;
    bool own_box = true;
    for (int c = 0; c < 2; ++c) {
      if (other_correlations[c] > best_correlation &&
          other_correlations[c] > own + kCandidateMargin) {
        best = other_boxes[c];
        best_translation = others[c];
        best_correlation = other_correlations[c];
        own_box = false;
      }
    }
    // Another box won: the target's patch becomes that box's again.
    if (!own_box) best_correlation = CorrelationAt(object, best, image);
    // Where the features are few, the target's look places the box: the
    // best match of its template within a few cells, when clearly better
    // than the box itself.
    if (motion.inliers < kMaxInliersToRefine && object->look_.valid()) {
      Point2f offset;
      float at_box;
      const float found = object->look_.Search(image, best, &offset, &at_box);
      if (found > kMinTemplateCorrelation && found > at_box + kTemplateMargin) {
        best = Moved(best, offset, 1.0f);
        best_correlation = CorrelationAt(object, best, image);
      }
    }
    if (motion.inliers < kMaxInliersToRefine &&
        best_correlation >= kMinCorrelation) {
      // The steps correct the box, not its motion: the target's last
      // motion (which bridges frames without features) stays the one
      // measured.
      best_correlation = RefineByAppearance(object, image, best_correlation, &best);
    }
    object->position_ = best;
    object->velocity_ = best_translation;
    object->bridged_frames_ = 0;
    object->left_frame_ = MostlyOutsideFrame(best);

    const int low_before = object->num_consecutive_frames_below_threshold_;
    RecordCorrelation(object, best_correlation);
    // Features that agree keep a blurred target visible.
    if (object->correlation_ < kMinCorrelation &&
        object->correlation_ >= kMinConsistentCorrelation &&
        motion.inliers >= kMinAgreeingFeatures) {
      object->num_consecutive_frames_below_threshold_ = low_before;
    }
  }
}

BoundingBox ObjectTracker::TrackBoxRobust(const BoundingBox& box,
                                          const FramePair& pair) const {
  const BoxMotion motion = EstimateBoxMotion(pair, box);
  return Moved(box, motion.translation, motion.scale);
}

}  // namespace client_vision
}  // namespace vistrel
