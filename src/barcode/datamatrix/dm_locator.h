// The Data Matrix search beyond the white-rectangle detector: symbols
// anywhere in the frame, at any rotation, without a light margin.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_H_

#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {

class DataMatrixLocator {
 public:
  // grey: the 8-bit frame; binary: its block-binarized 1-bit image, or null
  // for frames below 40 pixels a side. On return `result` holds a symbol or
  // is cleared. The work per frame is bounded whatever the frame holds.
  static void Decode(const Pix& grey, const Pix* binary, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_H_
