#include "barcode/oned/code128_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "barcode/oned/code128_tables.h"
#include "barcode/oned_reader.h"
#include "support/zint_fixture.h"
#include "table_built_symbols.h"

namespace quillon {
namespace {

using table_built::Code128Widths;
using table_built::ModulesOf;
using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::RowFromWidths;
using vistrel_test::WidthsFromModules;

// The table is the standard's: eleven modules per character, an even number
// of bar modules, no two alike, the values named in the reader's table.
TEST(Code128TablesTest, PatternsAreWellFormed) {
  for (int v = 0; v <= kCode128Stop; ++v) {
    int modules = 0;
    int bar_modules = 0;
    for (int k = 0; k < 6; ++k) {
      modules += kCode128Patterns[v][k];
      if (k % 2 == 0) bar_modules += kCode128Patterns[v][k];
    }
    // For the stop, the six elements before its final bar.
    EXPECT_EQ(modules, 11) << "value " << v;
    EXPECT_EQ(bar_modules % 2, 0) << "value " << v;
    for (int w = 0; w < v; ++w) {
      EXPECT_FALSE(std::equal(kCode128Patterns[v], kCode128Patterns[v] + 6, kCode128Patterns[w]))
          << "values " << w << " and " << v;
    }
  }
  for (int k = 0; k < 6; ++k) EXPECT_EQ(kCode128Patterns[107][k], 0);
  const std::vector<std::vector<int>> named = {
      {2, 1, 2, 2, 2, 2}, {2, 1, 1, 4, 1, 2}, {2, 1, 1, 2, 1, 4}, {2, 1, 1, 2, 3, 2}};
  const int named_values[] = {0, kCode128StartA, kCode128StartB, kCode128StartC};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(
        std::vector<int>(kCode128Patterns[named_values[i]], kCode128Patterns[named_values[i]] + 6),
        named[i])
        << "value " << named_values[i];
  }
}

// Rows built from the table must be zint's rows, module for module: this is
// what makes the table-built symbols of the tests below trustworthy.
TEST(Code128TablesTest, TableBuiltSymbolsEqualZint) {
  std::vector<int> hello = {kCode128StartB};
  for (char c : std::string("Hello World")) hello.push_back(c - ' ');
  EXPECT_EQ(ModulesOf(Code128Widths(hello, 1)), OnedFixtureNamed("code128_b_hello").modules);
  const std::vector<int> digits = {kCode128StartC, 12, 34, 56, 78, 90, 12};
  EXPECT_EQ(ModulesOf(Code128Widths(digits, 1)), OnedFixtureNamed("code128_c_digits").modules);
}

// The start search behind a stray bar and white: found exactly where that
// white is half the start character and the next bar (start 22 px + the
// 'H' bar 4 px at 2 px a module: half of 26 is 13), at the start B.
TEST(Code128ReaderTest, FindStartPatternNeedsTheLeftQuietZone) {
  const OnedFixture& f = OnedFixtureNamed("code128_b_hello");
  const int px = 2;
  struct Case {
    int white;  // between the stray bar and the start character
    bool found;
  } cases[] = {{12, false}, {13, true}, {30, true}};
  for (const Case& c : cases) {
    std::vector<int> widths = {3, c.white};
    const std::vector<int> symbol = WidthsFromModules(f.modules, px);
    widths.insert(widths.end(), symbol.begin(), symbol.end());
    const ImageRow row = RowFromWidths(widths, 10 * px, 10 * px);
    int start_run = 1;
    int start_code = 0;
    const bool found = Code128Reader::FindStartPattern(row, &start_run, &start_code);
    EXPECT_EQ(found, c.found) << "white of " << c.white << " px";
    if (c.found && found) {
      EXPECT_EQ(start_run, 3);
      EXPECT_EQ(start_code, kCode128StartB);
    }
  }
}

TEST(Code128ReaderTest, DecodeCodeNeedsSixRuns) {
  const ImageRow row = RowFromWidths(Code128Widths({kCode128StartB, 33, 34}, 2), 20, 0);
  // Runs 1-6 start B, 7-12 'A', …, the stop at 25-30, its final bar 31.
  EXPECT_EQ(Code128Reader::DecodeCode(row, 1), kCode128StartB);
  EXPECT_EQ(Code128Reader::DecodeCode(row, 7), 33);
  EXPECT_EQ(Code128Reader::DecodeCode(row, 25), kCode128Stop);
  EXPECT_EQ(Code128Reader::DecodeCode(row, 27), -1);  // only five runs left
  EXPECT_EQ(Code128Reader::DecodeCode(row, 4), -1);   // straddles two characters
}

// The start search must find what trying the three start characters'
// pattern match at every bar after enough white finds: lines of widths
// scattered around the start characters and other characters.
TEST(Code128ReaderTest, StartSearchAgreesWithThePatternMatch) {
  std::mt19937 random(128);
  int found = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<int> widths;
    while (widths.size() < 60) {
      const int value = static_cast<int>(random() % 107);
      const int scale = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < 6; ++k) {
        const int jitter = static_cast<int>(random() % (scale + 1)) - scale / 2;
        widths.push_back(std::max(1, kCode128Patterns[value][k] * scale + jitter));
      }
      if (random() % 4 == 0) widths.back() += 10 * scale;  // white enough for a start
    }
    const ImageRow row = RowFromWidths(widths, 20, 0);
    int expected_run = -1, expected_code = -1;
    for (int p = 1; p + 24 < static_cast<int>(row.runs.size()) && expected_run < 0; p += 2) {
      const int span = row.starts[p + 6] + row.runs[p + 6] - row.starts[p];
      if (p > 1 && row.runs[p - 1] < span / 2) continue;
      int best = 64;  // a quarter module on average
      for (int code = kCode128StartA; code <= kCode128StartC; ++code) {
        const int v =
            OnedRowReader::PatternMatchVariance(row.runs, p, kCode128Patterns[code], 6, 179);
        if (v < best) {
          best = v;
          expected_code = code;
        }
      }
      if (best < 64) expected_run = p;
    }
    int run = 1, code = -1;
    const bool ok = Code128Reader::FindStartPattern(row, &run, &code);
    ASSERT_EQ(ok, expected_run >= 0) << "trial " << trial;
    if (!ok) continue;
    ++found;
    EXPECT_EQ(run, expected_run) << "trial " << trial;
    EXPECT_EQ(code, expected_code) << "trial " << trial;
  }
  EXPECT_GT(found, 200);
}

// The value decoding must give what the pattern match over all 107 values
// in order gives (the lowest value of the best match): runs scattered
// around each value's pattern at several module widths, and random runs.
TEST(Code128ReaderTest, DecodeCodeAgreesWithThePatternMatchOfEveryValue) {
  std::mt19937 random(1107);
  int decoded = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::vector<int> widths;
    const int scale = 1 + static_cast<int>(random() % 5);
    const int value = static_cast<int>(random() % 107);
    for (int k = 0; k < 6; ++k) {
      const int jitter = static_cast<int>(random() % (scale + 2)) - (scale + 1) / 2;
      const int width = trial % 5 == 0 ? static_cast<int>(random() % (4 * scale + 1))
                                       : kCode128Patterns[value][k] * scale + jitter;
      widths.push_back(std::max(0, width));
    }
    const ImageRow row = RowFromWidths(widths, 3, 0);
    int expected = -1, best = 64;  // a quarter module on average
    for (int v = 0; v <= kCode128Stop; ++v) {
      const int variance =
          OnedRowReader::PatternMatchVariance(row.runs, 1, kCode128Patterns[v], 6, 179);
      if (variance < best) {
        best = variance;
        expected = v;
      }
    }
    ASSERT_EQ(Code128Reader::DecodeCode(row, 1), expected) << "trial " << trial;
    if (expected >= 0) ++decoded;
  }
  EXPECT_GT(decoded, 5000);
}

}  // namespace
}  // namespace quillon
