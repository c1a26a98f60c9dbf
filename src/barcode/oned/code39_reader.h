// Code 39, reported as encoded (no check character, no full-ASCII pairs).
#ifndef VISTREL_BARCODE_ONED_CODE39_READER_H_
#define VISTREL_BARCODE_ONED_CODE39_READER_H_

#include <string>

#include "barcode/image_row.h"
#include "barcode/oned_row_reader.h"
#include "barcode/result.h"

namespace quillon {

class Code39Reader : public OnedRowReader {
 public:
  Code39Reader() {}
  ~Code39Reader() override {}
  void DecodeRow(const ImageRow& row, Result* result) override;

  // The 9-bit wide/narrow word of runs p … p+8, or -1.
  static int ClassifyWideElements(const ImageRow& row, int p);
  // Whether ClassifyWideElements(row, p) is the start/stop word, decided
  // without its search for the three wide elements: the search for a
  // start asks this at every bar of every line.
  static bool IsStartStop(const ImageRow& row, int p);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODE39_READER_H_
