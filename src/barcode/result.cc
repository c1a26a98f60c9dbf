/*
 * Resets a recognition result to its nothing-found state, shared by construction and Clear, and
 * turns a format code into a printable name.
 */
#include "barcode/result.h"

namespace quillon {

Result::Result() { Clear(); }

void Result::Clear() {
  format = QR_CODE;
  text.clear();
  raw_bytes.clear();
  points.clear();
  confidence = -1;
}

// Takes a plain int, so a code outside the listed formats still yields a string.
const char* BarcodeFormatName(int format) {
  switch (format) {
    case CODE_128: return "CODE_128";
    case CODE_39: return "CODE_39";
    case CODE_93: return "CODE_93";
    case CODABAR: return "CODABAR";
    case DATA_MATRIX: return "DATA_MATRIX";
    case EAN_13: return "EAN_13";
    case EAN_8: return "EAN_8";
    case ITF: return "ITF";
    case QR_CODE: return "QR_CODE";
    case UPC_A: return "UPC_A";
    case UPC_E: return "UPC_E";
    default: return "UNKNOWN";
  }
}

}  // namespace quillon
