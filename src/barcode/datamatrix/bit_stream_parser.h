// Turns the data codewords of a Data Matrix symbol into the result text:
// ASCII, C40, Text, ANSI X12, EDIFACT and Base 256 encodation, FNC1 and the
// Macro 05/06 headers, and ECI designators. Data characters are read in
// ISO-8859-1 unless an ECI names another character set; the text is UTF-8.
#ifndef VISTREL_BARCODE_DATAMATRIX_BIT_STREAM_PARSER_H_
#define VISTREL_BARCODE_DATAMATRIX_BIT_STREAM_PARSER_H_

#include <vector>

#include "barcode/datamatrix/version.h"
#include "barcode/result.h"

namespace quillon {
namespace datamatrix {

class BitStreamParser {
 public:
  // `bytes`: the data codewords in symbol order. True with `result` filled
  // (format, text, raw bytes, confidence); false leaves `result` untouched.
  static bool Decode(const std::vector<unsigned char>& bytes, const Version& version,
                     Result* result);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_BIT_STREAM_PARSER_H_
