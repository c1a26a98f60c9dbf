/*
 * Passes a scan line's index and the rotation flag to the owned binarizer, emptying rows that
 * fail.
 */
#include "barcode/binary_bitmap.h"

namespace quillon {

BinaryBitmap::~BinaryBitmap() { delete binarizer; }

bool BinaryBitmap::GetBlackRow(int index, ImageRow* row) const {
  row->Reset();
  row->index = index;
  if (binarizer->GetBlackRow(index, rotated, row)) return true;
  // Drops anything the failed call wrote.
  row->Reset();
  row->index = index;
  return false;
}

}  // namespace quillon
