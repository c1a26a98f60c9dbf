/*
 * Runs up to three searches in a fixed order and stops at the first that yields text, so later
 * ones run only after earlier ones fail.
 */
#include "barcode/second_tier.h"

#include "barcode/datamatrix/dm_locator.h"
#include "barcode/qrcode/second_look.h"
#include "barcode/sweep/oned_sweep.h"

namespace quillon {

void SecondTier::Search(const Pix& grey, const Pix* binary, Result* result, bool swept) {
  result->Clear();
  if (!swept) OnedSweep::Decode(grey, result);
  if (!result->text.empty()) return;
  DataMatrixLocator::Decode(grey, binary, result);
  if (!result->text.empty()) return;
  QrcodeSecondLook::Decode(grey, binary, result);
}

}  // namespace quillon
