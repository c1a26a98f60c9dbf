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
  // timing row, column 0 the solid side. True with `result` filled.
  static bool Decode(const std::vector<unsigned char>& bits, int columns, int rows,
                     Result* result);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DECODER_H_
