// Interleaved 2 of 5 of the allowed lengths.
#ifndef VISTREL_BARCODE_ONED_ITF_READER_H_
#define VISTREL_BARCODE_ONED_ITF_READER_H_

#include <string>

#include "barcode/image_row.h"
#include "barcode/oned_row_reader.h"
#include "barcode/result.h"

namespace quillon {

class ItfReader : public OnedRowReader {
 public:
  ItfReader() {}
  ~ItfReader() override {}
  void DecodeRow(const ImageRow& row, Result* result) override;

  // From *position on, in steps of step: the first run where pattern
  // matches; stores it in *position.
  static bool FindItfPattern(const ImageRow& row, const int* pattern, int length, int step,
                             int* position);
  // The digit whose pattern best fits the five widths, or -1.
  static int DecodeItfDigit(const int* widths);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_ITF_READER_H_
