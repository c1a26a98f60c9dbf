// The tool's --json output: one JSON object a line, built from strings that
// are JSON already.
//
//   JsonObject line;
//   line.Add("file", JsonString(path)).Add("index", std::to_string(index));
//   std::printf("%s\n", line.Text().c_str());
#ifndef VISTREL_TOOLS_VISTREL_JSON_WRITER_H_
#define VISTREL_TOOLS_VISTREL_JSON_WRITER_H_

#include <string>
#include <vector>

namespace vistrel {
namespace tool {

// The bytes as a JSON string, quotes included. Quote and backslash become \"
// and \\; backspace, form feed, newline, carriage return and tab \b, \f, \n,
// \r and \t; the other control bytes (below 0x20, and 0x7F) \u00XX with
// lower-case hex digits. Well-formed UTF-8 is kept as it is; every maximal
// ill-formed subsequence (a byte that cannot start a sequence, or the
// longest start of a sequence that the next byte or the end breaks off;
// overlong forms, surrogates and values above U+10FFFF are ill-formed)
// becomes one U+FFFD, so the result is always valid UTF-8 and valid JSON.
std::string JsonString(const std::string& bytes);

// The value written with that many decimals ("%.*f"), or null when it is not
// finite: JSON has no NaN or infinity.
std::string JsonNumber(double value, int decimals);

// "[a,b,...]" of values that are JSON already.
std::string JsonArray(const std::vector<std::string>& values);

// One object; members keep the order in which they are added.
class JsonObject {
 public:
  // Adds "key":value; value must be JSON already (JsonString, JsonNumber,
  // JsonArray, another object's Text(), a decimal integer, true, false or
  // null). Returns the object, so that calls can be chained.
  JsonObject& Add(const std::string& key, const std::string& value);
  // "{...}".
  std::string Text() const;

 private:
  std::string members_;
};

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_JSON_WRITER_H_
