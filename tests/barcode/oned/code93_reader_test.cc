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
#include "table_built_symbols.h"

namespace quillon {
namespace {

using table_built::Code93Widths;
using table_built::Code93WithChecks;
using table_built::ModulesOf;
using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::RowFromModules;
using vistrel_test::RowFromWidths;

std::string Decode(const ImageRow& row) {
  Result result;
  Code93Reader().DecodeRow(row, &result);
  return result.text;
}

// The table, the check characters and the shift letters against zint: both
// fixtures rebuilt from the table must give zint's modules.
TEST(Code93TablesTest, TableBuiltSymbolsEqualZint) {
  EXPECT_EQ(ModulesOf(Code93Widths(Code93WithChecks("TEST93"), 1)),
            OnedFixtureNamed("code93_test").modules);
  // "Code93 lower!:;" in full ASCII: (+)o (+)d (+)e, (/)A '!', (/)Z ':', (%)F ';'.
  EXPECT_EQ(ModulesOf(Code93Widths(Code93WithChecks("CdOdDdE93 dLdOdWdEdRcAcZbF"), 1)),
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
  const std::string text = Code93WithChecks("TEST93");
  ASSERT_EQ(text.size(), 8u);
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(text, 6, 20));
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(text, 7, 15));
  std::string wrong = text;
  wrong[7] = wrong[7] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(Code93Reader::CheckCharacterMatches(wrong, 7, 15));
  // Over 25 characters the weights wrap, after 20 for C and after 15 for K.
  const std::string long_text = Code93WithChecks("ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(long_text, 25, 20));
  EXPECT_TRUE(Code93Reader::CheckCharacterMatches(long_text, 26, 15));
  EXPECT_FALSE(Code93Reader::CheckCharacterMatches(long_text, 25, 15));
  EXPECT_FALSE(Code93Reader::CheckCharacterMatches(long_text, 26, 20));
}

TEST(Code93ReaderTest, RejectsBrokenSymbols) {
  const OnedFixture& f = OnedFixtureNamed("code93_test");
  // No termination bar: the line ends with the stop character's last space.
  std::vector<int> no_bar = Code93Widths(Code93WithChecks("TEST"), 2);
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

}  // namespace
}  // namespace quillon
