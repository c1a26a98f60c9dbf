// Code 93 with its two check characters and full-ASCII pairs.
#ifndef VISTREL_BARCODE_ONED_CODE93_READER_H_
#define VISTREL_BARCODE_ONED_CODE93_READER_H_

#include <string>

#include "barcode/image_row.h"
#include "barcode/oned_row_reader.h"
#include "barcode/result.h"

namespace quillon {

class Code93Reader : public OnedRowReader {
 public:
  Code93Reader() {}
  ~Code93Reader() override {}
  void DecodeRow(const ImageRow& row, Result* result) override;

  // The 9-module word of runs p … p+5, or -1.
  static int ModulePattern(const ImageRow& row, int p);
  // Whether ModulePattern(row, p) is the start/stop word (modules 1, 1, 1,
  // 1, 4, 1), decided with products instead of six divisions: the search
  // for a start asks this at every bar of every line.
  static bool IsStartStop(const ImageRow& row, int p);
  // text[position] is the weighted check character of text[0 … position-1].
  static bool CheckCharacterMatches(const std::string& text, int position, int maxWeight);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODE93_READER_H_
