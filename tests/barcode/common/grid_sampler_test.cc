#include "barcode/common/grid_sampler.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace quillon {
namespace {

// A 1-bit image owning its bytes, exactly height * stride of them.
struct BitImage {
  BitImage(int width, int height) : bytes(static_cast<size_t>(height) * ((width + 7) / 8), 0) {
    pix = Pix{1, width, height, (width + 7) / 8, bytes.data()};
  }
  void Set(int x, int y) { bytes[y * pix.stride + x / 8] |= 0x80 >> (x % 8); }
  bool Get(int x, int y) const { return (bytes[y * pix.stride + x / 8] & (0x80 >> (x % 8))) != 0; }
  std::vector<unsigned char> bytes;
  Pix pix;
};

PerspectiveTransform Affine(float sx, float tx, float sy, float ty) {
  PerspectiveTransform t;
  t.Initialize(sx, 0, tx, 0, sy, ty, 0, 0, 1);
  return t;
}

TEST(GridSamplerTest, IdentityReadsRoundedAndTruncatedCentres) {
  const int columns = 11, rows = 9;
  BitImage image(columns + 2, rows + 2);
  std::mt19937 rng(5);
  for (int y = 0; y < rows + 2; ++y) {
    for (int x = 0; x < columns + 2; ++x) {
      if (rng() % 2) image.Set(x, y);
    }
  }
  PerspectiveTransform identity;
  identity.Initialize(1, 0, 0, 0, 1, 0, 0, 0, 1);
  std::vector<unsigned char> rounded, truncated;
  ASSERT_TRUE(GridSampler::SampleGrid(&image.pix, columns, rows, identity, &rounded, &truncated));
  ASSERT_EQ(rounded.size(), static_cast<size_t>(columns * rows));
  ASSERT_EQ(truncated.size(), static_cast<size_t>(columns * rows));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      EXPECT_EQ(rounded[y * columns + x], image.Get(x + 1, y + 1) ? 1 : 0) << x << "," << y;
      EXPECT_EQ(truncated[y * columns + x], image.Get(x, y) ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(GridSamplerTest, FractionalCentreRoundsAndTruncatesToNeighbouringColumns) {
  // The single module centre (0.5, 0.5) maps to x = 3.6.
  const PerspectiveTransform t = Affine(1, 3.1f, 1, 0);
  for (int column = 3; column <= 4; ++column) {
    BitImage image(8, 2);
    image.Set(column, 0);
    image.Set(column, 1);
    std::vector<unsigned char> rounded, truncated;
    ASSERT_TRUE(GridSampler::SampleGrid(&image.pix, 1, 1, t, &rounded, &truncated));
    EXPECT_EQ(rounded[0], column == 4 ? 1 : 0) << "black column " << column;
    EXPECT_EQ(truncated[0], column == 3 ? 1 : 0) << "black column " << column;
  }
}

TEST(GridSamplerTest, RowEndsSlightlyOutsideAreNudged) {
  struct Case {
    const char* name;
    PerspectiveTransform transform;
    bool ok;
    int first_x, last_x;  // pixel columns the rounded grid reads for both ends
  };
  const int width = 10, height = 6, columns = 3;
  // Centres x = 0.5, 1.5, 2.5 map to x + tx.
  const Case cases[] = {
      {"first at -0.7 moves to 0", Affine(1, -1.2f, 1, 2), true, 0, 1},
      {"first at -1.2 moves to 0", Affine(1, -1.7f, 1, 2), true, 0, 1},
      {"first at -1.6 fails", Affine(1, -2.1f, 1, 2), false, 0, 0},
      {"last rounds to width: moved to width - 1", Affine(1, 7.1f, 1, 2), true, 8, 9},
      {"last rounds to width + 1: moved to width - 1", Affine(1, 8.1f, 1, 2), true, 9, 9},
      {"last rounds to width + 2 fails", Affine(1, 9.1f, 1, 2), false, 0, 0},
      {"all inside", Affine(1, 3.0f, 1, 2), true, 4, 6},
  };
  for (const Case& c : cases) {
    BitImage image(width, height);
    std::vector<unsigned char> rounded, truncated;
    for (int first_or_last = 0; first_or_last < 2; ++first_or_last) {
      // Blacken only the column expected to be read for one end at a time.
      if (!c.ok) break;
      BitImage marked(width, height);
      const int column = first_or_last == 0 ? c.first_x : c.last_x;
      for (int y = 0; y < height; ++y) marked.Set(column, y);
      ASSERT_TRUE(GridSampler::SampleGrid(&marked.pix, columns, 1, c.transform, &rounded, &truncated))
          << c.name;
      const int index = first_or_last == 0 ? 0 : columns - 1;
      EXPECT_EQ(rounded[index], 1) << c.name << (first_or_last == 0 ? " first" : " last");
    }
    EXPECT_EQ(GridSampler::SampleGrid(&image.pix, columns, 1, c.transform, &rounded, &truncated),
              c.ok)
        << c.name;
  }
}

TEST(GridSamplerTest, RowsSlightlyAboveOrBelowAreNudged) {
  BitImage image(6, 6);
  for (int x = 0; x < 6; ++x) {
    image.Set(x, 0);
    image.Set(x, 5);
  }
  std::vector<unsigned char> rounded, truncated;
  // One module row whose centre y = 0.5 maps to -1.3 (nearest -1): moved to
  // row 0 (left there, the truncated read would be row -1).
  ASSERT_TRUE(GridSampler::SampleGrid(&image.pix, 2, 1, Affine(1, 1, 1, -1.8f), &rounded, &truncated));
  EXPECT_EQ(rounded, (std::vector<unsigned char>{1, 1}));
  EXPECT_EQ(truncated, (std::vector<unsigned char>{1, 1}));
  // Centre y maps to 5.8: y + 0.5 rounds to 6 = height, moved to row 5.
  ASSERT_TRUE(GridSampler::SampleGrid(&image.pix, 2, 1, Affine(1, 1, 1, 5.3f), &rounded, &truncated));
  EXPECT_EQ(rounded, (std::vector<unsigned char>{1, 1}));
  // Centre y = -1.6: fails.
  EXPECT_FALSE(GridSampler::SampleGrid(&image.pix, 2, 1, Affine(1, 1, 1, -2.1f), &rounded, &truncated));
}

TEST(GridSamplerTest, InteriorCentreOutsideTheImageFails) {
  // A projective row whose W changes sign between the second and third
  // centre: the ends map to x = 8 and x = 1 (inside), the middle ones to 15
  // and -6. Only the ends are ever nudged, so the sampling fails.
  BitImage image(10, 4);
  PerspectiveTransform t;
  t.Initialize(4.5f, 0, -14.25f, 1, 0, -2, 1, 0, -2);
  std::vector<float> centres{0.5f, 0.5f, 1.5f, 0.5f, 2.5f, 0.5f, 3.5f, 0.5f};
  ASSERT_TRUE(t.TransformPoints(&centres));
  ASSERT_EQ(centres, (std::vector<float>{8, 1, 15, 1, -6, 1, 1, 1}));
  std::vector<unsigned char> rounded, truncated;
  EXPECT_FALSE(GridSampler::SampleGrid(&image.pix, 4, 1, t, &rounded, &truncated));
  EXPECT_TRUE(GridSampler::SampleGrid(&image.pix, 1, 1, t, &rounded, &truncated));
}

TEST(GridSamplerTest, EmptyGridFailsAndLeavesOutputsAlone) {
  BitImage image(10, 10);
  PerspectiveTransform identity;
  identity.Initialize(1, 0, 0, 0, 1, 0, 0, 0, 1);
  const std::vector<unsigned char> sentinel{7, 7, 7};
  const int sizes[][2] = {{0, 3}, {3, 0}, {-1, 3}, {0, 0}};
  for (const auto& s : sizes) {
    std::vector<unsigned char> rounded = sentinel, truncated = sentinel;
    EXPECT_FALSE(GridSampler::SampleGrid(&image.pix, s[0], s[1], identity, &rounded, &truncated))
        << s[0] << "x" << s[1];
    EXPECT_EQ(rounded, sentinel) << s[0] << "x" << s[1];
    EXPECT_EQ(truncated, sentinel) << s[0] << "x" << s[1];
  }
}

TEST(GridSamplerTest, WildTransformsNeverReadOutsideTheImage) {
  // Huge, infinite and NaN coordinates must fail cleanly (no out-of-range
  // float-to-int conversion, no access outside `bytes`).
  BitImage image(17, 13);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<unsigned char> rounded, truncated;
  const PerspectiveTransform wild[] = {Affine(1e30f, 0, 1, 0), Affine(1, inf, 1, 0),
                                       Affine(1, 0, 1, nan), Affine(-1, 0, 1, 0),
                                       Affine(1, 0, -1e9f, 0)};
  for (const PerspectiveTransform& t : wild) {
    EXPECT_FALSE(GridSampler::SampleGrid(&image.pix, 5, 5, t, &rounded, &truncated));
  }
  // Random projective maps around the image, many of them partly outside:
  // sampling either fails or succeeds, never touching bytes beyond the image
  // (run under AddressSanitizer to see a stray read).
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  int successes = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    PerspectiveTransform t;
    t.Initialize(1.0f + u(rng), 0.3f * u(rng), 8.0f * u(rng) + 2.0f, 0.3f * u(rng), 1.0f + u(rng),
                 6.0f * u(rng) + 2.0f, 0.02f * u(rng), 0.02f * u(rng), 1.0f);
    const int n = 3 + trial % 9;
    if (GridSampler::SampleGrid(&image.pix, n, n, t, &rounded, &truncated)) ++successes;
  }
  EXPECT_GT(successes, 0);
}

}  // namespace
}  // namespace quillon
