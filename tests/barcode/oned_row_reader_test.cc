/*
 * Checks the helpers that the one-dimensional symbol readers share, on hand-written runs with no
 * image behind them. PatternMatchVariance scores how well a stretch of runs fits a pattern of
 * module widths, and UpdateResult turns run indices into points on the scan line. The remaining
 * tests cover the reset state of a Result and the order in which the driver visits scan lines.
 */
#include "barcode/oned_row_reader.h"

#include <gtest/gtest.h>

#include <climits>

#include "barcode/oned_reader.h"

namespace quillon {
namespace {

TEST(OnedRowReaderTest, PatternMatchVariance) {
  struct Case {
    const char* name;
    std::vector<int> runs;
    int offset;
    std::vector<int> pattern;
    // Largest deviation allowed for one element, in 1/256 of a module: 179 is about 0.7 module.
    int limit;
    int expected;
  } cases[] = {
      {"2 2 2 ~ 1 1 1", {2, 2, 2}, 0, {1, 1, 1}, 179, 0},
      {"2 4 2 ~ 1 2 1", {2, 4, 2}, 0, {1, 2, 1}, 179, 0},
      {"like bars differ", {2, 2, 4}, 0, {1, 1, 1}, 179, INT_MAX},
      {"narrower than a pixel", {1, 1}, 0, {2, 2}, 179, INT_MAX},
      {"past the end", {2, 2, 2}, 1, {1, 1, 1}, 179, INT_MAX},
      // unit 256 * 10 / 4 = 640; each deviation |768 - 640| or |512 - 640| is 128,
      // 512 in all over a total of 10: 51.
      {"offset, small deviation", {9, 3, 2, 3, 2}, 1, {1, 1, 1, 1}, 204, 51},
      // 128 is a fifth of a module: above a limit of 40/256 (100 scaled)
      {"element over its limit", {9, 3, 2, 3, 2}, 1, {1, 1, 1, 1}, 40, INT_MAX},
  };
  // In "like bars differ" no element is over its limit: the unit is 256 * 8 / 3 = 682, the
  // deviations are 170, 170 and 342, and the scaled limit is 476. The refusal comes from the first
  // and third runs, 2 and 4, being too unequal for the same pattern width.
  for (const Case& c : cases) {
    EXPECT_EQ(OnedRowReader::PatternMatchVariance(c.runs, c.offset, c.pattern.data(),
                                                  static_cast<int>(c.pattern.size()), c.limit),
              c.expected)
        << c.name;
  }
}

TEST(OnedRowReaderTest, UpdateResultPointsAtRunEdges) {
  ImageRow row;
  row.index = 17;
  row.runs = {5, 2, 3, 4};
  row.starts = {0, 5, 7, 10};
  Result result;
  // The end run is exclusive: the symbol is runs 1 and 2, so its right edge is where run 3 starts,
  // 5 + 2 + 3 = 10.
  OnedRowReader::UpdateResult("AB", CODE_128, 1, 3, row, &result);
  EXPECT_EQ(result.text, "AB");
  EXPECT_EQ(result.format, CODE_128);
  EXPECT_EQ(result.confidence, 1);
  ASSERT_EQ(result.points.size(), 2u);
  EXPECT_FLOAT_EQ(result.points[0].x, 5);
  EXPECT_FLOAT_EQ(result.points[1].x, 10);
  EXPECT_FLOAT_EQ(result.points[1].y, 17);
  // An end run at the number of runs takes the end of the last run.
  Result to_end;
  // There is no starts[4] to read, so the edge is starts[3] + runs[3] = 10 + 4.
  OnedRowReader::UpdateResult("AB", CODE_128, 1, 4, row, &to_end);
  EXPECT_FLOAT_EQ(to_end.points[1].x, 14);
}

TEST(OnedRowReaderTest, ClearedResult) {
  Result result;
  result.text = "x";
  result.raw_bytes = "y";
  result.points.push_back(ResultPoint{1, 2});
  result.confidence = 4;
  result.format = EAN_8;
  result.Clear();
  EXPECT_EQ(result.format, QR_CODE);
  EXPECT_TRUE(result.text.empty());
  EXPECT_TRUE(result.raw_bytes.empty());
  EXPECT_TRUE(result.points.empty());
  EXPECT_EQ(result.confidence, -1);
}

TEST(OnedReaderTest, RowListRunsFromTheMiddleOutwards) {
  EXPECT_EQ(OnedReader::RowList(1), std::vector<int>{0});
  const std::vector<int> hundred = OnedReader::RowList(100);
  ASSERT_EQ(hundred.size(), 100u);
  EXPECT_EQ(std::vector<int>(hundred.begin(), hundred.begin() + 5),
            (std::vector<int>{50, 49, 51, 48, 52}));
  // Row 0 comes last without a partner, because 50 + 50 is already outside the image.
  EXPECT_EQ(std::vector<int>(hundred.end() - 3, hundred.end()), (std::vector<int>{1, 99, 0}));
  std::vector<int> sorted = hundred;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(sorted[i], i);

  const std::vector<int> rows480 = OnedReader::RowList(480);
  // Every third row is visited: 81 rows from 240 down to 0 and 79 from 243 up to 477.
  EXPECT_EQ(rows480.size(), 160u);
  EXPECT_EQ(std::vector<int>(rows480.begin(), rows480.begin() + 5),
            (std::vector<int>{240, 237, 243, 234, 246}));
  EXPECT_TRUE(OnedReader::RowList(0).empty());
}

}  // namespace
}  // namespace quillon
