// The ECC 200 symbol sizes: data regions and error-correction blocks.
#ifndef VISTREL_BARCODE_DATAMATRIX_VERSION_H_
#define VISTREL_BARCODE_DATAMATRIX_VERSION_H_

#include <vector>

namespace quillon {
namespace datamatrix {

struct EcBlock {
  int count;
  int dataCodewords;
};

class Version {
 public:
  // False when columns x rows is not an ECC 200 size.
  static bool GetVersion(int columns, int rows, Version* version);

  int dataRegionRows = 0;
  int dataRegionColumns = 0;
  int totalCodewords = 0;
  int ecCodewords = 0;  // per block
  std::vector<EcBlock> ecBlocks;
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_VERSION_H_
