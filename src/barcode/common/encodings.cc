/*
 * Converts bytes to UTF-8 by picking a Charset for DecodeToUtf8 from the encoding value;
 * ConvertToUTF8 is the same path with no ECI.
 */
#include "barcode/common/encodings.h"

#include "barcode/common/charsets.h"

namespace quillon {

std::string Encodings::Decode(const std::string& bytes, Encoding encoding) {
  if (encoding == kEncodingShiftJisMode) return DecodeToUtf8(bytes, Charset::kShiftJis);
  if (encoding == kEncodingGb2312Mode) return DecodeToUtf8(bytes, Charset::kGb2312);
  if (encoding > 0) return DecodeToUtf8(bytes, CharsetForEci(encoding));
  // Plain ASCII fails this test, yet reads the same as ISO-8859-1.
  if (HasMultiByteUtf8(bytes)) return bytes;
  return DecodeToUtf8(bytes, Charset::kIso8859_1);
}

std::string Encodings::ConvertToUTF8(const std::string& bytes) {
  return Decode(bytes, kEncodingDefault);
}

}  // namespace quillon
