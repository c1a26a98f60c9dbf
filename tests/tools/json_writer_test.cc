/*
 * Checks the JSON text made by JsonString, JsonNumber, JsonArray and JsonObject. The tables
 * compare output byte for byte. ParseJsonString is a small independent reader, so a round trip
 * through it shows that JsonString's output has valid JSON escapes and keeps the text. For input
 * that is not valid UTF-8 there is nothing to get back, so there the reader only checks the form.
 */
#include "vistrel/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vistrel {
namespace tool {
namespace {

using namespace std::string_literals;

// U+FFFD, the replacement character, in UTF-8. As a std::string it also lets the table below join
// literals with +.
const std::string kFffd = "\xEF\xBF\xBD";

// Reads back a JSON string as RFC 8259 defines it; \u escapes are only
// needed below U+0080 here. Fails the test on anything malformed.
std::string ParseJsonString(const std::string& json) {
  EXPECT_GE(json.size(), 2u);
  EXPECT_EQ(json.front(), '"');
  EXPECT_EQ(json.back(), '"');
  std::string out;
  // Runs between the two outer quotes, so a bare quote met inside is an error.
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    // Unsigned, since where char is signed the bytes from 0x80 up would be negative and fail the
    // check against 0x20.
    const unsigned char c = static_cast<unsigned char>(json[i]);
    EXPECT_GE(c, 0x20) << "raw control byte at " << i << " of " << json;
    EXPECT_NE(c, '"') << "unescaped quote at " << i << " of " << json;
    if (c != '\\') {
      out.push_back(json[i]);
      continue;
    }
    const char e = json[++i];
    switch (e) {
      case '"': case '\\': case '/': out.push_back(e); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        // Here i stands on the u, so the four digits start at i + 1; adding 4 leaves i on the last
        // digit and the loop steps past it.
        const unsigned long code = std::stoul(json.substr(i + 1, 4), nullptr, 16);
        // Below 0x80 a code point is a single UTF-8 byte, so the cast loses nothing.
        EXPECT_LT(code, 0x80u) << json;
        out.push_back(static_cast<char>(code));
        i += 4;
        break;
      }
      default: ADD_FAILURE() << "bad escape \\" << e << " in " << json;
    }
  }
  return out;
}

TEST(JsonWriterTest, EscapesAndRepairsHardStrings) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string json;
  };
  // Literals are split before an e, as in "\x9F" "e", because a hex escape would take the e as
  // another digit. The bad UTF-8 cases fix how many replacements appear: E0 80 AF gives three, as
  // 80 cannot follow E0, while the cut-off but well begun F0 9F 98 gives one and the quote after
  // it is still escaped.
  const Case cases[] = {
      {"plain", "4006381333931", "\"4006381333931\""},
      {"empty", "", "\"\""},
      {"quotes and backslashes", "say \"C:\\x\"", "\"say \\\"C:\\\\x\\\"\""},
      {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other controls", "\x01\x1B\x1F\x7F", "\"\\u0001\\u001b\\u001f\\u007f\""},
      {"nul", "A\0B"s, "\"A\\u0000B\""},
      {"slash and space kept", "a/ b~", "\"a/ b~\""},
      {"utf-8 kept", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1 \xF0\x9F\x98\x80",
       "\"Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1 \xF0\x9F\x98\x80\""},
      {"highest code point and U+FFFD kept", "\xF4\x8F\xBF\xBF" + kFffd,
       "\"\xF4\x8F\xBF\xBF" + kFffd + "\""},
      {"latin-1 bytes, one each", "Gr\xFC\xDF" "e", "\"Gr" + kFffd + kFffd + "e\""},
      {"lone continuation bytes", "\x80\xBF", "\"" + kFffd + kFffd + "\""},
      {"overlong nul", "\xC0\x80", "\"" + kFffd + kFffd + "\""},
      {"overlong three bytes", "\xE0\x80\xAF", "\"" + kFffd + kFffd + kFffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + kFffd + kFffd + kFffd + "\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + kFffd + kFffd + kFffd + kFffd + "\""},
      {"F5 and FF", "\xF5\xFF", "\"" + kFffd + kFffd + "\""},
      {"truncated at the end", "x\xE6\x9D", "\"x" + kFffd + "\""},
      {"truncated before a quote", "\xF0\x9F\x98\"", "\"" + kFffd + "\\\"\""},
      {"truncated before a control", "\xC3\n", "\"" + kFffd + "\\n\""},
      // Unicode's example of maximal subparts (chapter 3, U+FFFD substitution).
      {"maximal subparts", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "\"a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonString(c.bytes), c.json) << c.name;
  }
}

TEST(JsonWriterTest, EveryAsciiByteAndUtf8ReadsBack) {
  std::string text;
  for (int b = 0; b < 0x80; ++b) text.push_back(static_cast<char>(b));
  // One character each of two, three and four bytes.
  text += "\xC3\xA9\xE2\x80\x93\xF0\x9F\x98\x80";
  EXPECT_EQ(ParseJsonString(JsonString(text)), text);
  // Whatever the bytes, the result reads as a JSON string.
  std::string all;
  // The bytes from 0x80 up are not valid UTF-8 in this order, so the text cannot come back
  // unchanged; only the expectations inside ParseJsonString count. Doubling the string also puts a
  // control byte right after 0xFF.
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  ParseJsonString(JsonString(all + all));
}

TEST(JsonWriterTest, NumbersKeepTheirDecimalsAndNonFiniteIsNull) {
  struct Case {
    double value;
    int decimals;
    const char* json;
  };
  // Decimals are a fixed count: 12.3456 with 2 rounds to 12.35 and 1.0 with 6 keeps its zeros.
  // JSON has no form for NaN or infinity, hence null.
  const Case cases[] = {
      {12.3456, 2, "12.35"},
      {-0.5, 3, "-0.500"},
      {1.0, 6, "1.000000"},
      {1234.56, 1, "1234.6"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "null"},
      {std::numeric_limits<double>::infinity(), 2, "null"},
      {-std::numeric_limits<double>::infinity(), 6, "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonNumber(c.value, c.decimals), c.json) << c.value << " with " << c.decimals;
  }
}

TEST(JsonWriterTest, ObjectsKeepTheOrderOfTheirMembers) {
  EXPECT_EQ(JsonObject().Text(), "{}");
  JsonObject box;
  box.Add("left", "1.00").Add("top", "2.00");
  JsonObject line;
  // Add escapes the member's name but takes the value as finished JSON text. That is why the file
  // name goes through JsonString first, and why null comes out without quotes.
  line.Add("file", JsonString("a\tb.png"))
      .Add("points", JsonArray({JsonArray({"1", "2"}), JsonArray({})}))
      .Add("box", box.Text())
      .Add("say \"hi\"", "null");
  EXPECT_EQ(line.Text(),
            "{\"file\":\"a\\tb.png\",\"points\":[[1,2],[]],\"box\":{\"left\":1.00,\"top\":2.00},"
            "\"say \\\"hi\\\"\":null}");
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
