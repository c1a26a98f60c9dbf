/*
 * Pins down how run widths are matched against bar patterns, how a result is filled and cleared,
 * and in what order scan rows are tried. Hand-worked cases fix the values of PatternMatchVariance,
 * which then serves as the reference for the MatchVariance template over random and exhaustive
 * runs. A change to the matching arithmetic therefore has to be made in both forms, and in the
 * worked values too.
 */
#include "barcode/oned_row_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "barcode/oned_reader.h"

namespace quillon {
namespace {

TEST(OnedRowReaderTest, PatternMatchVariance) {
  struct Case {
    const char* name;
    std::vector<int> runs;
    int offset;
    std::vector<int> pattern;
    // In 256ths of a module, like the expected variance; INT_MAX stands for no match. In the "like
    // bars differ" case the unit is 256 * 8 / 3 = 682 and the largest deviation 1024 - 682 = 342,
    // under the limit of 179 * 682 / 256 = 476, so the case covers a rejection other than the
    // limit.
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
  for (const Case& c : cases) {
    EXPECT_EQ(OnedRowReader::PatternMatchVariance(c.runs, c.offset, c.pattern.data(),
                                                  static_cast<int>(c.pattern.size()), c.limit),
              c.expected)
        << c.name;
  }
}

// The fixed-size match against the plain one, on runs scattered around
// each pattern (a scale of 1 … 6 pixels a module, and for bounds met
// exactly 1 … 300, with jitter of about half a module) and random runs, for
// the patterns the readers match with it.
template <int kLength, int kTotal>
void ExpectMatchVarianceAgrees(const std::vector<std::vector<int>>& patterns, int bound,
                               uint32_t seed) {
  std::mt19937 random(seed);
  int matched = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const std::vector<int>& pattern = patterns[trial % patterns.size()];
    ASSERT_EQ(static_cast<int>(pattern.size()), kLength);
    const int scale = 1 + static_cast<int>(random() % (trial % 2 == 0 ? 6 : 300));
    std::vector<int> runs;
    for (int m : pattern) {
      // At scale 4 the jitter is -2 … 3. At scale 1 it is -1 … 1, so a one-module run can shrink
      // to width 0, and both forms must agree on that as well.
      const int jitter = static_cast<int>(random() % (scale + 2)) - (scale + 1) / 2;
      // Every fifth trial ignores the pattern and draws each width from 0 … 4 * scale.
      const int width = trial % 5 == 0 ? static_cast<int>(random() % (4 * scale + 1))
                                       : m * scale + jitter;
      runs.push_back(std::max(0, width));
    }
    const int expected =
        OnedRowReader::PatternMatchVariance(runs, 0, pattern.data(), kLength, bound);
    // The extra parentheses keep the macro from splitting its arguments at the template's comma.
    ASSERT_EQ((OnedRowReader::MatchVariance<kLength, kTotal>(runs.data(), pattern.data(), bound)),
              expected)
        << "trial " << trial;
    if (expected != INT_MAX) ++matched;
  }
  // Two forms that rejected everything would agree too, so a minimum of real matches is required.
  EXPECT_GT(matched, 2000);
  // Every line of runs 0 … 9 wide, where the bounds are met exactly.
  std::vector<int> runs(kLength, 0);
  for (;;) {
    for (const std::vector<int>& pattern : patterns) {
      ASSERT_EQ((OnedRowReader::MatchVariance<kLength, kTotal>(runs.data(), pattern.data(), bound)),
                OnedRowReader::PatternMatchVariance(runs, 0, pattern.data(), kLength, bound));
    }
    // Counts like an odometer, lowest digit first: 9 9 0 becomes 0 0 1. The carry leaves the last
    // digit only after all 9s, which ends the loop.
    int k = 0;
    while (k < kLength && ++runs[k] == 10) runs[k++] = 0;
    if (k == kLength) break;
  }
}

TEST(OnedRowReaderTest, FixedSizeMatchAgreesWithPatternMatchVariance) {
  // The template arguments are the number of runs and their sum in modules, so patterns sharing a
  // call need equal sums: 1+1+3+3+1 = 9.
  ExpectMatchVarianceAgrees<4, 4>({{1, 1, 1, 1}}, 204, 51);
  ExpectMatchVarianceAgrees<3, 5>({{3, 1, 1}}, 204, 52);
  ExpectMatchVarianceAgrees<5, 9>({{1, 1, 3, 3, 1}, {3, 1, 1, 1, 3}, {1, 3, 1, 3, 1}}, 204, 53);
  ExpectMatchVarianceAgrees<4, 7>({{3, 2, 1, 1}, {1, 4, 1, 1}, {1, 1, 2, 3}, {2, 1, 3, 1}}, 179,
                                  54);
}

TEST(OnedRowReaderTest, UpdateResultPointsAtRunEdges) {
  ImageRow row;
  row.index = 17;
  row.runs = {5, 2, 3, 4};
  row.starts = {0, 5, 7, 10};
  Result result;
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
  // starts has no entry 4, so the end is 10 + 4 = 14.
  OnedRowReader::UpdateResult("AB", CODE_128, 1, 4, row, &to_end);
  EXPECT_FLOAT_EQ(to_end.points[1].x, 14);
}

TEST(OnedRowReaderTest, ClearedResult) {
  Result result;
  // Each field gets a value unlike its cleared one, so a forgotten reset shows.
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
  EXPECT_EQ(std::vector<int>(hundred.end() - 3, hundred.end()), (std::vector<int>{1, 99, 0}));
  // Sorting shows that each row occurs exactly once.
  std::vector<int> sorted = hundred;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 100; ++i) EXPECT_EQ(sorted[i], i);

  // Here the step is 3: 240, then 80 rows down to 0 and 79 up to 477, 160 in all.
  const std::vector<int> rows480 = OnedReader::RowList(480);
  EXPECT_EQ(rows480.size(), 160u);
  EXPECT_EQ(std::vector<int>(rows480.begin(), rows480.begin() + 5),
            (std::vector<int>{240, 237, 243, 234, 246}));
  EXPECT_TRUE(OnedReader::RowList(0).empty());
}

}  // namespace
}  // namespace quillon
