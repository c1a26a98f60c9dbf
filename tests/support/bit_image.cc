/*
 * Draws into a packed 1-bit buffer: the pattern functions place square modules by calling Set for
 * their dark pixels, and pix passes on a pointer to that same buffer.
 */
#include "support/bit_image.h"

#include <algorithm>
#include <cstdlib>

namespace vistrel_test {

BitImage::BitImage(int width, int height)
    : width_(width), height_(height), stride_((width + 7) / 8), data_(stride_ * height, 0) {}

void BitImage::Set(int x, int y) {
  // For x = 10 this is byte 1 of the row and mask 0x80 >> 2 = 0x20.
  if (x >= 0 && y >= 0 && x < width_ && y < height_) data_[y * stride_ + x / 8] |= 0x80 >> (x % 8);
}

quillon::Pix BitImage::pix() { return quillon::Pix{1, width_, height_, stride_, data_.data()}; }

namespace {

// A square of `modules` x `modules` modules, dark except for the ring
// `whiteRing` modules out from the centre module.
void DrawRings(BitImage* image, int left, int top, int module, int modules, int whiteRing) {
  const int centre = modules / 2;
  for (int v = 0; v < modules * module; ++v) {
    for (int u = 0; u < modules * module; ++u) {
      // The larger distance gives square rings. With 7 modules the centre is 3: ring 2 is white,
      // between a 3x3 dark core and the dark border, ring 3.
      const int ring = std::max(std::abs(u / module - centre), std::abs(v / module - centre));
      if (ring != whiteRing) image->Set(left + u, top + v);
    }
  }
}

}  // namespace

void DrawFinderPattern(BitImage* image, int left, int top, int module) {
  DrawRings(image, left, top, module, 7, 2);
}

void DrawAlignmentPattern(BitImage* image, int left, int top, int module) {
  DrawRings(image, left, top, module, 5, 1);
}

}  // namespace vistrel_test
