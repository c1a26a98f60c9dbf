// Code 128 in its three code sets, with Shift.
#ifndef VISTREL_BARCODE_ONED_CODE128_READER_H_
#define VISTREL_BARCODE_ONED_CODE128_READER_H_

#include <string>

#include "barcode/image_row.h"
#include "barcode/oned_row_reader.h"
#include "barcode/result.h"

namespace quillon {

class Code128Reader : public OnedRowReader {
 public:
  Code128Reader() {}
  ~Code128Reader() override {}
  void DecodeRow(const ImageRow& row, Result* result) override;

  // From run *startRun on: the run and value (103-105) of the first start
  // character behind a quiet zone.
  static bool FindStartPattern(const ImageRow& row, int* startRun, int* startCode);
  // Whether a start character begins at run p, its value in *startCode;
  // the white before it is not looked at.
  static bool StartAt(const ImageRow& row, int p, int* startCode);
  // The value 0-106 whose pattern best fits the six runs at run, or -1.
  static int DecodeCode(const ImageRow& row, int run);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODE128_READER_H_
