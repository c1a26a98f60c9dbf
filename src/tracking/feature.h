// A point the tracker follows from one frame into the next.
#ifndef VISTREL_TRACKING_FEATURE_H_
#define VISTREL_TRACKING_FEATURE_H_

#include <cstdint>

namespace vistrel {
namespace client_vision {

// At most this many features are followed per frame pair.
constexpr int kMaxFeaturesPerFrame = 76;

// Where a feature came from.
enum FeatureType : uint8_t {
  kFeatureCarried = 0,    // followed successfully in the last frame step
  kFeatureFast = 1,       // FAST corner
  kFeatureBoxCenter = 2,  // centre of a box of interest
};

struct Feature {
  float x;      // column, full-resolution pixels
  float y;      // row
  float score;  // corner score
  uint8_t type;  // a FeatureType
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_FEATURE_H_
