#include "barcode/oned/itf_reader.h"

namespace quillon {

void ItfReader::DecodeRow(const ImageRow& row, Result* result) {
  (void)row;
  result->Clear();
}

}  // namespace quillon
