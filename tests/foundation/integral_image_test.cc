/*
 * Checks a summed-area table against plain loops over the source pixels. The tests fill an 8-bit
 * image from a seeded generator or with one constant, build the table from it, and compare single
 * entries or rectangle sums with BruteSum. Rectangle corners are inclusive, so equal corners mean
 * one pixel. The seeds are fixed, so a failure comes back with the same pixels.
 */
#include "foundation/integral_image.h"

#include <gtest/gtest.h>

#include <random>

namespace vistrel {
namespace {

void FillRandom(Image<unsigned char>* image, unsigned seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < image->data_size(); ++i) {
    image->data()[i] = static_cast<unsigned char>(rng() & 0xFF);
  }
}

unsigned int BruteSum(const Image<unsigned char>& src, int x0, int y0, int x1, int y1) {
  unsigned int sum = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) sum += src(x, y);
  }
  return sum;
}

TEST(IntegralImageTest, ElementsAreSumsUpToAndIncluding) {
  // In the one-column and one-row sizes every entry lies on the image border, where a neighbour to
  // the left or above is missing.
  for (const auto& size : {Size{1, 1}, Size{1, 6}, Size{7, 1}, Size{13, 9}}) {
    Image<unsigned char> src(size.width, size.height);
    FillRandom(&src, static_cast<unsigned>(size.width * 31 + size.height));
    const IntegralImage integral(src);
    ASSERT_EQ(integral.GetWidth(), size.width);
    ASSERT_EQ(integral.GetHeight(), size.height);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        ASSERT_EQ(integral(x, y), BruteSum(src, 0, 0, x, y))
            << size.width << "x" << size.height << " at " << x << "," << y;
      }
    }
  }
}

TEST(IntegralImageTest, RegionSums) {
  Image<unsigned char> src(12, 10);
  FillRandom(&src, 5);
  const IntegralImage integral(src);
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
  } cases[] = {
      {"from the origin", 0, 0, 7, 5},
      {"whole image", 0, 0, 11, 9},
      {"single pixel inside", 4, 6, 4, 6},
      {"single pixel at the origin", 0, 0, 0, 0},
      {"single pixel on the top row", 5, 0, 5, 0},
      {"single pixel on the left column", 0, 3, 0, 3},
      {"2 x 2 at (3, 4)", 3, 4, 4, 5},
      {"top row strip", 2, 0, 9, 0},
      {"left column strip", 0, 2, 0, 9},
      {"bottom-right corner", 11, 9, 11, 9},
      {"interior block", 1, 1, 10, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(integral.GetRegionSum(c.x0, c.y0, c.x1, c.y1),
              BruteSum(src, c.x0, c.y0, c.x1, c.y1))
        << c.name;
  }
  // Casting the first pixel makes the whole sum unsigned, like the region sum; bytes alone would
  // promote to int.
  EXPECT_EQ(integral.GetRegionSum(3, 4, 4, 5),
            unsigned(src(3, 4)) + src(4, 4) + src(3, 5) + src(4, 5));
  // A rectangle that starts at the origin has nothing to subtract, so it equals the table entry at
  // its lower-right corner.
  EXPECT_EQ(integral.GetRegionSum(0, 0, 7, 5), integral(7, 5));
}

TEST(IntegralImageTest, LargeSumsAndRecompute) {
  Image<unsigned char> src(640, 480);
  src.Clear(255);
  IntegralImage integral(src);
  // The total is 78336000, far beyond 16 bits and beyond 2^24, where a float stops holding every
  // integer.
  EXPECT_EQ(integral(639, 479), 640u * 480u * 255u);
  EXPECT_EQ(integral.GetRegionSum(100, 200, 199, 299), 100u * 100u * 255u);

  FillRandom(&src, 77);
  // Recomputing from an image of the same size must reuse the table's buffer, so pointers taken
  // earlier stay valid.
  const unsigned int* before = integral.data();
  integral.Recompute(src);
  EXPECT_EQ(integral.data(), before);
  EXPECT_EQ(integral(639, 479), BruteSum(src, 0, 0, 639, 479));
  EXPECT_EQ(integral.GetRegionSum(17, 33, 400, 401), BruteSum(src, 17, 33, 400, 401));
}

}  // namespace
}  // namespace vistrel
