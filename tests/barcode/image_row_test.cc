/*
 * Checks that reversing a row mirrors its run lengths and recomputes each start as the sum of the
 * runs before it.
 */
#include "barcode/image_row.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(ImageRowTest, ReverseOddAndEvenRunCounts) {
  struct Case {
    std::vector<int> runs, starts, reversed_runs, reversed_starts;
  } cases[] = {
      {{3, 2, 4}, {0, 3, 5}, {4, 2, 3}, {0, 4, 6}},
      {{3, 2}, {0, 3}, {0, 2, 3}, {0, 0, 2}},
      {{1}, {0}, {1}, {0}},
  };
  for (const Case& c : cases) {
    ImageRow row;
    row.runs = c.runs;
    row.starts = c.starts;
    row.Reverse();
    EXPECT_EQ(row.runs, c.reversed_runs) << "runs " << c.runs.size();
    EXPECT_EQ(row.starts, c.reversed_starts) << "runs " << c.runs.size();
    // With an even count, a leading zero run keeps 3 at an even index: {3, 2} becomes {0, 2, 3}.
    // Reversing again must drop that zero.
    row.Reverse();
    EXPECT_EQ(row.runs, c.runs);
    EXPECT_EQ(row.starts, c.starts);
  }
}

TEST(ImageRowTest, ReverseOfEmptyRowDoesNothing) {
  ImageRow row;
  EXPECT_EQ(row.index, -1);
  row.Reverse();
  EXPECT_TRUE(row.runs.empty());
  EXPECT_TRUE(row.starts.empty());
}

}  // namespace
}  // namespace quillon
