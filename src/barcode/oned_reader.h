// The one-dimensional scanning driver: lines from the middle outwards, each
// tried forwards and backwards by every reader, texts put to a vote.
#ifndef VISTREL_BARCODE_ONED_READER_H_
#define VISTREL_BARCODE_ONED_READER_H_

#include <vector>

#include "barcode/binary_bitmap.h"
#include "barcode/result.h"

namespace quillon {

class OnedReader {
 public:
  // No reader finds a symbol on a line of fewer runs. Code 128 searches for
  // its start character only while run 25 exists; ITF needs three digit
  // pairs between its start and end patterns (31 runs), UPC/EAN 34 runs,
  // Code 39 and Code 93 37, Codabar 40.
  static constexpr int kMinRuns = 26;

  // Scans bitmap's lines; result holds the winning text or stays cleared.
  static void Decode(const BinaryBitmap& bitmap, Result* result);
  // The scan lines for a bitmap of height lines, in scan order: the middle,
  // then alternately above and below in steps of height / 128 (at least 1).
  static std::vector<int> RowList(int height);
  // Tries the readers in order on one line (UPC/EAN, Codabar, Code 128,
  // Code 39, Code 93, ITF); found holds the first text.
  static void DecodeLine(const ImageRow& line, Result* found);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_READER_H_
