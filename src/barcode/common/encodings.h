// Turns the bytes of a symbol's data segments into reported text.
#ifndef VISTREL_BARCODE_COMMON_ENCODINGS_H_
#define VISTREL_BARCODE_COMMON_ENCODINGS_H_

#include <string>

namespace quillon {

// Identifies the source character set of a byte sequence: an ECI value
// (1 ... 999999), or one of the identifiers below.
typedef int Encoding;

// No ECI was given (also the ECI value 0).
constexpr Encoding kEncodingDefault = 0;
// The character sets that QR Code's Kanji and GB2312 modes imply, whatever
// ECI is in force.
constexpr Encoding kEncodingShiftJisMode = -2;
constexpr Encoding kEncodingGb2312Mode = -3;

class Encodings {
 public:
  // The bytes as UTF-8 text, always valid UTF-8; bytes that do not decode
  // become U+FFFD. An ECI value selects its character set (26 UTF-8, 20
  // Shift JIS, 4-18 ISO-8859-2...16, ...; see CharsetForEci), an ECI value
  // without a known set ISO-8859-1. kEncodingDefault (and any other negative
  // value) reads ISO-8859-1, except that bytes that are valid UTF-8 holding
  // at least one multi-byte sequence are taken as UTF-8: most encoders write
  // UTF-8 without saying so.
  static std::string Decode(const std::string& bytes, Encoding encoding);
  // Decode with kEncodingDefault.
  static std::string ConvertToUTF8(const std::string& bytes);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_ENCODINGS_H_
