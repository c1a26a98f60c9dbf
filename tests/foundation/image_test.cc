/*
 * Checks the Image container, its 16.16 fixed-point sampling and its two downsampling filters. The
 * expected values come from hand-computed tables or from plain loops written out here, which serve
 * as references for the filters under test. Random images use fixed seeds, so a failure can be
 * repeated. The patch test builds on the interpolation tests: it compares patch samples with
 * GetPixelInterpFixed1616, so a fault there can show up in both.
 */
#include "foundation/image.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vistrel {
namespace {

void FillRandom(Image<unsigned char>* image, unsigned seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < image->data_size(); ++i) {
    image->data()[i] = static_cast<unsigned char>(rng() & 0xFF);
  }
}

// The value is scaled by 65536 and rounded: 1 / 131072 becomes 0.5 and goes to 1, its negative
// goes to -1, and 3 / 262144 becomes 0.75 and also goes to 1.
TEST(RealToFixed1616Test, RoundsHalvesAwayFromZero) {
  struct Case {
    float v;
    int fixed;
  } cases[] = {{0.0f, 0},          {1.0f, 65536},      {-1.0f, -65536},
               {0.5f, 32768},      {-2.25f, -147456},  {1.0f / 131072, 1},
               {-1.0f / 131072, -1}, {3.0f / 262144, 1}, {-3.0f / 262144, -1}};
  for (const Case& c : cases) EXPECT_EQ(RealToFixed1616(c.v), c.fixed) << "v=" << c.v;
}

TEST(ImageTest, ConstructorSetsTheFields) {
  Image<int> image(7, 5);
  EXPECT_EQ(image.GetWidth(), 7);
  EXPECT_EQ(image.GetHeight(), 5);
  EXPECT_EQ(image.width_less_one(), 6);
  EXPECT_EQ(image.height_less_one(), 4);
  EXPECT_EQ(image.data_size(), 35);
  EXPECT_EQ(image.stride(), 7);
  image(3, 2) = 42;
  // Pixels are stored row by row: column 3 of row 2 is element 2 * 7 + 3 = 17. The call operator
  // takes x first, while the brackets take the row first.
  EXPECT_EQ(image.data()[2 * 7 + 3], 42);
  EXPECT_EQ(image[2][3], 42);
}

TEST(ImageTest, WrappedMemoryIsNotFreed) {
  std::vector<unsigned char> pixels(12, 9);
  {
    // The last argument, false, leaves the memory with the vector, which must outlive the image.
    Image<unsigned char> image(4, 3, pixels.data(), false);
    EXPECT_EQ(image.data(), pixels.data());
    EXPECT_EQ(image(3, 2), 9);
  }  // would be a double free under the allocator checks if it were freed
  EXPECT_EQ(pixels[11], 9);
}

TEST(ImageTest, PointImagesStartZeroed) {
  // Dirty a block of the same size first so that recycled memory would show.
  const int w = 64, h = 48;
  {
    Image<Point2f> dirty(w, h);
    for (int i = 0; i < dirty.data_size(); ++i) dirty.data()[i] = Point2f{1.5f, -7.0f};
  }
  Image<Point2f> image(w, h);
  for (int i = 0; i < image.data_size(); ++i) {
    ASSERT_EQ(image.data()[i].x, 0.0f) << "element " << i;
    ASSERT_EQ(image.data()[i].y, 0.0f) << "element " << i;
  }
}

TEST(ImageInterpTest, IntegerCoordinatesGiveThePixel) {
  Image<unsigned char> image(9, 7);
  FillRandom(&image, 1);
  Image<int> signed_image(9, 7);
  for (int i = 0; i < signed_image.data_size(); ++i) {
    // Spreads 0..255 over -255..255, so that negative pixels are covered as well.
    signed_image.data()[i] = static_cast<int>(image.data()[i]) * 2 - 255;
  }
  // The last column and row are left out: interpolation blends a pixel with its right and lower
  // neighbours, and up to x = 7 and y = 5 these still exist.
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Shifting by 16 gives a 16.16 coordinate with a zero fraction, so the neighbours get no
      // weight.
      EXPECT_EQ(image.GetPixelInterpFixed1616(x << 16, y << 16), image(x, y)) << x << "," << y;
      EXPECT_EQ(signed_image.GetPixelInterpFixed1616(x << 16, y << 16), signed_image(x, y))
          << x << "," << y;
    }
  }
}

// The blend is cut to the lower whole number, not rounded: halfway between 10 and 21 is 15.5 and
// gives 15. The last case uses the largest 16.16 fraction, 65535 / 65536, and still gives 0
// between 0 and 1.
TEST(ImageInterpTest, FractionsAreRoundedDown) {
  // Columns 0 and 1 hold a and b on both rows (row 1 for the vertical cases).
  struct Case {
    const char* name;
    int a, b;          // I(0, 0), I(1, 0)
    int c, d;          // I(0, 1), I(1, 1)
    float fx, fy;
    int expected;
  } cases[] = {
      {"half between 10 and 21", 10, 21, 10, 21, 0.5f, 0.0f, 15},
      {"quarter", 0, 100, 0, 100, 0.25f, 0.0f, 25},
      {"vertical half", 10, 10, 21, 21, 0.0f, 0.5f, 15},
      {"centre of four", 0, 10, 20, 31, 0.5f, 0.5f, 15},  // 15.25
      {"just below a whole value", 0, 1, 0, 1, 0.99998474f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Image<unsigned char> image(3, 3);
    image.Clear(0);
    image(0, 0) = static_cast<unsigned char>(c.a);
    image(1, 0) = static_cast<unsigned char>(c.b);
    image(0, 1) = static_cast<unsigned char>(c.c);
    image(1, 1) = static_cast<unsigned char>(c.d);
    EXPECT_EQ(image.GetPixelInterpFixed1616(RealToFixed1616(c.fx), RealToFixed1616(c.fy)),
              c.expected)
        << c.name;
  }
  // Negative values round down too: -15.5 gives -16.
  Image<int> gradient(3, 3);
  gradient.Clear(-10);
  gradient(1, 0) = -21;
  gradient(1, 1) = -21;
  // 32768 is one half in 16.16. Truncation towards zero would give -15 here, so this separates it
  // from rounding down.
  EXPECT_EQ(gradient.GetPixelInterpFixed1616(32768, 0), -16);
}

TEST(ImageExtractPatchTest, RejectsPatchesLeavingTheImage) {
  // 12 x 10 image: width less one 11, height less one 9; 3 x 2 patches.
  Image<unsigned char> image(12, 10);
  FillRandom(&image, 2);
  struct Case {
    const char* name;
    float x, y;
    bool ok;
  } cases[] = {
      {"origin", 0.0f, 0.0f, true},
      {"last column that fits", 7.75f, 3.0f, true},   // 7 + 3 = 10 < 11
      {"one column too far", 8.0f, 3.0f, false},      // 8 + 3 = 11
      {"last row that fits", 2.0f, 6.5f, true},       // 6 + 2 = 8 < 9
      {"one row too far", 2.0f, 7.0f, false},
      {"just left of the image", -0.25f, 2.0f, false},  // column -1
      {"just above the image", 2.0f, -0.001f, false},
  };
  for (const Case& c : cases) {
    unsigned char patch[6];
    // The fill pattern shows whether a refused patch was touched: the call must return false and
    // leave all six elements as they were.
    std::memset(patch, 0xA5, sizeof(patch));
    const int fx = RealToFixed1616(c.x);
    const int fy = RealToFixed1616(c.y);
    EXPECT_EQ(image.ExtractPatchAtSubpixelFixed1616(fx, fy, 3, 2, patch), c.ok) << c.name;
    for (int i = 0; i < 6; ++i) {
      if (!c.ok) {
        EXPECT_EQ(patch[i], 0xA5) << c.name << " wrote element " << i;
      } else {
        // Samples are one whole pixel apart, so all share the fraction of the start position. The
        // patch is stored row by row, three to a row.
        const int px = fx + ((i % 3) << 16), py = fy + ((i / 3) << 16);
        EXPECT_EQ(patch[i], image.GetPixelInterpFixed1616(px, py)) << c.name << " " << i;
      }
    }
  }
}

TEST(ImageExtractPatchTest, SamplesARampExactly) {
  // I(x, y) = 4x - 8y - 100 on an int image: patch samples at quarter/half
  // offsets are exact, narrowed to short.
  Image<int> image(10, 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 10; ++x) image(x, y) = 4 * x - 8 * y - 100;
  }
  short patch[4 * 3];
  ASSERT_TRUE(image.ExtractPatchAtSubpixelFixed1616(RealToFixed1616(2.25f), RealToFixed1616(1.5f),
                                                    4, 3, patch));
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) {
      // This is the ramp at (2.25 + i, 1.5 + j): 4 * 0.25 adds 1 and 8 * 0.5 takes away 4. The
      // first sample is 8 + 1 - 8 - 4 - 100 = -103, a value that needs a signed patch type.
      const int expected = 4 * (2 + i) + 1 - 8 * (1 + j) - 4 - 100;
      EXPECT_EQ(patch[j * 4 + i], expected) << i << "," << j;
    }
  }
}

// The smoothing kernel straight from its definition, every coordinate
// clamped into the source.
void ReferenceSmoothed3x3(const Image<unsigned char>& src, Image<unsigned char>* dst) {
  const int W = src.GetWidth(), H = src.GetHeight();
  auto S = [&](int x, int y) {
    // x and y are by-value parameters, so clamping them here does not disturb the loops that call
    // S.
    x = x < 0 ? 0 : (x > W - 1 ? W - 1 : x);
    y = y < 0 ? 0 : (y > H - 1 ? H - 1 : y);
    return static_cast<int>(src(x, y));
  };
  // The weights add up to 16, so after the division by 16 a flat area keeps its value and the
  // result cannot exceed 255.
  static const int kKernel[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
  for (int y = 0; y < dst->GetHeight(); ++y) {
    for (int x = 0; x < dst->GetWidth(); ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        // Destination pixel (x, y) is centred on source pixel (2x, 2y), so neighbouring results
        // share a source column or row.
        for (int dx = -1; dx <= 1; ++dx) sum += kKernel[dy + 1][dx + 1] * S(2 * x + dx, 2 * y + dy);
      }
      (*dst)(x, y) = static_cast<unsigned char>(sum / 16);
    }
  }
}

// The destination may be half the source rounded down, rounded up, or smaller still. Rounded up,
// as in 9 to 5, the last centre is 2 * 4 = 8, the last source column, and its right neighbour has
// to be clamped. For 99 to 20 the kernel reads no further than column 39.
TEST(DownsampleSmoothed3x3Test, MatchesTheKernelOnAwkwardSizes) {
  struct Case {
    int src_w, src_h, dst_w, dst_h;
  } cases[] = {
      {1, 1, 1, 1},     {2, 2, 1, 1},     {3, 1, 1, 1},     {1, 5, 1, 2},     {7, 5, 3, 2},
      {9, 7, 5, 4},  // half rounded up: the last centre is the last column
      {33, 17, 16, 8},  {65, 9, 33, 5},   {66, 9, 33, 4},   {67, 3, 33, 1},   {68, 4, 34, 2},
      {70, 9, 35, 4},   {129, 3, 64, 1},  {130, 3, 65, 2},  {640, 480, 320, 240},
      {641, 31, 321, 16}, {99, 9, 20, 3},  // smaller than half
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.src_w) + "x" + std::to_string(c.src_h) + " -> " +
                             std::to_string(c.dst_w) + "x" + std::to_string(c.dst_h);
    Image<unsigned char> src(c.src_w, c.src_h);
    // Each case gets its own seed, and so its own image.
    FillRandom(&src, seed++);
    Image<unsigned char> got(c.dst_w, c.dst_h), want(c.dst_w, c.dst_h);
    got.DownsampleSmoothed3x3(src);
    ReferenceSmoothed3x3(src, &want);
    int mismatches = 0;
    for (int i = 0; i < want.data_size(); ++i) {
      // Counts every wrong pixel but prints only the first five, so one broken size does not flood
      // the output.
      if (got.data()[i] != want.data()[i] && mismatches++ < 5) {
        ADD_FAILURE() << name << ": pixel (" << i % c.dst_w << ", " << i / c.dst_w << ") is "
                      << int(got.data()[i]) << ", want " << int(want.data()[i]);
      }
    }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

TEST(DownsampleSmoothed3x3Test, ConstantStaysConstantAndBordersRepeat) {
  // With weights adding up to 16, each sum is 16 times the value and divides back exactly; 255
  // gives 4080, which is too large for a byte before the division.
  for (int value : {0, 1, 200, 255}) {
    Image<unsigned char> src(97, 23), dst(48, 11);
    src.Clear(static_cast<unsigned char>(value));
    dst.DownsampleSmoothed3x3(src);
    for (int i = 0; i < dst.data_size(); ++i) {
      ASSERT_EQ(dst.data()[i], value) << "value " << value << " element " << i;
    }
  }
  // A single bright top-left pixel: the clamped kernel weighs it 9 times at
  // (0, 0) (centre, two repeated edges, repeated corner): 9 * 16 / 16.
  Image<unsigned char> src(6, 4), dst(3, 2);
  src.Clear(0);
  src(0, 0) = 16;
  dst.DownsampleSmoothed3x3(src);
  EXPECT_EQ(dst(0, 0), 9);
  // Destination column 1 is centred on source column 2 and reads columns 1 to 3, so the bright
  // pixel in column 0 does not reach it. The same holds for row 1 in the next check.
  EXPECT_EQ(dst(1, 0), 0);
  EXPECT_EQ(dst(0, 1), 0);
  // One row, so every row offset repeats it (vertical weight 4). The last
  // column of a 5-wide source is the centre of destination column 2 and
  // repeats as its right neighbour: 4 * (2 * 8 + 8) / 16 = 6.
  Image<unsigned char> right(5, 1), right_dst(3, 1);
  right.Clear(0);
  right(4, 0) = 8;
  right_dst.DownsampleSmoothed3x3(right);
  EXPECT_EQ(right_dst(2, 0), 6);
  // Its kernel covers columns 1 to 3 and stops short of the bright column 4.
  EXPECT_EQ(right_dst(1, 0), 0);
}

// Every destination pixel is the 4 x 4 source block at (4x, 4y), sum >> 4.
TEST(DownsampleAveragedNeonTest, MatchesThePlainBlockAverage) {
  // All widths are at least 8, since narrower images are left untouched, as the next test shows.
  // Widths such as 9, 15 and 33 are not multiples of 8 and have columns left over at the end.
  struct Case {
    int width, height, extra_stride;
  } cases[] = {{8, 1, 0},  {8, 3, 5},  {9, 5, 0},  {15, 7, 3}, {16, 2, 0},
               {17, 3, 1}, {33, 9, 0}, {33, 1, 7}, {49, 5, 2}, {160, 3, 0}};
  unsigned seed = 100;
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             " stride +" + std::to_string(c.extra_stride);
    // The stride is in source bytes: four per destination pixel, plus padding that the filter must
    // skip. For width 8 and 5 extra bytes it is 37.
    const int src_stride = 4 * c.width + c.extra_stride;
    std::vector<unsigned char> src(static_cast<size_t>(src_stride) * 4 * c.height);
    std::mt19937 rng(seed++);
    for (unsigned char& p : src) p = static_cast<unsigned char>(rng() & 0xFF);
    // Saturated blocks reach the largest sum.
    for (int i = 0; i < 4 * src_stride && i < static_cast<int>(src.size()); ++i) {
      // Fills the first four columns of the first four rows, which is the block of pixel (0, 0).
      // Its sum is 16 * 255 = 4080, and 4080 >> 4 is 255.
      if ((i % src_stride) < 4) src[i] = 255;
    }
    Image<unsigned char> got(c.width, c.height);
    // Gives the destination a known content, so a pixel the filter skips does not hold leftover
    // memory.
    got.Clear(0);
    got.DownsampleAveragedNeon(src.data(), src_stride);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        int sum = 0;
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i) sum += src[(4 * y + j) * src_stride + 4 * x + i];
        }
        // The shift drops the remainder, so the average is rounded down: a sum of 31 gives 1.
        ASSERT_EQ(got(x, y), sum >> 4) << name << " at " << x << "," << y;
      }
    }
  }
}

// Below a width of 8 the call must write nothing. The source is 200 throughout, so any pixel that
// was averaged would change from 3 to 200.
TEST(DownsampleAveragedNeonTest, NarrowImagesAreLeftAlone) {
  std::vector<unsigned char> src(4 * 7 * 4 * 2, 200);
  Image<unsigned char> image(7, 2);
  image.Clear(3);
  image.DownsampleAveragedNeon(src.data(), 4 * 7);
  for (int i = 0; i < image.data_size(); ++i) EXPECT_EQ(image.data()[i], 3) << i;
}

}  // namespace
}  // namespace vistrel
