#include "barcode/quillon.h"

#include "barcode/binary_bitmap.h"
#include "barcode/oned_binarizer.h"
#include "barcode/oned_reader.h"
#include "barcode/pix.h"

namespace quillon {

void Quillon::Recognize(int width, int height, unsigned char* data, Result* result) {
  result->Clear();
  if (width <= 0 || height <= 0 || data == nullptr) return;
  Pix grey{8, width, height, width, data};
  BinaryBitmap bitmap(new OnedBinarizer(&grey));
  // Rows first, then columns, so that upright symbols are read too.
  OnedReader::Decode(bitmap, result);
  if (!result->text.empty()) return;
  bitmap.rotated = true;
  OnedReader::Decode(bitmap, result);
}

}  // namespace quillon
