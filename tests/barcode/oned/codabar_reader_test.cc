// Codabar on clean lines: zint's symbols with characters and element widths
// edited, and the character classification. What every reader is checked
// for alike (fixtures, points, margins, random lines) is in
// oned_readers_test.cc.
#include "barcode/oned/codabar_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "barcode/oned/codabar_tables.h"
#include "barcode/oned_reader.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::RowFromWidths;
using vistrel_test::WidthsFromModules;

// Every character is seven elements and a gap: eight runs.
const int kRunsPerCharacter = 8;

Result Decode(const ImageRow& row) {
  Result result;
  CodabarReader().DecodeRow(row, &result);
  return result;
}

// zint's "A1234567B" with characters first … last - 1 (0 is the A, 8 the
// B) taken out, at px pixels per module.
std::vector<int> WithoutCharacters(int first, int last, int px) {
  std::vector<int> widths = WidthsFromModules(OnedFixtureNamed("codabar_a1234567b").modules, px);
  if (last == 9) {
    // The last character has no gap of its own: take the one in front.
    widths.erase(widths.begin() + first * kRunsPerCharacter - 1, widths.end());
  } else {
    widths.erase(widths.begin() + first * kRunsPerCharacter,
                 widths.begin() + last * kRunsPerCharacter);
  }
  return widths;
}

// The start character "A" and the stop character "B", each with its gap,
// take 11 modules: what the quiet zones on either side are measured by, and
// where the left result point lies behind the start.
TEST(CodabarReaderTest, StartAndStopCharactersTakeElevenModulesWithTheirGaps) {
  const OnedFixture& f = OnedFixtureNamed("codabar_a1234567b");
  for (int px = 1; px <= 3; ++px) {
    const std::vector<int> widths = WidthsFromModules(f.modules, px);
    EXPECT_EQ(std::accumulate(widths.begin(), widths.begin() + kRunsPerCharacter, 0), 11 * px)
        << px << " px";
    EXPECT_EQ(std::accumulate(widths.end() - kRunsPerCharacter, widths.end(), 0), 11 * px)
        << px << " px";
  }
}

// A stop character in the middle of a line, followed by a gap only: the
// symbol "A1234B" then "567B" (zint's B copied in after the 4).
TEST(CodabarReaderTest, StopCharacterFollowedByAGapOnlyIsNoEnd) {
  const OnedFixture& f = OnedFixtureNamed("codabar_a1234567b");
  std::vector<int> widths = WidthsFromModules(f.modules, 2);
  const std::vector<int> stop(widths.end() - kRunsPerCharacter, widths.end());
  widths.insert(widths.begin() + 5 * kRunsPerCharacter - 1, stop.begin(), stop.end());
  EXPECT_EQ(Decode(RowFromWidths(widths, 20, 20)).text, "") << "stop followed by a gap";
}

// zint's "A1234567B" with characters taken out or gaps widened.
TEST(CodabarReaderTest, EditedSymbols) {
  struct Case {
    const char* name;
    int first, last;  // characters removed
    int wide_gap;     // character whose gap is widened to 6 modules, or -1
    const char* expected;
  } cases[] = {
      {"A1234B", 5, 8, -1, "1234"},
      {"A123B: three characters are enough", 4, 8, -1, "123"},
      {"A12B: too short", 3, 8, -1, ""},
      {"A1234567: no stop character", 8, 9, -1, ""},
      {"gaps play no part", 0, 0, 3, "1234567"},
  };
  for (const Case& c : cases) {
    for (int px = 1; px <= 3; ++px) {
      for (bool tail : {false, true}) {
        std::vector<int> widths = WithoutCharacters(c.first, c.last, px);
        if (c.wide_gap >= 0) widths[c.wide_gap * kRunsPerCharacter + 7] = 6 * px;
        if (tail) {
          // A wide margin and five more bars: short symbols no longer make
          // a short line.
          widths.push_back(30 * px);
          for (int k = 0; k < 9; ++k) widths.push_back(px);
        }
        const Result result = Decode(RowFromWidths(widths, 10 * px, 10 * px));
        EXPECT_EQ(result.text, c.expected)
            << c.name << " at " << px << " px" << (tail ? ", more bars follow" : "");
      }
    }
  }
}

// A data character serves as the start only behind white at least as wide
// as itself with its gap: a start character blurred into another is still
// read behind a full margin, while a line that begins inside the symbol, or
// a narrower gap in front of a data character, does not give the right-hand
// characters as a shorter text.
TEST(CodabarReaderTest, DataCharacterAsStart) {
  struct Case {
    const char* name;
    int removed;  // leading characters taken out of A1234567B
    int quiet;    // white in front, in modules
    const char* expected;
  } cases[] = {
      {"1234567B behind 30 modules: the 1 is the start", 1, 30, "234567"},
      {"4567B behind 30 modules: the 4 is the start", 4, 30, "567"},
      {"567B behind 30 modules: too short", 5, 30, ""},
      {"1234567B behind 8 modules", 1, 8, ""},
      {"4567B behind 6 modules", 4, 6, ""},
      {"the line begins at the 4", 4, 0, ""},
      {"A1234567B behind 10 modules", 0, 10, "1234567"},
      {"A1234567B at the beginning of the line", 0, 0, "1234567"},
  };
  for (const Case& c : cases) {
    for (int px = 1; px <= 3; ++px) {
      const std::vector<int> widths = WithoutCharacters(0, c.removed, px);
      const Result result = Decode(RowFromWidths(widths, std::max(1, c.quiet * px), 10 * px));
      EXPECT_EQ(result.text, c.expected) << c.name << " at " << px << " px";
    }
  }
}

// zint's narrow and wide modules (1 and 2) given other widths in pixels:
// wide elements may average 1.5 to 4 times the narrow ones.
TEST(CodabarReaderTest, WideToNarrowRatioOfWholeSymbol) {
  const OnedFixture& f = OnedFixtureNamed("codabar_c40156d");
  struct Case {
    int narrow, wide;
    bool read;
  } cases[] = {
      {2, 3, true}, {20, 29, false}, {1, 3, true}, {100, 400, true}, {100, 401, false},
  };
  for (const Case& c : cases) {
    std::vector<int> widths = WidthsFromModules(f.modules, 1);
    for (int& w : widths) w = w == 1 ? c.narrow : c.wide;
    EXPECT_EQ(Decode(RowFromWidths(widths, 10 * c.narrow, 10 * c.narrow)).text,
              c.read ? f.text : "")
        << "narrow " << c.narrow << ", wide " << c.wide;
  }
}

// DecodeAtFirstBar reads a symbol only when its start is at run 1;
// DecodeRow finds the same symbol behind a few bars of clutter.
TEST(CodabarReaderTest, DecodeAtFirstBarLooksNowhereElse) {
  const OnedFixture& f = OnedFixtureNamed("codabar_a1234567b");
  const std::vector<int> symbol = WidthsFromModules(f.modules, 2);
  Result result;
  CodabarReader::DecodeAtFirstBar(RowFromWidths(symbol, 20, 20), &result);
  EXPECT_EQ(result.text, f.text);
  std::vector<int> widths = {2, 2, 2, 2, 2, 40};  // clutter, then white
  widths.insert(widths.end(), symbol.begin(), symbol.end());
  const ImageRow row = RowFromWidths(widths, 20, 20);
  CodabarReader().DecodeRow(row, &result);
  EXPECT_EQ(result.text, f.text);
  result.text = "stale";
  CodabarReader::DecodeAtFirstBar(row, &result);
  EXPECT_EQ(result.text, "");
}

TEST(CodabarReaderTest, ClassifyCodabarCharacter) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    char expected;
  } cases[] = {
      {"0 at exactly 1.5", {2, 2, 2, 2, 2, 3, 3}, '0'},
      {"0 at 1.45", {20, 20, 20, 20, 20, 29, 29}, '!'},
      {"0 at exactly 4", {100, 100, 100, 100, 100, 400, 400}, '0'},
      {"0 at 4.01", {100, 100, 100, 100, 100, 401, 401}, '!'},
      {"A", {1, 1, 2, 2, 1, 2, 1}, 'A'},
      {"D", {1, 1, 1, 2, 2, 2, 1}, 'D'},
      {"8", {1, 2, 2, 1, 1, 1, 1}, '8'},
      {"9", {2, 1, 1, 2, 1, 1, 1}, '9'},
      {": (three wide bars)", {2, 1, 1, 1, 2, 1, 2}, ':'},
      {"0, its wide elements found at the second threshold", {2, 2, 2, 2, 2, 4, 5}, '0'},
      // narrow average 2.2: bars 2, 3, 2 are close enough
      {"narrow bars 1 apart", {2, 2, 3, 2, 2, 5, 5}, '0'},
      // narrow average 2.0: bars 1 and 3 differ by that much
      {"narrow bars 2 apart", {1, 2, 3, 2, 2, 5, 5}, '!'},
      // narrow average 8.0: the 2-pixel space is above 0.129 of it
      {"thin narrow space", {10, 2, 10, 8, 10, 20, 20}, '0'},
      // narrow average 7.8: 1 pixel is below 0.129 of it
      {"too thin narrow space", {10, 1, 10, 8, 10, 20, 20}, '!'},
      {"no such word", {5, 2, 2, 2, 2, 2, 5}, '!'},
      {"one wide, then five", {2, 2, 4, 2, 2, 2, 2}, '!'},
      {"all equal", {3, 3, 3, 3, 3, 3, 3}, '!'},
  };
  for (const Case& c : cases) {
    const ImageRow row = RowFromWidths(c.widths, 10, 10);
    EXPECT_EQ(CodabarReader::ClassifyCodabarCharacter(row, 1), c.expected) << c.name;
  }
  // Runs past the end of the row are no character.
  const ImageRow row = RowFromWidths({1, 1, 2, 2, 1, 2, 1}, 10, 0);
  EXPECT_EQ(CodabarReader::ClassifyCodabarCharacter(row, 1), 'A') << "last runs of the row";
  EXPECT_EQ(CodabarReader::ClassifyCodabarCharacter(row, 2), '!') << "one run short";
}

// The classification walked as the rule reads: the wide elements are the
// widest down to a threshold lowered one distinct width at a time; a set of
// two or three elements whose word is a character and whose widths fit
// gives it, three or more end the walk.
char PlainClassification(const int* w) {
  int limit = 1 << 30;
  for (;;) {
    int threshold = -1;
    for (int k = 0; k < 7; ++k) {
      if (w[k] < limit && w[k] > threshold) threshold = w[k];
    }
    if (threshold < 0) return '!';
    int wide_count = 0, word = 0;
    for (int k = 0; k < 7; ++k) {
      if (w[k] >= threshold) {
        ++wide_count;
        word |= 1 << (6 - k);
      }
    }
    if (wide_count == 2 || wide_count == 3) {
      for (int c = 0; kCodabarCharacterEncodings[c] != 0; ++c) {
        if (kCodabarCharacterEncodings[c] != word) continue;
        if (CodabarReader::WidthsFit(w, word)) return kCodabarAlphabet[c];
        break;
      }
    }
    if (wide_count >= 3) return '!';
    limit = threshold;
  }
}

// Characters at 1 … 6 pixels a narrow element with wide ones 1.5 … 4 times
// as wide, jittered by about a narrow element, with ties of widths; some
// random runs.
TEST(CodabarReaderTest, ClassificationAgreesWithThePlainWalk) {
  std::mt19937 random(3301);
  int classified = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    const int narrow = 1 + static_cast<int>(random() % 6);
    const int wide = narrow + 1 + static_cast<int>(random() % (3 * narrow));
    const int word = kCodabarCharacterEncodings[random() % 20];
    std::vector<int> widths;
    for (int k = 0; k < 7; ++k) {
      const int jitter = static_cast<int>(random() % (narrow + 2)) - (narrow + 1) / 2;
      const int width = trial % 4 == 0 ? static_cast<int>(random() % (wide + 2))
                                       : ((word >> (6 - k)) & 1 ? wide : narrow) + jitter;
      widths.push_back(std::max(0, width));
    }
    const ImageRow row = RowFromWidths(widths, 5, 0);
    const char expected = PlainClassification(row.runs.data() + 1);
    ASSERT_EQ(CodabarReader::ClassifyCodabarCharacter(row, 1), expected) << "trial " << trial;
    if (expected != '!') ++classified;
  }
  EXPECT_GT(classified, 10000);
}

}  // namespace
}  // namespace quillon
