/*
 * Runs tables of command lines through ParseOptions and of number texts through ParseInt,
 * comparing each outcome with the one written in its row. Describe flattens options and operands
 * into a single string, so one comparison covers names, values and order. Rows that must fail hold
 * the expected message in that same column, which pins the wording shown to users.
 */
#include "vistrel/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace tool {
namespace {

// The second member tells whether the option takes a value: time is a bare flag, repeat and box
// need one.
const std::vector<OptionInfo> kSpecs = {{"time", false}, {"repeat", true}, {"box", true}};

// Options are printed before operands wherever they stood, so a.png --time b.png gives
// [time=]<a.png><b.png>. A flag and an empty value look alike, as in [time=] and [repeat=].
std::string Describe(const std::vector<ParsedOption>& options,
                     const std::vector<std::string>& operands) {
  std::string out;
  for (const ParsedOption& o : options) out += "[" + o.name + "=" + o.value + "]";
  for (const std::string& s : operands) out += "<" + s + ">";
  return out;
}

TEST(CommandTest, ParseOptionsSplitsOptionsAndOperands) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool ok;
    std::string parsed;  // Describe() on success, the message on failure
  };
  const Case cases[] = {
      {"operands only", {"a.png", "b.png"}, true, "<a.png><b.png>"},
      {"flag and value", {"--time", "--repeat", "5", "a.png"}, true, "[time=][repeat=5]<a.png>"},
      {"value after equals", {"--repeat=7", "a.png"}, true, "[repeat=7]<a.png>"},
      {"empty value after equals", {"--repeat=", "a"}, true, "[repeat=]<a>"},
      {"mixed order", {"a.png", "--time", "b.png"}, true, "[time=]<a.png><b.png>"},
      {"repeated option kept in order",
       {"--box", "1,2,3,4", "--box=x=5,6,7,8"},
       true,
       "[box=1,2,3,4][box=x=5,6,7,8]"},
      {"double dash ends options", {"--time", "--", "--repeat", "-x"}, true,
       "[time=]<--repeat><-x>"},
      {"single dash is an operand", {"-"}, true, "<->"},
      {"value may look like an option", {"--repeat", "--time"}, true, "[repeat=--time]"},
      {"unknown long option", {"--bogus", "a"}, false, "unknown option --bogus"},
      {"unknown with value", {"--bogus=3"}, false, "unknown option --bogus"},
      {"short option unknown", {"-t", "a"}, false, "unknown option -t"},
      {"single dash long name", {"-time"}, false, "unknown option -time"},
      {"missing value", {"a", "--repeat"}, false, "option --repeat needs a value"},
      {"value to a flag", {"--time=1"}, false, "option --time takes no value"},
  };
  for (const Case& c : cases) {
    std::vector<ParsedOption> options;
    std::vector<std::string> operands;
    std::string error;
    const bool ok = ParseOptions(c.args, kSpecs, &options, &operands, &error);
    // Stops on a wrong outcome, because ok decides below whether the description or the message is
    // compared.
    ASSERT_EQ(ok, c.ok) << c.name << ": " << error;
    EXPECT_EQ(ok ? Describe(options, operands) : error, c.parsed) << c.name;
  }
}

TEST(CommandTest, ParseIntTakesOnlyWholeNumbersInRange) {
  struct Case {
    const char* text;
    bool ok;
    long value;
  };
  // 0 and 1001 sit just outside the range 1 to 1000; the row of twenty-three nines overflows a
  // 64-bit long.
  const Case cases[] = {
      {"1", true, 1},        {"1000", true, 1000}, {"007", true, 7},  {"0", false, 0},
      {"1001", false, 0},    {"-3", false, 0},     {"", false, 0},    {"5x", false, 0},
      {" 5", false, 0},      {"+5", false, 0},     {"1e3", false, 0}, {"-", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    long value = -1;
    EXPECT_EQ(ParseInt(c.text, 1, 1000, &value), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
  }
  // With a range that reaches below zero the minus sign is accepted, so "-3" in the table fails on
  // its range and not its syntax.
  long value = 0;
  EXPECT_TRUE(ParseInt("-3", -5, 5, &value));
  EXPECT_EQ(value, -3);
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
