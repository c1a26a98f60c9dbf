// Reads one binarized scan line with the symbology readers, trying every
// place where a symbol may begin, in both directions, and keeping only
// symbols with a quiet zone on each side.
#ifndef VISTREL_BARCODE_SWEEP_LINE_DECODER_H_
#define VISTREL_BARCODE_SWEEP_LINE_DECODER_H_

#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/image_row.h"

namespace quillon {

// A symbol read on a line: its text and format and the places (in row units
// from the line's start) of its first and last bar edge.
struct LineSymbol {
  BarcodeFormat format;
  std::string text;
  int begin;
  int end;
};

class LineDecoder {
 public:
  // What a row offered: bars behind white wide enough for a quiet zone
  // (0: no symbol can begin anywhere on it), and those of them where some
  // symbology's start character fits.
  struct Tally {
    int quiet = 0;
    int starts = 0;
  };

  // Appends to found every distinct symbol read on row. At most
  // max_starts candidate starts are tried per direction.
  Tally Decode(const ImageRow& row, int max_starts, std::vector<LineSymbol>* found);

 private:
  Tally DecodeDirection(const ImageRow& row, bool reversed, int total, int max_starts,
                       std::vector<LineSymbol>* found);

  ImageRow reversed_;
  ImageRow sub_;
  std::vector<int> ends_;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_SWEEP_LINE_DECODER_H_
