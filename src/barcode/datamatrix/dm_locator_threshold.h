// The locator's foreground mask: pixels darker (or, for light-on-dark
// symbols, lighter) than the mean of a square window around them, on the
// frame itself or, for large frames, on its half-size copy.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_THRESHOLD_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_THRESHOLD_H_

#include <cstdint>
#include <vector>

#include "barcode/pix.h"

namespace quillon {
namespace datamatrix {

class LocatorThreshold {
 public:
  // Builds the window sums of `grey` (8-bit, at least 1 x 1), halved in
  // both directions when `half` and the frame is at least 2 x 2.
  LocatorThreshold(const Pix& grey, bool half);

  // The mask's size and its scale: mask pixel (x, y) covers frame pixels
  // from (x * scale, y * scale).
  int width() const { return width_; }
  int height() const { return height_; }
  int scale() const { return scale_; }
  // Near-window half-sizes in mask pixels: `Fine` spans a few modules of
  // the small symbols at four to six pixels a module in a frame about
  // their size; `Broad` is half as wide again, for the same symbols
  // closer up.
  int FineRadius() const;
  int BroadRadius() const;

  // mask: width() * height() bytes, 1 where the pixel differs from its
  // window mean by more than `offset` grey levels towards dark (or light
  // when `light_on_dark`), else 0. With `wide`, also 1 where it differs so
  // from the mean of a window three times as wide: inside a cluster of dark
  // modules the near mean is dark too, the wide one still sees the light
  // around; but dark surroundings (a rim) join the symbol more often.
  void Mask(bool light_on_dark, bool wide, int radius, int offset,
            std::vector<uint8_t>* mask) const;
  // The dark and the light mask of the near window at once, each as Mask
  // gives it without `wide`: the window sums are read once for both.
  void Masks(int radius, int offset, std::vector<uint8_t>* dark,
             std::vector<uint8_t>* light) const;

 private:
  // The general kernel: window sums and products in 64 bits.
  template <bool kLight, bool kWide>
  void MaskRows(int radius, int offset, std::vector<uint8_t>* mask) const;
  // The near window's masks (those asked for, each width() * height()
  // bytes) in 32 bits, for a radius and offset where they fit.
  static bool NearFitsIn32Bits(int radius, int offset);
  template <bool kDark, bool kLight>
  void NearMasks(int radius, int offset, uint8_t* dark, uint8_t* light) const;

  int width_, height_, scale_;
  std::vector<uint8_t> pixels_;  // the frame at mask size
  std::vector<uint32_t> sums_;   // (width + 1) * (height + 1) integral image
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_THRESHOLD_H_
