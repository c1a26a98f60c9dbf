// Reads version, format information and codewords from a QR Code module
// grid and splits the codewords into Reed-Solomon blocks.
#ifndef VISTREL_BARCODE_QRCODE_MATRIX_PARSER_H_
#define VISTREL_BARCODE_QRCODE_MATRIX_PARSER_H_

#include <vector>

#include "barcode/qrcode/data_block.h"
#include "barcode/qrcode/format_information.h"
#include "barcode/qrcode/version.h"

namespace quillon {
namespace qrcode {

class MatrixParser {
 public:
  // grid: dimension^2 modules, row-major, 1 = dark; not owned, unmasked in
  // place by ParseCodewords. A grid smaller than dimension^2 (or a null
  // grid) makes every Parse step fail without touching it.
  MatrixParser(std::vector<unsigned char>* grid, int dimension);

  // bits = (bits << 1) | module (x, y); modules outside the grid read as 0.
  void CopyBit(int x, int y, int* bits) const;

  bool ParseVersion();
  bool ParseFormatInformation();
  // Whether the data mask of `format` inverts module (x, y).
  bool IsMasked(int x, int y) const;
  void UnmaskMatrix();
  bool ParseCodewords();
  bool ParseDataBlocks();
  // ParseVersion, ParseFormatInformation, ParseCodewords, ParseDataBlocks.
  bool Parse();

  std::vector<unsigned char>* grid;
  int dimension;
  Version version;
  FormatInformation format;
  std::vector<unsigned char> codewords;  // raw, in reading order
  std::vector<DataBlock> blocks;

 private:
  bool GridUsable() const;
};

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_MATRIX_PARSER_H_
