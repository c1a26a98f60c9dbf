// Base of the one-dimensional symbology readers, with the width measure they
// share and the routine that records their result.
#ifndef VISTREL_BARCODE_ONED_ROW_READER_H_
#define VISTREL_BARCODE_ONED_ROW_READER_H_

#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/image_row.h"
#include "barcode/result.h"

namespace quillon {

class OnedRowReader {
 public:
  virtual ~OnedRowReader() {}
  // Clears result, then fills it through UpdateResult when the row holds a
  // symbol. Only reads the row.
  virtual void DecodeRow(const ImageRow& row, Result* result) = 0;

  // Mean deviation, scaled by 256 (one module), of runs[offset …
  // offset + length - 1] from pattern[0 … length - 1]; INT_MAX when they
  // cannot match.
  static int PatternMatchVariance(const std::vector<int>& runs, int offset, const int* pattern,
                                  int length, int maxIndividualVariance);
  // Records a symbol spanning runs startRun … endRun of row: text, format,
  // confidence 1, and the two end points on the row.
  static void UpdateResult(const std::string& text, BarcodeFormat format, int startRun,
                           int endRun, const ImageRow& row, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_ROW_READER_H_
