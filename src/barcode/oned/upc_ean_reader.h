// EAN-13 (UPC-A when its first digit is 0), EAN-8 and UPC-E on one line.
#ifndef VISTREL_BARCODE_ONED_UPC_EAN_READER_H_
#define VISTREL_BARCODE_ONED_UPC_EAN_READER_H_

#include <string>

#include "barcode/image_row.h"
#include "barcode/oned_row_reader.h"
#include "barcode/result.h"

namespace quillon {

class UpcEanReader : public OnedRowReader {
 public:
  UpcEanReader() {}
  ~UpcEanReader() override {}
  // Looks for a start guard from the first bar on and reports the first
  // EAN-13/UPC-A, EAN-8 or UPC-E symbol whose check digit holds.
  void DecodeRow(const ImageRow& row, Result* result) override;
  // Reads only an EAN-13/UPC-A, EAN-8 or UPC-E symbol whose start guard is
  // at run i (the guard itself is taken as matched); what DecodeRow tries
  // at each guard it finds.
  static bool DecodeAt(const ImageRow& row, int i, Result* result);

  // Runs p, p+1, p+2 match the 1 1 1 guard.
  static bool GuardMatches(const ImageRow& row, int p);
  // The white run after the n runs from p is at least as wide as they are,
  // or the pattern ends at or next to the end of the line.
  static bool QuietZoneAfter(const ImageRow& row, int p, int n);
  // The 1 1 1 guard at p, followed by a quiet zone.
  static bool EndGuardMatches(const ImageRow& row, int p);
  // Runs p … p+4 match the 1 1 1 1 1 middle guard.
  static bool MiddleGuardMatches(const ImageRow& row, int p);
  // Index 0-19 of the best L (0-9) or G (10-19) pattern of the four runs at
  // p, or -1.
  static int DecodeDigit(const ImageRow& row, int p, bool allowG);
  // The EAN/UPC check digit of a string of digits holds.
  static bool CheckDigitValid(const std::string& digits);
  // The twelve-digit UPC-A form of an eight-digit UPC-E text (empty for any
  // other length).
  static std::string ExpandUpcE(const std::string& upce);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_UPC_EAN_READER_H_
