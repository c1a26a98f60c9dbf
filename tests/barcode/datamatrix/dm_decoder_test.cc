// Whole symbols made by independent encoders (dmtxwrite, zint): clean,
// damaged within the error-correction capacity, and damaged beyond it.
#include "barcode/datamatrix/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "barcode/common/reed_solomon_decoder.h"
#include "barcode/datamatrix/matrix_parser.h"
#include "barcode/datamatrix/version.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace datamatrix {
namespace {

using vistrel_test::GridFromFixture;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtureNamed;
using vistrel_test::TwodFixtures;

TEST(DmDecoderTest, EveryFixtureDecodesToItsText) {
  const std::vector<TwodFixture>& fixtures = TwodFixtures("datamatrix");
  ASSERT_FALSE(fixtures.empty());
  for (const TwodFixture& f : fixtures) {
    SCOPED_TRACE(f.name + " (" + f.encoder + ")");
    Result result;
    ASSERT_TRUE(Decoder::Decode(GridFromFixture(f), f.columns, f.rows, &result));
    EXPECT_EQ(result.text, f.text);
    EXPECT_EQ(result.format, DATA_MATRIX);
    EXPECT_EQ(result.confidence, 5);
    if (!f.data_codewords.empty()) {
      EXPECT_EQ(result.raw_bytes, f.data_codewords);
    }
  }
}

// The codewords of one symbol: where each codeword's eight modules lie in
// the grid and which Reed-Solomon block it belongs to.
struct Layout {
  std::vector<std::vector<int>> modules;  // per codeword, grid indices, first bit first
  std::vector<int> block;                 // per codeword
  int ecPerBlock = 0;
  int blocks = 0;
};

// Whether every block of the clean grid corrects when the EC codewords
// start again at block 0 after the data (as opposed to going on round
// robin, which only 144 x 144 symbols can tell apart).
bool EcRestartsAtBlockZero(const std::vector<unsigned char>& grid, int columns, int rows) {
  MatrixParser parser(grid, columns, rows);
  if (!parser.Parse()) return false;
  const ReedSolomonDecoder rs(301);
  for (const DataBlock& block : parser.dataBlocks) {
    std::vector<int> ints(block.codewords.begin(), block.codewords.end());
    if (!rs.Decode(static_cast<int>(ints.size()) - block.numDataCodewords, true, &ints))
      return false;
  }
  return true;
}

// The module positions come from the parser itself: pass b darkens the
// modules whose grid index has bit b set, so every codeword bit spells out
// the index of the module it was read from.
const Layout& LayoutOf(const TwodFixture& f) {
  static std::map<std::string, Layout> cache;
  auto found = cache.find(f.name);
  if (found != cache.end()) return found->second;
  Layout& layout = cache[f.name];
  const int columns = f.columns, rows = f.rows;
  Version version;
  EXPECT_TRUE(Version::GetVersion(columns, rows, &version));
  const int total = version.totalCodewords;
  layout.modules.assign(total, std::vector<int>(8, 0));
  const int cells = columns * rows;
  for (int b = 0; (1 << b) < cells; ++b) {
    std::vector<unsigned char> grid(cells);
    for (int at = 0; at < cells; ++at) grid[at] = (at >> b) & 1;
    MatrixParser parser(grid, columns, rows);
    EXPECT_TRUE(parser.Parse());
    for (int k = 0; k < total; ++k)
      for (int bit = 0; bit < 8; ++bit)
        if (parser.codewords[k] & (0x80 >> bit)) layout.modules[k][bit] |= 1 << b;
  }
  // Data codewords are interleaved over the blocks, then the EC codewords.
  int data = 0;
  for (const EcBlock& g : version.ecBlocks) {
    layout.blocks += g.count;
    data += g.count * g.dataCodewords;
  }
  layout.ecPerBlock = version.ecCodewords;
  const bool restart = EcRestartsAtBlockZero(GridFromFixture(f), columns, rows);
  for (int k = 0; k < total; ++k)
    layout.block.push_back((k < data || !restart ? k : k - data) % layout.blocks);
  return layout;
}

// Flips a random non-empty subset of the modules of codeword k.
void DamageCodeword(const Layout& layout, int k, std::mt19937* rng,
                    std::vector<unsigned char>* grid) {
  const int mask = std::uniform_int_distribution<int>(1, 255)(*rng);
  for (int bit = 0; bit < 8; ++bit)
    if (mask & (0x80 >> bit)) (*grid)[layout.modules[k][bit]] ^= 1;
}

TEST(DmDecoderTest, CorrectsUpToHalfTheEcCodewordsOfEveryBlock) {
  for (const TwodFixture& f : TwodFixtures("datamatrix")) {
    const Layout& layout = LayoutOf(f);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << f.name << " seed " << seed);
      std::mt19937 rng(seed);
      std::vector<unsigned char> grid = GridFromFixture(f);
      for (int j = 0; j < layout.blocks; ++j) {
        std::vector<int> members;
        for (size_t k = 0; k < layout.block.size(); ++k)
          if (layout.block[k] == j) members.push_back(static_cast<int>(k));
        std::shuffle(members.begin(), members.end(), rng);
        for (int e = 0; e < layout.ecPerBlock / 2; ++e) DamageCodeword(layout, members[e], &rng, &grid);
      }
      Result result;
      ASSERT_TRUE(Decoder::Decode(grid, f.columns, f.rows, &result));
      EXPECT_EQ(result.text, f.text);
      if (!f.data_codewords.empty()) {
        EXPECT_EQ(result.raw_bytes, f.data_codewords);
      }
    }
  }
}

TEST(DmDecoderTest, DamageBeyondCapacityFails) {
  for (const TwodFixture& f : TwodFixtures("datamatrix")) {
    const Layout& layout = LayoutOf(f);
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << f.name << " seed " << seed);
      std::mt19937 rng(seed);
      std::vector<unsigned char> grid = GridFromFixture(f);
      for (size_t k = 0; k < layout.block.size(); ++k)
        if (std::uniform_int_distribution<int>(0, 3)(rng) != 0)
          DamageCodeword(layout, static_cast<int>(k), &rng, &grid);
      Result result;
      result.Clear();
      EXPECT_FALSE(Decoder::Decode(grid, f.columns, f.rows, &result));
      EXPECT_EQ(result.text, "");
    }
  }
}

// Reed-Solomon EC codewords over GF(256) with x^8+x^5+x^3+x^2+1, roots
// a^1..a^n, computed here without the library's field code.
std::vector<unsigned char> EcCodewords(const std::vector<unsigned char>& data, int n) {
  auto mul = [](int a, int b) {
    int product = 0;
    for (; b != 0; b >>= 1) {
      if (b & 1) product ^= a;
      a <<= 1;
      if (a & 0x100) a ^= 0x12d;
    }
    return product;
  };
  std::vector<int> generator = {1};  // highest power first
  int root = 1;
  for (int i = 1; i <= n; ++i) {
    root = mul(root, 2);
    std::vector<int> next(generator.size() + 1, 0);
    for (size_t k = 0; k < generator.size(); ++k) {
      next[k] ^= generator[k];
      next[k + 1] ^= mul(generator[k], root);
    }
    generator = next;
  }
  std::vector<int> remainder(n, 0);
  for (unsigned char d : data) {
    const int factor = d ^ remainder[0];
    remainder.erase(remainder.begin());
    remainder.push_back(0);
    for (int k = 0; k < n; ++k) remainder[k] ^= mul(generator[k + 1], factor);
  }
  return std::vector<unsigned char>(remainder.begin(), remainder.end());
}

// A 72 x 72 symbol (four blocks) whose data codewords are one Base 256
// field running to the end of the symbol, on the frame of a fixture of
// that size. Returns the field's bytes.
std::string PaintBase256Symbol(const TwodFixture& frame, std::vector<unsigned char>* grid) {
  const Layout& layout = LayoutOf(frame);
  const int blocks = 4, data = 368, ec = 36;
  std::vector<unsigned char> stream(data);
  std::string bytes;
  stream[0] = 231;
  stream[1] = static_cast<unsigned char>((0 + (149 * 2) % 255 + 1) % 256);  // length 0
  for (int k = 2; k < data; ++k) {
    const int byte = (k * 37 + 11) % 256;
    bytes.push_back(static_cast<char>(byte));
    stream[k] = static_cast<unsigned char>((byte + (149 * (k + 1)) % 255 + 1) % 256);
  }
  stream.resize(data + blocks * ec);
  for (int j = 0; j < blocks; ++j) {
    std::vector<unsigned char> blockData;
    for (int k = j; k < data; k += blocks) blockData.push_back(stream[k]);
    const std::vector<unsigned char> check = EcCodewords(blockData, ec);
    for (int e = 0; e < ec; ++e) stream[data + e * blocks + j] = check[e];
  }
  *grid = GridFromFixture(frame);
  for (size_t k = 0; k < stream.size(); ++k)
    for (int bit = 0; bit < 8; ++bit)
      (*grid)[layout.modules[k][bit]] = (stream[k] >> (7 - bit)) & 1;
  return bytes;
}

// One block of four lost entirely, the others intact: the symbol fails
// rather than reporting a Base 256 field with guessed bytes in a quarter of
// its places.
TEST(DmDecoderTest, OneUncorrectableBlockFailsTheSymbol) {
  const TwodFixture& frame = TwodFixtureNamed("dm_72x72_base256_long");
  ASSERT_EQ(frame.columns, 72);
  std::vector<unsigned char> grid;
  const std::string bytes = PaintBase256Symbol(frame, &grid);
  // The field's bytes are ISO-8859-1 characters.
  const std::string expected = vistrel_test::Latin1AsUtf8(bytes);
  Result clean;
  ASSERT_TRUE(Decoder::Decode(grid, 72, 72, &clean));
  ASSERT_EQ(clean.text, expected);

  const Layout& layout = LayoutOf(frame);
  for (size_t k = 0; k < layout.block.size(); ++k)
    if (layout.block[k] == 3)
      for (int at : layout.modules[k]) grid[at] ^= 1;
  Result result;
  result.Clear();
  EXPECT_FALSE(Decoder::Decode(grid, 72, 72, &result));
  EXPECT_EQ(result.text, "");
}

TEST(DmDecoderTest, GridsOfOtherSizesOrTooShortFail) {
  const TwodFixture& f = TwodFixtures("datamatrix").front();
  std::vector<unsigned char> grid = GridFromFixture(f);
  Result result;
  EXPECT_FALSE(Decoder::Decode(grid, f.columns + 1, f.rows, &result));
  EXPECT_FALSE(Decoder::Decode(grid, f.rows, f.columns + 2, &result));
  grid.pop_back();
  EXPECT_FALSE(Decoder::Decode(grid, f.columns, f.rows, &result));
  std::vector<unsigned char> eleven(11 * 11, 1);
  EXPECT_FALSE(Decoder::Decode(eleven, 11, 11, &result));
  EXPECT_EQ(result.text, "");
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
