// Finds, samples and decodes one QR Code symbol in a 1-bit image.
#ifndef VISTREL_BARCODE_QRCODE_QRCODE_READER_H_
#define VISTREL_BARCODE_QRCODE_QRCODE_READER_H_

#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {

class QrcodeReader {
 public:
  // On return `result` holds the decoded symbol or an empty text (with the
  // detector's points when a symbol was located but did not decode).
  static void Decode(Pix* image, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_QRCODE_READER_H_
