// Data regions, the placement walk and the block split of every size.
#include "barcode/datamatrix/matrix_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/datamatrix/dm_version_tables.h"

namespace quillon {
namespace datamatrix {
namespace {

// A grid whose frame modules (the outer ring of every data region's
// rectangle) are `frame` and whose data modules are `data`.
std::vector<unsigned char> FramedGrid(int columns, int rows, int regionColumns, int regionRows,
                                      unsigned char frame, unsigned char data) {
  std::vector<unsigned char> grid(static_cast<size_t>(columns) * rows);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const int ry = y % (regionRows + 2), rx = x % (regionColumns + 2);
      const bool onFrame = ry == 0 || ry == regionRows + 1 || rx == 0 || rx == regionColumns + 1;
      grid[static_cast<size_t>(y) * columns + x] = onFrame ? frame : data;
    }
  }
  return grid;
}

TEST(DmMatrixParserTest, EverySizeReadsAllItsCodewords) {
  for (int i = 0; i < kDmSizeCount; ++i) {
    const int rows = kDmSizeTable[i][0], columns = kDmSizeTable[i][1];
    const int regionRows = kDmSizeTable[i][2], regionColumns = kDmSizeTable[i][3];
    SCOPED_TRACE(testing::Message() << rows << "x" << columns);
    // Dark frames, light data: nothing of the frames may reach the mapping.
    const std::vector<unsigned char> grid =
        FramedGrid(columns, rows, regionColumns, regionRows, 1, 0);
    MatrixParser parser(grid, columns, rows);
    ASSERT_TRUE(parser.Parse());
    const int R = parser.mappingHeight, C = parser.mappingWidth;
    EXPECT_EQ(R, rows - 2 * (rows / (regionRows + 2)));
    EXPECT_EQ(C, columns - 2 * (columns / (regionColumns + 2)));
    for (unsigned char m : parser.mapping) ASSERT_EQ(m, 0);
    for (unsigned char cw : parser.codewords) ASSERT_EQ(cw, 0);
    ASSERT_EQ(static_cast<int>(parser.codewords.size()), parser.version.totalCodewords);
    // Every module is placed except, when the area leaves 4 over, the 2x2
    // block in the lower right corner.
    std::vector<std::pair<int, int>> unread;
    for (int r = 0; r < R; ++r)
      for (int c = 0; c < C; ++c)
        if (parser.readFlags[r * C + c] == 0) unread.push_back({r, c});
    if (R * C % 8 == 0) {
      EXPECT_TRUE(unread.empty());
    } else {
      const std::vector<std::pair<int, int>> corner = {
          {R - 2, C - 2}, {R - 2, C - 1}, {R - 1, C - 2}, {R - 1, C - 1}};
      EXPECT_EQ(unread, corner);
    }

    // The inverse: light frames, dark data give an all-dark mapping and
    // every codeword 255.
    const std::vector<unsigned char> inverse =
        FramedGrid(columns, rows, regionColumns, regionRows, 0, 1);
    MatrixParser dark(inverse, columns, rows);
    ASSERT_TRUE(dark.Parse());
    for (unsigned char m : dark.mapping) ASSERT_EQ(m, 1);
    for (unsigned char cw : dark.codewords) ASSERT_EQ(cw, 255);
  }
}

// Flipping one data module changes exactly one bit of one codeword, and no
// two modules share a bit.
TEST(DmMatrixParserTest, EachModuleFeedsOneCodewordBit) {
  const int sizes[][2] = {{10, 10}, {12, 12}, {18, 8}, {32, 8}, {26, 12}, {36, 16}, {32, 32}};
  for (const auto& s : sizes) {
    const int columns = s[0], rows = s[1];
    SCOPED_TRACE(testing::Message() << columns << " columns x " << rows << " rows");
    Version v;
    ASSERT_TRUE(Version::GetVersion(columns, rows, &v));
    std::vector<unsigned char> grid(static_cast<size_t>(columns) * rows, 0);
    std::vector<int> owners(static_cast<size_t>(v.totalCodewords) * 8, 0);
    for (size_t at = 0; at < grid.size(); ++at) {
      grid[at] = 1;
      MatrixParser parser(grid, columns, rows);
      ASSERT_TRUE(parser.Parse());
      int changed = 0;
      for (int k = 0; k < v.totalCodewords; ++k) {
        const int cw = parser.codewords[k];
        for (int b = 0; b < 8; ++b)
          if (cw & (1 << b)) {
            ++changed;
            ++owners[k * 8 + b];
          }
      }
      EXPECT_LE(changed, 1) << "module " << at;
      grid[at] = 0;
    }
    for (size_t i = 0; i < owners.size(); ++i)
      EXPECT_EQ(owners[i], 1) << "codeword " << i / 8 << " bit " << i % 8;
  }
}

// Byte `pass` of a stream index: the low byte on pass 0, the high on pass 1.
int IndexByte(int index, int pass) { return pass == 0 ? index & 0xFF : index >> 8; }

// Gives a 144 x 144 parser the codewords IndexByte(k, pass), k the position
// in the codeword stream, so that each block shows where its codewords came from.
void NumberLargestCodewords(int pass, MatrixParser* parser) {
  ASSERT_TRUE(Version::GetVersion(144, 144, &parser->version));
  parser->codewords.resize(parser->version.totalCodewords);
  for (size_t k = 0; k < parser->codewords.size(); ++k)
    parser->codewords[k] = static_cast<unsigned char>(IndexByte(static_cast<int>(k), pass));
}

// 144 x 144: ten blocks, the last two one data codeword shorter. Data are
// interleaved over all ten blocks, the 156th data codeword over the first
// eight only, then the EC codewords over all ten, which puts those of the
// two short blocks one position earlier in their blocks.
TEST(DmMatrixParserTest, LargestSizeBlockSplit) {
  std::vector<unsigned char> unused;
  for (int pass = 0; pass < 2; ++pass) {  // low and high byte of the stream index
    MatrixParser parser(unused, 144, 144);
    ASSERT_NO_FATAL_FAILURE(NumberLargestCodewords(pass, &parser));
    ASSERT_TRUE(parser.ParseDataBlocks());
    ASSERT_EQ(parser.dataBlocks.size(), 10u);
    for (int j = 0; j < 10; ++j) {
      const DataBlock& block = parser.dataBlocks[j];
      const int data = j < 8 ? 156 : 155;
      ASSERT_EQ(block.numDataCodewords, data) << "block " << j;
      ASSERT_EQ(static_cast<int>(block.codewords.size()), data + 62) << "block " << j;
      for (int i = 0; i < data + 62; ++i) {
        const int index = i < 155 ? i * 10 + j : i == 155 && j < 8 ? 1550 + j : 1558 + (i - data) * 10 + j;
        ASSERT_EQ(block.codewords[i], IndexByte(index, pass)) << "block " << j << " position " << i;
      }
    }
  }
}

// The other 144 x 144 order: the whole stream goes round robin, so the EC
// codewords carry on with block 8 where the data left off.
TEST(DmMatrixParserTest, LargestSizeRoundRobinSplit) {
  std::vector<unsigned char> unused;
  for (int pass = 0; pass < 2; ++pass) {
    MatrixParser parser(unused, 144, 144);
    ASSERT_NO_FATAL_FAILURE(NumberLargestCodewords(pass, &parser));
    ASSERT_TRUE(parser.ParseDataBlocksRoundRobin());
    ASSERT_EQ(parser.dataBlocks.size(), 10u);
    for (int j = 0; j < 10; ++j) {
      const DataBlock& block = parser.dataBlocks[j];
      ASSERT_EQ(block.numDataCodewords, j < 8 ? 156 : 155);
      for (int i = 0; i < static_cast<int>(block.codewords.size()); ++i) {
        const int index = i * 10 + j;
        ASSERT_EQ(block.codewords[i], IndexByte(index, pass)) << "block " << j << " position " << i;
      }
    }
  }
  // Every other size has one order only.
  MatrixParser small(unused, 72, 72);
  ASSERT_TRUE(Version::GetVersion(72, 72, &small.version));
  small.codewords.resize(small.version.totalCodewords);
  for (size_t k = 0; k < small.codewords.size(); ++k) small.codewords[k] = static_cast<unsigned char>(k * 7);
  ASSERT_TRUE(small.ParseDataBlocks());
  const std::vector<DataBlock> restart = small.dataBlocks;
  ASSERT_TRUE(small.ParseDataBlocksRoundRobin());
  for (size_t j = 0; j < restart.size(); ++j) EXPECT_EQ(small.dataBlocks[j].codewords, restart[j].codewords);
}

TEST(DmMatrixParserTest, BadGridsAreRejected) {
  // Sizes outside the table.
  for (int n : {0, 1, 9, 11, 13, 145}) {
    std::vector<unsigned char> grid(static_cast<size_t>(n) * n, 1);
    MatrixParser parser(grid, n, n);
    EXPECT_FALSE(parser.Parse()) << n;
  }
  // A grid vector shorter than its stated size.
  std::vector<unsigned char> shortGrid(10 * 10 - 1, 1);
  MatrixParser parser(shortGrid, 10, 10);
  EXPECT_FALSE(parser.Parse());
  // A stream with a codeword too few or too many for the block split.
  for (int delta : {-1, 1}) {
    MatrixParser split(shortGrid, 10, 10);
    ASSERT_TRUE(Version::GetVersion(10, 10, &split.version));
    split.codewords.assign(8 + delta, 0);
    EXPECT_FALSE(split.ParseDataBlocks()) << delta;
  }
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
