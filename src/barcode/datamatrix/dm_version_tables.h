// The ECC 200 symbol attribute table.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_VERSION_TABLES_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_VERSION_TABLES_H_

namespace quillon {
namespace datamatrix {

// One row per symbol size: symbol rows, symbol columns, data region rows,
// data region columns, EC codewords per block, block count, data codewords
// per block, 0. Squares 10..144 first, then the six rectangles.
const int kDmSizeCount = 30;
extern const int kDmSizeTable[kDmSizeCount][8];

// The row of 144 x 144, whose symbol has a second group of two blocks of
// kDm144ShortBlockData data codewords.
const int kDm144Row = 23;
const int kDm144ShortBlockCount = 2;
const int kDm144ShortBlockData = 155;

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_VERSION_TABLES_H_
