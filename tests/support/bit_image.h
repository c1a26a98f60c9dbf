// A white 1-bit image to draw test symbols and patterns into.
#ifndef VISTREL_TESTS_SUPPORT_BIT_IMAGE_H_
#define VISTREL_TESTS_SUPPORT_BIT_IMAGE_H_

#include <vector>

#include "barcode/pix.h"

namespace vistrel_test {

// Rows of (width + 7) / 8 bytes, leftmost pixel in the most significant bit,
// 1 dark; the buffer is exactly stride * height bytes.
class BitImage {
 public:
  BitImage(int width, int height);
  // Darkens pixel (x, y); pixels outside the image are ignored.
  void Set(int x, int y);
  // A view of the pixels, valid while the image lives and is not resized.
  quillon::Pix pix();
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_, stride_;
  std::vector<unsigned char> data_;
};

// A 7x7-module QR Code finder pattern whose top-left pixel is (left, top).
void DrawFinderPattern(BitImage* image, int left, int top, int module);
// A 5x5-module QR Code alignment pattern whose top-left pixel is (left, top).
void DrawAlignmentPattern(BitImage* image, int left, int top, int module);

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_BIT_IMAGE_H_
