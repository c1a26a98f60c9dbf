// Reads the codewords of a sampled ECC 200 module grid in placement order
// and splits them into Reed-Solomon blocks.
#ifndef VISTREL_BARCODE_DATAMATRIX_MATRIX_PARSER_H_
#define VISTREL_BARCODE_DATAMATRIX_MATRIX_PARSER_H_

#include <vector>

#include "barcode/datamatrix/data_block.h"
#include "barcode/datamatrix/version.h"

namespace quillon {
namespace datamatrix {

class MatrixParser {
 public:
  // `bits` (columns * rows modules, row-major, non-zero dark) must outlive
  // the parser.
  MatrixParser(const std::vector<unsigned char>& bits, int columns, int rows);

  // Size lookup, data region extraction, placement walk and block split;
  // false at the first step that fails.
  bool Parse();

  // The data regions without their finder and alignment frames, joined.
  bool ExtractDataRegion();
  // The placement walk over `mapping`; true when it read exactly
  // totalCodewords codewords.
  bool ParseCodewords();
  // De-interleaves `codewords` into `dataBlocks`. The EC codewords start
  // again at block 0 after the data; in 144 x 144 symbols, whose last two
  // blocks are one data codeword shorter, this is the order most encoders
  // write.
  bool ParseDataBlocks();
  // The other order of 144 x 144 symbols: codeword k of the whole stream
  // belongs to block k mod (block count), so the EC codewords go on where
  // the data left off. The same as ParseDataBlocks() for every other size.
  bool ParseDataBlocksRoundRobin();

  // Placement primitives; numRows and numColumns are the mapping's size.
  // Positions outside the mapping (after wrap-around) read as light.
  bool ReadModule(int row, int column, int numRows, int numColumns);
  int ReadCorner1(int numRows, int numColumns);
  int ReadCorner2(int numRows, int numColumns);
  int ReadCorner3(int numRows, int numColumns);
  int ReadCorner4(int numRows, int numColumns);
  int ReadUtah(int row, int column, int numRows, int numColumns);

  const std::vector<unsigned char>* bits;
  int columns;
  int rows;
  Version version;
  std::vector<unsigned char> mapping;
  std::vector<unsigned char> readFlags;
  int mappingWidth = 0;
  int mappingHeight = 0;
  std::vector<unsigned char> codewords;
  std::vector<DataBlock> dataBlocks;
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_MATRIX_PARSER_H_
