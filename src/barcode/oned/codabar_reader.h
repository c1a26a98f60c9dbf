// Codabar; start and stop characters are not part of the text.
#ifndef VISTREL_BARCODE_ONED_CODABAR_READER_H_
#define VISTREL_BARCODE_ONED_CODABAR_READER_H_

#include <string>

#include "barcode/image_row.h"
#include "barcode/oned_row_reader.h"
#include "barcode/result.h"

namespace quillon {

class CodabarReader : public OnedRowReader {
 public:
  CodabarReader() {}
  ~CodabarReader() override {}
  // Reads the symbol that begins at the first character behind a quiet zone
  // (A … D, or another one behind white at least as wide as itself) up to
  // the first stop character A … D.
  void DecodeRow(const ImageRow& row, Result* result) override;
  // The same, but only for a symbol whose start character is at run 1.
  static void DecodeAtFirstBar(const ImageRow& row, Result* result);

  // The character of runs p … p+6, or '!' when none fits (also when those
  // runs are not all inside the row).
  static char ClassifyCodabarCharacter(const ImageRow& row, int p);
  // Whether seven widths, with those of the set bits of wide taken as wide
  // (the first element the highest of seven bits), form a sound character:
  // averages in ratio, every element near the average of its kind, like
  // elements of one colour close to each other. False unless some but not
  // all elements are wide.
  static bool WidthsFit(const int* widths, int wide);

 private:
  static void Decode(const ImageRow& row, bool first_bar_only, Result* result);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODABAR_READER_H_
