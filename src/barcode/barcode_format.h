#ifndef VISTREL_BARCODE_BARCODE_FORMAT_H_
#define VISTREL_BARCODE_BARCODE_FORMAT_H_

namespace quillon {

// Symbologies as the readers report them. The numbers matter: the
// one-dimensional vote treats EAN_8 and UPC_E apart, and an empty Result
// carries QR_CODE.
enum BarcodeFormat {
  CODE_128 = 1,
  CODE_39 = 2,
  CODE_93 = 3,
  CODABAR = 4,
  DATA_MATRIX = 5,
  EAN_13 = 6,
  EAN_8 = 7,
  ITF = 8,
  QR_CODE = 9,
  UPC_A = 10,
  UPC_E = 11,
};

// The enumerator's name ("EAN_13", …), or "UNKNOWN".
const char* BarcodeFormatName(int format);

}  // namespace quillon

#endif  // VISTREL_BARCODE_BARCODE_FORMAT_H_
