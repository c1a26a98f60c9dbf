// Decodes a sampled QR Code module grid into a result.
#ifndef VISTREL_BARCODE_QRCODE_DECODER_H_
#define VISTREL_BARCODE_QRCODE_DECODER_H_

#include <vector>

#include "barcode/result.h"

namespace quillon {
namespace qrcode {

class Decoder {
 public:
  // grid: dimension^2 modules, row-major, 1 = dark; unmasked in place.
  // True with `result` filled (text, raw_bytes, format, confidence).
  static bool Decode(std::vector<unsigned char>* grid, int dimension, Result* result);
};

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_DECODER_H_
