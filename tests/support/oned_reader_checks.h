// Checks that every one-dimensional reader's suite makes in the same way.
#ifndef VISTREL_TESTS_SUPPORT_ONED_READER_CHECKS_H_
#define VISTREL_TESTS_SUPPORT_ONED_READER_CHECKS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/image_row.h"
#include "barcode/oned_reader.h"
#include "barcode/result.h"
#include "support/zint_fixture.h"

namespace vistrel_test {

// Reads every selected zint fixture with Reader at 1, 2 and 3 pixels per
// module, behind a 10-module margin and, when at_line_start, with the first
// bar at run 1; alone and through the driver's reader chain, so that no
// reader before it takes the line. Each must give its text and format with
// confidence 1. Returns how many fixtures were read.
template <typename Reader>
int ExpectReadsEveryFixture(const std::function<bool(const OnedFixture&)>& selected,
                            bool at_line_start) {
  int fixtures = 0;
  for (const OnedFixture& f : OnedFixtures()) {
    if (!selected(f)) continue;
    ++fixtures;
    for (int px = 1; px <= 3; ++px) {
      for (int quiet : {10, -1}) {
        if (quiet < 0 && !at_line_start) continue;
        const std::string where =
            f.name + " at " + std::to_string(px) + " px, quiet " + std::to_string(quiet);
        const quillon::ImageRow row = RowFromModules(f.modules, px, quiet);
        quillon::Result result;
        Reader().DecodeRow(row, &result);
        EXPECT_EQ(result.text, f.text) << where;
        EXPECT_STREQ(quillon::BarcodeFormatName(result.format), f.format.c_str()) << where;
        EXPECT_EQ(result.confidence, 1) << where;

        quillon::Result chain;
        quillon::OnedReader::DecodeLine(row, &chain);
        EXPECT_EQ(chain.text, f.text) << where << " through the reader chain";
        EXPECT_STREQ(quillon::BarcodeFormatName(chain.format), f.format.c_str())
            << where << " through the reader chain";
      }
    }
  }
  return fixtures;
}

// Every selected fixture upside down on the line (its modules mirrored), at
// 1, 2 and 3 pixels per module: Reader finds nothing on the line as it is,
// and the fixture's text once the line is reversed.
template <typename Reader>
void ExpectReadsMirroredFixtures(const std::function<bool(const OnedFixture&)>& selected) {
  for (const OnedFixture& f : OnedFixtures()) {
    if (!selected(f)) continue;
    for (int px = 1; px <= 3; ++px) {
      const std::string mirrored(f.modules.rbegin(), f.modules.rend());
      quillon::ImageRow row = RowFromModules(mirrored, px, 10);
      quillon::Result forwards, backwards;
      Reader().DecodeRow(row, &forwards);
      EXPECT_EQ(forwards.text, "") << f.name << " mirrored, read forwards at " << px << " px";
      row.Reverse();
      Reader().DecodeRow(row, &backwards);
      EXPECT_EQ(backwards.text, f.text) << f.name << " mirrored, at " << px << " px";
    }
  }
}

// Random lines of min_runs to max_runs runs of 1 to max_width pixels, a
// regular grating, a single bar and an empty row: Reader reports nothing and
// leaves the result cleared.
template <typename Reader>
void ExpectNothingOnGarbage(uint32_t seed, int lines, int min_runs, int max_runs,
                            int max_width) {
  std::mt19937 random(seed);
  std::vector<quillon::ImageRow> rows;
  for (int line = 0; line < lines; ++line) {
    std::uniform_int_distribution<int> count(min_runs, max_runs), width(1, max_width);
    std::vector<int> widths(count(random));
    for (int& w : widths) w = width(random);
    rows.push_back(RowFromWidths(widths, 30, 30));
  }
  rows.push_back(RowFromWidths(std::vector<int>(201, 3), 30, 30));
  rows.push_back(RowFromWidths({50}, 30, 30));
  rows.push_back(quillon::ImageRow());
  for (size_t i = 0; i < rows.size(); ++i) {
    quillon::Result result;
    result.text = "stale";
    Reader().DecodeRow(rows[i], &result);
    EXPECT_EQ(result.text, "") << "line " << i;
    EXPECT_EQ(result.confidence, -1) << "line " << i;
    EXPECT_TRUE(result.points.empty()) << "line " << i;
  }
}

// A quick yes/no test of a start character against the full
// classification: widths scattered around each shape (module counts),
// scaled 1 to max_scale pixels a module with jitter of up to half a module;
// with bar_behind a 2-pixel bar follows, so that a final space keeps its
// width. quick(row, 1) must equal full(row, 1) on every line, and each
// answer must come up at least 1000 times.
inline void ExpectQuickStartTestAgrees(const std::vector<std::vector<int>>& shapes,
                                       int max_scale, bool bar_behind, uint32_t seed,
                                       const std::function<bool(const quillon::ImageRow&)>& quick,
                                       const std::function<bool(const quillon::ImageRow&)>& full) {
  std::mt19937 random(seed);
  int yes = 0, no = 0;
  for (int trial = 0; trial < 40000; ++trial) {
    const std::vector<int>& shape = shapes[trial % shapes.size()];
    const int scale = 1 + static_cast<int>(random() % max_scale);
    std::vector<int> widths;
    for (int m : shape) {
      const int jitter = static_cast<int>(random() % (scale + 1)) - scale / 2;
      widths.push_back(std::max(1, m * scale + jitter));
    }
    if (bar_behind) widths.push_back(2);
    const quillon::ImageRow row = RowFromWidths(widths, 10, 10);
    const bool expected = full(row);
    ASSERT_EQ(quick(row), expected) << "trial " << trial;
    ++(expected ? yes : no);
  }
  EXPECT_GT(yes, 1000);
  EXPECT_GT(no, 1000);
}

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_ONED_READER_CHECKS_H_
