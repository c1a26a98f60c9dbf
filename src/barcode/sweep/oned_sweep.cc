#include "barcode/sweep/oned_sweep.h"

namespace quillon {

void OnedSweep::Decode(const Pix& grey, Result* result) {
  (void)grey;
  result->Clear();
}

}  // namespace quillon
