// Reading one binarized scan line: every plausible start is tried, so a
// background that starts false symbols early does not hide the real one;
// a symbol needs white on both sides.
#include "barcode/sweep/line_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/image_row.h"
#include "barcode/sweep/run_snap.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;
using vistrel_test::WidthsFromModules;

// Run widths in sixteenths of a module, as a scan line measures them.
const int kModule = 16;

struct Line {
  ImageRow row;
  int begin;  // where the symbol's first bar starts
  int end;    // where its last bar ends
};

// Background texture (random narrow runs, bar first), white of `quiet`
// modules, the symbol, white of `trailing` modules (none: the line ends in
// the last bar), more texture when trailing > 0.
Line Compose(const std::string& modules, int quiet, int trailing, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> width(kModule / 2, 3 * kModule);
  std::vector<int> runs;
  runs.push_back(2 * kModule);  // run 0: white
  for (int k = 0; k < 41; ++k) runs.push_back(width(rng));  // ends in black
  runs.push_back(quiet * kModule);
  Line line;
  int at = 0;
  for (int w : runs) at += w;
  line.begin = at;
  for (int w : WidthsFromModules(modules, kModule)) {
    runs.push_back(w);
    at += w;
  }
  line.end = at;
  if (trailing > 0) {
    runs.push_back(trailing * kModule);
    for (int k = 0; k < 30; ++k) runs.push_back(width(rng));
  }
  line.row.Reset();
  int pos = 0;
  for (int w : runs) {
    line.row.starts.push_back(pos);
    line.row.runs.push_back(w);
    pos += w;
  }
  return line;
}

const char* const kFixtures[] = {"ean13_4006381333931", "upca_012345678905", "ean8_96385074",
                                 "upce_01234565",       "code128_b_hello",   "code39_abcd",
                                 "code93_test",         "itf_14",            "codabar_a1234567b"};

TEST(LineDecoderTest, FindsTheSymbolBehindAFalseStartInEitherDirection) {
  unsigned seed = 1;
  for (const char* name : kFixtures) {
    const OnedFixture& f = OnedFixtureNamed(name);
    for (int reversed = 0; reversed < 2; ++reversed) {
      Line line = Compose(f.modules, 10, 10, ++seed);
      const int total = line.row.starts.back() + line.row.runs.back();
      if (reversed == 1) line.row.Reverse();
      LineDecoder decoder;
      std::vector<LineSymbol> found;
      const LineDecoder::Tally tally = decoder.Decode(line.row, 12, &found);
      ASSERT_EQ(found.size(), 1u) << name << " reversed " << reversed;
      EXPECT_EQ(found[0].text, f.text) << name;
      EXPECT_STREQ(BarcodeFormatName(found[0].format), f.format.c_str()) << name;
      EXPECT_GE(tally.starts, 1) << name;
      // Places measured from the start of the line as given.
      const int begin = reversed == 1 ? total - line.end : line.begin;
      const int end = reversed == 1 ? total - line.begin : line.end;
      EXPECT_EQ(found[0].begin, begin) << name << " reversed " << reversed;
      EXPECT_EQ(found[0].end, end) << name << " reversed " << reversed;
    }
  }
}

TEST(LineDecoderTest, NeedsWhiteOnBothSides) {
  for (const char* name : kFixtures) {
    const OnedFixture& f = OnedFixtureNamed(name);
    const struct {
      int quiet, trailing;
    } cuts[] = {{2, 10}, {10, 2}, {10, 0}};
    for (const auto& cut : cuts) {
      Line line = Compose(f.modules, cut.quiet, cut.trailing, 7);
      LineDecoder decoder;
      std::vector<LineSymbol> found;
      decoder.Decode(line.row, 12, &found);
      for (int r = 0; r < 2 && found.empty(); ++r) {
        line.row.Reverse();
        decoder.Decode(line.row, 12, &found);
      }
      EXPECT_TRUE(found.empty()) << name << " quiet " << cut.quiet << " trailing "
                                 << cut.trailing << ": " << (found.empty() ? "" : found[0].text);
    }
  }
}

// GS1-128 symbols: the FNC1 between two fields is read as the group
// separator, the leading one gives nothing.
TEST(LineDecoderTest, ReadsGs1FieldSeparators) {
  const std::string dir = std::string(VISTREL_FIXTURE_DIR) + "/sweep/";
  const struct {
    const char* file;
    const char* text;
  } cases[] = {{"gs1_128_inner_fnc1.txt", "10ABC123\x1D" "21XYZ"},
               {"gs1_128_leading_fnc1.txt", "0109501101530003"}};
  for (const auto& c : cases) {
    const std::vector<std::string> rows = vistrel_test::LoadZintDump(dir + c.file, true);
    ASSERT_FALSE(rows.empty()) << c.file;
    Line line = Compose(rows[0], 10, 10, 3);
    LineDecoder decoder;
    std::vector<LineSymbol> found;
    decoder.Decode(line.row, 12, &found);
    ASSERT_EQ(found.size(), 1u) << c.file;
    EXPECT_EQ(found[0].text, c.text) << c.file;
  }
}

// Ink spread makes every bar wider and every space narrower by the same
// amount; snapping evens that out and rounds to half modules, so that a
// Code 39 line spread by a third of a module reads again.
TEST(RunSnapTest, EvensOutInkSpreadAndRoundsToHalfModules) {
  const OnedFixture& f = OnedFixtureNamed("code39_code39");
  std::vector<int> widths = WidthsFromModules(f.modules, kModule);
  const int spread = kModule / 3;
  ImageRow row;
  row.Reset();
  int at = 0;
  auto add = [&](int w) {
    row.starts.push_back(at);
    row.runs.push_back(w);
    at += w;
  };
  add(12 * kModule);
  for (size_t k = 0; k < widths.size(); ++k) add(widths[k] + (k % 2 == 0 ? spread : -spread));
  add(12 * kModule);
  ImageRow snapped;
  SnapRuns(row, &snapped);
  ASSERT_EQ(snapped.runs.size(), row.runs.size());
  EXPECT_EQ(snapped.runs.front(), row.runs.front());
  EXPECT_EQ(snapped.runs.back(), row.runs.back());
  for (size_t k = 1; k + 1 < snapped.runs.size(); ++k) {
    EXPECT_EQ(snapped.runs[k], widths[k - 1]) << "run " << k;
    EXPECT_EQ(snapped.starts[k], snapped.starts[k - 1] + snapped.runs[k - 1]);
  }
  LineDecoder decoder;
  std::vector<LineSymbol> found;
  decoder.Decode(snapped, 12, &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, f.text);
}

}  // namespace
}  // namespace quillon
