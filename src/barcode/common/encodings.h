// Turns the bytes of a symbol's byte segment into reported text.
#ifndef VISTREL_BARCODE_COMMON_ENCODINGS_H_
#define VISTREL_BARCODE_COMMON_ENCODINGS_H_

#include <string>

namespace quillon {

// Identifies the source character set of a byte sequence (an ECI value).
typedef int Encoding;

class Encodings {
 public:
  static std::string Decode(const std::string& bytes, Encoding encoding);
  // Decode with identifier 0.
  static std::string ConvertToUTF8(const std::string& bytes);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_ENCODINGS_H_
