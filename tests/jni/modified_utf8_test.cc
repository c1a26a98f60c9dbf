// Bytes handed to NewStringUTF: valid modified UTF-8, no zero byte.
#include "jni/modified_utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "barcode/common/encodings.h"

namespace vistrel {
namespace jni {
namespace {

// U+FFFD, which stands for each byte that is not well-formed UTF-8.
#define R "\xef\xbf\xbd"

// Both texts are std::string and are compared with their lengths, so a zero byte inside a case
// counts like any other byte. A case that holds one must be built with an explicit length, since a
// plain literal would end there.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(ModifiedUtf8Test, KeepsValidTextAndReplacesWhatNewStringUtfCannotTake) {
  // Some literals are split because a hex escape takes in the hex digits that follow it: \x01C
  // would be one escape. The surrogate pair comes from U+1F600: less 0x10000 it is 0xF600, whose
  // upper ten bits 0x3D give D83D (ed a0 bd) and whose lower ten bits 0x200 give DE00 (ed b8 80).
  const Case cases[] = {
      {"ascii with controls", "A\tB\x01" "C~\x7f", "A\tB\x01" "C~\x7f"},
      {"empty", "", ""},
      {"zero byte", std::string("a\0b", 3), "a\xc0\x80" "b"},
      {"two-byte e acute", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"three-byte euro", "\xe2\x82\xac" "5", "\xe2\x82\xac" "5"},
      {"encoded surrogate kept", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"four-byte becomes surrogate pair", "\xf0\x9f\x98\x80", "\xed\xa0\xbd\xed\xb8\x80"},
      {"largest code point", "\xf4\x8f\xbf\xbf", "\xed\xaf\xbf\xed\xbf\xbf"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R R R R},
      {"stray continuation", "a\x80" "b", "a" R "b"},
      {"latin-1 byte", "caf\xe9", "caf" R},
      {"truncated two-byte at end", "x\xc3", "x" R},
      {"truncated three-byte", "\xe2\x82" "A", R R "A"},
      {"overlong two-byte slash", "\xc0\xaf", R R},
      {"overlong zero", "\xc0\x80", R R},
      {"overlong three-byte", "\xe0\x80\xaf", R R R},
      {"overlong four-byte", "\xf0\x80\x80\xaf", R R R R},
      {"bytes F5 to FF", "\xf5\xff", R R},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToModifiedUtf8(c.in), c.out) << c.name;
  }
}

// Whatever the bytes, the result is what NewStringUTF takes; and text
// decoded from random symbol bytes in any character set keeps every
// character (no U+FFFD appears that was not in the text).
TEST(ModifiedUtf8Test, RandomBytesAlwaysGiveModifiedUtf8) {
  const quillon::Encoding encodings[] = {quillon::kEncodingDefault, quillon::kEncodingShiftJisMode,
                                         quillon::kEncodingGb2312Mode, 3, 20, 25, 26, 28, 29, 30};
  std::mt19937 random(77);
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39, so the empty string can come up too.
    std::string bytes(random() % 40, '\0');
    // One round in three draws from the values 0 to 3 alone, which makes zero bytes frequent; the
    // other rounds use the whole byte range.
    for (char& c : bytes) c = static_cast<char>(random() % (round % 3 == 0 ? 4 : 256));
    const std::string raw = ToModifiedUtf8(bytes);
    EXPECT_TRUE(IsModifiedUtf8(raw)) << "round " << round;
    for (quillon::Encoding e : encodings) {
      const std::string text = quillon::Encodings::Decode(bytes, e);
      const std::string modified = ToModifiedUtf8(text);
      EXPECT_TRUE(IsModifiedUtf8(modified)) << "round " << round << " encoding " << e;
      // Both sides ask whether U+FFFD is present, and the answers must agree: the conversion may
      // neither bring in the first one nor lose those the decoded text already has.
      EXPECT_EQ(modified.find("\xef\xbf\xbd") == std::string::npos,
                text.find("\xef\xbf\xbd") == std::string::npos)
          << "round " << round << " encoding " << e;
    }
  }
}

TEST(ModifiedUtf8Test, RecognisesWhatNewStringUtfTakes) {
  // The rejections support the random test above, which would prove nothing if IsModifiedUtf8
  // accepted everything.
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"ascii", "abc", true},
      {"nul as c0 80", "a\xc0\x80", true},
      {"encoded surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", true},
      {"zero byte", std::string("a\0", 2), false},
      {"four-byte sequence", "\xf0\x9f\x98\x80", false},
      {"lone continuation", "\x80", false},
      {"truncated", "\xe2\x82", false},
      {"overlong three-byte", "\xe0\x80\xaf", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsModifiedUtf8(c.bytes), c.valid) << c.name;
}

#undef R

}  // namespace
}  // namespace jni
}  // namespace vistrel
