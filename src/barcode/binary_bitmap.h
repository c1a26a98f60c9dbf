// Presents a frame's rows, or its columns once rotated, as scan lines.
#ifndef VISTREL_BARCODE_BINARY_BITMAP_H_
#define VISTREL_BARCODE_BINARY_BITMAP_H_

#include "barcode/image_row.h"
#include "barcode/oned_binarizer.h"

namespace quillon {

class BinaryBitmap {
 public:
  // Takes ownership of binarizer.
  explicit BinaryBitmap(OnedBinarizer* binarizer) : rotated(false), binarizer(binarizer) {}
  virtual ~BinaryBitmap();
  BinaryBitmap(const BinaryBitmap&) = delete;
  BinaryBitmap& operator=(const BinaryBitmap&) = delete;

  // Length of a scan line.
  int Width() const { return rotated ? binarizer->Height() : binarizer->Width(); }
  // Number of scan lines.
  int Height() const { return rotated ? binarizer->Width() : binarizer->Height(); }
  // Resets row, sets its index and binarizes the line; on false the row
  // stays empty.
  bool GetBlackRow(int index, ImageRow* row) const;

  bool rotated;
  OnedBinarizer* binarizer;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_BINARY_BITMAP_H_
