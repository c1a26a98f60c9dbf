#include "barcode/oned/code93_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "barcode/oned/code93_tables.h"
#include "barcode/oned_reader.h"
#include "support/oned_reader_checks.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::OnedFixtures;
using vistrel_test::RowFromModules;
using vistrel_test::RowFromWidths;

std::string ModulesOf(const std::vector<int>& widths) {
  std::string modules;
  for (size_t i = 0; i < widths.size(); ++i) modules.append(widths[i], i % 2 == 0 ? '1' : '0');
  return modules;
}

int IndexOf(char c) {
  const char* hit = std::strchr(kCode93Alphabet, c);
  EXPECT_TRUE(hit != nullptr && c != '\0') << "no character " << c;
  return hit == nullptr ? 0 : static_cast<int>(hit - kCode93Alphabet);
}

// The check character over text, weights 1 … max_weight from the right.
char CheckCharacter(const std::string& text, int max_weight) {
  int total = 0;
  int weight = 1;
  for (size_t i = text.size(); i-- > 0;) {
    total += IndexOf(text[i]) * weight;
    weight = weight == max_weight ? 1 : weight + 1;
  }
  return kCode93Alphabet[total % 47];
}

// data (shift characters written a-d) with its C and K check characters.
std::string WithChecks(const std::string& data) {
  std::string text = data + CheckCharacter(data, 20);
  return text + CheckCharacter(text, 15);
}

// Element widths of '*', the characters of text, '*' and the termination
// bar, from the pattern table, at px pixels per module.
std::vector<int> SymbolWidths(const std::string& text, int px) {
  std::vector<int> widths;
  for (char c : "*" + text + "*") {
    const int word = kCode93Patterns[IndexOf(c)];
    int bit = 1;
    int count = 0;
    for (int b = 8; b >= 0; --b) {
      const int v = (word >> b) & 1;
      if (v == bit) {
        ++count;
      } else {
        widths.push_back(count * px);
        bit = v;
        count = 1;
      }
    }
    widths.push_back(count * px);
  }
  widths.push_back(px);
  return widths;
}

std::string Decode(const ImageRow& row) {
  Result result;
  Code93Reader().DecodeRow(row, &result);
  return result.text;
}

// The table, the check characters and the shift letters against zint: both
// fixtures rebuilt from the table must give zint's modules.
TEST(Code93TablesTest, TableBuiltSymbolsEqualZint) {
  EXPECT_EQ(ModulesOf(SymbolWidths(WithChecks("TEST93"), 1)),
            OnedFixtureNamed("code93_test").modules);
  // "Code93 lower!:;" in full ASCII: (+)o (+)d (+)e, (/)A '!', (/)Z ':', (%)F ';'.
  EXPECT_EQ(ModulesOf(SymbolWidths(WithChecks("CdOdDdE93 dLdOdWdEdRcAcZbF"), 1)),
            OnedFixtureNamed("code93_fullascii").modules);
  EXPECT_EQ(kCode93StartStop, 0x15E);
  EXPECT_EQ(kCode93Patterns[47], kCode93StartStop);
  EXPECT_EQ(kCode93Alphabet[47], '*');
  EXPECT_EQ(kCode93Patterns[0], 0x114);
  EXPECT_EQ(std::strlen(kCode93Alphabet), 48u);
  EXPECT_EQ(kCode93Patterns[48], 0);
  for (int i = 0; i < 48; ++i) {
    for (int j = 0; j < i; ++j) {
      EXPECT_NE(kCode93Patterns[i], kCode93Patterns[j])
          << kCode93Alphabet[j] << " and " << kCode93Alphabet[i];
    }
  }
}

TEST(Code93ReaderTest, DecodesEveryZintFixture) {
  const auto mine = [](const OnedFixture& f) { return f.format == "CODE_93"; };
  EXPECT_GE(vistrel_test::ExpectReadsEveryFixture<Code93Reader>(mine, true), 3);
  // Upside down on the line: read once the line is reversed.
  vistrel_test::ExpectReadsMirroredFixtures<Code93Reader>(mine);
}

TEST(Code93ReaderTest, ResultPointsSpanStartToTerminationBar) {
  const OnedFixture& f = OnedFixtureNamed("code93_test");
  const int px = 2;
  const ImageRow row = RowFromModules(f.modules, px, 10, 3);
  Result result;
  Code93Reader().DecodeRow(row, &result);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_FLOAT_EQ(result.points[0].x, 10.0f * px);
  EXPECT_FLOAT_EQ(result.points[1].x, static_cast<float>((10 + f.modules.size() - 1) * px));
  EXPECT_FLOAT_EQ(result.points[1].y, 3.0f);
}

TEST(Code93ReaderTest, ModulePattern) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    int expected;
  } cases[] = {
      {"start/stop 1 1 1 1 4 1", {1, 1, 1, 1, 4, 1}, 0x15E},
      {"start/stop at 3 px", {3, 3, 3, 3, 12, 3}, 0x15E},
      {"'0' 1 3 1 1 1 2, blurred", {2, 5, 2, 2, 2, 3}, 0x114},
      // Sum 18: 1.5 modules round to 2 and 0.5 to 1 (halves up).
      {"halves round up", {3, 1, 2, 2, 4, 6}, 0x358},
      {"an element of 5 modules", {1, 1, 1, 1, 5, 1}, -1},
      {"an element under half a module", {1, 1, 1, 1, 20, 1}, -1},
  };
  for (const Case& c : cases) {
    std::vector<int> widths = c.widths;
    widths.push_back(2);  // a bar behind, so the last space keeps its width
    const ImageRow row = RowFromWidths(widths, 10, 10);
    EXPECT_EQ(Code93Reader::ModulePattern(row, 1), c.expected) << c.name;
  }
}

// The start search's quick test must say yes exactly where the module
// classification gives the start/stop word: widths scattered around the
// start/stop character and around other characters, at several sizes.
TEST(Code93ReaderTest, StartStopTestAgreesWithModulePattern) {
  vistrel_test::ExpectQuickStartTestAgrees(
      {{1, 1, 1, 1, 4, 1}, {1, 1, 1, 1, 3, 2}, {1, 3, 1, 1, 1, 2}, {2, 1, 1, 1, 4, 1}}, 12, true,
      93, [](const ImageRow& row) { return Code93Reader::IsStartStop(row, 1); },
      [](const ImageRow& row) { return Code93Reader::ModulePattern(row, 1) == kCode93StartStop; });
  // The start/stop character short of its last element.
  EXPECT_FALSE(Code93Reader::IsStartStop(RowFromWidths({1, 1, 1, 1, 4}, 10, 0), 1));
}

TEST(Code93ReaderTest, CheckCharacterMatches) {
  const std::string text = WithChecks("TEST93");
  ASSERT_EQ(text.size(), 8u);
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(text, 6, 20));
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(text, 7, 15));
  std::string wrong = text;
  wrong[7] = wrong[7] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(Code93Reader::CheckCharacterMatches(wrong, 7, 15));
  // Over 25 characters the weights wrap, after 20 for C and after 15 for K.
  const std::string long_text = WithChecks("ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(long_text, 25, 20));
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(long_text, 26, 15));
  EXPECT_FALSE(Code93Reader::CheckCharacterMatches(long_text, 25, 15));
  EXPECT_FALSE(Code93Reader::CheckCharacterMatches(long_text, 26, 20));
}

// Symbols built from the table, with check characters computed here.
TEST(Code93ReaderTest, WorkedSymbols) {
  struct Case {
    const char* name;
    std::string text;  // data and check characters, shifts as a-d
    std::string expected;
  } cases[] = {
      {"TEST", WithChecks("TEST"), "TEST"},
      {"two characters", WithChecks("AB"), "AB"},
      {"one character is too short", WithChecks("A"), ""},
      {"wrong K",
       [] {
         std::string t = WithChecks("TEST");
         t[5] = t[5] == 'A' ? 'B' : 'A';
         return t;
       }(),
       ""},
      {"wrong C, K right over it",
       [] {
         std::string t = "TEST";
         t += CheckCharacter(t, 20) == 'A' ? 'B' : 'A';
         return t + CheckCharacter(t, 15);
       }(),
       ""},
      {"C and K swapped",
       [] {
         std::string t = WithChecks("TEST");
         std::swap(t[4], t[5]);
         return t;
       }(),
       ""},
      {"long text, weights wrap", WithChecks("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"),
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
      {"(+)A is a", WithChecks("dAB"), "aB"},
      {"($)M is carriage return", WithChecks("AaM"), "A\r"},
      {"(%)A is escape", WithChecks("AbA"), "A\x1b"},
      {"(%)E is unit separator", WithChecks("AbE"), "A\x1f"},
      {"(%)F is ;", WithChecks("AbF"), "A;"},
      {"(%)J is ?", WithChecks("AbJ"), "A?"},
      {"(%)K-(%)O are [ \\ ] ^ _", WithChecks("bKbLbMbNbO"), "[\\]^_"},
      {"(%)P-(%)T are { | } ~ DEL", WithChecks("bPbQbRbSbT"), "{|}~\x7f"},
      {"(%)U is NUL", WithChecks("AbU"), std::string("A\0", 2)},
      {"(%)V is @, (%)W is `", WithChecks("bVbW"), "@`"},
      {"(/)A is !", WithChecks("AcA"), "A!"},
      {"(/)O is /", WithChecks("AcO"), "A/"},
      {"(/)Z is :", WithChecks("AcZ"), "A:"},
      {"shift as the last data character", WithChecks("ABd"), ""},
      {"(+) before a digit", WithChecks("Ad1"), ""},
      {"(+) before a shift", WithChecks("AdaB"), ""},
      {"($) before a digit", WithChecks("Aa5"), ""},
      {"(%) before X", WithChecks("AbX"), ""},
      {"(/) before P", WithChecks("AcP"), ""},
  };
  for (const Case& c : cases) {
    for (int px = 1; px <= 3; ++px) {
      for (bool clutter : {false, true}) {
        // Short symbols only fit the start search with more of the line
        // behind them: a margin, then some bars of 2 modules.
        std::vector<int> widths = SymbolWidths(c.text, px);
        if (clutter) {
          widths.push_back(10 * px);
          for (int k = 0; k < 19; ++k) widths.push_back(2 * px);
        }
        const ImageRow row = RowFromWidths(widths, 10 * px, 10 * px);
        Result result;
        Code93Reader().DecodeRow(row, &result);
        EXPECT_EQ(result.text, c.expected)
            << c.name << " at " << px << " px" << (clutter ? ", bars behind" : "");
        if (!c.expected.empty()) {
          EXPECT_EQ(result.format, CODE_93) << c.name;
        }
      }
    }
  }
}

TEST(Code93ReaderTest, RejectsBrokenSymbols) {
  const OnedFixture& f = OnedFixtureNamed("code93_test");
  // No termination bar: the line ends with the stop character's last space.
  std::vector<int> no_bar = SymbolWidths(WithChecks("TEST"), 2);
  no_bar.pop_back();
  EXPECT_EQ(Decode(RowFromWidths(no_bar, 20, 0)), "");
  no_bar.push_back(2);
  EXPECT_EQ(Decode(RowFromWidths(no_bar, 20, 0)), "TEST");
  // Cut inside the stop character.
  EXPECT_EQ(Decode(RowFromModules(f.modules.substr(0, f.modules.size() - 5), 2, 10)), "");
  // A character outside the table: the first 'T' (modules 9-17) replaced
  // by 4 1 1 1 1 1, the pattern of no character.
  std::string foreign = f.modules;
  foreign.replace(9, 9, "111101010");
  EXPECT_EQ(Decode(RowFromModules(foreign, 2, 10)), "");
}

TEST(Code93ReaderTest, RejectsGarbageLines) {
  vistrel_test::ExpectNothingOnGarbage<Code93Reader>(1, 40, 301, 301, 10);
}

}  // namespace
}  // namespace quillon
