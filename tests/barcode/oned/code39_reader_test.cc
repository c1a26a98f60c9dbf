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

// Element widths of the characters of symbol ('*' included) from the
// pattern table, narrow and wide in pixels, with a narrow gap between
// characters.
std::vector<int> SymbolWidths(const std::string& symbol, int narrow, int wide) {
  std::vector<int> widths;
  for (size_t i = 0; i < symbol.size(); ++i) {
    const char* hit = std::strchr(kCode39Alphabet, symbol[i]);
    EXPECT_NE(hit, nullptr) << "no character " << symbol[i];
    if (hit == nullptr) return widths;
    const int word = kCode39Patterns[hit - kCode39Alphabet];
    if (i > 0) widths.push_back(narrow);
    for (int k = 0; k < 9; ++k) widths.push_back((word >> (8 - k)) & 1 ? wide : narrow);
  }
  return widths;
}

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
  EXPECT_EQ(ModulesOf(SymbolWidths("*CODE39 TEST*", 1, 2)),
            OnedFixtureNamed("code39_code39").modules);
  EXPECT_EQ(ModulesOf(SymbolWidths("*0123456789-.$/+%*", 1, 2)),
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

TEST(Code39ReaderTest, DecodesEveryZintFixture) {
  const auto mine = [](const OnedFixture& f) { return f.format == "CODE_39"; };
  EXPECT_GE(vistrel_test::ExpectReadsEveryFixture<Code39Reader>(mine, true), 3);
  // Upside down on the line: read once the line is reversed.
  vistrel_test::ExpectReadsMirroredFixtures<Code39Reader>(mine);
}

TEST(Code39ReaderTest, ResultPointsSpanStartToStop) {
  const OnedFixture& f = OnedFixtureNamed("code39_code39");
  const int px = 3;
  const ImageRow row = RowFromModules(f.modules, px, 10, 12);
  Result result;
  Code39Reader().DecodeRow(row, &result);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_FLOAT_EQ(result.points[0].x, 10.0f * px);
  EXPECT_FLOAT_EQ(result.points[1].x, static_cast<float>((10 + f.modules.size()) * px));
  EXPECT_FLOAT_EQ(result.points[0].y, 12.0f);
}

// Symbols built from the table, at several ratios of wide to narrow.
TEST(Code39ReaderTest, WorkedSymbols) {
  struct Case {
    const char* name;
    std::string symbol;
    std::string expected;
  } cases[] = {
      {"four letters", "*ABCD*", "ABCD"},
      {"three letters are too few", "*ABC*", ""},
      {"full-ASCII pair kept as encoded", "*$A12*", "$A12"},
      {"every character", "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*",
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
      {"a star inside ends the symbol early", "*AB*CD*", ""},
  };
  struct Ratio {
    int narrow;
    int wide;
  } ratios[] = {{1, 2}, {1, 3}, {2, 5}, {3, 7}, {4, 9}};
  for (const Case& c : cases) {
    for (const Ratio& r : ratios) {
      const ImageRow row =
          RowFromWidths(SymbolWidths(c.symbol, r.narrow, r.wide), 12 * r.narrow, 12 * r.narrow);
      Result result;
      Code39Reader().DecodeRow(row, &result);
      EXPECT_EQ(result.text, c.expected)
          << c.name << ", narrow " << r.narrow << " wide " << r.wide;
      if (!c.expected.empty()) {
        EXPECT_EQ(result.format, CODE_39) << c.name;
      }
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

// The white behind the stop must be at least twice the width of the stop
// character with the gap before it, unless the line ends in it.
TEST(Code39ReaderTest, RightQuietZone) {
  const int narrow = 2;
  const int wide = 4;
  const std::vector<int> symbol = SymbolWidths("*ABCD*", narrow, wide);
  const int stop_with_gap = narrow + 6 * narrow + 3 * wide;  // 32 px
  struct Case {
    const char* name;
    int white;  // 0: the line ends in the symbol's white margin
    bool read;
  } cases[] = {
      {"10 narrow modules, then a bar", 10 * narrow, false},
      {"one pixel short of twice the stop", 2 * stop_with_gap - 1, false},
      {"twice the stop", 2 * stop_with_gap, true},
      {"margin to the end of the line", 0, true},
  };
  for (const Case& c : cases) {
    std::vector<int> widths = symbol;
    if (c.white > 0) {
      widths.push_back(c.white);
      widths.push_back(narrow);
    }
    const ImageRow row = RowFromWidths(widths, 10 * narrow, 10 * narrow);
    EXPECT_EQ(Decode(row), c.read ? "ABCD" : "") << c.name;
  }
}

// A start character after the line's first bar needs white of at least half
// the start character with its gap before it.
TEST(Code39ReaderTest, LeftQuietZone) {
  const int narrow = 2;
  const int wide = 4;
  const std::vector<int> symbol = SymbolWidths("*ABCD*", narrow, wide);
  const int start_with_gap = 6 * narrow + 3 * wide + narrow;  // 26 px, half 13
  struct Case {
    int white;
    bool read;
  } cases[] = {{start_with_gap / 2 - 1, false}, {start_with_gap / 2, true}, {60, true}};
  for (const Case& c : cases) {
    std::vector<int> widths = {narrow, c.white};
    widths.insert(widths.end(), symbol.begin(), symbol.end());
    const ImageRow row = RowFromWidths(widths, 10 * narrow, 10 * narrow);
    EXPECT_EQ(Decode(row), c.read ? "ABCD" : "") << "white of " << c.white << " px";
  }
}

TEST(Code39ReaderTest, RejectsBrokenSymbols) {
  const std::vector<int> symbol = SymbolWidths("*ABCD*", 2, 5);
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

TEST(Code39ReaderTest, RejectsGarbageLines) {
  vistrel_test::ExpectNothingOnGarbage<Code39Reader>(1, 40, 301, 301, 10);
}

}  // namespace
}  // namespace quillon
