#include "barcode/common/encodings.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

TEST(EncodingsTest, KeepsPrintableAsciiAndTabLineFeedReturn) {
  for (int b = 0; b < 256; ++b) {
    const bool kept = b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 127);
    const std::string in(1, static_cast<char>(b));
    const std::string expected = kept ? in : std::string("?");
    EXPECT_EQ(Encodings::Decode(in, 0), expected) << "byte " << b;
    EXPECT_EQ(Encodings::Decode(in, 26), expected) << "byte " << b << " with ECI 26";
    EXPECT_EQ(Encodings::ConvertToUTF8(in), expected) << "byte " << b;
  }
}

TEST(EncodingsTest, OneCharacterPerByte) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"empty", "", ""},
      {"utf-8 e acute", "caf\xC3\xA9", "caf??"},
      {"utf-8 euro sign", "\xE2\x82\xAC 5", "??? 5"},
      {"shift jis", "\x93\xFA\x96\x7B", "???{"},
      {"delete kept, NUL replaced", std::string("a\x7F\0b", 4), "a\x7F?b"},
      {"controls", "\x01\r\n\t\x1D\x1E", "?\r\n\t??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encodings::ConvertToUTF8(c.in), c.out) << c.name;
  }
}

}  // namespace
}  // namespace quillon
