// Decodes a sampled Data Matrix module grid into a result.
#ifndef VISTREL_BARCODE_DATAMATRIX_DECODER_H_
#define VISTREL_BARCODE_DATAMATRIX_DECODER_H_

#include <vector>

#include "barcode/result.h"

namespace quillon {
namespace datamatrix {

class Decoder {
 public:
  // bits: columns * rows modules, row-major, non-zero = dark, row 0 the
  // timing row, column 0 the solid side. True with `result` filled. With
  // `keep_margin`, every block must also have needed no more corrections
  // than AllowedErrors leaves it, so that a grid sampled from something
  // that is not a symbol (or at a wrong size) is not reported.
  static bool Decode(const std::vector<unsigned char>& bits, int columns, int rows,
                     Result* result, bool keep_margin = false);

  // Corrected codewords a block of `ec_codewords` error-correction
  // codewords may carry when a margin is kept: small blocks keep one error
  // of their capacity unused.
  static int AllowedErrors(int ec_codewords);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DECODER_H_
