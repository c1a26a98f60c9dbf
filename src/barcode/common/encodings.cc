#include "barcode/common/encodings.h"

namespace quillon {

std::string Encodings::Decode(const std::string& bytes, Encoding /*encoding*/) {
  // Reported text is plain ASCII: tab, line feed, carriage return and 32..127
  // pass, any other byte (controls, and every byte of a multi-byte
  // character) is shown as '?'.
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool kept = b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 127);
    text.push_back(kept ? static_cast<char>(b) : '?');
  }
  return text;
}

std::string Encodings::ConvertToUTF8(const std::string& bytes) { return Decode(bytes, 0); }

}  // namespace quillon
