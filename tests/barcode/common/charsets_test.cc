/*
 * Checks the conversion of barcode bytes in many character sets to UTF-8, along with the UTF-8
 * validators and the mapping from ECI numbers to character sets. Tables of fixed cases cover
 * correct text and malformed input, where the number of replacement characters shows how many
 * bytes the decoder consumed per error. A final random sweep feeds arbitrary bytes to each listed
 * character set and judges the output with a separate UTF-8 checker written here, so that the
 * library's validator is not its own only witness.
 */
#include "barcode/common/charsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

// UTF-8 form of U+FFFD, the replacement character expected wherever input does not decode.
const char kFffd[] = "\xEF\xBF\xBD";

// Drives the ASCII and random sweeps. The list is kept by hand, so a character set missing here is
// not covered by either of them.
const Charset kAllCharsets[] = {
    Charset::kIso8859_1,   Charset::kIso8859_2,   Charset::kIso8859_3,   Charset::kIso8859_4,
    Charset::kIso8859_5,   Charset::kIso8859_6,   Charset::kIso8859_7,   Charset::kIso8859_8,
    Charset::kIso8859_9,   Charset::kIso8859_10,  Charset::kIso8859_11,  Charset::kIso8859_13,
    Charset::kIso8859_14,  Charset::kIso8859_15,  Charset::kIso8859_16,  Charset::kWindows1250,
    Charset::kWindows1251, Charset::kWindows1252, Charset::kWindows1256, Charset::kShiftJis,
    Charset::kGb2312,      Charset::kGb18030,     Charset::kBig5,        Charset::kEucKr,
    Charset::kUtf8,        Charset::kUtf16Be,     Charset::kUsAscii,
};

// One conversion: the input bytes, the expected UTF-8 and a name that is printed when the case
// fails.
struct DecodeCase {
  const char* name;
  Charset charset;
  std::string bytes;
  std::string utf8;
};

// Builds a string from numeric byte values. Unlike a plain literal it keeps 0x00 bytes, and a hex
// value cannot run into the letter after it.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(CharsetsTest, DecodesKnownTexts) {
  // The four-byte GB18030 cases sit on range edges. Counting sequences from 81 30 81 30 as 0, 84
  // 31 A4 39 is 3*12600 + 1*1260 + 35*10 + 9 = 39419, the last one for the BMP, while 90 30 81 30
  // is 189000 and starts the supplementary planes at U+10000. In the UTF-16BE case, D83D DE00
  // joins to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
  const DecodeCase cases[] = {
      {"Shift JIS kanji", Charset::kShiftJis, Bytes({0x93, 0x8C, 0x8B, 0x9E}), "東京"},
      {"Shift JIS hiragana, ASCII, one-byte katakana", Charset::kShiftJis,
       Bytes({0x82, 0xA0, 'x', 0xB1, 0xDF}), "あxｱﾟ"},
      {"ISO-8859-1", Charset::kIso8859_1, Bytes({'G', 'r', 0xFC, 0xDF, 'e'}), "Grüße"},
      {"ISO-8859-1 top bytes", Charset::kIso8859_1, Bytes({0x80, 0xA0, 0xFF}), "\u0080\u00A0ÿ"},
      {"Windows-1251 Cyrillic", Charset::kWindows1251, Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0xA8}),
       "ПриветЁ"},
      {"ISO-8859-5 Cyrillic", Charset::kIso8859_5, Bytes({0xBF, 0xE0, 0xD8, 0xD2, 0xD5, 0xE2}), "Привет"},
      {"ISO-8859-7 Greek", Charset::kIso8859_7, Bytes({0xC5, 0xEB, 0xEB, 0xDC, 0xE4, 0xE1}), "Ελλάδα"},
      {"ISO-8859-2 Polish", Charset::kIso8859_2, Bytes({0xA3, 0xF3, 'd', 0xBC}), "Łódź"},
      {"ISO-8859-3 Esperanto", Charset::kIso8859_3, Bytes({0xF8}), "ĝ"},
      {"ISO-8859-4 Baltic", Charset::kIso8859_4, Bytes({0xE0}), "ā"},
      {"ISO-8859-6 Arabic", Charset::kIso8859_6, Bytes({0xC7}), "ا"},
      {"ISO-8859-8 Hebrew", Charset::kIso8859_8, Bytes({0xE0}), "א"},
      {"ISO-8859-9 Turkish", Charset::kIso8859_9, Bytes({0xFE, 0xF0}), "şğ"},
      {"ISO-8859-11 Thai", Charset::kIso8859_11, Bytes({0xA1}), "ก"},
      {"ISO-8859-13 Baltic", Charset::kIso8859_13, Bytes({0xE0}), "ą"},
      {"ISO-8859-14 Celtic", Charset::kIso8859_14, Bytes({0xF0}), "ŵ"},
      {"ISO-8859-15 euro", Charset::kIso8859_15, Bytes({0xA4}), "€"},
      {"ISO-8859-16 Romanian", Charset::kIso8859_16, Bytes({0xBA}), "ș"},
      {"Windows-1250", Charset::kWindows1250, Bytes({0x9C}), "ś"},
      {"Windows-1252 euro and hole", Charset::kWindows1252, Bytes({0x80, 0x81, 0xE9}),
       std::string("€") + kFffd + "é"},
      {"Windows-1256 Arabic", Charset::kWindows1256, Bytes({0xC7}), "ا"},
      {"EUC-KR Hangul", Charset::kEucKr, Bytes({0xC7, 0xD1, 0xB1, 0xB9}), "한국"},
      {"GB2312", Charset::kGb2312, Bytes({0xD6, 0xD0, 0xCE, 0xC4}), "中文"},
      {"GB18030 two-byte", Charset::kGb18030, Bytes({0xD6, 0xD0, 0xCE, 0xC4}), "中文"},
      {"GB18030 four-byte first", Charset::kGb18030, Bytes({0x81, 0x30, 0x81, 0x30}), "\u0080"},
      {"GB18030 four-byte BMP last", Charset::kGb18030, Bytes({0x84, 0x31, 0xA4, 0x39}), "\uFFFF"},
      {"GB18030 four-byte supplementary", Charset::kGb18030,
       Bytes({0x90, 0x30, 0x81, 0x30, 0xE3, 0x32, 0x9A, 0x35}), "\U00010000\U0010FFFF"},
      {"Big5", Charset::kBig5, Bytes({0xA4, 0xA4, 0xA4, 0xE5}), "中文"},
      {"UTF-16BE with surrogate pair", Charset::kUtf16Be, Bytes({0x00, 'A', 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00}),
       "Aé\U0001F600"},
      {"UTF-8 passes", Charset::kUtf8, "Grüße 東京 \U0001F600", "Grüße 東京 \U0001F600"},
      {"US-ASCII", Charset::kUsAscii, Bytes({'a', 0x00, 0x7F, 0x80, 0xFF}),
       std::string("a") + '\0' + "\x7F" + kFffd + kFffd},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8) << c.name;
  }
}

// Covers all 128 values, NUL included. For Shift JIS this also fixes 0x5C as a backslash and 0x7E
// as a tilde, not the yen sign and overline of JIS X 0201.
TEST(CharsetsTest, AsciiPassesInEveryCharsetButUtf16) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
  for (Charset charset : kAllCharsets) {
    // UTF-16BE pairs the bytes up, so 0x00 0x01 would become the single character U+0001.
    if (charset == Charset::kUtf16Be) continue;
    EXPECT_EQ(DecodeToUtf8(ascii, charset), ascii) << "charset " << static_cast<int>(charset);
  }
}

TEST(CharsetsTest, ReplacesWhatDoesNotDecode) {
  const std::string r = kFffd;
  // The expected strings fix where decoding resumes after an error. A lead byte followed by
  // something that cannot be its trail is replaced alone and the next byte is read afresh: 93 20
  // gives U+FFFD and a space. A well-formed but unassigned pair such as 85 40 is consumed whole
  // and gives one U+FFFD. In UTF-8, E6 9D is a valid start and counts as one error, whereas in ED
  // A0 80 the A0 may not follow ED, so each of the three bytes is replaced separately.
  const DecodeCase cases[] = {
      {"Shift JIS lead at end", Charset::kShiftJis, Bytes({'a', 0x93}), "a" + r},
      {"Shift JIS lead before a non-trail", Charset::kShiftJis, Bytes({0x93, ' ', 'b'}), r + " b"},
      {"Shift JIS unassigned pair is one", Charset::kShiftJis, Bytes({0x85, 0x40, 'c'}), r + "c"},
      {"Shift JIS non-lead bytes", Charset::kShiftJis, Bytes({0x80, 0xA0, 0xFD, 0xFF}), r + r + r + r},
      {"EUC-KR lead at end", Charset::kEucKr, Bytes({0xC7, 0xD1, 0xC7}), "한" + r},
      {"EUC-KR lead before ASCII", Charset::kEucKr, Bytes({0xC7, 'A'}), r + "A"},
      {"EUC-KR byte that leads nothing", Charset::kEucKr, Bytes({0x80, 'A'}), r + "A"},
      {"GB2312 lead before a non-trail", Charset::kGb2312, Bytes({0xD6, 0x50}), r + "P"},
      {"GB2312 unassigned pair is one", Charset::kGb2312, Bytes({0xD7, 0xFA, 'q'}), r + "q"},
      {"GB2312 has no GBK lead bytes", Charset::kGb2312, Bytes({0x81, 0x40}), r + "@"},
      {"GB18030 truncated four-byte", Charset::kGb18030, Bytes({0x81, 0x30, 0x81}), r + "0" + r},
      {"GB18030 four-byte beyond the BMP part", Charset::kGb18030, Bytes({0x84, 0x31, 0xA5, 0x30, 'x'}),
       r + "x"},
      {"GB18030 four-byte beyond U+10FFFF", Charset::kGb18030, Bytes({0xE3, 0x32, 0x9A, 0x36}), r},
      {"GB18030 0x80 and 0xFF", Charset::kGb18030, Bytes({0x80, 0xFF}), r + r},
      {"Big5 lead before a gap byte", Charset::kBig5, Bytes({0xA4, 0x7F}), r + "\x7F"},
      {"UTF-8 truncated two-byte", Charset::kUtf8, Bytes({'a', 0xC3}), "a" + r},
      {"UTF-8 truncated three-byte is one", Charset::kUtf8, Bytes({0xE6, 0x9D, 'A'}), r + "A"},
      {"UTF-8 overlong NUL", Charset::kUtf8, Bytes({0xC0, 0x80}), r + r},
      {"UTF-8 surrogate", Charset::kUtf8, Bytes({0xED, 0xA0, 0x80}), r + r + r},
      {"UTF-8 above U+10FFFF", Charset::kUtf8, Bytes({0xF4, 0x90, 0x80, 0x80}), r + r + r + r},
      {"UTF-8 stray continuation and 0xFF", Charset::kUtf8, Bytes({0x80, 0xFF, 'z'}), r + r + "z"},
      {"UTF-16BE odd last byte", Charset::kUtf16Be, Bytes({0x00, 'A', 0x00}), "A" + r},
      {"UTF-16BE high surrogate at end", Charset::kUtf16Be, Bytes({0xD8, 0x3D}), r},
      {"UTF-16BE high surrogate before a letter", Charset::kUtf16Be, Bytes({0xD8, 0x3D, 0x00, 'A'}), r + "A"},
      {"UTF-16BE lone low surrogate", Charset::kUtf16Be, Bytes({0xDE, 0x00, 0x00, 'A'}), r + "A"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.utf8) << c.name;
  }
}

TEST(CharsetsTest, ValidatesUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
    // Expected only for input that is valid as a whole and holds at least one non-ASCII character.
    // Plain ASCII is valid yet false here, and so is malformed input that contains high bytes.
    bool multi_byte;
  };
  // E0 80 AF is overlong because its payload is just 0x2F, which fits in one byte. The string with
  // a NUL needs an explicit length, or it would end after the "a".
  const Case cases[] = {
      {"empty", "", true, false},
      {"ASCII with NUL", std::string("a\0b", 3), true, false},
      {"two-, three-, four-byte", "é東\U0001F600", true, true},
      {"highest code point", "\U0010FFFF", true, true},
      {"Latin-1 byte", Bytes({'G', 'r', 0xFC, 0xDF, 'e'}), false, false},
      {"truncated", Bytes({0xE6, 0x9D}), false, false},
      {"overlong", Bytes({0xE0, 0x80, 0xAF}), false, false},
      {"surrogate", Bytes({0xED, 0xB0, 0x80}), false, false},
      {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
    EXPECT_EQ(HasMultiByteUtf8(c.bytes), c.multi_byte) << c.name;
  }
}

TEST(CharsetsTest, MapsEciValues) {
  struct Case {
    int eci;
    Charset charset;
  };
  // Values without a character set of their own, here -1, 14, 19, 33 and 899, fall back to
  // ISO-8859-1. 29, 31 and 32 all share GB18030.
  const Case cases[] = {
      {-1, Charset::kIso8859_1},  {1, Charset::kIso8859_1},    {3, Charset::kIso8859_1},
      {4, Charset::kIso8859_2},   {7, Charset::kIso8859_5},    {9, Charset::kIso8859_7},
      {13, Charset::kIso8859_11}, {14, Charset::kIso8859_1},   {15, Charset::kIso8859_13},
      {18, Charset::kIso8859_16}, {19, Charset::kIso8859_1},   {20, Charset::kShiftJis},
      {21, Charset::kWindows1250}, {22, Charset::kWindows1251}, {23, Charset::kWindows1252},
      {24, Charset::kWindows1256}, {25, Charset::kUtf16Be},    {26, Charset::kUtf8},
      {27, Charset::kUsAscii},    {28, Charset::kBig5},        {29, Charset::kGb18030},
      {30, Charset::kEucKr},      {31, Charset::kGb18030},     {32, Charset::kGb18030},
      {33, Charset::kIso8859_1},  {899, Charset::kIso8859_1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharsetForEci(c.eci), c.charset) << "ECI " << c.eci;
  }
}

// Decodes UTF-8 into code points the plain way; false on anything that is
// not the shortest form of a scalar value.
bool CheckUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint32_t b = static_cast<uint8_t>(s[i]);
    int extra;
    uint32_t cp;
    // The lead byte gives the number of continuation bytes and the top bits of the code point.
    // Bytes 0x80 to 0xBF and 0xF8 to 0xFF match no branch and are rejected.
    if (b < 0x80) {
      extra = 0, cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so that index must lie inside the string. E6
    // 9D fails here: 0 + 2 >= 2.
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const uint32_t c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point that needs each length, indexed by the number of continuation bytes. C0
    // 80 decodes to 0, below 0x80, and is refused as overlong; ED A0 80 gives 0xD800 and is
    // refused as a surrogate.
    const uint32_t min[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

TEST(CharsetsTest, RandomBytesAlwaysGiveValidUtf8) {
  // Try the checker itself first: if it accepted everything, the sweep below would prove nothing.
  ASSERT_TRUE(CheckUtf8("é東\U0001F600"));
  ASSERT_FALSE(CheckUtf8(Bytes({0xE6, 0x9D})));
  ASSERT_FALSE(CheckUtf8(Bytes({0xC0, 0x80})));
  ASSERT_FALSE(CheckUtf8(Bytes({0xED, 0xA0, 0x80})));
  // The fixed seed makes each run draw the same bytes, so a reported charset and trial can be
  // reproduced. Adding or reordering character sets shifts the bytes that later ones receive.
  std::mt19937 rng(20261223);
  // Bytes drawn from all 256 values, and from a small alphabet of lead,
  // trail, digit and surrogate bytes so that multi-byte paths are hit often.
  const uint8_t alphabet[] = {0x30, 0x39, 0x40, 0x7F, 0x80, 0x81, 0x84, 0x90, 0xA1,
                              0xC7, 0xD8, 0xDC, 0xDF, 0xE3, 0xED, 0xF4, 0xFE, 0xFF};
  for (Charset charset : kAllCharsets) {
    for (int trial = 0; trial < 400; ++trial) {
      const size_t length = rng() % 24;
      std::string bytes;
      for (size_t k = 0; k < length; ++k) {
        // Even trials use the full byte range, odd ones the small alphabet. Lengths run from 0 to
        // 23, so empty input and sequences cut off at the end occur too.
        bytes.push_back(static_cast<char>(trial % 2 == 0 ? rng() & 0xFF
                                                          : alphabet[rng() % sizeof(alphabet)]));
      }
      const std::string text = DecodeToUtf8(bytes, charset);
      ASSERT_TRUE(CheckUtf8(text)) << "charset " << static_cast<int>(charset) << " trial " << trial;
      ASSERT_TRUE(IsValidUtf8(text)) << "charset " << static_cast<int>(charset) << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace quillon
