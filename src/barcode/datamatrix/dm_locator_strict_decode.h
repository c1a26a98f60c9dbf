// Decodes a sampled module grid only when its Reed-Solomon blocks leave a
// margin of unused correction capacity, so that a grid sampled from
// something that is not a symbol (or at a wrong size or orientation) is
// not reported.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_STRICT_DECODE_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_STRICT_DECODE_H_

#include <vector>

#include "barcode/result.h"

namespace quillon {
namespace datamatrix {

class StrictDecode {
 public:
  // bits as Decoder::Decode takes them. True with `result` filled (and a
  // non-empty text); false leaves `result` untouched.
  static bool Decode(const std::vector<unsigned char>& bits, int columns, int rows,
                     Result* result);

  // Corrected codewords a block of `ec_codewords` error-correction
  // codewords may carry: small blocks keep one error of their capacity
  // unused.
  static int AllowedErrors(int ec_codewords);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_STRICT_DECODE_H_
