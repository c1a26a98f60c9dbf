#include "barcode/oned/code39_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "barcode/oned/code39_tables.h"
#include "barcode/oned_reader.h"
#include "support/oned_reader_checks.h"
#include "support/zint_fixture.h"
#include "table_built_symbols.h"

namespace quillon {
namespace {

using table_built::Code39Widths;
using table_built::ModulesOf;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::RowFromWidths;

std::string Decode(const ImageRow& row) {
  Result result;
  Code39Reader().DecodeRow(row, &result);
  return result.text;
}

// The table against zint, character for character: every character of the
// two fixtures, the start/stop among them, built from the table at zint's
// ratio of 2 must give zint's modules. A few entries are checked against the
// published encodings directly.
TEST(Code39TablesTest, TableBuiltSymbolsEqualZint) {
  EXPECT_EQ(ModulesOf(Code39Widths("*CODE39 TEST*", 1, 2)),
            OnedFixtureNamed("code39_code39").modules);
  EXPECT_EQ(ModulesOf(Code39Widths("*0123456789-.$/+%*", 1, 2)),
            OnedFixtureNamed("code39_digits").modules);
  EXPECT_EQ(kCode39StartStop, 0x094);
  EXPECT_EQ(kCode39Patterns[39], kCode39StartStop);
  EXPECT_EQ(kCode39Alphabet[39], '*');
  EXPECT_EQ(kCode39Patterns[0], 0x034);
  EXPECT_EQ(kCode39Patterns[10], 0x109);
  EXPECT_EQ(std::strlen(kCode39Alphabet), 44u);
  EXPECT_EQ(kCode39Patterns[44], 0);
  // Three of nine elements wide in every pattern, no two patterns alike.
  for (int i = 0; i < 44; ++i) {
    int wide = 0;
    for (int b = 0; b < 9; ++b) wide += (kCode39Patterns[i] >> b) & 1;
    EXPECT_EQ(wide, 3) << kCode39Alphabet[i];
    for (int j = 0; j < i; ++j) {
      EXPECT_NE(kCode39Patterns[i], kCode39Patterns[j])
          << kCode39Alphabet[j] << " and " << kCode39Alphabet[i];
    }
  }
}

TEST(Code39ReaderTest, ClassifyWideElements) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    int expected;
  } cases[] = {
      {"'0' at ratio 2", {1, 1, 1, 2, 2, 1, 2, 1, 1}, 0x034},
      {"'0' at ratio 3", {2, 2, 2, 6, 6, 2, 6, 2, 2}, 0x034},
      {"'*' at ratio 2.5", {2, 5, 2, 2, 5, 2, 5, 2, 2}, 0x094},
      {"uneven narrow elements need a second threshold", {1, 2, 1, 3, 3, 1, 3, 1, 2}, 0x034},
      {"wide element below half of the wide total", {1, 1, 1, 3, 3, 1, 4, 1, 1}, 0x034},
      {"wide element at half of the wide total", {1, 1, 1, 2, 2, 1, 4, 1, 1}, -1},
      {"wide element over half of the wide total", {1, 1, 1, 2, 2, 1, 6, 1, 1}, -1},
      {"two wide elements", {1, 1, 1, 2, 2, 1, 1, 1, 1}, -1},
      {"all alike", {3, 3, 3, 3, 3, 3, 3, 3, 3}, -1},
      {"four equally wide", {1, 2, 1, 2, 2, 1, 2, 1, 1}, -1},
  };
  for (const Case& c : cases) {
    const ImageRow row = RowFromWidths(c.widths, 10, 10);
    EXPECT_EQ(Code39Reader::ClassifyWideElements(row, 1), c.expected) << c.name;
  }
}

// The start search's quick test must say yes exactly where the wide/narrow
// classification gives the start/stop word: widths scattered around the
// start/stop character and around characters near it, at several sizes.
TEST(Code39ReaderTest, StartStopTestAgreesWithTheClassification) {
  vistrel_test::ExpectQuickStartTestAgrees(
      {{1, 3, 1, 1, 3, 1, 3, 1, 1},
       {1, 3, 1, 1, 3, 1, 1, 1, 3},
       {1, 2, 1, 1, 2, 1, 5, 1, 1},
       {1, 5, 1, 1, 2, 1, 3, 1, 1},
       {1, 1, 1, 3, 3, 1, 3, 1, 1}},
      10, false, 39, [](const ImageRow& row) { return Code39Reader::IsStartStop(row, 1); },
      [](const ImageRow& row) {
        return Code39Reader::ClassifyWideElements(row, 1) == kCode39StartStop;
      });
  // The start/stop character short of its last element.
  EXPECT_FALSE(Code39Reader::IsStartStop(RowFromWidths({1, 3, 1, 1, 3, 1, 3, 1}, 10, 0), 1));
}

TEST(Code39ReaderTest, RejectsBrokenSymbols) {
  const std::vector<int> symbol = Code39Widths("*ABCD*", 2, 5);
  // Cut off inside the stop character.
  std::vector<int> cut(symbol.begin(), symbol.end() - 3);
  EXPECT_EQ(Decode(RowFromWidths(cut, 30, 30)), "");
  // A character outside the table: 'A' (0x109, widths 10-18 after the start
  // and its gap) with its first bar narrow and its first space wide, 0x089.
  std::vector<int> bad = symbol;
  bad[10] = 2;
  bad[11] = 5;
  EXPECT_EQ(Decode(RowFromWidths(bad, 30, 30)), "");
}

}  // namespace
}  // namespace quillon
