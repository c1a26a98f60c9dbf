// A second look for a QR Code where the finder search and its one choice of
// three patterns found nothing that decodes: every finder candidate of the
// frame, the triples among them that can be a symbol's corners, sizes near
// the estimate, and for large frames the same on a half-size copy (large
// modules, moiré from screens).
#ifndef VISTREL_BARCODE_QRCODE_SECOND_LOOK_H_
#define VISTREL_BARCODE_QRCODE_SECOND_LOOK_H_

#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {

class QrcodeSecondLook {
 public:
  // grey: the 8-bit frame; binary: its block-binarized image or null. On
  // return `result` holds a decoded symbol or is cleared. The number of
  // triples and sizes tried is bounded.
  static void Decode(const Pix& grey, const Pix* binary, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_SECOND_LOOK_H_
