// Bytes handed to NewStringUTF: valid modified UTF-8, no zero byte.
#include "jni/modified_utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vistrel {
namespace jni {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

TEST(ModifiedUtf8Test, KeepsValidTextAndReplacesWhatNewStringUtfCannotTake) {
  const Case cases[] = {
      {"ascii with controls", "A\tB\x01" "C~\x7f", "A\tB\x01" "C~\x7f"},
      {"empty", "", ""},
      {"zero byte", std::string("a\0b", 3), "a?b"},
      {"two-byte e acute", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"three-byte euro", "\xe2\x82\xac" "5", "\xe2\x82\xac" "5"},
      {"encoded surrogate kept", "\xed\xa0\x80", "\xed\xa0\x80"},
      {"four-byte becomes surrogate pair", "\xf0\x9f\x98\x80", "\xed\xa0\xbd\xed\xb8\x80"},
      {"largest code point", "\xf4\x8f\xbf\xbf", "\xed\xaf\xbf\xed\xbf\xbf"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
      {"stray continuation", "a\x80" "b", "a?b"},
      {"latin-1 byte", "caf\xe9", "caf?"},
      {"truncated two-byte at end", "x\xc3", "x?"},
      {"truncated three-byte", "\xe2\x82" "A", "??A"},
      {"overlong two-byte slash", "\xc0\xaf", "??"},
      {"overlong zero", "\xc0\x80", "??"},
      {"overlong three-byte", "\xe0\x80\xaf", "???"},
      {"overlong four-byte", "\xf0\x80\x80\xaf", "????"},
      {"bytes F5 to FF", "\xf5\xff", "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToModifiedUtf8(c.in), c.out) << c.name;
  }
}

}  // namespace
}  // namespace jni
}  // namespace vistrel
