// Decoding whole QR Code module grids made by independent encoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "barcode/qrcode/decoder.h"
#include "barcode/qrcode/version.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace qrcode {
namespace {

using vistrel_test::GridFromFixture;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtures;

int LevelIndex(char letter) {
  switch (letter) {
    case 'L': return 0;
    case 'M': return 1;
    case 'Q': return 2;
    case 'H': return 3;
    default: return -1;
  }
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Where the modules of every codeword of a symbol lie, and which block
// codeword each raw codeword is.
struct SymbolLayout {
  int dimension = 0;
  std::vector<int> moduleIndex;                // 8 grid indices per raw codeword
  std::vector<std::pair<int, int>> blockSlot;  // raw codeword -> (block, position)
  std::vector<int> blockLength;
  std::vector<int> blockData;
  int ecPerBlock = 0;
};

// Modules are read in two-column strips from the right, alternately upwards
// and downwards, skipping function modules and the vertical timing column.
// Codewords are interleaved by rounds: the i-th data codeword of every block
// that has one, then the i-th EC codeword of every block.
SymbolLayout LayoutOf(int number, int level) {
  SymbolLayout layout;
  Version version;
  EXPECT_TRUE(Version::GetVersionForNumber(number, &version));
  const int d = version.Dimension();
  layout.dimension = d;
  std::vector<unsigned char> function;
  version.BuildFunctionPattern(&function);
  std::vector<int> order;
  bool up = true;
  for (int right = d - 1; right >= 1; right -= 2) {
    if (right == 6) --right;
    for (int k = 0; k < d; ++k) {
      const int y = up ? d - 1 - k : k;
      for (int x = right; x >= right - 1; --x) {
        if (function[y * d + x] == 0) order.push_back(y * d + x);
      }
    }
    up = !up;
  }
  order.resize(static_cast<size_t>(version.codewordCount) * 8);
  layout.moduleIndex = order;

  const EcLevel& record = version.levels[level];
  layout.ecPerBlock = record.ecPerBlock;
  for (const EcGroup& g : record.groups) {
    for (int b = 0; b < g.blockCount; ++b) {
      layout.blockData.push_back(g.dataPerBlock);
      layout.blockLength.push_back(g.dataPerBlock + record.ecPerBlock);
    }
  }
  const int maxData = *std::max_element(layout.blockData.begin(), layout.blockData.end());
  for (int i = 0; i < maxData; ++i) {
    for (size_t j = 0; j < layout.blockData.size(); ++j) {
      if (i < layout.blockData[j]) layout.blockSlot.push_back({static_cast<int>(j), i});
    }
  }
  for (int i = 0; i < record.ecPerBlock; ++i) {
    for (size_t j = 0; j < layout.blockData.size(); ++j) {
      layout.blockSlot.push_back({static_cast<int>(j), layout.blockData[j] + i});
    }
  }
  EXPECT_EQ(static_cast<int>(layout.blockSlot.size()), version.codewordCount);
  return layout;
}

// Changes the codeword at raw position `raw` by flipping a non-empty random
// subset of its modules.
void DamageCodeword(const SymbolLayout& layout, int raw, std::mt19937* random,
                    std::vector<unsigned char>* grid) {
  int pattern = 0;
  while (pattern == 0) pattern = static_cast<int>((*random)() & 0xFF);
  for (int bit = 0; bit < 8; ++bit) {
    if ((pattern >> bit) & 1) {
      unsigned char& m = (*grid)[layout.moduleIndex[static_cast<size_t>(raw) * 8 + bit]];
      m = m != 0 ? 0 : 1;
    }
  }
}

std::vector<const TwodFixture*> SquareQrFixtures() {
  std::vector<const TwodFixture*> out;
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    if (f.columns == f.rows && f.version >= 1 && f.version <= 40 && LevelIndex(f.level) >= 0) {
      out.push_back(&f);
    }
  }
  return out;
}

TEST(QrDecoderTest, DecodesEveryEncoderFixture) {
  const std::vector<const TwodFixture*> fixtures = SquareQrFixtures();
  ASSERT_FALSE(fixtures.empty());
  for (const TwodFixture* f : fixtures) {
    std::vector<unsigned char> grid = GridFromFixture(*f);
    Result result;
    ASSERT_TRUE(Decoder::Decode(&grid, f->columns, &result)) << f->name;
    EXPECT_EQ(Hex(result.text), Hex(f->text)) << f->name;
    EXPECT_EQ(result.format, QR_CODE) << f->name;
    EXPECT_EQ(result.confidence, 5) << f->name;
    Version version;
    ASSERT_TRUE(Version::GetVersionForNumber(f->version, &version));
    int data = 0;
    for (const EcGroup& g : version.levels[LevelIndex(f->level)].groups) data += g.blockCount * g.dataPerBlock;
    EXPECT_EQ(static_cast<int>(result.raw_bytes.size()), data) << f->name;
    if (!f->data_codewords.empty()) {
      EXPECT_EQ(Hex(result.raw_bytes), Hex(f->data_codewords)) << f->name;
    }
  }
}

// A mirrored symbol is not retried: it fails or, if its transposed format
// and version still read, never yields another text.
TEST(QrDecoderTest, TransposedGridNeverGivesAnotherText) {
  for (const TwodFixture* f : SquareQrFixtures()) {
    const std::vector<unsigned char> grid = GridFromFixture(*f);
    const int d = f->columns;
    std::vector<unsigned char> transposed(grid.size());
    for (int y = 0; y < d; ++y) {
      for (int x = 0; x < d; ++x) transposed[x * d + y] = grid[y * d + x];
    }
    Result result;
    if (Decoder::Decode(&transposed, d, &result)) {
      EXPECT_EQ(Hex(result.text), Hex(f->text)) << f->name;
    }
  }
}

// Up to floor(ec / 2) wrong codewords per block are corrected.
TEST(QrDecoderTest, CorrectsDamageWithinEveryBlocksCapacity) {
  for (const TwodFixture* f : SquareQrFixtures()) {
    const SymbolLayout layout = LayoutOf(f->version, LevelIndex(f->level));
    ASSERT_EQ(layout.dimension, f->columns) << f->name;
    for (unsigned seed = 1; seed <= 2; ++seed) {
      std::mt19937 random(seed * 7919u + static_cast<unsigned>(f->version));
      std::vector<unsigned char> grid = GridFromFixture(*f);
      // The raw positions of each block, shuffled; the first ec/2 are damaged.
      std::vector<std::vector<int>> positions(layout.blockLength.size());
      for (size_t raw = 0; raw < layout.blockSlot.size(); ++raw) {
        positions[layout.blockSlot[raw].first].push_back(static_cast<int>(raw));
      }
      for (std::vector<int>& p : positions) {
        std::shuffle(p.begin(), p.end(), random);
        for (int k = 0; k < layout.ecPerBlock / 2; ++k) DamageCodeword(layout, p[k], &random, &grid);
      }
      Result result;
      EXPECT_TRUE(Decoder::Decode(&grid, f->columns, &result)) << f->name << " seed " << seed;
      EXPECT_EQ(Hex(result.text), Hex(f->text)) << f->name << " seed " << seed;
    }
  }
}

// Far beyond the capacity the symbol fails (or is, by chance, still right);
// it never decodes to another text.
TEST(QrDecoderTest, HeavyDamageNeverGivesAnotherText) {
  for (const TwodFixture* f : SquareQrFixtures()) {
    const SymbolLayout layout = LayoutOf(f->version, LevelIndex(f->level));
    for (unsigned seed = 1; seed <= 4; ++seed) {
      std::mt19937 random(seed * 104729u + static_cast<unsigned>(f->version));
      std::vector<unsigned char> grid = GridFromFixture(*f);
      std::vector<int> raws(layout.blockSlot.size());
      for (size_t i = 0; i < raws.size(); ++i) raws[i] = static_cast<int>(i);
      std::shuffle(raws.begin(), raws.end(), random);
      for (size_t k = 0; k < raws.size() / 2; ++k) DamageCodeword(layout, raws[k], &random, &grid);
      Result result;
      if (Decoder::Decode(&grid, f->columns, &result)) {
        EXPECT_EQ(Hex(result.text), Hex(f->text)) << f->name << " seed " << seed;
      }
    }
  }
}

// One block beyond repair fails the symbol although every other block is
// clean.
TEST(QrDecoderTest, OneUncorrectableBlockFailsTheSymbol) {
  int checked = 0;
  for (const TwodFixture* f : SquareQrFixtures()) {
    const SymbolLayout layout = LayoutOf(f->version, LevelIndex(f->level));
    if (layout.blockLength.size() < 2) continue;
    const int target = static_cast<int>(layout.blockLength.size()) - 1;
    std::mt19937 random(static_cast<unsigned>(f->version) * 31u + 5u);
    std::vector<unsigned char> grid = GridFromFixture(*f);
    for (size_t raw = 0; raw < layout.blockSlot.size(); ++raw) {
      if (layout.blockSlot[raw].first == target) DamageCodeword(layout, static_cast<int>(raw), &random, &grid);
    }
    Result result;
    result.text = "untouched";
    EXPECT_FALSE(Decoder::Decode(&grid, f->columns, &result)) << f->name;
    EXPECT_EQ(result.text, "untouched") << f->name;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Random data modules under a valid format and version: every block goes
// to the error corrector with garbage, nothing is read out of bounds.
TEST(QrDecoderTest, RandomDataModulesAreSafe) {
  for (const TwodFixture* f : SquareQrFixtures()) {
    const SymbolLayout layout = LayoutOf(f->version, LevelIndex(f->level));
    std::mt19937 random(static_cast<unsigned>(f->version) + 99u);
    std::vector<unsigned char> grid = GridFromFixture(*f);
    for (int index : layout.moduleIndex) grid[index] = static_cast<unsigned char>(random() & 1);
    Result result;
    if (Decoder::Decode(&grid, f->columns, &result)) {
      EXPECT_EQ(result.format, QR_CODE) << f->name;
    }
  }
  std::vector<unsigned char> empty;
  Result result;
  EXPECT_FALSE(Decoder::Decode(&empty, 21, &result));
  EXPECT_FALSE(Decoder::Decode(nullptr, 21, &result));
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
