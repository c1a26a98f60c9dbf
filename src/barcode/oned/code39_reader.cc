#include "barcode/oned/code39_reader.h"

namespace quillon {

void Code39Reader::DecodeRow(const ImageRow& row, Result* result) {
  (void)row;
  result->Clear();
}

}  // namespace quillon
