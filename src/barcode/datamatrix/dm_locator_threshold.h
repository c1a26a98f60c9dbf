// The locator's foreground mask: pixels darker (or, for light-on-dark
// symbols, lighter) than the mean of a square window around them.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_THRESHOLD_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_THRESHOLD_H_

#include <cstdint>
#include <vector>

#include "barcode/pix.h"

namespace quillon {
namespace datamatrix {

class LocatorThreshold {
 public:
  // Builds the window sums of `grey` (8-bit, at least 1 x 1).
  explicit LocatorThreshold(const Pix& grey);

  // The window half-size the locator uses for this frame.
  int radius() const { return radius_; }

  // mask: width * height bytes, 1 where the pixel differs from its window
  // mean by more than `offset` grey levels towards dark (or light when
  // `light_on_dark`), else 0.
  void Mask(bool light_on_dark, int offset, std::vector<uint8_t>* mask) const;

 private:
  const Pix& grey_;
  int radius_;
  std::vector<uint32_t> sums_;  // (width + 1) * (height + 1) integral image
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_THRESHOLD_H_
