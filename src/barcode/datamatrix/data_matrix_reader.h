// Finds, samples and decodes one Data Matrix symbol near the centre of a
// 1-bit image.
#ifndef VISTREL_BARCODE_DATAMATRIX_DATA_MATRIX_READER_H_
#define VISTREL_BARCODE_DATAMATRIX_DATA_MATRIX_READER_H_

#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {

class DataMatrixReader {
 public:
  // On return `result` holds the decoded symbol or an empty text (with the
  // detector's four corners when a symbol was located).
  static void Decode(Pix* image, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DATA_MATRIX_READER_H_
