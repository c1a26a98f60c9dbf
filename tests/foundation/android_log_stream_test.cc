/*
 * Checks how a log stream gathers values into a pending line and when that line reaches the log.
 * The tests make a stream from a priority and an enabled flag, push values and manipulators into
 * it, and then look at line() for text still pending or at CapturedLog for lines already written.
 * The CapturedLog is created before the first write, and its list grows by one entry for each line
 * written.
 */
#include "foundation/android_log_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log_sink.h"
#include "support/captured_log.h"

namespace vistrel {
namespace {

using Line = vistrel_test::LogLine;
using vistrel_test::CapturedLog;

// The array order matters: entry i must have priority 2 + i, from 2 for aout_v up to 6 for aout_e,
// as in Android's own levels from verbose to error.
TEST(AndroidLogStreamTest, GlobalStreamsAreDisabledWithTheirPriorities) {
  CapturedLog log;
  AndroidLogStream* streams[] = {&aout_v, &aout_d, &aout, &aout_w, &aout_e};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(streams[i]->priority(), 2 + i);
    EXPECT_FALSE(streams[i]->enabled());
    *streams[i] << "text " << 42 << 1.5 << true << aendl;
    EXPECT_TRUE(streams[i]->line().empty());
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(AndroidLogStreamTest, FormatsValuesAndWritesUnderTheTag) {
  CapturedLog log;
  AndroidLogStream s(4, true);
  // An unsigned char is printed as a number but a char as a character, and floating-point values
  // get three decimals by default, so 2.0 / 3.0 becomes 0.667.
  s << "b=" << true << "," << false << " i=" << -7 << " u=" << 7u
    << " uc=" << static_cast<unsigned char>(200) << " c=" << 'x' << " l=" << -123456789L
    << " ll=" << -1234567890123LL << " f=" << 1.5f << " d=" << 2.0 / 3.0 << aendl;
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].priority, 4);
  EXPECT_EQ(log.lines()[0].tag, "vistrel");
  EXPECT_EQ(log.lines()[0].text,
            "b=true,false i=-7 u=7 uc=200 c=x l=-123456789 ll=-1234567890123 f=1.500 d=0.667");
  EXPECT_TRUE(s.line().empty());

  s << FloatFormatTrigger("%.1f") << 2.25 << FloatFormatTrigger("%.20f_far_too_long") << aendl;
  ASSERT_EQ(log.lines().size(), 2u);
  // 2.25 lies exactly between 2.2 and 2.3 and printf rounds such a tie to the even digit.
  EXPECT_EQ(log.lines()[1].text, "2.2");
  EXPECT_STREQ(s.float_format(), "%.20f_far_too_l");  // cut to 15 characters
}

TEST(AndroidLogStreamTest, EmptyLineIsWrittenAsOneSpace) {
  CapturedLog log;
  AndroidLogStream s(3, true);
  s << aendl;
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, " ");
}

// The limit is passed, not reached: 200 characters stay pending, and the 201st sends the line out
// without aendl.
TEST(AndroidLogStreamTest, LineLongerThan200CharactersIsWrittenAtOnce) {
  CapturedLog log;
  AndroidLogStream s(4, true);
  s << std::string(200, 'a');
  EXPECT_TRUE(log.lines().empty());
  s << "b";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text, std::string(200, 'a') + "b");
  EXPECT_TRUE(s.line().empty());
  // Long numbers are cut to the 127 characters of the number buffer.
  s << FloatFormatTrigger("%.130f") << 1.0;
  // Uncut, the number would have 132 characters: "1", the point and 130 decimals.
  EXPECT_EQ(s.line().size(), 127u);
}

TEST(AndroidLogStreamTest, IndentationPrefixesEveryLine) {
  CapturedLog log;
  AndroidLogStream s(4, true);
  s << "top" << aindent;        // writes "top", then indents
  s << "one" << aendl << "two" << aindent;
  s << aforget;
  // aforget drops the pending text but leaves the prefix of two spaces per level.
  EXPECT_EQ(s.line(), "    ");  // indentation 2
  s.MaybeWriteLog();            // nothing beyond the prefix: nothing written
  // Two steps out undo the two aindent, so "back" has no prefix.
  s << aoutdent << aoutdent << "back" << aendl;
  std::vector<std::string> texts;
  for (const Line& l : log.lines()) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"top", "  one", "  two", "back"}));
}

TEST(AndroidLogStreamTest, AlignToPadsToAMultiple) {
  struct Case {
    // A length of 10 grows to 16 for width 8, while 16 is already a multiple and stays. Zero and
    // negative widths add nothing.
    int line_length, width;
    size_t padded;
  } cases[] = {{10, 8, 16}, {16, 8, 16}, {10, 0, 10}, {10, -3, 10}, {3, 5, 5}};
  for (const Case& c : cases) {
    AndroidLogStream s(4, true);
    s << std::string(static_cast<size_t>(c.line_length), 'x') << TabTrigger(c.width);
    EXPECT_EQ(s.line().size(), c.padded) << c.line_length << " to " << c.width;
  }
}

}  // namespace
}  // namespace vistrel
