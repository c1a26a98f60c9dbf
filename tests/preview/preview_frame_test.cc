/*
 * Checks the preview conversions between NV21 and ARGB, the halving of NV21 frames and the test
 * for an all-zero luminance plane. The expected values come from two sources: small cases worked
 * by hand, and slow per-pixel loops whose output has to match the converters byte for byte. Inputs
 * are drawn from seeded generators, so a failure repeats with the same data. Later tests bound the
 * error of a conversion there and back, pass bad arguments and check that the output buffers stay
 * as they were, and run the conversions on several threads against results computed beforehand on
 * one.
 */
#include "preview/preview_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vistrel {
namespace preview {
namespace {

// --- Plain per-pixel forms of the conversions, written as the obvious loops.

uint32_t ReferencePixel(int y, int v_byte, int u_byte) {
  // Chroma is stored with an offset of 128, and the arithmetic is fixed point with 10 fraction
  // bits: 1192 / 1024 is the luminance gain above 16. The largest luminance term is 1192 * (255 -
  // 16) = 284888, so the sums stay far inside an int.
  const int v = v_byte - 128, u = u_byte - 128;
  const int c = y <= 16 ? 0 : 1192 * (y - 16);
  const int channel[3] = {c + 1634 * v, c - 833 * v - 400 * u, c + 2066 * u};
  uint32_t out[3];
  for (int i = 0; i < 3; ++i) {
    // The upper clamp comes before the shift: 262143 is 2^18 - 1, and 262143 >> 10 = 255. Negative
    // sums are replaced by 0 before the cast to unsigned, which would otherwise turn them into
    // huge values.
    out[i] = channel[i] < 0 ? 0u : static_cast<uint32_t>(std::min(channel[i], 262143) >> 10);
  }
  return 0xFF000000u | out[0] << 16 | out[1] << 8 | out[2];
}

// Reads the source in its own order and computes where each pixel lands. For 90 and 270 the result
// is h pixels wide and w high, so the row stride in the index is h rather than w.
std::vector<uint32_t> ReferenceYuvToArgb(const std::vector<uint8_t>& yuv, int w, int h,
                                         int rotation) {
  std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The chroma plane follows the h luminance rows, with one row for two rows of pixels and a
      // V, U byte pair for two columns. In a 4 x 2 frame, pixel (3, 1) gives 4 * (2 + 0) + 2 = 10:
      // V at byte 10, U at byte 11.
      const size_t chroma = static_cast<size_t>(w) * (h + y / 2) + (x & ~1);
      const uint32_t pixel = ReferencePixel(yuv[static_cast<size_t>(y) * w + x], yuv[chroma],
                                            yuv[chroma + 1]);
      size_t index;
      switch (rotation) {
        case 90:
          // Source column x becomes row w - 1 - x, and source row y becomes the column. In a 4 x 2
          // frame the top-right pixel (3, 0) goes to index 0 and (3, 1) to index 1.
          index = static_cast<size_t>(w - 1 - x) * h + y;
          break;
        case 180:
          // A half turn reverses the pixel order: index i goes to w * h - 1 - i.
          index = static_cast<size_t>(w) * h - 1 - (static_cast<size_t>(y) * w + x);
          break;
        case 270:
          // Source column x becomes row x, with the source rows running from right to left. In a 4
          // x 2 frame the bottom-left pixel (0, 1) goes to 0 * 2 + (2 - 1 - 1) = 0.
          index = static_cast<size_t>(x) * h + (h - 1 - y);
          break;
        default:
          // An angle other than 90, 180 and 270 lands here, so 45, -90 and 360 count as no
          // rotation; -90 is not taken for 270.
          index = static_cast<size_t>(y) * w + x;
          break;
      }
      argb[index] = pixel;
    }
  }
  return argb;
}

// Walks the image in 2 x 2 blocks, writing four luminance bytes and one V, U pair for each. Width
// and height have to be even, or the last column or row would be left at zero.
std::vector<uint8_t> ReferenceArgbToYuv(const std::vector<uint32_t>& argb, int w, int h) {
  std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2);
  for (int r = 0; r < h / 2; ++r) {
    for (int k = 0; k < w / 2; ++k) {
      int sum_r = 0, sum_g = 0, sum_b = 0;
      const int xs[4] = {2 * k, 2 * k + 1, 2 * k, 2 * k + 1};
      const int ys[4] = {2 * r, 2 * r, 2 * r + 1, 2 * r + 1};
      for (int i = 0; i < 4; ++i) {
        const uint32_t p = argb[static_cast<size_t>(ys[i]) * w + xs[i]];
        const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
        // The weights add up to 879, so white gives (879 * 255 >> 10) + 16 = 234, the largest
        // luminance; no clamp is needed.
        yuv[static_cast<size_t>(ys[i]) * w + xs[i]] =
            static_cast<uint8_t>(((263 * red + 516 * green + 100 * blue) >> 10) + 16);
        sum_r += red;
        sum_g += green;
        sum_b += blue;
      }
      const size_t chroma = static_cast<size_t>(w) * h + static_cast<size_t>(r) * w + 2 * k;
      // The colour sums cover four pixels, so the shift is 12: 10 bits for the fixed point and 2
      // for the average. A negative sum is rounded down, not towards zero. V stays within 128 -
      // 113 = 15 and 128 + 112 = 240, so the cast to a byte loses nothing.
      yuv[chroma] = static_cast<uint8_t>(128 + ((450 * sum_r - 377 * sum_g - 73 * sum_b) >> 12));
      yuv[chroma + 1] =
          static_cast<uint8_t>(128 + ((-152 * sum_r - 298 * sum_g + 449 * sum_b) >> 12));
    }
  }
  return yuv;
}

// w x h is the destination; the source is 2w x 2h.
std::vector<uint8_t> ReferenceHalf(const std::vector<uint8_t>& source, int w, int h) {
  // Each output byte is the truncated average of four source bytes. Their sum is at most 1020,
  // which would overflow a byte but is held in an int.
  std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 3 / 2);
  const size_t sw = 2 * static_cast<size_t>(w);
  const size_t source_chroma = 4 * static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const size_t a = 2 * y * sw + 2 * x, b = (2 * y + 1) * sw + 2 * x;
      dst[static_cast<size_t>(y) * w + x] =
          static_cast<uint8_t>((source[a] + source[a + 1] + source[b] + source[b + 1]) >> 2);
      if (x % 2 == 0 && y % 2 == 0) {
        for (int k = 0; k < 2; ++k) {
          // Destination chroma row y / 2 averages source chroma rows y and y + 1, as the source
          // has twice as many. Neighbours of the same kind are two bytes apart: with x = 2 and k =
          // 1, the U bytes at offsets 5 and 7 of both rows are averaged, never a V with a U.
          const size_t s0 = source_chroma + y * sw, s1 = source_chroma + (y + 1) * sw;
          dst[static_cast<size_t>(w) * h + (y / 2) * w + x + k] = static_cast<uint8_t>(
              (source[s0 + 2 * x + k] + source[s0 + 2 * x + 2 + k] + source[s1 + 2 * x + k] +
               source[s1 + 2 * x + 2 + k]) >>
              2);
        }
      }
    }
  }
  return dst;
}

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  // The C++ standard fixes the output sequence of mt19937, so one seed gives the same bytes on
  // every platform. The cast keeps the low byte of each draw.
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint32_t> RandomPixels(size_t n, uint32_t seed) {
  // The draws fill all 32 bits, so the alpha byte is random too and a conversion that let it leak
  // into its result would differ from the reference.
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = static_cast<uint32_t>(rng());
  return v;
}

// Frames whose chroma bytes sit near and at the clamping limits as well as
// in the middle, so that every clamp of the conversion is taken.
std::vector<uint8_t> TestFrame(int w, int h, uint32_t seed) {
  std::vector<uint8_t> yuv = RandomBytes(Nv21FrameSize(w, h), seed);
  // A second generator with a changed seed keeps the choice of replaced bytes from replaying the
  // draws that filled the frame.
  std::mt19937 rng(seed ^ 0x5EEDu);
  // Starting at w * h leaves the luminance fully random. About a quarter of the chroma bytes move
  // to 0 ... 7 or 248 ... 255.
  for (size_t i = static_cast<size_t>(w) * h; i < yuv.size(); ++i) {
    if (rng() % 4 == 0) yuv[i] = (rng() % 2) ? static_cast<uint8_t>(rng() % 8)
                                             : static_cast<uint8_t>(248 + rng() % 8);
  }
  return yuv;
}

std::string SizeName(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Width and height in pixels; both have to be even for an NV21 frame.
struct FrameSize {
  int w, h;
};

// Starts from the smallest NV21 frame, a single chroma pair. Widths such as 6 and 34 are not
// multiples of 8 or 16, so code that takes pixels in blocks is left with a remainder to handle.
constexpr FrameSize kSizes[] = {{2, 2}, {4, 2}, {6, 10}, {34, 18}, {640, 480}, {1920, 1080}};

// --- Worked pixels -------------------------------------------------------------

TEST(PreviewFrameTest, WorkedYuvPixels) {
  struct Case {
    const char* name;
    uint8_t y, v, u;
    uint32_t argb;
  } cases[] = {
      {"black: Y 16", 16, 128, 128, 0xFF000000u},
      {"below 16 counts as 16", 3, 128, 128, 0xFF000000u},
      {"Y 235: 1192 * 219 >> 10 = 254", 235, 128, 128, 0xFFFEFEFEu},
      // r = 284888 + 1634 * 127 clamps to 255; g = (284888 - 833 * 127) >> 10
      // = 174; b = 284888 clamps to 255.
      {"Y 255, V 255: red clamped high", 255, 255, 128, 0xFFFFAEFFu},
      // r = -1634 * 128 < 0; g = 833 * 128 >> 10 = 104; b = 0.
      {"Y 16, V 0: red clamped at zero", 16, 0, 128, 0xFF006800u},
      // b = 1192 * 100 - 2066 * 128 < 0; g = (119200 + 51200) >> 10 = 166;
      // r = 119200 >> 10 = 116.
      {"Y 116, U 0: blue clamped at zero", 116, 128, 0, 0xFF74A600u},
  };
  for (const Case& c : cases) {
    // A 2 x 2 frame: four luminance bytes, then one V and one U. Its pixels are all equal, so each
    // rotation must give the same four values and only the arithmetic is under test.
    std::vector<uint8_t> yuv = {c.y, c.y, c.y, c.y, c.v, c.u};
    for (int rotation : {0, 90, 180, 270}) {
      std::vector<uint32_t> argb(4, 0);
      ASSERT_TRUE(ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(), argb.size(),
                                              2, 2, rotation));
      for (uint32_t p : argb) {
        EXPECT_EQ(p, c.argb) << c.name << " rotation " << rotation << ": got " << std::hex << p;
      }
    }
  }
}

TEST(PreviewFrameTest, QuarterAndHalfTurnsOfA4x2Frame) {
  // Eight distinct grey levels, V = U = 128; pixel i of the source is
  // (x, y) = (i % 4, i / 4).
  std::vector<uint8_t> yuv = {20, 60, 100, 140, 180, 200, 220, 240, 128, 128, 128, 128};
  std::vector<uint32_t> grey(8);
  // The expected greys come from the reference, so this test is about positions alone. The eight
  // values differ from each other, and a pixel in the wrong place cannot go unnoticed.
  for (int i = 0; i < 8; ++i) grey[i] = ReferencePixel(yuv[i], 128, 128);
  struct Case {
    int rotation;
    int source_of[8];  // destination index -> source pixel
  } cases[] = {
      // 2 wide, 4 high; the top-left pixel is the source's top-right.
      {90, {3, 7, 2, 6, 1, 5, 0, 4}},
      {180, {7, 6, 5, 4, 3, 2, 1, 0}},
      // 2 wide, 4 high; the top-left pixel is the source's bottom-left.
      {270, {4, 0, 5, 1, 6, 2, 7, 3}},
      {0, {0, 1, 2, 3, 4, 5, 6, 7}},
      {45, {0, 1, 2, 3, 4, 5, 6, 7}},
      {-90, {0, 1, 2, 3, 4, 5, 6, 7}},
      {360, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> argb(8, 0);
    ASSERT_TRUE(
        ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(), 8, 4, 2, c.rotation));
    // For 90 degrees, index 1 expects source pixel 7, which is (3, 1): row 4 - 1 - 3 = 0, column
    // 1.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(argb[i], grey[c.source_of[i]]) << "rotation " << c.rotation << " index " << i;
    }
  }
}

TEST(PreviewFrameTest, WorkedArgbBlocks) {
  struct Case {
    const char* name;
    uint32_t pixel;
    uint8_t y, v, u;
  } cases[] = {
      // Y = (879 * 255 >> 10) + 16; the V coefficients add up to 0, the U ones
      // to -1 and -1020 >> 12 = -1.
      {"white", 0xFFFFFFFFu, 234, 128, 127},
      {"black", 0xFF000000u, 16, 128, 128},
      {"alpha is ignored", 0x00FFFFFFu, 234, 128, 127},
      // Y = (263 * 255 >> 10) + 16 = 81; V = 128 + (459000 >> 12) = 240;
      // U = 128 + floor(-155040 / 4096) = 90.
      {"red", 0xFFFF0000u, 81, 240, 90},
      // Y = (100 * 255 >> 10) + 16 = 40; V = 128 + floor(-74460 / 4096) = 109;
      // U = 128 + (457980 >> 12) = 239.
      {"blue", 0xFF0000FFu, 40, 109, 239},
  };
  for (const Case& c : cases) {
    // Four equal pixels make each chroma sum four times the pixel's value, which is why the worked
    // numbers use 1020 = 4 * 255 before the shift by 12.
    const std::vector<uint32_t> argb(4, c.pixel);
    std::vector<uint8_t> yuv(6, 0);
    ASSERT_TRUE(ConvertARGB8888ToYuv(argb.data(), argb.size(), yuv.data(), yuv.size(), 2, 2));
    const std::vector<uint8_t> expected = {c.y, c.y, c.y, c.y, c.v, c.u};
    EXPECT_EQ(yuv, expected) << c.name;
  }
}

TEST(PreviewFrameTest, WorkedDownsampleAndEmptyFrames) {
  std::vector<uint8_t> source(Nv21FrameSize(4, 4), 200);
  // Bytes 0, 1, 4 and 5 are the top-left 2 x 2 block of a source 4 bytes wide. The other bytes are
  // 200, so a read outside the block would push the average of 1 up.
  source[0] = 0, source[1] = 1, source[4] = 2, source[5] = 3;
  std::vector<uint8_t> half(Nv21FrameSize(2, 2), 0);
  ASSERT_TRUE(DownsampleYuvFrameByHalf(source.data(), source.size(), half.data(), half.size(), 2,
                                       2));
  EXPECT_EQ(half[0], 1);  // (0 + 1 + 2 + 3) >> 2
  EXPECT_EQ(half[1], 200);
  EXPECT_EQ(half[4], 200);  // chroma

  // Only the luminance plane counts.
  std::vector<uint8_t> frame(Nv21FrameSize(6, 4), 0);
  // Byte 24 = 6 * 4 is the first after the luminance plane, and byte 23, set below, is the last
  // inside it; the two together pin the border exactly.
  std::fill(frame.begin() + 24, frame.end(), 0x80);
  EXPECT_TRUE(IsEmpty(frame.data(), frame.size(), 6, 4));
  frame[23] = 1;
  EXPECT_FALSE(IsEmpty(frame.data(), frame.size(), 6, 4));
  // A plane alone (no chroma) and odd sizes are fine here.
  std::vector<uint8_t> plane(35, 0);
  EXPECT_TRUE(IsEmpty(plane.data(), plane.size(), 7, 5));
}

// --- The conversions against the plain loops -----------------------------------

TEST(PreviewFrameTest, YuvToArgbMatchesReferenceOnEveryRotation) {
  uint32_t seed = 1;
  for (const FrameSize& s : kSizes) {
    const std::vector<uint8_t> yuv = TestFrame(s.w, s.h, seed++);
    // 45 and -90 go through the fallback of both sides, which must agree that these are no
    // rotation.
    for (int rotation : {0, 90, 180, 270, 45, -90}) {
      std::vector<uint32_t> argb(static_cast<size_t>(s.w) * s.h, 0);
      ASSERT_TRUE(ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(), argb.size(),
                                              s.w, s.h, rotation));
      const std::vector<uint32_t> expected = ReferenceYuvToArgb(yuv, s.w, s.h, rotation);
      const auto mismatch = std::mismatch(argb.begin(), argb.end(), expected.begin());
      EXPECT_TRUE(mismatch.first == argb.end())
          << SizeName(s.w, s.h) << " rotation " << rotation << ": first difference at index "
          << (mismatch.first - argb.begin());
    }
  }
}

// Every (Y, V, U) combination: one frame per V, whose chroma row r holds
// U = 0 ... 255 and whose luminance row pair r gives each pair the values
// 2r, 2r + 1 (top) and 255 - 2r, 254 - 2r (bottom).
TEST(PreviewFrameTest, YuvToArgbIsExactForEveryInputByte) {
  // With 128 row pairs and 256 chroma pairs, one frame holds each (Y, U) combination twice. The
  // bottom row runs downwards so that a Y value appears once in an even column and once in an odd
  // one: 0 is at the left of the pair for r = 0 and at the right of the pair for r = 127.
  const int w = 512, h = 256;
  std::vector<uint8_t> yuv(Nv21FrameSize(w, h));
  std::vector<uint32_t> argb(w * h);
  for (int v = 0; v < 256; ++v) {
    for (int r = 0; r < h / 2; ++r) {
      for (int k = 0; k < w / 2; ++k) {
        yuv[2 * r * w + 2 * k] = static_cast<uint8_t>(2 * r);
        yuv[2 * r * w + 2 * k + 1] = static_cast<uint8_t>(2 * r + 1);
        yuv[(2 * r + 1) * w + 2 * k] = static_cast<uint8_t>(255 - 2 * r);
        yuv[(2 * r + 1) * w + 2 * k + 1] = static_cast<uint8_t>(254 - 2 * r);
        yuv[w * h + r * w + 2 * k] = static_cast<uint8_t>(v);
        yuv[w * h + r * w + 2 * k + 1] = static_cast<uint8_t>(k);
      }
    }
    ASSERT_TRUE(ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(), argb.size(), w,
                                            h, 0));
    const std::vector<uint32_t> expected = ReferenceYuvToArgb(yuv, w, h, 0);
    const auto mismatch = std::mismatch(argb.begin(), argb.end(), expected.begin());
    // FAIL leaves the test at the first difference, so an error in the arithmetic is reported once
    // instead of for each of the 256 frames. Two columns share a U, hence (i % w) / 2 recovers it
    // from the index.
    if (mismatch.first != argb.end()) {
      const size_t i = mismatch.first - argb.begin();
      FAIL() << "Y " << int(yuv[i]) << " V " << v << " U " << (i % w) / 2 << ": got " << std::hex
             << *mismatch.first << ", expected " << *mismatch.second;
    }
  }
}

// Every colour once, for the luminance: one 256 x 256 image per red value,
// green down the rows and blue along them.
TEST(PreviewFrameTest, ArgbToYuvIsExactForEveryColour) {
  // 256 images of 65536 pixels make up the 2^24 colours. The chroma bytes are compared as well,
  // but here they are only seen for blocks of neighbouring greens and blues; the random images of
  // the next test mix the colours within a block.
  const int w = 256, h = 256;
  std::vector<uint32_t> argb(w * h);
  std::vector<uint8_t> yuv(Nv21FrameSize(w, h));
  for (uint32_t red = 0; red < 256; ++red) {
    for (uint32_t g = 0; g < 256; ++g) {
      for (uint32_t b = 0; b < 256; ++b) argb[g * w + b] = 0xFF000000u | red << 16 | g << 8 | b;
    }
    ASSERT_TRUE(ConvertARGB8888ToYuv(argb.data(), argb.size(), yuv.data(), yuv.size(), w, h));
    const std::vector<uint8_t> expected = ReferenceArgbToYuv(argb, w, h);
    const auto mismatch = std::mismatch(yuv.begin(), yuv.end(), expected.begin());
    ASSERT_TRUE(mismatch.first == yuv.end())
        << "red " << red << ": first difference at byte " << (mismatch.first - yuv.begin());
  }
}

TEST(PreviewFrameTest, ArgbToYuvMatchesReference) {
  uint32_t seed = 100;
  for (const FrameSize& s : kSizes) {
    std::vector<uint32_t> argb = RandomPixels(static_cast<size_t>(s.w) * s.h, seed++);
    // Some saturated blocks, where the chroma sums reach their limits.
    const uint32_t extremes[] = {0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF00FF00u,
                                 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    // Overwrites whole 2 x 2 blocks in the first two rows, since a single saturated pixel would be
    // averaged away. The bound on 2 * k + 1 keeps narrow images inside their row: a width of 2
    // takes one block, 6 takes three, 34 all eight.
    for (int k = 0; k < 8 && 2 * k + 1 < s.w; ++k) {
      argb[2 * k] = argb[2 * k + 1] = argb[s.w + 2 * k] = argb[s.w + 2 * k + 1] = extremes[k];
    }
    std::vector<uint8_t> yuv(Nv21FrameSize(s.w, s.h), 0);
    ASSERT_TRUE(ConvertARGB8888ToYuv(argb.data(), argb.size(), yuv.data(), yuv.size(), s.w, s.h));
    const std::vector<uint8_t> expected = ReferenceArgbToYuv(argb, s.w, s.h);
    const auto mismatch = std::mismatch(yuv.begin(), yuv.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == yuv.end())
        << SizeName(s.w, s.h) << ": first difference at byte " << (mismatch.first - yuv.begin());
  }
}

TEST(PreviewFrameTest, DownsampleMatchesReference) {
  uint32_t seed = 200;
  for (const FrameSize& s : kSizes) {
    // The listed sizes as destinations, and 1920 x 1080 as the source.
    const int w = s.w == 1920 ? 960 : s.w, h = s.w == 1920 ? 540 : s.h;
    // The size passed to the call is the destination's, so the source needs twice the width and
    // height, four times the bytes.
    const std::vector<uint8_t> source = RandomBytes(Nv21FrameSize(2 * w, 2 * h), seed++);
    std::vector<uint8_t> dst(Nv21FrameSize(w, h), 0);
    ASSERT_TRUE(DownsampleYuvFrameByHalf(source.data(), source.size(), dst.data(), dst.size(), w,
                                         h));
    const std::vector<uint8_t> expected = ReferenceHalf(source, w, h);
    const auto mismatch = std::mismatch(dst.begin(), dst.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == dst.end())
        << "destination " << SizeName(w, h) << ": first difference at byte "
        << (mismatch.first - dst.begin());
  }
}

// In place and in overlapping buffers (the same Java array passed as both,
// which the device may hand over without a copy): the reference's result.
TEST(PreviewFrameTest, DownsampleIntoTheSourceItself) {
  uint32_t seed = 300;
  for (const FrameSize& s : kSizes) {
    const int w = s.w == 1920 ? 960 : s.w, h = s.w == 1920 ? 540 : s.h;
    const size_t source_size = Nv21FrameSize(2 * w, 2 * h), size = Nv21FrameSize(w, h);
    const std::vector<uint8_t> source = RandomBytes(source_size, seed++);
    // Computed from the untouched source before the call, because the call overwrites part of its
    // own input.
    const std::vector<uint8_t> expected = ReferenceHalf(source, w, h);
    // The destination at the start, in the middle and at the end of the
    // source's bytes.
    for (const size_t offset : {size_t{0}, (source_size - size) / 2, source_size - size}) {
      // A fresh copy for each offset, as the previous call has changed the bytes. For a 2 x 2
      // destination the source has 24 bytes and the offsets are 0, 9 and 18. At 18 the output lies
      // on the source's chroma, bytes 16 to 23, so writing the luminance first would destroy
      // chroma that is still to be read.
      std::vector<uint8_t> buffer = source;
      ASSERT_TRUE(DownsampleYuvFrameByHalf(buffer.data(), buffer.size(), buffer.data() + offset,
                                           size, w, h));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + offset))
          << "destination " << SizeName(w, h) << " at byte " << offset << " of the source";
    }
  }
}

TEST(PreviewFrameTest, IsEmptyFindsAnyNonZeroLuminanceByte) {
  for (const FrameSize& s : kSizes) {
    const size_t plane = static_cast<size_t>(s.w) * s.h;
    std::vector<uint8_t> frame(Nv21FrameSize(s.w, s.h), 0);
    // Non-zero chroma makes the call return false if it reads past the luminance plane.
    std::fill(frame.begin() + plane, frame.end(), 0xFF);
    EXPECT_TRUE(IsEmpty(frame.data(), frame.size(), s.w, s.h)) << SizeName(s.w, s.h);
    // The first and last bytes, one in the middle, the first of the last
    // block of 1024 and the last of the first.
    const size_t positions[] = {0, plane / 2, plane - 1, (plane - 1) / 1024 * 1024,
                                std::min<size_t>(1023, plane - 1)};
    for (size_t at : positions) {
      // 1 has just the lowest bit set, 0x80 just the highest and 0xFF all of them, so a check that
      // looks at part of a byte or depends on its sign fails for one of them.
      for (uint8_t value : {1, 0x80, 0xFF}) {
        frame[at] = value;
        EXPECT_FALSE(IsEmpty(frame.data(), frame.size(), s.w, s.h))
            << SizeName(s.w, s.h) << " byte " << at << " = " << int(value);
        // Cleared again so that each check sees exactly one non-zero byte. On small planes some
        // positions coincide, which only repeats a check.
        frame[at] = 0;
      }
    }
  }
}

// ARGB -> NV21 -> ARGB on images whose 2 x 2 blocks are uniform, so that only
// the fixed-point arithmetic separates the result from the input. Derivation
// of the bound for each channel:
//   forward, with exact values Ly = (263 R + 516 G + 100 B) / 1024 and
//   Lv, Lu likewise from the chroma rows (the block sums are four times the
//   pixel): Y - 16 = Ly - ey, V - 128 = Lv - ev, U - 128 = Lu - eu, each e in
//   [0, 1) from the floor;
//   back: channel = floor((1192 (Y - 16) + cv (V - 128) + cu (U - 128)) / 1024)
//   = floor(x + D x + Q), where D is the deviation of the product of the two
//   matrices from the identity (it does not cancel exactly) and
//   Q = -(1192 ey + cv ev + cu eu) / 1024.
// So the error lies in (min(D x) + min(Q) - 1, max(D x) + max(Q)], with the
// extremes of D x over the colour cube taken at its corners. Clamping only
// moves a channel towards the input.
TEST(PreviewFrameTest, RoundTripStaysWithinTheFixedPointError) {
  // The rows of forward give Y, V and U, its columns R, G and B; back has them the other way
  // round. Both are scaled by 1024, hence the division by 1024 * 1024 in the product. These are
  // copies of the conversion's coefficients and have to change with them, or the bound no longer
  // applies.
  const double forward[3][3] = {{263, 516, 100}, {450, -377, -73}, {-152, -298, 449}};
  const double back[3][3] = {{1192, 1634, 0}, {1192, -833, -400}, {1192, 0, 2066}};
  int low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    double d_min = 0, d_max = 0, q_min = 0, q_max = 0;
    for (int j = 0; j < 3; ++j) {
      double d = -(c == j ? 1.0 : 0.0);
      for (int k = 0; k < 3; ++k) d += back[c][k] * forward[k][j] / (1024.0 * 1024.0);
      (d < 0 ? d_min : d_max) += 255 * d;
      // -b e / 1024 with e in [0, 1): down to -b / 1024 for b > 0, up to it
      // for b < 0.
      if (back[c][j] > 0) q_min -= back[c][j] / 1024.0;
      // Red has only positive weights, so its q_min is -(1192 + 1634) / 1024 = -2.76 and its q_max
      // 0. Green has two negative ones, which give a q_max of (833 + 400) / 1024 = 1.20, and so a
      // result that can exceed the input.
      if (back[c][j] < 0) q_max -= back[c][j] / 1024.0;
    }
    // Errors are integers: strictly above the lower limit, at most the upper.
    low[c] = static_cast<int>(std::floor(d_min + q_min - 1)) + 1;
    // For red, d_max is about 0.05 and the limit is 0. For green, 1.20 + 0.10 = 1.30 gives 1. On
    // the lower side red has floor(-0.25 - 2.76 - 1) + 1 = floor(-4.01) + 1 = -4.
    high[c] = static_cast<int>(std::floor(d_max + q_max));
  }
  // Red and blue: -4 ... 0; green: -2 ... 1.
  EXPECT_EQ(low[0], -4);
  // The literal limits catch a slip in the derivation itself, which would otherwise just widen or
  // shift the range that the loop below accepts.
  EXPECT_EQ(high[0], 0);
  EXPECT_EQ(low[1], -2);
  EXPECT_EQ(high[1], 1);
  EXPECT_EQ(low[2], -4);
  EXPECT_EQ(high[2], 0);

  const int w = 64, h = 48;
  std::mt19937 rng(7);
  int seen_low[3] = {0, 0, 0}, seen_high[3] = {0, 0, 0};
  for (int round = 0; round < 20; ++round) {
    std::vector<uint32_t> argb(w * h);
    for (int by = 0; by < h; by += 2) {
      for (int bx = 0; bx < w; bx += 2) {
        const uint32_t p = static_cast<uint32_t>(rng());
        // The whole block gets one colour, because averaging the chroma of different pixels would
        // add an error that the bound does not cover.
        argb[by * w + bx] = argb[by * w + bx + 1] = argb[(by + 1) * w + bx] =
            argb[(by + 1) * w + bx + 1] = p;
      }
    }
    std::vector<uint8_t> yuv(Nv21FrameSize(w, h));
    std::vector<uint32_t> back_argb(w * h);
    ASSERT_TRUE(ConvertARGB8888ToYuv(argb.data(), argb.size(), yuv.data(), yuv.size(), w, h));
    ASSERT_TRUE(ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), back_argb.data(),
                                            back_argb.size(), w, h, 0));
    for (int i = 0; i < w * h; ++i) {
      // The input's alpha is random and NV21 has no place for it, so the way back must set it to
      // opaque.
      EXPECT_EQ(back_argb[i] >> 24, 0xFFu);
      for (int c = 0; c < 3; ++c) {
        // Red, green and blue sit at bits 16, 8 and 0. The subtraction is done in int, as the
        // error is usually negative.
        const int shift = 16 - 8 * c;
        const int error = static_cast<int>((back_argb[i] >> shift) & 0xFF) -
                          static_cast<int>((argb[i] >> shift) & 0xFF);
        seen_low[c] = std::min(seen_low[c], error);
        seen_high[c] = std::max(seen_high[c], error);
        ASSERT_GE(error, low[c]) << "channel " << c << " pixel " << std::hex << argb[i];
        ASSERT_LE(error, high[c]) << "channel " << c << " pixel " << std::hex << argb[i];
      }
    }
  }
  // The bound is close: random colours come within one of it.
  for (int c = 0; c < 3; ++c) {
    // Without this check a bound that is far too wide would pass unnoticed.
    EXPECT_LE(seen_low[c], low[c] + 1) << "channel " << c;
  }
}

// --- Bad input -------------------------------------------------------------------

constexpr uint8_t kUntouched = 0xA5;

TEST(PreviewFrameTest, BadYuvToArgbCallsWriteNothing) {
  // The buffers hold exactly one 4 x 2 frame, 12 bytes and 8 pixels, and each case spoils one
  // argument. The odd sizes 3 x 2 and 2 x 3 need just 6 pixels and would fit, so the parity alone
  // must reject them. 2^30 x 2^30 is 2^60 pixels, a product that wraps to 0 in 32 bits.
  const std::vector<uint8_t> yuv(Nv21FrameSize(4, 2), 100);
  struct Case {
    const char* name;
    bool null_yuv, null_argb;
    size_t yuv_size, argb_size;
    int w, h;
  } cases[] = {
      {"null frame", true, false, 12, 8, 4, 2},
      {"null image", false, true, 12, 8, 4, 2},
      {"frame one byte short", false, false, 11, 8, 4, 2},
      {"image one pixel short", false, false, 12, 7, 4, 2},
      {"width 0", false, false, 12, 8, 0, 2},
      {"height 0", false, false, 12, 8, 4, 0},
      {"negative width", false, false, 12, 8, -4, 2},
      {"negative height", false, false, 12, 8, 4, -2},
      {"odd width", false, false, 12, 8, 3, 2},
      {"odd height", false, false, 12, 8, 2, 3},
      {"frame far too large", false, false, 12, 8, 1 << 30, 1 << 30},
  };
  for (const Case& c : cases) {
    for (int rotation : {0, 90, 180, 270}) {
      // The image keeps its 8 pixels even where the case claims 7, so a write beyond the claimed
      // size lands in memory the test owns and shows up in the comparison.
      std::vector<uint32_t> argb(8, 0xA5A5A5A5u);
      EXPECT_FALSE(ConvertYuvToRotatedARGB8888(c.null_yuv ? nullptr : yuv.data(), c.yuv_size,
                                               c.null_argb ? nullptr : argb.data(), c.argb_size,
                                               c.w, c.h, rotation))
          << c.name;
      EXPECT_EQ(argb, std::vector<uint32_t>(8, 0xA5A5A5A5u)) << c.name;
    }
  }
}

TEST(PreviewFrameTest, BadArgbToYuvCallsWriteNothing) {
  // As above, the odd sizes 3 x 2 and 4 x 1 would fit into the buffers, so their rejection can
  // come only from the parity check.
  const std::vector<uint32_t> argb(8, 0xFF808080u);
  struct Case {
    const char* name;
    bool null_argb, null_yuv;
    size_t argb_size, yuv_size;
    int w, h;
  } cases[] = {
      {"null image", true, false, 8, 12, 4, 2},  {"null frame", false, true, 8, 12, 4, 2},
      {"image short", false, false, 7, 12, 4, 2}, {"frame short", false, false, 8, 11, 4, 2},
      {"width 0", false, false, 8, 12, 0, 2},     {"negative height", false, false, 8, 12, 4, -2},
      {"odd width", false, false, 8, 12, 3, 2},   {"odd height", false, false, 8, 12, 4, 1},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so that a write in one does not make the following ones fail.
    std::vector<uint8_t> yuv(12, kUntouched);
    EXPECT_FALSE(ConvertARGB8888ToYuv(c.null_argb ? nullptr : argb.data(), c.argb_size,
                                      c.null_yuv ? nullptr : yuv.data(), c.yuv_size, c.w, c.h))
        << c.name;
    EXPECT_EQ(yuv, std::vector<uint8_t>(12, kUntouched)) << c.name;
  }
}

TEST(PreviewFrameTest, BadDownsampleCallsWriteNothing) {
  // Destination 4 x 2 (12 bytes) from a source of 8 x 4 (48 bytes).
  const std::vector<uint8_t> source(48, 10);
  // w and h are the destination's. The case with 12 source bytes would be accepted by a check that
  // took them for the source's size.
  struct Case {
    const char* name;
    bool null_source, null_dst;
    size_t source_size, dst_size;
    int w, h;
  } cases[] = {
      {"null source", true, false, 48, 12, 4, 2},
      {"null destination", false, true, 48, 12, 4, 2},
      {"source of the destination's size", false, false, 12, 12, 4, 2},
      {"source one byte short", false, false, 47, 12, 4, 2},
      {"destination one byte short", false, false, 48, 11, 4, 2},
      {"odd destination height", false, false, 48, 12, 4, 1},
      {"odd destination width", false, false, 48, 12, 3, 2},
      {"width 0", false, false, 48, 12, 0, 2},
      {"negative height", false, false, 48, 12, 4, -2},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> dst(12, kUntouched);
    EXPECT_FALSE(DownsampleYuvFrameByHalf(c.null_source ? nullptr : source.data(), c.source_size,
                                          c.null_dst ? nullptr : dst.data(), c.dst_size, c.w,
                                          c.h))
        << c.name;
    EXPECT_EQ(dst, std::vector<uint8_t>(12, kUntouched)) << c.name;
  }
}

TEST(PreviewFrameTest, IsEmptyIsFalseForAPlaneItCannotReadWhole) {
  // The bytes are all zero, so a true result would mean that the call read them despite the bad
  // size. -4 x -4 multiplies to 16, exactly the size given, so the signs have to be checked before
  // the product. INT_MAX * INT_MAX wraps to 1 in 32 bits and would then seem to fit.
  const std::vector<uint8_t> zeros(16, 0);
  struct Case {
    const char* name;
    const uint8_t* frame;
    size_t size;
    int w, h;
  } cases[] = {
      {"null", nullptr, 16, 4, 4},          {"one byte short", zeros.data(), 15, 4, 4},
      {"width 0", zeros.data(), 16, 0, 4},  {"height 0", zeros.data(), 16, 4, 0},
      {"negative", zeros.data(), 16, -4, -4}, {"huge", zeros.data(), 16, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) EXPECT_FALSE(IsEmpty(c.frame, c.size, c.w, c.h)) << c.name;
}

TEST(PreviewFrameTest, LongerBuffersAreUsedOnlyUpToTheFrame) {
  const int w = 6, h = 4;
  const size_t frame = Nv21FrameSize(w, h);
  std::vector<uint8_t> yuv = TestFrame(w, h, 9);
  // Five extra bytes that belong to no frame: a size above the required one must be accepted, not
  // only an exact match.
  yuv.resize(frame + 5, 0xEE);
  std::vector<uint32_t> argb(w * h + 3, 0xA5A5A5A5u);
  ASSERT_TRUE(ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(), argb.size(), w, h,
                                          90));
  // The 6 x 4 frame fills 24 pixels; the three after them must keep their pattern.
  for (size_t i = w * h; i < argb.size(); ++i) EXPECT_EQ(argb[i], 0xA5A5A5A5u) << i;

  std::vector<uint8_t> out(frame + 4, kUntouched);
  ASSERT_TRUE(ConvertARGB8888ToYuv(argb.data(), argb.size(), out.data(), out.size(), w, h));
  for (size_t i = frame; i < out.size(); ++i) EXPECT_EQ(out[i], kUntouched) << i;

  std::vector<uint8_t> half(Nv21FrameSize(2, 2) + 4, kUntouched);
  // Both buffers are longer than needed, 24 + 7 and 6 + 4 bytes, so neither length can be used to
  // derive the frame's dimensions.
  const std::vector<uint8_t> source = RandomBytes(Nv21FrameSize(4, 4) + 7, 3);
  ASSERT_TRUE(DownsampleYuvFrameByHalf(source.data(), source.size(), half.data(), half.size(), 2,
                                       2));
  for (size_t i = Nv21FrameSize(2, 2); i < half.size(); ++i) EXPECT_EQ(half[i], kUntouched) << i;
}

TEST(PreviewFrameTest, FrameSizesAreComputedWithoutOverflow) {
  EXPECT_EQ(Nv21FrameSize(4, 2), 12u);
  EXPECT_EQ(Nv21FrameSize(1920, 1080), 3110400u);
  // 0 is the answer for sizes that make no frame: odd, zero or negative. Two negative sides have a
  // positive product, so the signs count one by one.
  EXPECT_EQ(Nv21FrameSize(3, 2), 0u);
  EXPECT_EQ(Nv21FrameSize(4, 0), 0u);
  EXPECT_EQ(Nv21FrameSize(-2, -2), 0u);
  if (sizeof(size_t) >= 8) {
    const uint64_t side = INT_MAX - 1;  // even
    // About 6.9 * 10^18, which fits 64 bits. The product is even, so halving it first loses
    // nothing.
    EXPECT_EQ(Nv21FrameSize(INT_MAX - 1, INT_MAX - 1), side * side / 2 * 3);
  } else {
    // 65536 * 65536 = 2^32 wraps to 0 in a 32-bit size_t, and the true size cannot be represented,
    // so the answer is 0.
    EXPECT_EQ(Nv21FrameSize(65536, 65536), 0u);
  }
}

// --- Threads -----------------------------------------------------------------------

TEST(PreviewFrameTest, ThreadsConvertingDifferentFramesAgreeWithOneThread) {
  constexpr int kThreads = 6;
  // One thread's input together with its results, so that a thread shares no output buffer with
  // another.
  struct Work {
    int w, h, rotation;
    std::vector<uint8_t> yuv;
    std::vector<uint32_t> argb;
    std::vector<uint8_t> back, half;
    bool empty;
  };
  // Captures nothing and touches only its argument, so the threads can call it at the same time.
  // It clears the outputs first; without that, a Work copied with finished results would compare
  // equal even if a conversion wrote nothing.
  auto run = [](Work& work) {
    work.argb.assign(static_cast<size_t>(work.w) * work.h, 0);
    work.back.assign(work.yuv.size(), 0);
    work.half.assign(Nv21FrameSize(work.w / 2, work.h / 2), 0);
    bool ok = ConvertYuvToRotatedARGB8888(work.yuv.data(), work.yuv.size(), work.argb.data(),
                                          work.argb.size(), work.w, work.h, work.rotation);
    // The turned image has the frame's pixel count either way; convert it back
    // with the frame's dimensions as a further stateless operation.
    ok = ok && ConvertARGB8888ToYuv(work.argb.data(), work.argb.size(), work.back.data(),
                                    work.back.size(), work.w, work.h);
    ok = ok && DownsampleYuvFrameByHalf(work.yuv.data(), work.yuv.size(), work.half.data(),
                                        work.half.size(), work.w / 2, work.h / 2);
    work.empty = IsEmpty(work.half.data(), work.half.size(), work.w / 2, work.h / 2);
    return ok;
  };
  std::vector<Work> expected(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    Work& work = expected[t];
    // Steps of 4 keep the halved sides even as well, which the downsampling needs: t = 1 gives 324
    // x 236 and half of it 162 x 118. Each thread has its own size, so a buffer or size shared
    // inside the conversions would show up as a difference.
    work.w = 320 + 4 * t;
    work.h = 240 - 4 * t;
    work.rotation = 90 * (t % 4);
    work.yuv = TestFrame(work.w, work.h, 1000 + t);
    ASSERT_TRUE(run(work));
  }
  std::vector<Work> actual(expected);
  // One int for each thread: separate elements may be written at the same time without a data
  // race, which would not hold for the packed bits of std::vector<bool>.
  std::vector<int> ok(kThreads, 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; the
    // vectors are captured by reference and outlive the threads through the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        Work work = actual[t];
        if (!run(work) || work.argb != expected[t].argb || work.back != expected[t].back ||
            work.half != expected[t].half || work.empty != expected[t].empty) {
          // Never set back to 1, so a single wrong round out of four is enough to fail the thread.
          ok[t] = 0;
        }
      }
    });
  }
  // The joins come before ok is read: they make the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ok[t], 1) << "thread " << t;
}

}  // namespace
}  // namespace preview
}  // namespace vistrel
