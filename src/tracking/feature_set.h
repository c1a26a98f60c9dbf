// Ten random sub-boxes of the unit square, compared half against half on
// the integral image to give a target's region codes.
#ifndef VISTREL_TRACKING_FEATURE_SET_H_
#define VISTREL_TRACKING_FEATURE_SET_H_

#include <cstdint>

#include "foundation/geometry.h"
#include "foundation/integral_image.h"
#include "tracking/descriptor_set.h"

namespace vistrel {
namespace client_vision {

class FeatureSet {
 public:
  // Draws the ten boxes with CreateRandomFeature.
  FeatureSet();

  // A box of about 0.3 around two random corners, clipped to
  // (0, 0, 0.99999, 0.99999); drawn from lrand48().
  static BoundingBox CreateRandomFeature();

  // Code of feature j in the square (x, y, size): bit 1 when the upper half
  // is brighter than the lower, bit 0 when the left half is brighter than
  // the right.
  uint8_t ComputeCode(const IntegralImage& integral, int j, float x, float y,
                      float size) const;

  BoundingBox features_[kFeaturesPerSet];
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_FEATURE_SET_H_
