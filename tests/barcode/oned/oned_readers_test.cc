// What every one-dimensional reader is checked for in the same way, as
// tables of cases over the six readers: zint's fixtures read as they are
// and backwards, the result points, the quiet zones on both sides of a
// symbol, symbols built from the pattern tables, and random lines. What is
// particular to one symbology stays in its own suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/image_row.h"
#include "barcode/oned/codabar_reader.h"
#include "barcode/oned/code128_reader.h"
#include "barcode/oned/code39_reader.h"
#include "barcode/oned/code93_reader.h"
#include "barcode/oned/itf_reader.h"
#include "barcode/oned/upc_ean_reader.h"
#include "barcode/result.h"
#include "support/oned_reader_checks.h"
#include "support/zint_fixture.h"
#include "table_built_symbols.h"

namespace quillon {
namespace {

using table_built::Code128Widths;
using table_built::Code39Widths;
using table_built::Code93CheckCharacter;
using table_built::Code93Widths;
using table_built::Code93WithChecks;
using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::OnedFixtures;
using vistrel_test::RowFromModules;
using vistrel_test::RowFromWidths;
using vistrel_test::WidthsFromModules;

using Decoder = Result (*)(const ImageRow&);
using FixtureSelector = std::function<bool(const OnedFixture&)>;

// Reader's DecodeRow into a result whose text is stale.
template <typename Reader>
Result DecodeWith(const ImageRow& row) {
  Result result;
  result.text = "stale";
  Reader().DecodeRow(row, &result);
  return result;
}

FixtureSelector FormatIs(const std::string& format) {
  return [format](const OnedFixture& f) { return f.format == format; };
}

bool IsUpcEanFixture(const OnedFixture& f) {
  for (const char* prefix : {"ean13_", "upca_", "ean8_", "upce_"}) {
    if (f.name.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Where a reader looks for its symbol's start: behind a margin only, or
// also at the line's first bar (run 1).
enum class Start { kBehindMargin, kAlsoAtLineStart };
// Whether the number of fixtures read is a floor or the exact count.
enum class Count { kAtLeast, kExactly };
// What a reader makes of a symbol upside down on the line: its text once
// the line is reversed (nothing before), or nothing at all when reversed.
enum class Backwards { kReadOnceReversed, kNothing };

// A reader and the zint fixtures it reads.
struct ReaderCase {
  const char* name;
  FixtureSelector selects;
  Start start;
  int fixtures;
  Count count;
  Backwards backwards;
  int (*reads_every_fixture)(const FixtureSelector&, bool);
  void (*reads_mirrored_fixtures)(const FixtureSelector&);
  Decoder decode;
};

template <typename Reader>
ReaderCase MakeReader(const char* name, FixtureSelector selects, Start start, int fixtures,
                      Count count, Backwards backwards) {
  return {name,
          std::move(selects),
          start,
          fixtures,
          count,
          backwards,
          &vistrel_test::ExpectReadsEveryFixture<Reader>,
          &vistrel_test::ExpectReadsMirroredFixtures<Reader>,
          &DecodeWith<Reader>};
}

const std::vector<ReaderCase>& Readers() {
  static const std::vector<ReaderCase> readers = {
      // Codabar backwards: the stop character comes first, and A … D read
      // backwards are no characters.
      MakeReader<CodabarReader>("Codabar", FormatIs("CODABAR"), Start::kBehindMargin, 3,
                                Count::kAtLeast, Backwards::kNothing),
      MakeReader<Code128Reader>("Code 128", FormatIs("CODE_128"), Start::kAlsoAtLineStart, 6,
                                Count::kAtLeast, Backwards::kReadOnceReversed),
      MakeReader<Code39Reader>("Code 39", FormatIs("CODE_39"), Start::kAlsoAtLineStart, 3,
                               Count::kAtLeast, Backwards::kReadOnceReversed),
      MakeReader<Code93Reader>("Code 93", FormatIs("CODE_93"), Start::kAlsoAtLineStart, 3,
                               Count::kAtLeast, Backwards::kReadOnceReversed),
      // One ITF fixture of every allowed length; backwards the start
      // pattern never has a quiet zone.
      MakeReader<ItfReader>("ITF", FormatIs("ITF"), Start::kBehindMargin, 10, Count::kExactly,
                            Backwards::kNothing),
      // UPC and EAN are read forwards only: a reversed symbol gives nothing
      // rather than another text.
      MakeReader<UpcEanReader>("UPC/EAN", IsUpcEanFixture, Start::kAlsoAtLineStart, 6,
                               Count::kAtLeast, Backwards::kNothing),
  };
  return readers;
}

TEST(OnedReadersTest, ReadEveryZintFixtureOfTheirFormats) {
  for (const ReaderCase& r : Readers()) {
    SCOPED_TRACE(r.name);
    const int read = r.reads_every_fixture(r.selects, r.start == Start::kAlsoAtLineStart);
    if (r.count == Count::kExactly) {
      EXPECT_EQ(read, r.fixtures);
    } else {
      EXPECT_GE(read, r.fixtures);
    }
  }
}

TEST(OnedReadersTest, ZintFixturesBackwards) {
  for (const ReaderCase& r : Readers()) {
    SCOPED_TRACE(r.name);
    if (r.backwards == Backwards::kReadOnceReversed) {
      r.reads_mirrored_fixtures(r.selects);
      continue;
    }
    for (const OnedFixture& f : OnedFixtures()) {
      if (!r.selects(f)) continue;
      for (int px = 1; px <= 3; ++px) {
        ImageRow reversed = RowFromModules(f.modules, px, 10);
        reversed.Reverse();
        EXPECT_EQ(r.decode(reversed).text, "") << f.name << " at " << px << " px reversed";
      }
    }
  }
}

// The two result points of a zint symbol on line y, quiet modules of white
// in front: the left one at module left_module of the symbol, the right one
// right_from_end modules before the symbol's end.
TEST(OnedReadersTest, ResultPointsSpanTheSymbol) {
  struct Case {
    const char* reader;
    Decoder decode;
    const char* fixture;
    int px, quiet, y;
    int left_module, right_from_end;
  } cases[] = {
      // Left at the first data character ('1', behind the A and its gap),
      // right at the right edge of the stop character.
      {"Codabar", &DecodeWith<CodabarReader>, "codabar_a1234567b", 2, 10, 21, 11, 0},
      // From the start character to the stop's final bar.
      {"Code 128", &DecodeWith<Code128Reader>, "code128_b_hello", 2, 10, 7, 0, 0},
      {"Code 39", &DecodeWith<Code39Reader>, "code39_code39", 3, 10, 12, 0, 0},
      // Right at the left edge of the termination bar.
      {"Code 93", &DecodeWith<Code93Reader>, "code93_test", 2, 10, 3, 0, 1},
      // Left edge of the first start bar, right edge of the end pattern's
      // last bar.
      {"ITF", &DecodeWith<ItfReader>, "itf_14", 2, 10, 37, 0, 0},
      // From the first guard bar to the left edge of the last guard bar (one
      // module wide).
      {"EAN-13", &DecodeWith<UpcEanReader>, "ean13_4006381333931", 2, 10, 7, 0, 1},
      {"UPC-A", &DecodeWith<UpcEanReader>, "upca_012345678905", 2, 10, 7, 0, 1},
      {"EAN-8", &DecodeWith<UpcEanReader>, "ean8_96385074", 2, 10, 7, 0, 1},
      {"UPC-E", &DecodeWith<UpcEanReader>, "upce_01234565", 2, 10, 7, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    const OnedFixture& f = OnedFixtureNamed(c.fixture);
    const Result result = c.decode(RowFromModules(f.modules, c.px, c.quiet, c.y));
    ASSERT_EQ(result.text, f.text);
    ASSERT_EQ(result.points.size(), 2u);
    const int modules = static_cast<int>(f.modules.size());
    EXPECT_FLOAT_EQ(result.points[0].x, (c.quiet + c.left_module) * c.px);
    EXPECT_FLOAT_EQ(result.points[1].x, (c.quiet + modules - c.right_from_end) * c.px);
    EXPECT_FLOAT_EQ(result.points[0].y, c.y);
    EXPECT_FLOAT_EQ(result.points[1].y, c.y);
  }
}

// A symbol's element widths (bar first), its text and its format's name.
struct Symbol {
  std::vector<int> widths;
  std::string text;
  std::string format;
};

Symbol Zint(const char* fixture, int px) {
  const OnedFixture& f = OnedFixtureNamed(fixture);
  return {WidthsFromModules(f.modules, px), f.text, f.format};
}

// A line of explicit runs and what a reader must make of it: the expected
// text and format, or nothing (an empty text, no points, confidence -1).
struct LineCase {
  std::string name;
  Decoder decode;
  int quiet;                // white in front of the first bar, in pixels
  std::vector<int> widths;  // bar first
  int trailing;             // the line's last white run (none when 0)
  std::string expected;
  std::string format;
  float left_x;  // when read and not negative: the left result point
};

// The line: quiet pixels of white, the runs before (bar first), the symbol,
// the runs after (white first), then trailing pixels of white.
LineCase Line(std::string name, Decoder decode, int quiet, const std::vector<int>& before,
              const Symbol& symbol, const std::vector<int>& after, int trailing,
              std::string expected, float left_x = -1) {
  LineCase line;
  line.name = std::move(name);
  line.decode = decode;
  line.quiet = quiet;
  line.widths = before;
  line.widths.insert(line.widths.end(), symbol.widths.begin(), symbol.widths.end());
  line.widths.insert(line.widths.end(), after.begin(), after.end());
  line.trailing = trailing;
  line.expected = std::move(expected);
  line.format = symbol.format;
  line.left_x = left_x;
  return line;
}

void ExpectLine(const LineCase& c) {
  const Result result = c.decode(RowFromWidths(c.widths, c.quiet, c.trailing));
  EXPECT_EQ(result.text, c.expected) << c.name;
  if (c.expected.empty()) {
    EXPECT_TRUE(result.points.empty()) << c.name;
    EXPECT_EQ(result.confidence, -1) << c.name;
    return;
  }
  EXPECT_STREQ(BarcodeFormatName(result.format), c.format.c_str()) << c.name;
  if (c.left_x >= 0) {
    ASSERT_EQ(result.points.size(), 2u) << c.name;
    EXPECT_FLOAT_EQ(result.points[0].x, c.left_x) << c.name;
  }
}

std::string At(const std::string& what, int value, const char* unit) {
  return what + " " + std::to_string(value) + " " + unit;
}

std::vector<LineCase> CodabarQuietZones() {
  const Decoder decode = &DecodeWith<CodabarReader>;
  std::vector<LineCase> cases;
  // In front of the start character, when something precedes it, white
  // half as wide as the start character with its gap (for "A", 11 modules
  // with the gap: 11 × px / 2 pixels). A 15-module bar stands in front.
  const struct {
    int px, margin_px;
    bool read;
  } left[] = {{1, 4, false}, {1, 5, true},   {2, 10, false},
              {2, 11, true}, {3, 15, false}, {3, 16, true}};
  for (const auto& c : left) {
    const Symbol s = Zint("codabar_a1234567b", c.px);
    cases.push_back(Line(At(At("Codabar: left margin of", c.margin_px, "px at"), c.px, "px"),
                         decode, 10 * c.px, {15 * c.px, c.margin_px}, s, {}, 10 * c.px,
                         c.read ? s.text : ""));
  }
  // When more runs follow, white behind the stop character at least twice
  // as wide as the stop character with the gap in front of it ("B": 11
  // modules). A one-module bar follows the margin.
  const struct {
    int px, margin_px;
    bool read;
  } right[] = {{1, 21, false}, {1, 22, true}, {2, 43, false}, {2, 44, true}, {2, 45, true}};
  for (const auto& c : right) {
    const Symbol s = Zint("codabar_a1234567b", c.px);
    cases.push_back(Line(At(At("Codabar: right margin of", c.margin_px, "px at"), c.px, "px"),
                         decode, 10 * c.px, {}, s, {c.margin_px, c.px}, 10 * c.px,
                         c.read ? s.text : ""));
  }
  // The line ends with the stop character's last bar: no white run after it.
  const Symbol s = Zint("codabar_a1234567b", 2);
  cases.push_back(Line("Codabar: no white after", decode, 20, {}, s, {}, 0, ""));
  cases.push_back(Line("Codabar: 1 px after", decode, 20, {}, s, {}, 1, s.text));
  return cases;
}

std::vector<LineCase> Code128QuietZones() {
  const Decoder decode = &DecodeWith<Code128Reader>;
  const int px = 2;
  const Symbol s = Zint("code128_b_hello", px);
  std::vector<LineCase> cases;
  // Behind the stop, white wider than half the stop character (13 modules:
  // 26 px, half of it 13), then another bar; 0: the line ends there.
  const struct {
    int white;
    bool read;
  } right[] = {{13, false}, {12, false}, {14, true}, {40, true}, {0, true}};
  for (const auto& c : right) {
    const std::vector<int> after =
        c.white > 0 ? std::vector<int>{c.white, 2 * px} : std::vector<int>{};
    cases.push_back(Line(At("Code 128: white behind the stop of", c.white, "px"), decode, 10 * px,
                         {}, s, after, c.white > 0 ? 10 * px : 0, c.read ? s.text : ""));
  }
  // A start character away from the line's first bar needs white of half
  // the start character and the next bar before it (start 22 px + the 'H'
  // bar 4 px: half of 26 is 13); a stray bar stands in front.
  const struct {
    int white;
    bool read;
  } left[] = {{12, false}, {13, true}, {30, true}};
  for (const auto& c : left) {
    cases.push_back(Line(At("Code 128: white in front of the start of", c.white, "px"), decode,
                         10 * px, {3, c.white}, s, {}, 10 * px, c.read ? s.text : ""));
  }
  // The line's first white run is not measured.
  cases.push_back(
      Line("Code 128: 1 px of white at the line's start", decode, 1, {}, s, {}, 10 * px, s.text));
  return cases;
}

std::vector<LineCase> Code39QuietZones() {
  const Decoder decode = &DecodeWith<Code39Reader>;
  const int narrow = 2;
  const int wide = 4;
  const Symbol s = {Code39Widths("*ABCD*", narrow, wide), "ABCD", "CODE_39"};
  std::vector<LineCase> cases;
  // Behind the stop, white at least twice the width of the stop character
  // with the gap before it, unless the line ends in it.
  const int stop_with_gap = narrow + 6 * narrow + 3 * wide;  // 32 px
  const struct {
    const char* name;
    int white;  // 0: the line ends in the symbol's white margin
    bool read;
  } right[] = {
      {"10 narrow modules, then a bar", 10 * narrow, false},
      {"one pixel short of twice the stop", 2 * stop_with_gap - 1, false},
      {"twice the stop", 2 * stop_with_gap, true},
      {"margin to the end of the line", 0, true},
  };
  for (const auto& c : right) {
    const std::vector<int> after =
        c.white > 0 ? std::vector<int>{c.white, narrow} : std::vector<int>{};
    cases.push_back(Line(std::string("Code 39: ") + c.name, decode, 10 * narrow, {}, s, after,
                         10 * narrow, c.read ? s.text : ""));
  }
  // A start character after the line's first bar needs white of at least
  // half the start character with its gap before it.
  const int start_with_gap = 6 * narrow + 3 * wide + narrow;  // 26 px, half 13
  const struct {
    int white;
    bool read;
  } left[] = {{start_with_gap / 2 - 1, false}, {start_with_gap / 2, true}, {60, true}};
  for (const auto& c : left) {
    cases.push_back(Line(At("Code 39: white in front of the start of", c.white, "px"), decode,
                         10 * narrow, {narrow, c.white}, s, {}, 10 * narrow, c.read ? s.text : ""));
  }
  return cases;
}

std::vector<LineCase> ItfQuietZones() {
  const Decoder decode = &DecodeWith<ItfReader>;
  std::vector<LineCase> cases;
  // In front of the start pattern, white 5 times a quarter of its width;
  // measured only when something precedes the margin, so a wide bar stands
  // in front of it here.
  for (int px = 1; px <= 3; ++px) {
    for (int margin = 3; margin <= 6; ++margin) {
      const Symbol s = Zint("itf_8", px);
      cases.push_back(Line(At(At("ITF: left margin of", margin, "modules at"), px, "px"), decode,
                           10 * px, {6 * px, margin * px}, s, {}, 10 * px,
                           margin >= 5 ? s.text : ""));
    }
  }
  // Behind the end pattern, when more runs follow, white 5 times a third of
  // the end pattern's width (5 modules): at 3 px per module 5 × (15 / 3) =
  // 25 pixels. A one-module bar follows the margin; in the last case the
  // margin ends the line, and the last run of the line is not measured.
  const struct {
    int px;
    int margin_px;
    bool bar_follows;
    bool read;
  } right[] = {
      {1, 4, true, false},  {1, 5, true, true},  {2, 14, true, false}, {2, 15, true, true},
      {3, 24, true, false}, {3, 25, true, true}, {3, 1, false, true},
  };
  for (const auto& c : right) {
    const Symbol s = Zint("itf_10", c.px);
    const std::vector<int> after = c.bar_follows ? std::vector<int>{c.margin_px, c.px, 10 * c.px}
                                                 : std::vector<int>{c.margin_px};
    cases.push_back(Line(At(At("ITF: right margin of", c.margin_px, "px at"), c.px, "px") +
                             (c.bar_follows ? "" : ", ending the line"),
                         decode, 10 * c.px, {}, s, after, 0, c.read ? s.text : ""));
  }
  return cases;
}

std::vector<LineCase> UpcEanQuietZones() {
  const Decoder decode = &DecodeWith<UpcEanReader>;
  std::vector<LineCase> cases;
  // A 1-module bar, then a margin, then the symbol (its first guard bar is
  // run 3). At 2 px a module the start guard is 6 px wide.
  const struct {
    const char* fixture;
    int margin_px;
    bool found;
  } left[] = {
      {"ean13_4006381333931", 6, true}, {"ean13_4006381333931", 5, false},
      {"ean8_96385074", 6, true},       {"ean8_96385074", 5, false},
      {"upce_01234565", 6, true},       {"upce_01234565", 5, false},
  };
  for (const auto& c : left) {
    const Symbol s = Zint(c.fixture, 2);
    cases.push_back(Line(At(std::string(c.fixture) + ": left margin", c.margin_px, "px"), decode,
                         20, {2, c.margin_px}, s, {}, 20, c.found ? s.text : "",
                         static_cast<float>(20 + 2 + c.margin_px)));
  }
  // After the symbol: a margin, then a 1-module bar and white (margin_px >
  // 0); or only the line's last white run of `trailing` pixels (margin_px
  // 0). At 2 px a module the EAN end guard is 6 px wide, the UPC-E one 12 px.
  const struct {
    const char* fixture;
    int margin_px;
    int trailing;
    bool found;
  } right[] = {
      {"ean13_4006381333931", 6, 20, true}, {"ean13_4006381333931", 5, 20, false},
      {"ean13_4006381333931", 0, 1, true},  {"ean13_4006381333931", 0, 0, true},
      {"ean8_96385074", 6, 20, true},       {"ean8_96385074", 5, 20, false},
      {"ean8_96385074", 0, 1, true},        {"ean8_96385074", 0, 0, true},
      {"upce_01234565", 12, 20, true},      {"upce_01234565", 11, 20, false},
      {"upce_01234565", 0, 1, true},        {"upce_01234565", 0, 0, true},
  };
  for (const auto& c : right) {
    const Symbol s = Zint(c.fixture, 2);
    const std::vector<int> after =
        c.margin_px > 0 ? std::vector<int>{c.margin_px, 2} : std::vector<int>{};
    cases.push_back(
        Line(At(At(std::string(c.fixture) + ": right margin", c.margin_px, "px, trailing"),
                c.trailing, "px"),
             decode, 20, {}, s, after, c.trailing, c.found ? s.text : ""));
  }
  return cases;
}

TEST(OnedReadersTest, QuietZones) {
  for (const auto& symbology :
       {CodabarQuietZones, Code128QuietZones, Code39QuietZones, ItfQuietZones, UpcEanQuietZones}) {
    for (const LineCase& c : symbology()) ExpectLine(c);
  }
}

// Code 128 symbols that zint would not write (wrong check character, start
// values inside the data, texts of one character), at 1 to 3 px a module.
std::vector<LineCase> Code128Symbols() {
  struct Case {
    const char* name;
    std::vector<int> values;  // start value first
    int check_delta;
    std::string expected;
  } symbols[] = {
      {"Start B A B", {kCode128StartB, 33, 34}, 0, "AB"},
      {"Start C 12 34", {kCode128StartC, 12, 34}, 0, "1234"},
      {"Start C keeps a leading zero", {kCode128StartC, 5, 34}, 0, "0534"},
      {"one letter only", {kCode128StartB, 33}, 0, ""},
      {"two digits only", {kCode128StartC, 12}, 0, "12"},
      {"wrong check character", {kCode128StartB, 33, 34}, 1, ""},
      {"check character off by 102", {kCode128StartB, 33, 34}, 102, ""},
      {"Shift in A reads one character in B", {kCode128StartA, kCode128Shift, 65, 34}, 0, "aB"},
      {"Shift applies to one character only",
       {kCode128StartA, kCode128Shift, 65, 65},
       0,
       std::string("a\x01")},
      {"Shift in B reads one control character",
       {kCode128StartB, 65, kCode128Shift, 73, 65},
       0,
       "a\ta"},
      {"FNC1 after Start C", {kCode128StartC, kCode128Fnc1, 12, 34}, 0, "1234"},
      {"FNC1 between fields",
       {kCode128StartC, kCode128Fnc1, 12, kCode128Fnc1, 34},
       0,
       "12\x1D"
       "34"},
      {"Start B A B: its check character has the value of FNC1", {kCode128StartB, 33, 34}, 0, "AB"},
      {"FNC2, FNC3 and FNC4 are skipped",
       {kCode128StartB, 33, kCode128Fnc3, kCode128Fnc2, kCode128CodeB, 34},
       0,
       "AB"},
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
  std::vector<LineCase> cases;
  for (const Case& c : symbols) {
    for (int px = 1; px <= 3; ++px) {
      const Symbol s = {Code128Widths(c.values, px, c.check_delta), c.expected, "CODE_128"};
      cases.push_back(Line(At(std::string("Code 128: ") + c.name + " at", px, "px"),
                           &DecodeWith<Code128Reader>, 10 * px, {}, s, {}, 10 * px, c.expected));
    }
  }
  return cases;
}

// Code 39 symbols built from the table, at several ratios of wide to
// narrow.
std::vector<LineCase> Code39Symbols() {
  struct Case {
    const char* name;
    std::string symbol;
    std::string expected;
  } symbols[] = {
      {"four letters", "*ABCD*", "ABCD"},
      {"three letters are too few", "*ABC*", ""},
      {"full-ASCII pair kept as encoded", "*$A12*", "$A12"},
      {"every character", "*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*",
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
      {"a star inside ends the symbol early", "*AB*CD*", ""},
  };
  const struct {
    int narrow;
    int wide;
  } ratios[] = {{1, 2}, {1, 3}, {2, 5}, {3, 7}, {4, 9}};
  std::vector<LineCase> cases;
  for (const Case& c : symbols) {
    for (const auto& r : ratios) {
      const Symbol s = {Code39Widths(c.symbol, r.narrow, r.wide), c.expected, "CODE_39"};
      cases.push_back(Line(std::string("Code 39: ") + c.name + ", narrow " +
                               std::to_string(r.narrow) + " wide " + std::to_string(r.wide),
                           &DecodeWith<Code39Reader>, 12 * r.narrow, {}, s, {}, 12 * r.narrow,
                           c.expected));
    }
  }
  return cases;
}

// Code 93 symbols built from the table, with check characters computed
// here, at 1 to 3 px a module.
std::vector<LineCase> Code93Symbols() {
  struct Case {
    const char* name;
    std::string text;  // data and check characters, shifts as a-d
    std::string expected;
  } symbols[] = {
      {"TEST", Code93WithChecks("TEST"), "TEST"},
      {"two characters", Code93WithChecks("AB"), "AB"},
      {"one character is too short", Code93WithChecks("A"), ""},
      {"wrong K",
       [] {
         std::string t = Code93WithChecks("TEST");
         t[5] = t[5] == 'A' ? 'B' : 'A';
         return t;
       }(),
       ""},
      {"wrong C, K right over it",
       [] {
         std::string t = "TEST";
         t += Code93CheckCharacter(t, 20) == 'A' ? 'B' : 'A';
         return t + Code93CheckCharacter(t, 15);
       }(),
       ""},
      {"C and K swapped",
       [] {
         std::string t = Code93WithChecks("TEST");
         std::swap(t[4], t[5]);
         return t;
       }(),
       ""},
      {"long text, weights wrap", Code93WithChecks("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"),
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
      {"(+)A is a", Code93WithChecks("dAB"), "aB"},
      {"($)M is carriage return", Code93WithChecks("AaM"), "A\r"},
      {"(%)A is escape", Code93WithChecks("AbA"), "A\x1b"},
      {"(%)E is unit separator", Code93WithChecks("AbE"), "A\x1f"},
      {"(%)F is ;", Code93WithChecks("AbF"), "A;"},
      {"(%)J is ?", Code93WithChecks("AbJ"), "A?"},
      {"(%)K-(%)O are [ \\ ] ^ _", Code93WithChecks("bKbLbMbNbO"), "[\\]^_"},
      {"(%)P-(%)T are { | } ~ DEL", Code93WithChecks("bPbQbRbSbT"), "{|}~\x7f"},
      {"(%)U is NUL", Code93WithChecks("AbU"), std::string("A\0", 2)},
      {"(%)V is @, (%)W is `", Code93WithChecks("bVbW"), "@`"},
      {"(/)A is !", Code93WithChecks("AcA"), "A!"},
      {"(/)O is /", Code93WithChecks("AcO"), "A/"},
      {"(/)Z is :", Code93WithChecks("AcZ"), "A:"},
      {"shift as the last data character", Code93WithChecks("ABd"), ""},
      {"(+) before a digit", Code93WithChecks("Ad1"), ""},
      {"(+) before a shift", Code93WithChecks("AdaB"), ""},
      {"($) before a digit", Code93WithChecks("Aa5"), ""},
      {"(%) before X", Code93WithChecks("AbX"), ""},
      {"(/) before P", Code93WithChecks("AcP"), ""},
  };
  std::vector<LineCase> cases;
  for (const Case& c : symbols) {
    for (int px = 1; px <= 3; ++px) {
      for (bool clutter : {false, true}) {
        // Short symbols only fit the start search with more of the line
        // behind them: a margin, then some bars of 2 modules.
        std::vector<int> after;
        if (clutter) {
          after.push_back(10 * px);
          for (int k = 0; k < 19; ++k) after.push_back(2 * px);
        }
        const Symbol s = {Code93Widths(c.text, px), c.expected, "CODE_93"};
        cases.push_back(Line(At(std::string("Code 93: ") + c.name + " at", px, "px") +
                                 (clutter ? ", bars behind" : ""),
                             &DecodeWith<Code93Reader>, 10 * px, {}, s, after, 10 * px,
                             c.expected));
      }
    }
  }
  return cases;
}

TEST(OnedReadersTest, TableBuiltSymbols) {
  for (const auto& symbology : {Code128Symbols, Code39Symbols, Code93Symbols}) {
    for (const LineCase& c : symbology()) ExpectLine(c);
  }
}

// Random lines, a regular grating, a single bar and an empty row give
// nothing and leave the result cleared.
TEST(OnedReadersTest, GarbageLinesGiveNothing) {
  struct Case {
    const char* reader;
    void (*expect_nothing)(uint32_t, int, int, int, int);
    uint32_t seed;
    int lines, min_runs, max_runs, max_width;
  };
  std::vector<Case> cases = {
      {"Codabar", &vistrel_test::ExpectNothingOnGarbage<CodabarReader>, 11, 200, 40, 200, 9},
      {"Code 128", &vistrel_test::ExpectNothingOnGarbage<Code128Reader>, 1, 40, 301, 301, 10},
      {"Code 39", &vistrel_test::ExpectNothingOnGarbage<Code39Reader>, 1, 40, 301, 301, 10},
      {"Code 93", &vistrel_test::ExpectNothingOnGarbage<Code93Reader>, 1, 40, 301, 301, 10},
      {"ITF", &vistrel_test::ExpectNothingOnGarbage<ItfReader>, 7, 200, 20, 200, 9},
  };
  // UPC/EAN with wider runs on later lines, so that both thin and coarse
  // patterns occur.
  for (int max_width = 2; max_width <= 12; max_width += 2) {
    cases.push_back({"UPC/EAN", &vistrel_test::ExpectNothingOnGarbage<UpcEanReader>,
                     static_cast<uint32_t>(20240611 + max_width), 80, 20, 200, max_width});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reader) + ", seed " + std::to_string(c.seed));
    c.expect_nothing(c.seed, c.lines, c.min_runs, c.max_runs, c.max_width);
  }
}

}  // namespace
}  // namespace quillon
