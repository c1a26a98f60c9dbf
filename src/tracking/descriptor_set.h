// A target's description at one square size: 70 two-bit region codes and
// where the target's box sits relative to the square.
#ifndef VISTREL_TRACKING_DESCRIPTOR_SET_H_
#define VISTREL_TRACKING_DESCRIPTOR_SET_H_

#include <cstdint>

namespace vistrel {
namespace client_vision {

constexpr int kNumFeatureSets = 7;
constexpr int kFeaturesPerSet = 10;
constexpr int kNumDescriptorCodes = kNumFeatureSets * kFeaturesPerSet;

struct DescriptorSet {
  // Code (0-3) of feature j of feature set k at index 10 k + j.
  uint8_t codes_[kNumDescriptorCodes];
  // Box width and height over the square's side.
  float scale_x_;
  float scale_y_;
  // (box centre - square centre) over the square's side.
  float offset_x_;
  float offset_y_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_DESCRIPTOR_SET_H_
