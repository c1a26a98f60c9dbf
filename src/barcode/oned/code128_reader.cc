#include "barcode/oned/code128_reader.h"

namespace quillon {

void Code128Reader::DecodeRow(const ImageRow& row, Result* result) {
  (void)row;
  result->Clear();
}

}  // namespace quillon
