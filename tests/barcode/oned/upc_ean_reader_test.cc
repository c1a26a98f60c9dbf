#include "barcode/oned/upc_ean_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/oned/upc_ean_tables.h"
#include "barcode/oned_reader.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::RowFromWidths;
using vistrel_test::WidthsFromModules;

std::vector<int> Scaled(std::vector<int> widths, int px) {
  for (int& w : widths) w *= px;
  return widths;
}

// The fixture's element widths with the four elements of the digit that
// starts at element `at` replaced.
std::vector<int> WithDigit(const std::string& name, int at, std::vector<int> digit) {
  std::vector<int> widths = WidthsFromModules(OnedFixtureNamed(name).modules);
  for (int k = 0; k < 4; ++k) widths[at + k] = digit[k];
  return widths;
}

// The fixture's element widths with the digits that start at the elements
// `at` read backwards, which turns set A widths into set B ones and back.
std::vector<int> WithDigitsReversed(const std::string& name, const std::vector<int>& at) {
  std::vector<int> widths = WidthsFromModules(OnedFixtureNamed(name).modules);
  for (int p : at) {
    std::swap(widths[p], widths[p + 3]);
    std::swap(widths[p + 1], widths[p + 2]);
  }
  return widths;
}

Result Decode(const ImageRow& row) {
  UpcEanReader reader;
  Result result;
  result.text = "stale";
  reader.DecodeRow(row, &result);
  return result;
}

TEST(UpcEanReaderTest, GuardTestLimits) {
  // At 100 px a module: a bar may deviate by up to 69 px, the outer bars may
  // differ by less than 75 px, and the mean deviation must stay below 107/256
  // of a module (a summed deviation of at most 124 px over 300).
  struct Case {
    const char* name;
    std::vector<int> runs;
    bool expected;
  } cases[] = {
      {"exact", {100, 100, 100}, true},
      {"mean just inside", {162, 38, 100}, true},
      {"mean at 107", {163, 37, 100}, false},
      {"outer bars differ by 74", {137, 100, 63}, true},
      {"outer bars differ by 76", {138, 100, 62}, false},
      {"middle space 70 px off", {135, 30, 135}, false},
      {"two pixels a module", {2, 2, 2}, true},
  };
  for (const Case& c : cases) {
    ImageRow row = RowFromWidths(c.runs, 10, 10);
    EXPECT_EQ(UpcEanReader::GuardMatches(row, 1), c.expected) << c.name;
  }
}

TEST(UpcEanReaderTest, MiddleGuardTestLimits) {
  // At 10 px a module over 50 px: a summed deviation of 20 px gives a mean
  // of 102, 22 px gives 112.
  struct Case {
    const char* name;
    std::vector<int> runs;  // space, bar, space, bar, space
    bool expected;
  } cases[] = {
      {"exact", {10, 10, 10, 10, 10}, true},
      {"mean 102", {15, 5, 15, 5, 10}, true},
      {"mean 112", {16, 5, 15, 4, 10}, false},
      {"a space 7 off", {17, 10, 10, 10, 3}, false},
  };
  for (const Case& c : cases) {
    // Run 1 is a bar, so the five runs start at the white run 2.
    std::vector<int> widths = {10};
    widths.insert(widths.end(), c.runs.begin(), c.runs.end());
    widths.push_back(10);
    ImageRow row = RowFromWidths(widths, 10, 10);
    EXPECT_EQ(UpcEanReader::MiddleGuardMatches(row, 2), c.expected) << c.name;
  }
  ImageRow short_row = RowFromWidths({10, 10, 10, 10}, 10, 0);
  EXPECT_FALSE(UpcEanReader::MiddleGuardMatches(short_row, 1)) << "past the end";
}

TEST(UpcEanReaderTest, QuietZoneAfterPattern) {
  struct Case {
    const char* name;
    std::vector<int> widths;  // bar first
    int trailing;
    bool expected;
  } cases[] = {
      // Guard of 6 px at runs 1-3, then white run 4.
      {"white as wide as the guard", {2, 2, 2, 6, 2}, 5, true},
      {"white one pixel narrower", {2, 2, 2, 5, 2}, 5, false},
      {"only the line's last white run", {2, 2, 2}, 1, true},
      {"guard ends the line", {2, 2, 2}, 0, true},
  };
  for (const Case& c : cases) {
    ImageRow row = RowFromWidths(c.widths, 10, c.trailing);
    EXPECT_EQ(UpcEanReader::QuietZoneAfter(row, 1, 3), c.expected) << c.name;
  }
}

TEST(UpcEanReaderTest, DigitDecoding) {
  struct Case {
    const char* name;
    std::vector<int> runs;
    bool allow_g;
    int expected;
  } cases[] = {
      {"L 0", {3, 2, 1, 1}, false, 0},
      {"L 9 at 5 px", {15, 5, 5, 10}, true, 9},
      {"G 0", {1, 1, 2, 3}, true, 10},
      {"G 0 with G not allowed", {1, 1, 2, 3}, false, -1},
      {"G 6", {4, 1, 1, 1}, true, 16},
      // Equally far from L 1 (2 2 2 1) and L 2 (2 1 2 2): the lower wins.
      {"tie L 1 / L 2", {20, 15, 20, 15}, false, 1},
      // Equally far from L 4 (1 1 3 2) and G 7 (2 1 3 1).
      {"tie L 4 / G 7", {15, 10, 30, 15}, true, 4},
      // L 1 at 10 px with 6 px moved between two elements: within 0.7 module.
      {"L 1, element 6 px off", {26, 14, 20, 10}, false, 1},
      // 7 px is beyond 0.7 module (179/256 of 10 px); no L pattern is close.
      {"L 1, element 7 px off", {27, 13, 20, 10}, false, -1},
      {"too narrow", {1, 1, 1, 1}, true, -1},
  };
  for (const Case& c : cases) {
    std::vector<int> widths = {5};  // run 1; the digit starts at white run 2
    widths.insert(widths.end(), c.runs.begin(), c.runs.end());
    ImageRow row = RowFromWidths(widths, 10, 10);
    EXPECT_EQ(UpcEanReader::DecodeDigit(row, 2, c.allow_g), c.expected) << c.name;
  }
}

// Runs around the L and G patterns (1 … 8 pixels a module, jitter of about
// half a module) and random runs, at the row's end too: the best pattern
// as the plain match over all of them (the first on a tie) finds it.
TEST(UpcEanReaderTest, DigitDecodingAgreesWithThePatternMatchOfEveryPattern) {
  std::mt19937 random(4409);
  int decoded = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    const int scale = 1 + static_cast<int>(random() % 8);
    const int* modules = kUpcEanDigitPatterns[random() % 20];
    std::vector<int> widths;
    for (int k = 0; k < 4; ++k) {
      const int jitter = static_cast<int>(random() % (scale + 2)) - (scale + 1) / 2;
      const int width = trial % 5 == 0 ? static_cast<int>(random() % (4 * scale + 1))
                                       : modules[k] * scale + jitter;
      widths.push_back(std::max(0, width));
    }
    const ImageRow row = RowFromWidths(widths, 7, 0);
    const bool allow_g = trial % 2 == 0;
    for (int p : {1, 2}) {  // at 2 the last run is missing
      int expected = -1, best = 107;
      for (int k = 0; k < (allow_g ? 20 : 10); ++k) {
        const int variance =
            OnedRowReader::PatternMatchVariance(row.runs, p, kUpcEanDigitPatterns[k], 4, 179);
        if (variance < best) {
          best = variance;
          expected = k;
        }
      }
      ASSERT_EQ(UpcEanReader::DecodeDigit(row, p, allow_g), expected) << "trial " << trial;
      if (expected >= 0) ++decoded;
    }
  }
  EXPECT_GT(decoded, 10000);
}

TEST(UpcEanReaderTest, CheckDigit) {
  struct Case {
    const char* digits;
    bool expected;
  } cases[] = {
      {"4006381333931", true},
      {"4006381333932", false},
      {"0012345678905", true},
      {"96385074", true},
      {"96385075", false},
      {"012345000065", true},
      {"012345000066", false},
      {"", false},
      {"0", true},
      {"7", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpcEanReader::CheckDigitValid(c.digits), c.expected) << '"' << c.digits << '"';
  }
}

TEST(UpcEanReaderTest, UpcEExpansionByLastDigit) {
  struct Case {
    const char* upce;
    const char* upca;
  } cases[] = {
      {"01234565", "012345000065"}, {"04252614", "042100005264"},
      {"01234500", "012000003450"}, {"11234523", "112200003453"},
      {"01234537", "012300000457"}, {"01234548", "012340000058"},
      {"01234599", "012345000099"}, {"0123456", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpcEanReader::ExpandUpcE(c.upce), c.upca) << c.upce;
  }
}

TEST(UpcEanReaderTest, WrongCheckDigitIsNeverReported) {
  // A zint symbol with one digit's widths replaced by those of another digit
  // (set A widths of the EAN/UPC standard: 2 = 2 1 2 2, 3 = 1 4 1 1,
  // 5 = 1 2 3 1), so the check digit no longer holds.
  struct Case {
    const char* name;
    std::vector<int> widths;
  } cases[] = {
      // last digit 1 -> 2
      {"EAN-13 4006381333932", WithDigit("ean13_4006381333931", 52, {2, 1, 2, 2})},
      // last digit 5 -> 2
      {"UPC-A 012345678902", WithDigit("upca_012345678905", 52, {2, 1, 2, 2})},
      // last digit 4 -> 5
      {"EAN-8 96385075", WithDigit("ean8_96385074", 36, {1, 2, 3, 1})},
      // second digit 2 (L) -> 3 (L): the parity, and so the check digit 5,
      // stay, but 013345000065 fails the check
      {"UPC-E 01334565", WithDigit("upce_01234565", 7, {1, 4, 1, 1})},
  };
  for (const Case& c : cases) {
    for (int px : {1, 2}) {
      const Result result = Decode(RowFromWidths(Scaled(c.widths, px), 10 * px, 10 * px));
      EXPECT_EQ(result.text, "") << c.name << " at " << px << " px";
    }
  }
}

TEST(UpcEanReaderTest, LeftParityOutsideTheTables) {
  struct Case {
    const char* name;
    std::vector<int> widths;
  } cases[] = {
      // All six left digits in set B: parity 0x3F is neither a leading digit
      // nor a UPC-E parity.
      {"EAN-13 left half all G", WithDigitsReversed("ean13_4006381333931", {3, 7, 11, 15, 19, 23})},
      {"UPC-A left half all G", WithDigitsReversed("upca_012345678905", {3, 7, 11, 15, 19, 23})},
      // Left digits 0 0 6 3 8 1 of 4006381333931 from L G L L G G (leading
      // 4) to L G G L G L (leading 9) by flipping the third and sixth:
      // 9006381333931 fails the check.
      {"EAN-13 leading 9 parity", WithDigitsReversed("ean13_4006381333931", {11, 23})},
  };
  for (const Case& c : cases) {
    const Result result = Decode(RowFromWidths(Scaled(c.widths, 2), 20, 20));
    EXPECT_EQ(result.text, "") << c.name;
  }
}

TEST(UpcEanReaderTest, ShorterSymbolsAreTriedWhenLongerOnesFail) {
  // Two copies of a short symbol 10 modules apart: runs for the EAN-13 (and
  // EAN-8) layouts exist behind the first one, whose attempts fail before
  // the shorter symbol is read.
  for (const char* name : {"ean8_96385074", "upce_01234565", "upce_04252614"}) {
    const OnedFixture& f = OnedFixtureNamed(name);
    const std::vector<int> symbol = Scaled(WidthsFromModules(f.modules), 2);
    std::vector<int> widths = symbol;
    widths.push_back(20);
    widths.insert(widths.end(), symbol.begin(), symbol.end());
    const ImageRow row = RowFromWidths(widths, 20, 20);
    ASSERT_GT(row.runs.size(), 60u) << name;
    const Result result = Decode(row);
    EXPECT_EQ(result.text, f.text) << name;
    EXPECT_STREQ(BarcodeFormatName(result.format), f.format.c_str()) << name;
    ASSERT_EQ(result.points.size(), 2u) << name;
    EXPECT_FLOAT_EQ(result.points[0].x, 20) << name;
    EXPECT_FLOAT_EQ(result.points[1].x, 20 + 2 * (static_cast<int>(f.modules.size()) - 1)) << name;
  }
}

// DecodeAt reads the symbol whose guard is at the given run and nothing
// else; DecodeRow finds the same symbol behind a few bars of clutter.
TEST(UpcEanReaderTest, DecodeAtReadsOnlyAtTheGivenGuard) {
  const std::string name = "ean13_4006381333931";
  std::vector<int> widths = {2, 2, 2, 2, 2, 40};  // clutter, then white
  const std::vector<int> symbol = WidthsFromModules(OnedFixtureNamed(name).modules, 2);
  widths.insert(widths.end(), symbol.begin(), symbol.end());
  const ImageRow row = RowFromWidths(widths, 20, 20);
  EXPECT_EQ(Decode(row).text, OnedFixtureNamed(name).text);
  Result at;
  EXPECT_FALSE(UpcEanReader::DecodeAt(row, 1, &at));
  EXPECT_FALSE(UpcEanReader::DecodeAt(row, 3, &at));
  ASSERT_TRUE(UpcEanReader::DecodeAt(row, 7, &at));
  EXPECT_EQ(at.text, OnedFixtureNamed(name).text);
  EXPECT_EQ(at.format, EAN_13);
  // Runs that cannot hold a symbol from there: out of the row.
  EXPECT_FALSE(UpcEanReader::DecodeAt(row, 0, &at));
  EXPECT_FALSE(UpcEanReader::DecodeAt(row, static_cast<int>(row.runs.size()) - 3, &at));
}

}  // namespace
}  // namespace quillon
