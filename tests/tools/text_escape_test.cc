/*
 * Checks EscapeText in two ways: against escaped texts written out by hand, and by passing its
 * output through the test suite's Unescape, which must give back the input. The second test does
 * this for a string of all 256 byte values and then looks for control bytes left in the output.
 */
#include "vistrel/text_escape.h"

#include <gtest/gtest.h>

#include <string>

#include "support/zint_fixture.h"

namespace vistrel {
namespace tool {
namespace {

TEST(TextEscapeTest, EscapesSeparatorsAndControlBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::string escaped;
  };
  // In the NUL case the explicit length 3 keeps the bytes after the NUL; a string built from the
  // bare literal would end at "A".
  const Case cases[] = {
      {"plain", "4006381333931", "4006381333931"},
      {"empty", "", ""},
      {"backslash", "a\\b", "a\\\\b"},
      {"tab newline return", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"other controls", std::string("\x01\x1F\x7F", 3), "\\x01\\x1F\\x7F"},
      {"nul byte", std::string("A\0B", 3), "A\\x00B"},
      {"escape and bell", "\x1B[\a", "\\x1B[\\x07"},
      {"space and tilde kept", " ~", " ~"},
      {"utf-8 kept", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"byte 0x80 and 0xFF kept", "\x80\xFF", "\x80\xFF"},
      {"backslash before x", "\\x41", "\\\\x41"},
  };
  for (const Case& c : cases) {
    const std::string escaped = EscapeText(c.text);
    EXPECT_EQ(escaped, c.escaped) << c.name;
    EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos) << c.name;
    // The test suite's reader of expected texts undoes exactly this escaping.
    EXPECT_EQ(vistrel_test::Unescape(escaped), c.text) << c.name;
  }
}

TEST(TextEscapeTest, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string escaped = EscapeText(all);
  EXPECT_EQ(vistrel_test::Unescape(escaped), all);
  for (char ch : escaped) {
    // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20 without
    // this cast.
    const unsigned char c = static_cast<unsigned char>(ch);
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control byte " << int(c) << " left unescaped";
  }
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
