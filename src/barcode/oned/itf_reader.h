// Interleaved 2 of 5 of the allowed lengths.
#ifndef VISTREL_BARCODE_ONED_ITF_READER_H_
#define VISTREL_BARCODE_ONED_ITF_READER_H_

#include <string>
#include <vector>

#include "barcode/image_row.h"
#include "barcode/oned_row_reader.h"
#include "barcode/result.h"

namespace quillon {

class ItfReader : public OnedRowReader {
 public:
  ItfReader() {}
  ~ItfReader() override {}
  // Reads the symbol that begins at the first start pattern of the row:
  // digit pairs up to the last end pattern aligned with them.
  void DecodeRow(const ImageRow& row, Result* result) override;

  // From *position on, in steps of step: the first run p (p >= 1, runs p …
  // p + length - 1 inside the row) where pattern matches; stores it in
  // *position. False when the search leaves the row.
  static bool FindItfPattern(const ImageRow& row, const int* pattern, int length, int step,
                             int* position);
  // The digit whose pattern best fits widths[0 … 4] (the lower digit on a
  // tie), or -1 when none fits.
  static int DecodeItfDigit(const std::vector<int>& widths);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_ITF_READER_H_
