#include "barcode/oned/codabar_reader.h"

namespace quillon {

void CodabarReader::DecodeRow(const ImageRow& row, Result* result) {
  (void)row;
  result->Clear();
}

}  // namespace quillon
