#include "barcode/oned/upc_ean_reader.h"

namespace quillon {

void UpcEanReader::DecodeRow(const ImageRow& row, Result* result) {
  (void)row;
  result->Clear();
}

}  // namespace quillon
