#include "barcode/oned/code128_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "barcode/oned/code128_tables.h"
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
using vistrel_test::WidthsFromModules;

std::string ModulesOf(const std::vector<int>& widths) {
  std::string modules;
  for (size_t i = 0; i < widths.size(); ++i) modules.append(widths[i], i % 2 == 0 ? '1' : '0');
  return modules;
}

// A whole symbol from its values (start value first, no check character):
// the check character (plus check_delta, mod 103) and the stop with its
// final bar are appended; all widths come from the pattern table.
std::vector<int> SymbolWidths(const std::vector<int>& values, int px, int check_delta = 0) {
  int checksum = values[0];
  for (size_t i = 1; i < values.size(); ++i) checksum += static_cast<int>(i) * values[i];
  std::vector<int> all = values;
  all.push_back((checksum % 103 + check_delta) % 103);
  all.push_back(kCode128Stop);
  std::vector<int> widths;
  for (int v : all) {
    for (int k = 0; k < 6; ++k) widths.push_back(kCode128Patterns[v][k] * px);
  }
  widths.push_back(2 * px);  // the stop's final bar
  return widths;
}

std::string Decode(const ImageRow& row) {
  Result result;
  Code128Reader().DecodeRow(row, &result);
  return result.text;
}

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
    EXPECT_EQ(std::vector<int>(kCode128Patterns[named_values[i]],
                               kCode128Patterns[named_values[i]] + 6),
              named[i])
        << "value " << named_values[i];
  }
}

// Rows built from the table must be zint's rows, module for module: this is
// what makes the table-built symbols of the tests below trustworthy.
TEST(Code128TablesTest, TableBuiltSymbolsEqualZint) {
  std::vector<int> hello = {kCode128StartB};
  for (char c : std::string("Hello World")) hello.push_back(c - ' ');
  EXPECT_EQ(ModulesOf(SymbolWidths(hello, 1)), OnedFixtureNamed("code128_b_hello").modules);
  const std::vector<int> digits = {kCode128StartC, 12, 34, 56, 78, 90, 12};
  EXPECT_EQ(ModulesOf(SymbolWidths(digits, 1)), OnedFixtureNamed("code128_c_digits").modules);
}

TEST(Code128ReaderTest, DecodesEveryZintFixture) {
  const auto mine = [](const OnedFixture& f) { return f.format == "CODE_128"; };
  EXPECT_GE(vistrel_test::ExpectReadsEveryFixture<Code128Reader>(mine, true), 6);
  // A symbol upside down on the line is read after the line is reversed.
  vistrel_test::ExpectReadsMirroredFixtures<Code128Reader>(mine);
}

TEST(Code128ReaderTest, ResultPointsSpanStartToFinalBar) {
  const OnedFixture& f = OnedFixtureNamed("code128_b_hello");
  const int px = 2;
  const ImageRow row = RowFromModules(f.modules, px, 10, 7);
  Result result;
  Code128Reader().DecodeRow(row, &result);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_FLOAT_EQ(result.points[0].x, 10.0f * px);
  EXPECT_FLOAT_EQ(result.points[1].x, static_cast<float>((10 + f.modules.size()) * px));
  EXPECT_FLOAT_EQ(result.points[0].y, 7.0f);
  EXPECT_FLOAT_EQ(result.points[1].y, 7.0f);
}

// Symbols that zint would not write (wrong check character, start values
// inside the data, texts of one character) are built from the table.
TEST(Code128ReaderTest, WorkedSymbols) {
  struct Case {
    const char* name;
    std::vector<int> values;  // start value first
    int check_delta;
    std::string expected;
  } cases[] = {
      {"Start B A B", {kCode128StartB, 33, 34}, 0, "AB"},
      {"Start C 12 34", {kCode128StartC, 12, 34}, 0, "1234"},
      {"Start C keeps a leading zero", {kCode128StartC, 5, 34}, 0, "0534"},
      {"one letter only", {kCode128StartB, 33}, 0, ""},
      {"two digits only", {kCode128StartC, 12}, 0, "12"},
      {"wrong check character", {kCode128StartB, 33, 34}, 1, ""},
      {"check character off by 102", {kCode128StartB, 33, 34}, 102, ""},
      {"Shift in A reads one character in B", {kCode128StartA, kCode128Shift, 65, 34}, 0, "aB"},
      {"Shift applies to one character only", {kCode128StartA, kCode128Shift, 65, 65}, 0,
       std::string("a\x01")},
      {"Shift in B reads one control character", {kCode128StartB, 65, kCode128Shift, 73, 65}, 0,
       "a\ta"},
      {"FNC1 after Start C", {kCode128StartC, kCode128Fnc1, 12, 34}, 0, "1234"},
      {"FNC1 between fields", {kCode128StartC, kCode128Fnc1, 12, kCode128Fnc1, 34}, 0,
       "12\x1D" "34"},
      {"Start B A B: its check character has the value of FNC1", {kCode128StartB, 33, 34}, 0,
       "AB"},
      {"FNC2, FNC3 and FNC4 are skipped",
       {kCode128StartB, 33, kCode128Fnc3, kCode128Fnc2, kCode128CodeB, 34}, 0, "AB"},
      {"FNC4 in A is skipped", {kCode128StartA, 33, kCode128CodeA, 73}, 0, "A\t"},
      {"Code C then Code B", {kCode128StartC, 12, kCode128CodeB, 33}, 0, "12A"},
      {"Code B then Code A", {kCode128StartB, 65, kCode128CodeA, 65}, 0, std::string("a\x01")},
      {"Code A then Code C", {kCode128StartA, 33, kCode128CodeC, 99}, 0, "A99"},
      // (104 + 33 + 2 * 31) mod 103 = 96: a check character that writes
      // nothing, so no text is taken off.
      {"check character FNC3", {kCode128StartB, 33, 31}, 0, "A?"},
      {"start value inside the data", {kCode128StartB, 33, kCode128StartA, 34}, 0, ""},
      {"stop right after the start", {kCode128StartB}, 0, ""},
  };
  for (const Case& c : cases) {
    for (int px = 1; px <= 3; ++px) {
      const ImageRow row = RowFromWidths(SymbolWidths(c.values, px, c.check_delta), 10 * px,
                                         10 * px);
      Result result;
      Code128Reader().DecodeRow(row, &result);
      EXPECT_EQ(result.text, c.expected) << c.name << " at " << px << " px";
      if (!c.expected.empty()) {
        EXPECT_EQ(result.format, CODE_128) << c.name;
      } else {
        EXPECT_TRUE(result.points.empty()) << c.name;
        EXPECT_EQ(result.confidence, -1) << c.name;
      }
    }
  }
}

// The white behind the stop must be wider than half the stop character
// (13 modules); the zint symbol's runs are followed by a chosen white run
// and another bar.
TEST(Code128ReaderTest, RightQuietZone) {
  const OnedFixture& f = OnedFixtureNamed("code128_b_hello");
  const int px = 2;  // stop 26 px wide, half of it 13
  struct Case {
    int white;  // behind the stop's final bar; 0: the line ends there
    bool read;
  } cases[] = {{13, false}, {12, false}, {14, true}, {40, true}, {0, true}};
  for (const Case& c : cases) {
    std::vector<int> widths = WidthsFromModules(f.modules, px);
    if (c.white > 0) {
      widths.push_back(c.white);
      widths.push_back(2 * px);
    }
    const ImageRow row = RowFromWidths(widths, 10 * px, c.white > 0 ? 10 * px : 0);
    EXPECT_EQ(Decode(row), c.read ? f.text : "") << "white of " << c.white << " px";
  }
}

// A start character away from the line's first bar needs white of half the
// start character and the next bar before it; here a stray bar stands in
// front of the zint symbol.
TEST(Code128ReaderTest, LeftQuietZone) {
  const OnedFixture& f = OnedFixtureNamed("code128_b_hello");
  const int px = 2;  // start 22 px + the 'H' bar 4 px: half of 26 is 13
  struct Case {
    int white;  // between the stray bar and the start character
    bool read;
  } cases[] = {{12, false}, {13, true}, {30, true}};
  for (const Case& c : cases) {
    std::vector<int> widths = {3, c.white};
    const std::vector<int> symbol = WidthsFromModules(f.modules, px);
    widths.insert(widths.end(), symbol.begin(), symbol.end());
    const ImageRow row = RowFromWidths(widths, 10 * px, 10 * px);
    EXPECT_EQ(Decode(row), c.read ? f.text : "") << "white of " << c.white << " px";
    int start_run = 1;
    int start_code = 0;
    const bool found = Code128Reader::FindStartPattern(row, &start_run, &start_code);
    EXPECT_EQ(found, c.read) << "white of " << c.white << " px";
    if (c.read && found) {
      EXPECT_EQ(start_run, 3);
      EXPECT_EQ(start_code, kCode128StartB);
    }
  }
  // The line's first white run is not measured.
  const ImageRow tight = RowFromWidths(WidthsFromModules(f.modules, px), 1, 10 * px);
  EXPECT_EQ(Decode(tight), f.text);
}

TEST(Code128ReaderTest, DecodeCodeNeedsSixRuns) {
  const ImageRow row = RowFromWidths(SymbolWidths({kCode128StartB, 33, 34}, 2), 20, 0);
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
        const int v = OnedRowReader::PatternMatchVariance(row.runs, p, kCode128Patterns[code], 6, 179);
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
      const int variance = OnedRowReader::PatternMatchVariance(row.runs, 1, kCode128Patterns[v], 6, 179);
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

TEST(Code128ReaderTest, RejectsGarbageLines) {
  vistrel_test::ExpectNothingOnGarbage<Code128Reader>(1, 40, 301, 301, 10);
}

}  // namespace
}  // namespace quillon
