/*
 * Builds JSON text by plain string appending, with no tree in between. Values reach an array or
 * object as finished JSON and are copied in unchecked, so a caller passes plain text through the
 * string function first; only member keys are quoted here.
 */
#include "json_writer.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "barcode/common/charsets.h"

namespace vistrel {
namespace tool {

std::string JsonString(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  // The library's UTF-8 reading puts one U+FFFD for each maximal ill-formed
  // subsequence; what is left to escape is ASCII.
  const std::string text = quillon::DecodeToUtf8(bytes, quillon::Charset::kUtf8);
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (char ch : text) {
    // Where plain char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test
    // below 0x20.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out += '"';
  return out;
}

std::string JsonNumber(double value, int decimals) {
  if (!std::isfinite(value)) return "null";
  // The largest double has 309 digits before the point, which leaves room for about 200 decimals.
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += values[i];
  }
  out += ']';
  return out;
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& value) {
  if (!members_.empty()) members_ += ',';
  members_ += JsonString(key);
  members_ += ':';
  members_ += value;
  return *this;
}

std::string JsonObject::Text() const { return "{" + members_ + "}"; }

}  // namespace tool
}  // namespace vistrel
