// The one-dimensional search beyond rows and columns: scan lines at any
// angle through the places of a frame that look like bars.
#ifndef VISTREL_BARCODE_SWEEP_ONED_SWEEP_H_
#define VISTREL_BARCODE_SWEEP_ONED_SWEEP_H_

#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {

class OnedSweep {
 public:
  // grey: the 8-bit frame. On return `result` holds a symbol or is cleared.
  // The work per frame is bounded whatever the frame holds.
  static void Decode(const Pix& grey, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_SWEEP_ONED_SWEEP_H_
