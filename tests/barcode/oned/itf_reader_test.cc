// Interleaved 2 of 5 on clean lines: zint's symbols with digit pairs and
// element widths edited, and the digit and pattern searches. What every
// reader is checked for alike (fixtures, points, margins, random lines) is
// in oned_readers_test.cc.
#include "barcode/oned/itf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "barcode/oned/itf_tables.h"
#include "barcode/oned_reader.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::OnedFixtures;
using vistrel_test::RowFromModules;
using vistrel_test::RowFromWidths;
using vistrel_test::WidthsFromModules;

// zint's layout: a start pattern of 4 modules, 18 modules per digit pair
// (five narrow and wide bars interleaved with five spaces, wide = 3 modules),
// an end pattern of 5 modules.
const size_t kStartModules = 4;
const size_t kPairModules = 18;
const size_t kEndModules = 5;

Result Decode(const ImageRow& row) {
  Result result;
  ItfReader().DecodeRow(row, &result);
  return result;
}

std::vector<const OnedFixture*> ItfFixtures() {
  std::vector<const OnedFixture*> list;
  for (const OnedFixture& f : OnedFixtures()) {
    if (f.format == "ITF") list.push_back(&f);
  }
  return list;
}

TEST(ItfReaderTest, ZintFixturesOfEveryAllowedLength) {
  std::set<size_t> lengths;
  for (const OnedFixture* f : ItfFixtures()) {
    ASSERT_EQ(f->modules.size(), kStartModules + kPairModules * f->text.size() / 2 + kEndModules)
        << f->name << ": not zint's 3:1 layout";
    lengths.insert(f->text.size());
  }
  EXPECT_EQ(lengths, (std::set<size_t>{6, 8, 10, 12, 14, 16, 18, 20, 24, 44}));
}

// Symbols of other lengths made from zint's by removing a digit pair (18
// modules) of a fixture and then copying another one in front of itself.
TEST(ItfReaderTest, OnlyAllowedLengthsAreReported) {
  struct Case {
    const char* name;
    const char* fixture;
    int remove;  // pair removed, or -1
    int copy;    // pair (after the removal) copied, or -1
    bool allowed;
  } cases[] = {
      {"4 digits", "itf_6", 1, -1, false},
      {"8 digits", "itf_6", -1, 1, true},
      {"6 digits, rearranged", "itf_6", 0, 1, true},
      {"22 digits", "itf_20", -1, 0, false},
      {"22 digits from 24", "itf_24", 11, -1, false},
      {"26 digits", "itf_24", -1, 11, false},
      {"42 digits", "itf_44", 5, -1, false},
      {"44 digits, rearranged", "itf_44", 0, 20, true},
      {"46 digits", "itf_44", -1, 21, false},
  };
  for (const Case& c : cases) {
    const OnedFixture& f = OnedFixtureNamed(c.fixture);
    std::string modules = f.modules;
    std::string text = f.text;
    if (c.remove >= 0) {
      modules.erase(kStartModules + kPairModules * c.remove, kPairModules);
      text.erase(2 * c.remove, 2);
    }
    if (c.copy >= 0) {
      const size_t at = kStartModules + kPairModules * c.copy;
      modules.insert(at, modules.substr(at, kPairModules));
      text.insert(2 * c.copy, text.substr(2 * c.copy, 2));
    }
    for (int px = 1; px <= 2; ++px) {
      EXPECT_EQ(Decode(RowFromModules(modules, px, 10)).text, c.allowed ? text : "")
          << c.name << " (" << text.size() << " digits) at " << px << " px";
    }
  }
}

// The end pattern is searched from the far end of the line in steps of ten
// runs: five more bars after the symbol put the first aligned candidate on
// the last of them, and the search steps back onto the real end pattern,
// passing over a 3 1 1 that is not aligned with the digit pairs.
TEST(ItfReaderTest, EndPatternFoundBySteppingBack) {
  const OnedFixture& f = OnedFixtureNamed("itf_12");
  for (int px = 1; px <= 3; ++px) {
    std::vector<int> widths = WidthsFromModules(f.modules, px);
    widths.push_back(10 * px);
    for (int w : {2, 2, 3, 1, 1, 2, 2, 2, 2}) widths.push_back(w * px);
    const ImageRow row = RowFromWidths(widths, 10 * px, 10 * px);
    const int runs = static_cast<int>(row.runs.size());
    const int last = runs - 4 - (runs - 4 - 5) % 10;  // first candidate
    ASSERT_EQ(last, 5 + 10 * 6 + 10) << "layout at " << px << " px";
    const Result result = Decode(row);
    EXPECT_EQ(result.text, f.text) << px << " px";
    ASSERT_EQ(result.points.size(), 2u) << px << " px";
    EXPECT_FLOAT_EQ(result.points[1].x, (10 + f.modules.size()) * px) << px << " px";
  }
}

// Wide elements printed at 2 or 2.5 times the narrow ones instead of 3
// (zint's widths with every 3-module run narrowed) still read.
TEST(ItfReaderTest, NarrowerWideElements) {
  const OnedFixture& f = OnedFixtureNamed("itf_16");
  struct Case {
    int narrow, wide;
  } cases[] = {{2, 4}, {2, 5}, {2, 6}, {4, 9}};
  for (const Case& c : cases) {
    std::vector<int> widths = WidthsFromModules(f.modules, 1);
    for (int& w : widths) w = w == 3 ? c.wide : w * c.narrow;
    const ImageRow row = RowFromWidths(widths, 10 * c.narrow, 10 * c.narrow);
    EXPECT_EQ(Decode(row).text, f.text) << "narrow " << c.narrow << ", wide " << c.wide;
  }
}

// A digit whose widths fit no pattern ends the attempt.
TEST(ItfReaderTest, UnreadableDigitFails) {
  const OnedFixture& f = OnedFixtureNamed("itf_8");
  std::vector<int> widths = WidthsFromModules(f.modules, 2);
  // The spaces of the first pair (digit 2, two of them wide) all narrow:
  // no digit has five narrow elements.
  const std::vector<int> good = widths;
  for (int k = 0; k < 5; ++k) widths[5 + 2 * k] = 2;
  EXPECT_EQ(Decode(RowFromWidths(widths, 20, 20)).text, "");
  EXPECT_EQ(Decode(RowFromWidths(good, 20, 20)).text, f.text) << "unedited";
}

TEST(ItfReaderTest, DecodeItfDigit) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    int digit;
  } cases[] = {
      {"0 at 2:1", {2, 2, 4, 4, 2}, 0},
      {"7 at 3:1", {3, 3, 3, 9, 9}, 7},
      {"9 uneven", {2, 5, 3, 6, 2}, 9},
      {"all narrow", {2, 2, 2, 2, 2}, -1},
      {"one wide", {2, 6, 2, 2, 2}, -1},
      {"three wide", {6, 6, 6, 2, 2}, -1},
      {"narrower than a pixel per module", {1, 1, 1, 1, 1}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItfReader::DecodeItfDigit(c.widths), c.digit) << c.name;
  }
}

TEST(ItfReaderTest, FindItfPattern) {
  // runs: margin, start pattern at 1, then 3 1 1 at 5 and at 9.
  const ImageRow row = RowFromWidths({2, 2, 2, 2, 6, 2, 2, 4, 6, 2, 2}, 20, 20);
  const int start[] = {1, 1, 1, 1};
  const int end[] = {3, 1, 1};
  int p = 1;
  EXPECT_TRUE(ItfReader::FindItfPattern(row, start, 4, 2, &p));
  EXPECT_EQ(p, 1);
  p = 3;
  EXPECT_TRUE(ItfReader::FindItfPattern(row, end, 3, 2, &p));
  EXPECT_EQ(p, 5);
  p = 9;
  EXPECT_TRUE(ItfReader::FindItfPattern(row, end, 3, -2, &p));
  EXPECT_EQ(p, 9);
  p = 7;
  EXPECT_TRUE(ItfReader::FindItfPattern(row, end, 3, -2, &p));
  EXPECT_EQ(p, 5);
  p = 11;  // runs 11 … 13 are past the end of the row
  EXPECT_FALSE(ItfReader::FindItfPattern(row, end, 3, -10, &p));
  // Run 0 (the margin) is never a candidate: 6 2 2 there would match.
  const ImageRow margin_first = RowFromWidths({2, 2, 2, 2, 2}, 6, 0);
  p = 2;
  EXPECT_FALSE(ItfReader::FindItfPattern(margin_first, end, 3, -2, &p)) << "run 0";
  EXPECT_EQ(p, 2) << "position unchanged on failure";
}

// Random runs: mostly a scale times the module counts of one of the
// patterns with a jitter of about half a scale, sometimes anything up to
// four scales.
std::vector<int> JitteredWidths(std::mt19937* random, const int* modules, int count) {
  const int scale = 1 + static_cast<int>((*random)() % 5);
  std::vector<int> widths;
  const bool wild = (*random)() % 5 == 0;
  for (int k = 0; k < count; ++k) {
    const int jitter = static_cast<int>((*random)() % (scale + 2)) - (scale + 1) / 2;
    const int width =
        wild ? static_cast<int>((*random)() % (4 * scale + 1)) : modules[k] * scale + jitter;
    widths.push_back(std::max(0, width));
  }
  return widths;
}

TEST(ItfReaderTest, DecodeItfDigitAgreesWithThePatternMatchOfEveryDigit) {
  std::mt19937 random(2207);
  int decoded = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const std::vector<int> widths = JitteredWidths(&random, kItfDigitPatterns[random() % 10], 5);
    int expected = -1, best = 107;  // 0.42 module on average
    for (int digit = 0; digit < 10; ++digit) {
      const int variance =
          OnedRowReader::PatternMatchVariance(widths, 0, kItfDigitPatterns[digit], 5, 204);
      if (variance < best) {
        best = variance;
        expected = digit;
      }
    }
    ASSERT_EQ(ItfReader::DecodeItfDigit(widths), expected) << "trial " << trial;
    if (expected >= 0) ++decoded;
  }
  EXPECT_GT(decoded, 5000);
}

// Lines of start patterns, end patterns, digits and random runs, searched
// from every run in every step the reader uses: the first place the
// pattern match accepts, as a plain walk over the places finds it.
TEST(ItfReaderTest, FindItfPatternAgreesWithThePlainSearch) {
  std::mt19937 random(2208);
  const int lengths[] = {4, 3, 5};
  int found = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<int> widths;
    while (widths.size() < 40) {
      const int piece = static_cast<int>(random() % 3);
      const int* modules = piece == 0   ? kItfStartPattern
                           : piece == 1 ? kItfEndPattern
                                        : kItfDigitPatterns[random() % 10];
      const std::vector<int> more = JitteredWidths(&random, modules, lengths[piece]);
      widths.insert(widths.end(), more.begin(), more.end());
    }
    const ImageRow row = RowFromWidths(widths, 1 + static_cast<int>(random() % 30), 0);
    const int n = static_cast<int>(row.runs.size());
    for (int which = 0; which < 2; ++which) {
      const int* pattern = which == 0 ? kItfStartPattern : kItfEndPattern;
      const int length = which == 0 ? 4 : 3;
      for (int step : {2, -2, -10, 0}) {
        for (int from = 0; from <= n; ++from) {
          int expected = -1;
          for (int p = from; p >= 1 && p + length <= n; p += step) {
            if (OnedRowReader::PatternMatchVariance(row.runs, p, pattern, length, 204) < 107) {
              expected = p;
              break;
            }
            if (step == 0) break;
          }
          int position = from;
          const bool hit = ItfReader::FindItfPattern(row, pattern, length, step, &position);
          ASSERT_EQ(hit, expected >= 0) << "trial " << trial << " from " << from;
          ASSERT_EQ(position, hit ? expected : from) << "trial " << trial << " from " << from;
          if (hit) ++found;
        }
      }
    }
  }
  EXPECT_GT(found, 10000);
}

}  // namespace
}  // namespace quillon
