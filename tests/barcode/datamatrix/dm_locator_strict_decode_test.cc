// The locator's decode keeps a margin of unused Reed-Solomon capacity, so
// that grids sampled from something other than a symbol are not reported.
#include "barcode/datamatrix/dm_locator_strict_decode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "barcode/datamatrix/decoder.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace datamatrix {
namespace {

using vistrel_test::GridFromFixture;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtures;

TEST(DmLocatorStrictDecodeTest, DecodesEveryCleanFixture) {
  for (const TwodFixture& f : TwodFixtures("datamatrix")) {
    Result r;
    ASSERT_TRUE(StrictDecode::Decode(GridFromFixture(f), f.columns, f.rows, &r)) << f.name;
    EXPECT_EQ(r.text, f.text) << f.name;
  }
}

TEST(DmLocatorStrictDecodeTest, MarginOfTheSmallBlocks) {
  const int ec[][2] = {{5, 1}, {7, 2}, {10, 4}, {14, 6}, {18, 9}, {28, 14}};
  for (const auto& c : ec) EXPECT_EQ(StrictDecode::AllowedErrors(c[0]), c[1]) << c[0];
}

// Random modules inside a correct finder and timing frame, at the small
// sizes where a wrong grid is likeliest to pass: none decodes.
TEST(DmLocatorStrictDecodeTest, RejectsRandomGrids) {
  const int sizes[][2] = {{10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 8}, {26, 12}};
  std::mt19937 rng(99);
  int decoded = 0;
  for (const auto& s : sizes) {
    const int columns = s[0], rows = s[1];
    for (int trial = 0; trial < 400; ++trial) {
      std::vector<unsigned char> bits(static_cast<size_t>(columns) * rows);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
          unsigned char v = static_cast<unsigned char>(rng() & 1);
          if (c == 0 || r == rows - 1) v = 1;
          else if (r == 0) v = c % 2 == 0;
          else if (c == columns - 1) v = r % 2 == 1;
          bits[static_cast<size_t>(r) * columns + c] = v;
        }
      Result result;
      if (StrictDecode::Decode(bits, columns, rows, &result)) ++decoded;
    }
  }
  EXPECT_EQ(decoded, 0);
}

// Damaged copies of a small symbol: what the strict decode accepts is
// always the right text, and it turns down some that the plain decoder
// still corrects (the ones that use up the whole capacity).
TEST(DmLocatorStrictDecodeTest, DamagedSymbolsNeverMisread) {
  const TwodFixture& f = vistrel_test::TwodFixtureNamed("dm_12x12_ascii");
  const std::vector<unsigned char> clean = GridFromFixture(f);
  std::mt19937 rng(7);
  int strict = 0, plain = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<unsigned char> bits = clean;
    const int flips = 1 + trial % 6;
    for (int k = 0; k < flips; ++k) {
      const int r = 1 + static_cast<int>(rng() % (f.rows - 2));
      const int c = 1 + static_cast<int>(rng() % (f.columns - 2));
      bits[static_cast<size_t>(r) * f.columns + c] ^= 1;
    }
    Result a, b;
    if (StrictDecode::Decode(bits, f.columns, f.rows, &a)) {
      ++strict;
      EXPECT_EQ(a.text, f.text) << "trial " << trial;
    }
    if (Decoder::Decode(bits, f.columns, f.rows, &b)) ++plain;
  }
  EXPECT_GT(strict, 0);
  EXPECT_LT(strict, plain);
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
