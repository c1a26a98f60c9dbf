// Reading version, format information and codewords from module grids.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "barcode/qrcode/matrix_parser.h"
#include "barcode/qrcode/version.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace qrcode {
namespace {

using vistrel_test::GridFromFixture;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtures;

// Drives MatrixParser on module grids taken from fixtures, damaged on purpose, filled at random or
// written by hand. A grid is row-major with one byte per module, and the parser gets a pointer to
// it plus the side length. Parse covers the whole route from version and format information to
// codewords and blocks, while other tests call one stage and first set the version, format or
// codewords it relies on. Damage tests flip modules in a copy before parsing it. The fixture
// lookup returns null when nothing matches, so callers assert on the pointer before using it.
const TwodFixture* FirstQrFixture(int version) {
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    if (f.version == version && f.columns == f.rows) return &f;
  }
  return nullptr;
}

// Flipping the same module twice restores it, so a list of flips must name distinct modules for
// its length to equal the number of bit errors.
void Flip(std::vector<unsigned char>* grid, int dimension, int x, int y) {
  unsigned char& m = (*grid)[static_cast<size_t>(y) * dimension + x];
  m = m != 0 ? 0 : 1;
}

// Version 5-Q: blocks of 15, 15, 16 and 16 data codewords and 18 EC
// codewords each. Data codewords are interleaved round by round; the two
// longer blocks take their 16th data codeword after the 15th round, then the
// EC codewords follow, round by round.
TEST(QrMatrixParserTest, DeinterleavesVersion5Q) {
  // ParseDataBlocks works from version, format and codewords, so no grid is needed here. The side
  // 37 is 17 + 4 * 5.
  MatrixParser parser(nullptr, 37);
  ASSERT_TRUE(Version::GetVersionForNumber(5, &parser.version));
  parser.format.Initialize(0x18);  // level Q
  ASSERT_EQ(parser.format.ecLevel, 2);
  ASSERT_EQ(parser.version.codewordCount, 134);
  parser.codewords.resize(134);
  // Each codeword holds its own position in the interleaved stream, so a value found in a block
  // tells where it was taken from. The highest, 133, still fits in a byte.
  for (int i = 0; i < 134; ++i) parser.codewords[i] = static_cast<unsigned char>(i);
  ASSERT_TRUE(parser.ParseDataBlocks());
  ASSERT_EQ(parser.blocks.size(), 4u);
  const int dataCounts[4] = {15, 15, 16, 16};
  for (int j = 0; j < 4; ++j) {
    const DataBlock& block = parser.blocks[j];
    EXPECT_EQ(block.dataCount, dataCounts[j]) << "block " << j;
    ASSERT_EQ(block.codewords.size(), static_cast<size_t>(dataCounts[j] + 18)) << "block " << j;
    // Each of the first 15 rounds takes one codeword per block, so round k starts at 4 * k. Block
    // 2 in round 3 gets codeword 14.
    for (int k = 0; k < 15; ++k) EXPECT_EQ(block.codewords[k], 4 * k + j) << "block " << j << " data " << k;
    if (j >= 2) {
      // The 15 full rounds use codewords 0 to 59, which leaves 60 for block 2 and 61 for block 3.
      EXPECT_EQ(block.codewords[15], 60 + (j - 2)) << "block " << j << " data 15";
    }
    for (int e = 0; e < 18; ++e) {
      // EC codewords start after 2 * 15 + 2 * 16 = 62 data codewords. The last one, e = 17 in
      // block 3, is 62 + 68 + 3 = 133, the end of the stream.
      EXPECT_EQ(block.codewords[dataCounts[j] + e], 62 + 4 * e + j) << "block " << j << " ec " << e;
    }
  }
}

TEST(QrMatrixParserTest, DataBlocksNeedTheSymbolsCodewordCount) {
  MatrixParser parser(nullptr, 21);
  ASSERT_TRUE(Version::GetVersionForNumber(1, &parser.version));
  parser.format.Initialize(0x00);  // level M: one block, 16 data + 10 EC
  // One codeword too few, then one too many: the count must match the version's 26 exactly.
  parser.codewords.assign(25, 0);
  EXPECT_FALSE(parser.ParseDataBlocks());
  parser.codewords.assign(27, 0);
  EXPECT_FALSE(parser.ParseDataBlocks());
  parser.codewords.assign(26, 7);
  ASSERT_TRUE(parser.ParseDataBlocks());
  ASSERT_EQ(parser.blocks.size(), 1u);
  EXPECT_EQ(parser.blocks[0].dataCount, 16);
  EXPECT_EQ(parser.blocks[0].codewords.size(), 26u);

  // A hand-made level whose blocks do not tile the codewords is refused
  // instead of being read past its end.
  parser.version.levels[1].groups = {{1, 20}, {1, 2}};
  // With 10 EC codewords per block these groups need 30 + 12 = 42 codewords, but there are 26.
  EXPECT_FALSE(parser.ParseDataBlocks());
  // With 3 EC codewords per block the groups add up to 11 + 8 = 19, which matches the count set
  // below, so the total is not what gets them refused. The second group is three data codewords
  // shorter than the first, whereas in the version tables a second group is one longer.
  parser.version.levels[1].groups = {{1, 8}, {1, 5}};
  parser.version.levels[1].ecPerBlock = 3;
  parser.codewords.assign(26, 0);
  parser.version.codewordCount = 19;
  parser.codewords.assign(19, 0);
  EXPECT_FALSE(parser.ParseDataBlocks());
  // Levels are indexed 0 to 3, so 7 must be refused before it is used as an index.
  parser.format.ecLevel = 7;
  EXPECT_FALSE(parser.ParseDataBlocks());
}

TEST(QrMatrixParserTest, MaskPatternsUseIntegerArithmetic) {
  MatrixParser parser(nullptr, 21);
  struct Case {
    int mask;
    int x;
    int y;
    bool masked;
  };
  // x is the column and y the row; pairs such as (7, 4) and (4, 7) for mask 1 fail if the two are
  // swapped. Mask 4 divides each coordinate before adding, so the fractions are dropped
  // separately. For mask 7 at (1, 4), (1 + 4) % 2 + 4 % 3 = 2 is even, so the module is masked.
  const Case cases[] = {
      {4, 3, 2, true},   // 3/3 + 2/2 = 2
      {4, 1, 1, true},   // 0 + 0
      {4, 4, 3, true},   // 1 + 1
      {4, 2, 2, false},  // 0 + 1
      {4, 5, 1, false},  // 1 + 0
      {0, 1, 1, true},  {0, 1, 2, false}, {1, 7, 4, true},  {1, 4, 7, false}, {2, 3, 1, true},
      {2, 1, 3, false}, {3, 1, 2, true},  {3, 1, 1, false}, {5, 0, 9, true},  {5, 2, 3, true},
      {5, 1, 3, false}, {6, 1, 1, true},  {6, 1, 3, false}, {6, 2, 2, false}, {7, 0, 0, true},
      {7, 1, 0, false}, {7, 1, 1, false}, {7, 1, 4, true},
  };
  for (const Case& c : cases) {
    parser.format.maskPattern = static_cast<unsigned char>(c.mask);
    EXPECT_EQ(parser.IsMasked(c.x, c.y), c.masked) << "mask " << c.mask << " at " << c.x << "," << c.y;
  }
  // Three bits give patterns 0 to 7; a value beyond them leaves the module unmasked.
  parser.format.maskPattern = 8;
  EXPECT_FALSE(parser.IsMasked(0, 0));
}

// Version 7 (dimension 45) is the first symbol whose version information
// is read. Three flipped modules in a copy are corrected; four make that
// copy fail, and then the other copy decides.
TEST(QrMatrixParserTest, VersionInformationCopiesWithBitErrors) {
  const TwodFixture* fixture = FirstQrFixture(7);
  ASSERT_NE(fixture, nullptr) << "no version 7 fixture";
  const int d = 45;
  // Top-right copy: columns d-11..d-9 of rows 0..5; bottom-left copy:
  // rows d-11..d-9 of columns 0..5.
  auto flipTopRight = [d](std::vector<unsigned char>* g, int count) {
    // The row (i * 5) % 6 runs 0, 5, 4, 3, 2, 1, so up to six flips hit different modules. For i =
    // 1 the flip is at column 36, row 5.
    for (int i = 0; i < count; ++i) Flip(g, d, d - 11 + (i * 2) % 3, (i * 5) % 6);
  };
  auto flipBottomLeft = [d](std::vector<unsigned char>* g, int count) {
    // The same pattern with x and y exchanged, because this copy is the transpose of the other.
    // For i = 1 the flip is at column 5, row 36.
    for (int i = 0; i < count; ++i) Flip(g, d, (i * 5) % 6, d - 11 + (i * 2) % 3);
  };
  struct Case {
    const char* name;
    int topRight;
    int bottomLeft;
    bool parses;
  };
  const Case cases[] = {
      {"clean", 0, 0, true},
      {"3 errors top right", 3, 0, true},
      {"3 errors in both", 3, 3, true},
      {"4 errors top right, clean bottom left", 4, 0, true},
      {"6 errors top right, 3 bottom left", 6, 3, true},
      {"4 errors in both", 4, 4, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the flips of one case out of the next.
    std::vector<unsigned char> grid = GridFromFixture(*fixture);
    ASSERT_EQ(grid.size(), static_cast<size_t>(d * d));
    flipTopRight(&grid, c.topRight);
    flipBottomLeft(&grid, c.bottomLeft);
    MatrixParser parser(&grid, d);
    const bool ok = parser.ParseVersion();
    EXPECT_EQ(ok, c.parses) << c.name;
    if (ok) {
      EXPECT_EQ(parser.version.number, 7) << c.name;
    }
  }

  // Both copies naming version 8 do not fit a 45-module grid.
  std::vector<unsigned char> grid = GridFromFixture(*fixture);
  const int version8 = 0x085BC;
  for (int bit = 0; bit < 18; ++bit) {
    // Bits are laid out from the least significant, three per row in the top-right copy and three
    // per column in the bottom-left. Bit 17 goes to row 5, column 36, and to row 36, column 5.
    const unsigned char value = (version8 >> bit) & 1;
    grid[static_cast<size_t>(bit / 3) * d + d - 11 + bit % 3] = value;
    grid[static_cast<size_t>(d - 11 + bit % 3) * d + bit / 3] = value;
  }
  MatrixParser parser(&grid, d);
  // Version 8 needs 17 + 4 * 8 = 49 modules a side, so an undamaged version word is still refused
  // when it disagrees with the grid.
  EXPECT_FALSE(parser.ParseVersion());
}

TEST(QrMatrixParserTest, FormatInformationFromEitherCopy) {
  const TwodFixture* fixture = FirstQrFixture(2);
  ASSERT_NE(fixture, nullptr) << "no version 2 fixture";
  const int d = 25;
  std::vector<unsigned char> clean = GridFromFixture(*fixture);
  MatrixParser reference(&clean, d);
  // The undamaged grid supplies the expected level and mask, so the damage cases work even if the
  // fixture states neither.
  ASSERT_TRUE(reference.ParseFormatInformation());
  if (fixture->level != 0) {
    EXPECT_EQ(reference.format.ecLetter, fixture->level);
  }
  if (fixture->mask >= 0) {
    EXPECT_EQ(reference.format.maskPattern, fixture->mask);
  }

  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> flips;  // (x, y)
    bool parses;
  };
  // Copy 1 runs along row 8 and column 8 at the top-left finder, skipping the timing pattern,
  // hence no flip at (6, 8). Copy 2 is split between the bottom of column 8 and the right end of
  // row 8. Seven flips put a copy beyond the three errors that can be corrected, so the other must
  // decide.
  const Case cases[] = {
      {"copy 1 destroyed", {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}}, true},
      {"copy 2 destroyed", {{8, d - 1}, {8, d - 2}, {8, d - 3}, {8, d - 4}, {d - 8, 8}, {d - 7, 8}, {d - 6, 8}},
       true},
      {"3 errors in each", {{0, 8}, {8, 3}, {8, 0}, {8, d - 1}, {d - 1, 8}, {d - 4, 8}}, true},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> grid = clean;
    for (const auto& f : c.flips) Flip(&grid, d, f.first, f.second);
    MatrixParser parser(&grid, d);
    const bool ok = parser.ParseFormatInformation();
    EXPECT_EQ(ok, c.parses) << c.name;
    if (ok) {
      EXPECT_EQ(parser.format.ecLevel, reference.format.ecLevel) << c.name;
      EXPECT_EQ(parser.format.maskPattern, reference.format.maskPattern) << c.name;
    }
  }
}

TEST(QrMatrixParserTest, ReadsEveryCodewordOfFixtureSymbols) {
  int checked = 0;
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    // The parser takes a single side length, so fixtures that are not square, or that carry
    // version 0, are skipped.
    if (f.columns != f.rows || f.version == 0) continue;
    std::vector<unsigned char> grid = GridFromFixture(f);
    MatrixParser parser(&grid, f.columns);
    ASSERT_TRUE(parser.Parse()) << f.name;
    EXPECT_EQ(parser.version.number, f.version) << f.name;
    if (f.level != 0) {
      EXPECT_EQ(parser.format.ecLetter, f.level) << f.name;
    }
    if (f.mask >= 0) {
      EXPECT_EQ(parser.format.maskPattern, f.mask) << f.name;
    }
    EXPECT_EQ(static_cast<int>(parser.codewords.size()), parser.version.codewordCount) << f.name;
    size_t total = 0;
    for (const DataBlock& b : parser.blocks) total += b.codewords.size();
    // The block sizes must add up to the codewords read, so none is dropped or counted twice.
    EXPECT_EQ(total, parser.codewords.size()) << f.name;
    ++checked;
  }
  // Without this the test would pass even if no fixture had been checked.
  EXPECT_GT(checked, 0);
}

// Grids of any size and content are read without touching memory outside
// them: dimensions that are no symbol size, grids smaller than dimension^2,
// random modules.
TEST(QrMatrixParserTest, ArbitraryGridsAreSafe) {
  // The fixed seed gives the same grids on each run, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int dimension = -2; dimension <= 190; ++dimension) {
    // A negative dimension converted straight to size_t would ask for a huge grid, so it counts as
    // side 0.
    const size_t side = dimension > 0 ? static_cast<size_t>(dimension) : 0;
    for (int variant = 0; variant < 2; ++variant) {
      std::vector<unsigned char> grid(side * side);
      for (unsigned char& m : grid) m = static_cast<unsigned char>(random() & 1);
      // Variant 1 drops the last module, leaving one fewer than dimension^2, which must be refused
      // even for a real symbol size.
      if (variant == 1 && !grid.empty()) grid.resize(grid.size() - 1);
      MatrixParser parser(&grid, dimension);
      const bool ok = parser.Parse();
      // For full grids from 21 to 177 the result is left open, since random modules promise
      // neither success nor failure; there the test is that Parse returns.
      if (variant == 1 || dimension < 21 || dimension > 177) {
        EXPECT_FALSE(ok) << "dimension " << dimension << " variant " << variant;
      }
    }
  }
  MatrixParser parser(nullptr, 21);
  EXPECT_FALSE(parser.Parse());
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
