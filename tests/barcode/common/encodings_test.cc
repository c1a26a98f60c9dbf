/*
 * Tests the layer that picks a character set for a run of barcode bytes and converts it to UTF-8.
 * An encoding value is either an ECI number or one of the special constants for the default and
 * the Kanji and GB2312 modes. With the default the bytes themselves decide: valid UTF-8 with a
 * multi-byte character is kept, and other input is read as ISO-8859-1. The second test checks that
 * pseudo-random bytes yield valid UTF-8 under a selection of encodings.
 */
#include "barcode/common/encodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "barcode/common/charsets.h"

namespace quillon {
namespace {

TEST(EncodingsTest, ChoosesTheCharacterSet) {
  struct Case {
    const char* name;
    // Some literals are split, as in "\xDF" "e", because a hex escape takes in every hex digit
    // that follows and would swallow the "e".
    std::string in;
    Encoding encoding;
    std::string out;
  } cases[] = {
      {"empty", "", kEncodingDefault, ""},
      {"ascii", "Hello\t\r\n~", kEncodingDefault, "Hello\t\r\n~"},
      {"no ECI: latin-1 bytes", "Gr\xFC\xDF" "e", kEncodingDefault, "Gr\xC3\xBC\xC3\x9F" "e"},
      {"no ECI: multi-byte utf-8 is taken as utf-8", "caf\xC3\xA9", kEncodingDefault, "caf\xC3\xA9"},
      {"no ECI: 4-byte utf-8", "\xF0\x9F\x98\x80", kEncodingDefault, "\xF0\x9F\x98\x80"},
      // C3 A9 would be "é" in UTF-8; an explicit ISO-8859-1 reads two letters.
      {"ECI 3 keeps latin-1", "\xC3\xA9", 3, "\xC3\x83\xC2\xA9"},
      {"ECI 1 keeps latin-1", "\xC3\xA9", 1, "\xC3\x83\xC2\xA9"},
      {"no ECI: invalid utf-8 is latin-1", "\xC3\x28", kEncodingDefault, "\xC3\x83("},
      {"NUL passes", std::string("a\0b", 3), kEncodingDefault, std::string("a\0b", 3)},
      {"ECI 26", "\xE6\x9D\xB1\xE4\xBA\xAC", 26, "\xE6\x9D\xB1\xE4\xBA\xAC"},
      {"ECI 26, broken utf-8", "a\xE6\x9D", 26, "a\xEF\xBF\xBD"},
      {"ECI 7, Cyrillic", "\xBC\xD8\xE0", 7, "\xD0\x9C\xD0\xB8\xD1\x80"},
      {"ECI 22, Windows-1251", "\xCC\xE8\xF0", 22, "\xD0\x9C\xD0\xB8\xD1\x80"},
      {"ECI 9, Greek", "\xE1\xE2", 9, "\xCE\xB1\xCE\xB2"},
      {"ECI 20, Shift JIS", "\x93\xFA\x96\x7B", 20, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"ECI 25, UTF-16BE", std::string("\x00\x41\x6C\x34", 4), 25, "A\xE6\xB0\xB4"},
      {"ECI 27, ASCII only", "a\xE9", 27, "a\xEF\xBF\xBD"},
      {"ECI 29, GB 2312 text", "\xD6\xD0\xCE\xC4", 29, "\xE4\xB8\xAD\xE6\x96\x87"},
      {"unknown ECI reads latin-1", "\xC3\xA9", 899, "\xC3\x83\xC2\xA9"},
      {"Kanji mode", "\x93\xFA\x96\x7B", kEncodingShiftJisMode, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"GB2312 mode", "\xD6\xD0\xCE\xC4", kEncodingGb2312Mode, "\xE4\xB8\xAD\xE6\x96\x87"},
      {"Kanji mode, no character", "\x85\x40", kEncodingShiftJisMode, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encodings::Decode(c.in, c.encoding), c.out) << c.name;
    // ConvertToUTF8 takes no encoding, so it has to agree with Decode under the default.
    if (c.encoding == kEncodingDefault) {
      EXPECT_EQ(Encodings::ConvertToUTF8(c.in), c.out) << c.name;
    }
  }
}

TEST(EncodingsTest, EveryByteSequenceGivesValidUtf8) {
  const Encoding encodings[] = {kEncodingDefault, kEncodingShiftJisMode, kEncodingGb2312Mode,
                                1, 3, 7, 20, 25, 26, 27, 28, 29, 30, 810899};
  uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // Lengths cycle through 0 to 22, so empty input and truncated characters come up regularly.
    const int n = round % 23;
    for (int i = 0; i < n; ++i) {
      // A linear congruential generator; unsigned arithmetic wraps modulo 2^32, which gives the
      // same bytes on every platform.
      state = state * 1664525u + 1013904223u;
      // Take the top byte, since the low bits of such a generator repeat quickly: with an odd
      // factor and an odd addend the lowest bit merely alternates.
      bytes.push_back(static_cast<char>(state >> 24));
    }
    for (Encoding e : encodings) {
      EXPECT_TRUE(IsValidUtf8(Encodings::Decode(bytes, e))) << "round " << round << " ECI " << e;
    }
  }
}

}  // namespace
}  // namespace quillon
