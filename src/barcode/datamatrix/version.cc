/*
 * Finds a symbol size by linear search of kDmSizeTable; when no row matches, the caller's Version
 * is left untouched.
 */
#include "barcode/datamatrix/version.h"

#include "barcode/datamatrix/dm_version_tables.h"

namespace quillon {
namespace datamatrix {

bool Version::GetVersion(int columns, int rows, Version* version) {
  for (int i = 0; i < kDmSizeCount; ++i) {
    const int* row = kDmSizeTable[i];
    if (row[0] != rows || row[1] != columns) continue;
    version->dataRegionRows = row[2];
    version->dataRegionColumns = row[3];
    version->ecCodewords = row[4];
    version->ecBlocks.clear();
    version->ecBlocks.push_back(EcBlock{row[5], row[6]});
    // The second group makes ecBlocks.size() 2, by which MatrixParser and Decoder recognise the
    // size with two block orders.
    if (i == kDm144Row)
      version->ecBlocks.push_back(EcBlock{kDm144ShortBlockCount, kDm144ShortBlockData});
    int total = 0;
    for (const EcBlock& group : version->ecBlocks)
      total += group.count * (group.dataCodewords + version->ecCodewords);
    version->totalCodewords = total;
    return true;
  }
  return false;
}

}  // namespace datamatrix
}  // namespace quillon
