// Turns the corrected data codewords of a QR Code symbol into its text.
#ifndef VISTREL_BARCODE_QRCODE_DECODED_BIT_STREAM_PARSER_H_
#define VISTREL_BARCODE_QRCODE_DECODED_BIT_STREAM_PARSER_H_

#include <vector>

#include "barcode/qrcode/version.h"
#include "barcode/result.h"

namespace quillon {
namespace qrcode {

class DecodedBitStreamParser {
 public:
  // bytes: the data codewords of all blocks in block order. True with
  // `result` filled (text, raw_bytes = bytes, QR_CODE, confidence 5);
  // false leaves `result` unchanged.
  static bool Decode(const std::vector<unsigned char>& bytes, const Version& version,
                     Result* result);
};

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_DECODED_BIT_STREAM_PARSER_H_
