// The plain image record shared by all barcode readers.
#ifndef VISTREL_BARCODE_PIX_H_
#define VISTREL_BARCODE_PIX_H_

namespace quillon {

// An 8-bit grey frame (one byte per pixel, 0 black … 255 white, stride =
// width) or a 1-bit image (stride (width + 7) / 8; pixel x of a row is bit
// 0x80 >> (x % 8) of byte x / 8; a set bit is black).
struct Pix {
  int depth;
  int width;
  int height;
  int stride;
  unsigned char* data;
};

// Whether the pixel of a 1-bit image that holds the point (x, y) is black;
// points outside the image read white.
inline bool BlackAtPoint(const Pix* image, float x, float y) {
  if (!(x >= 0.0f && y >= 0.0f && x < image->width && y < image->height)) return false;
  const int ix = static_cast<int>(x);
  const int iy = static_cast<int>(y);
  return (image->data[iy * image->stride + (ix >> 3)] & (0x80 >> (ix & 7))) != 0;
}

}  // namespace quillon

#endif  // VISTREL_BARCODE_PIX_H_
