/*
 * Guards the shared decoder with a shape check and copies its result out only after a success with
 * non-empty text, decoding into a local so a failure leaves the caller's result alone.
 */
#include "barcode/datamatrix/dm_locator_strict_decode.h"

#include <cstddef>

#include "barcode/datamatrix/decoder.h"

namespace quillon {
namespace datamatrix {

int StrictDecode::AllowedErrors(int ec_codewords) { return Decoder::AllowedErrors(ec_codewords); }

bool StrictDecode::Decode(const std::vector<unsigned char>& bits, int columns, int rows,
                          Result* result) {
  if (columns <= 0 || rows <= 0 ||
      bits.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows))
    return false;
  Result decoded;
  if (!Decoder::Decode(bits, columns, rows, &decoded, true) || decoded.text.empty()) return false;
  *result = decoded;
  return true;
}

}  // namespace datamatrix
}  // namespace quillon
