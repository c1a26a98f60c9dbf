#include "tracking/feature_codes.h"

#include <algorithm>
#include <cmath>

namespace vistrel {
namespace client_vision {

LatticeCodes::LatticeCodes(const FeatureSet* feature_sets, float size,
                           int width, int height, int stride) {
  // Every sum x + product stays below twice the larger frame side plus the
  // size, so it is rounded by at most half the spacing of floats there, and
  // so is the product itself. A product whose fraction keeps that spacing
  // away from a whole number truncates, added to any whole x, to x plus its
  // own truncation, summed in float or fused. A product of exactly 0 adds
  // nothing.
  const float magnitude = 2.0f * (std::max(width, height) + size);
  const float margin = std::nextafter(magnitude, 2.0f * magnitude) - magnitude;
  const bool bounded = std::isfinite(magnitude) && margin < 0.25f;
  for (int k = 0; k < kNumFeatureSets; ++k) {
    for (int j = 0; j < kFeaturesPerSet; ++j) {
      const BoundingBox& f = feature_sets[k].features_[j];
      Entry& e = entries_[kFeaturesPerSet * k + j];
      const float products[4] = {size * f.left_, size * f.top_,
                                 size * f.right_, size * f.bottom_};
      e.fixed = bounded;
      for (float v : products) {
        const float fraction = v - std::floor(v);
        const bool clear = v == 0.0f || (v > 0.0f && fraction >= margin &&
                                         fraction <= 1.0f - margin);
        if (!clear) e.fixed = false;
      }
      if (!e.fixed) continue;
      // Rows kept as element offsets from the square's corner.
      e.bounds = BoundsOf(static_cast<int>(products[0]), static_cast<int>(products[1]),
                          static_cast<int>(products[2]), static_cast<int>(products[3]));
      e.bounds.top_edge *= stride;
      e.bounds.upper_end *= stride;
      e.bounds.lower_edge *= stride;
      e.bounds.bottom *= stride;
    }
  }
}

}  // namespace client_vision
}  // namespace vistrel
