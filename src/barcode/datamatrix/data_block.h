// One Reed-Solomon block of a Data Matrix symbol.
#ifndef VISTREL_BARCODE_DATAMATRIX_DATA_BLOCK_H_
#define VISTREL_BARCODE_DATAMATRIX_DATA_BLOCK_H_

#include <vector>

namespace quillon {
namespace datamatrix {

struct DataBlock {
  int numDataCodewords = 0;
  std::vector<unsigned char> codewords;  // data, then error-correction codewords
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DATA_BLOCK_H_
