#include "barcode/datamatrix/dm_locator.h"

namespace quillon {

void DataMatrixLocator::Decode(const Pix& grey, const Pix* binary, Result* result) {
  (void)grey;
  (void)binary;
  result->Clear();
}

}  // namespace quillon
