// One step of the frame sequence: the features chosen in the earlier frame,
// where each was found in the later one, and the box motion they imply.
#ifndef VISTREL_TRACKING_FRAME_PAIR_H_
#define VISTREL_TRACKING_FRAME_PAIR_H_

#include "foundation/geometry.h"
#include "tracking/feature.h"

namespace vistrel {
namespace client_vision {

class FramePair {
 public:
  // Times -1, no features, every slot zeroed.
  FramePair();

  // Sets both times, clears the found flags and the feature count; the
  // feature slots keep their contents.
  void Init(long long start_time, long long end_time);

  // One weight per slot from nearness to the box and corner strength;
  // returns how many found features lie inside the box.
  int FillWeights(const BoundingBox& box, float* weights) const;
  // Second-frame minus first-frame position of every found feature.
  void FillTranslations(Point2f* translations) const;
  // Per-feature scale factors about center after removing translation;
  // unusable features get weight 0 and scale (1, 1). Returns the number of
  // usable ones.
  int FillScales(const Point2f& center, const Point2f& translation,
                 float* weights, Point2f* scales) const;
  // Weighted median of the x values and, separately, of the y values.
  Point2f GetWeightedMedian(const float* weights,
                            const Point2f* values) const;
  // Translation and scale of the box over this step.
  void AdjustBox(const BoundingBox box, float* dx, float* dy, float* sx,
                 float* sy) const;

  long long start_time_;
  long long end_time_;
  Feature frame1_features_[kMaxFeaturesPerFrame];
  Feature frame2_features_[kMaxFeaturesPerFrame];
  int number_of_features_;
  bool optical_flow_found_feature_[kMaxFeaturesPerFrame];
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_FRAME_PAIR_H_
