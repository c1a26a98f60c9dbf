/*
 * Reduces image brightness inside a square to small codes by comparing halves of random boxes. The
 * constructor fixes the boxes as fractions of a unit square; ComputeCode scales one to a given
 * square and compares region sums. Codes are comparable only under the same boxes.
 */
#include "tracking/feature_set.h"

#include <algorithm>
#include <cstdlib>

namespace vistrel {
namespace client_vision {

namespace {

// Half the extent added around the two drawn corners on each axis.
constexpr float kFeatureMargin = 0.15f;

// A uniform value in [0, 1) from the process-wide generator.
float RandomUnit() {
  return static_cast<float>(lrand48()) / 2147483648.0f;
}

}  // namespace

FeatureSet::FeatureSet() {
  for (int j = 0; j < kFeaturesPerSet; ++j) {
    features_[j] = CreateRandomFeature();
  }
}

BoundingBox FeatureSet::CreateRandomFeature() {
  static const BoundingBox kUnitRegion(0.0f, 0.0f, 0.99999f, 0.99999f);
  // Separate statements fix the order of the draws, which argument evaluation would leave open.
  const float u1 = RandomUnit();
  const float u2 = RandomUnit();
  const float u3 = RandomUnit();
  const float u4 = RandomUnit();
  // Draws of 0.2 and 0.6 span 0.05 to 0.75; the margin keeps equal draws from giving an empty box.
  const BoundingBox drawn(std::min(u1, u2) - kFeatureMargin,
                          std::min(u3, u4) - kFeatureMargin,
                          std::max(u1, u2) + kFeatureMargin,
                          std::max(u3, u4) + kFeatureMargin);
  return BoundingBox::Intersect(drawn, kUnitRegion);
}

uint8_t FeatureSet::ComputeCode(const IntegralImage& integral, int j, float x,
                                float y, float size) const {
  const BoundingBox& f = features_[j];
  const int x0 = static_cast<int>(x + size * f.left_);
  const int y0 = static_cast<int>(y + size * f.top_);
  const int x1 = static_cast<int>(x + size * f.right_);
  const int y1 = static_cast<int>(y + size * f.bottom_);
  // Opposite halves have equal size, so raw sums compare directly. Rows 10 to 14 give hy = 2 and
  // halves 10-12 and 12-14, sharing the middle row.
  const int hy = (y1 - y0) / 2;
  const int hx = (x1 - x0) / 2;

  const unsigned int upper = integral.GetRegionSum(x0, y0, x1, y0 + hy);
  const unsigned int lower = integral.GetRegionSum(x0, y1 - hy, x1, y1);
  const unsigned int left = integral.GetRegionSum(x0, y0, x0 + hx, y1);
  const unsigned int right = integral.GetRegionSum(x1 - hx, y0, x1, y1);

  // Equal sums give 0.
  const int upper_brighter = upper > lower ? 1 : 0;
  const int left_brighter = left > right ? 1 : 0;
  return static_cast<uint8_t>(left_brighter + 2 * upper_brighter);
}

}  // namespace client_vision
}  // namespace vistrel
