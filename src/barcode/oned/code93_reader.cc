#include "barcode/oned/code93_reader.h"

namespace quillon {

void Code93Reader::DecodeRow(const ImageRow& row, Result* result) {
  (void)row;
  result->Clear();
}

}  // namespace quillon
