// The Data Matrix search beyond the white-rectangle detector: symbols
// anywhere in the frame, at any rotation, without a light margin, dark on
// light or light on dark. Foreground regions of a local-mean mask are
// reduced to their smallest rectangles; those whose outline runs straight
// along two neighbouring sides get their four sides fitted to the grey
// frame with sub-pixel steps; the solid L and the timing sides then pick
// orientation and size, and a Reed-Solomon decode that leaves part of the
// correction capacity unused decides. The stages live in dm_locator_*.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_H_

#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {

class DataMatrixLocator {
 public:
  // grey: the 8-bit frame; binary: its block-binarized 1-bit image, or null
  // for frames below 40 pixels a side (unused: the locator makes its own
  // mask). On return `result` holds a symbol, with the corners bottom
  // right, bottom left, top left, top right, or is cleared. The work per
  // frame is bounded by counts of regions and trials, whatever it holds.
  static void Decode(const Pix& grey, const Pix* binary, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_H_
