// The ECC 200 size table and its lookup.
#include "barcode/datamatrix/version.h"

#include <gtest/gtest.h>

namespace quillon {
namespace datamatrix {
namespace {

TEST(DmVersionTest, SizesOfTheTableAndNothingElse) {
  struct Case {
    int rows, columns;
    int regionRows, regionColumns;
    int data, ec;  // whole symbol
    int blocks;
  } cases[] = {
      {10, 10, 8, 8, 3, 5, 1},          {12, 12, 10, 10, 5, 7, 1},
      {14, 14, 12, 12, 8, 10, 1},       {16, 16, 14, 14, 12, 12, 1},
      {18, 18, 16, 16, 18, 14, 1},      {20, 20, 18, 18, 22, 18, 1},
      {22, 22, 20, 20, 30, 20, 1},      {24, 24, 22, 22, 36, 24, 1},
      {26, 26, 24, 24, 44, 28, 1},      {32, 32, 14, 14, 62, 36, 1},
      {36, 36, 16, 16, 86, 42, 1},      {40, 40, 18, 18, 114, 48, 1},
      {44, 44, 20, 20, 144, 56, 1},     {48, 48, 22, 22, 174, 68, 1},
      {52, 52, 24, 24, 204, 84, 2},     {64, 64, 14, 14, 280, 112, 2},
      {72, 72, 16, 16, 368, 144, 4},    {80, 80, 18, 18, 456, 192, 4},
      {88, 88, 20, 20, 576, 224, 4},    {96, 96, 22, 22, 696, 272, 4},
      {104, 104, 24, 24, 816, 336, 6},  {120, 120, 18, 18, 1050, 408, 6},
      {132, 132, 20, 20, 1304, 496, 8}, {144, 144, 22, 22, 1558, 620, 10},
      {8, 18, 6, 16, 5, 7, 1},          {8, 32, 6, 14, 10, 11, 1},
      {12, 26, 10, 24, 16, 14, 1},      {12, 36, 10, 16, 22, 18, 1},
      {16, 36, 14, 16, 32, 24, 1},      {16, 48, 14, 22, 49, 28, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
    Version v;
    // The table lists rows first but GetVersion takes columns first, so the arguments are swapped
    // here. The assertion ends the test on a failed lookup, before the fields of v are compared.
    ASSERT_TRUE(Version::GetVersion(c.columns, c.rows, &v));
    EXPECT_EQ(v.dataRegionRows, c.regionRows);
    EXPECT_EQ(v.dataRegionColumns, c.regionColumns);
    EXPECT_EQ(v.totalCodewords, c.data + c.ec);
    int blocks = 0, data = 0;
    // Blocks of equal length share one group, so both totals are weighted by count: 144x144 gives
    // 8 + 2 = 10 blocks and 8 * 156 + 2 * 155 = 1558 data codewords.
    for (const EcBlock& g : v.ecBlocks) {
      blocks += g.count;
      data += g.count * g.dataCodewords;
    }
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(data, c.data);
    // ecCodewords counts one block, not the symbol: 52x52 has 42 in each of 2 blocks, 84 together.
    EXPECT_EQ(v.ecCodewords * blocks, c.ec);
    // The data regions hold the codewords, 8 modules each, with at most the
    // 4-module corner left over.
    const int mappingArea = (c.rows / c.regionRows * c.regionRows) *
                            (c.columns / c.regionColumns * c.regionColumns);
    // Integer division counts the regions and drops their frames: 32 / 14 = 2, so 32x32 maps 28 *
    // 28 = 784 modules, or 98 = 62 + 36 codewords. For 12x12, 100 / 8 = 12 leaves 4 modules over.
    EXPECT_EQ(mappingArea / 8, v.totalCodewords);
    // Each region is framed by one module on every side.
    EXPECT_EQ(c.rows % (c.regionRows + 2), 0);
    EXPECT_EQ(c.columns % (c.regionColumns + 2), 0);
  }
}

TEST(DmVersionTest, LargestSizeHasTwoShorterBlocks) {
  Version v;
  ASSERT_TRUE(Version::GetVersion(144, 144, &v));
  ASSERT_EQ(v.ecBlocks.size(), 2u);
  // The order of the groups is checked too: the longer blocks come first.
  EXPECT_EQ(v.ecBlocks[0].count, 8);
  EXPECT_EQ(v.ecBlocks[0].dataCodewords, 156);
  EXPECT_EQ(v.ecBlocks[1].count, 2);
  EXPECT_EQ(v.ecBlocks[1].dataCodewords, 155);
  EXPECT_EQ(v.ecCodewords, 62);
  // 1558 data codewords plus 10 * 62 = 620 for error correction.
  EXPECT_EQ(v.totalCodewords, 2178);
}

TEST(DmVersionTest, UnknownSizesAreRejected) {
  // Pairs are columns, then rows, so {8, 18} is a known rectangle turned on its side. {12, 10}
  // joins two sides that exist only in separate squares.
  const int sizes[][2] = {{11, 11}, {0, 0}, {-10, -10}, {8, 18}, {8, 32}, {145, 145},
                          {12, 10}, {12, 26}, {1 << 30, 1 << 30}};
  for (const auto& s : sizes) {
    Version v;
    EXPECT_FALSE(Version::GetVersion(s[0], s[1], &v)) << s[0] << " columns x " << s[1] << " rows";
  }
  // Columns first: the rectangles are wider than high.
  Version v;
  EXPECT_TRUE(Version::GetVersion(18, 8, &v));
  EXPECT_TRUE(Version::GetVersion(48, 16, &v));
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
