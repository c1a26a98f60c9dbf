// What the recognizer tries when the row, column, QR Code and Data Matrix
// passes found nothing: one-dimensional symbols at any angle, Data Matrix
// symbols anywhere, QR Codes the finder search missed. Runs only on frames
// where those passes found nothing, so it never changes what they report.
#ifndef VISTREL_BARCODE_SECOND_TIER_H_
#define VISTREL_BARCODE_SECOND_TIER_H_

#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {

class SecondTier {
 public:
  // grey: the 8-bit frame; binary: its block-binarized image or null.
  // swept: the one-dimensional sweep already ran on this frame and found
  // nothing, so it is not run again.
  static void Search(const Pix& grey, const Pix* binary, Result* result, bool swept = false);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_SECOND_TIER_H_
