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

}  // namespace quillon

#endif  // VISTREL_BARCODE_PIX_H_
