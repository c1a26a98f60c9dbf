/*
 * Checks that the image reducers (halving, quartering) and the splitter of interleaved bytes give
 * the right pixels, and that each SIMD form agrees with its scalar form. Small hand-computed
 * images pin down the scalar results first, and randomised images then use those scalar results as
 * the reference for the SIMD ones. Destinations start out filled with a guard value, so comparing
 * whole buffers also catches writes outside the view. The remaining tests cover refusals: null
 * outputs, wrong sizes, the logged message and the aborts of the scalar reducers.
 */
#include "alignment/image_sampler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "alignment/neon/image_sampler_neon.h"
#include "foundation/android_log_stream.h"
#include "support/captured_log.h"
#include "support/guarded_plane.h"

namespace vistrel {
namespace client_vision {
namespace image_sampler {
namespace {

using vistrel_test::CapturedLog;

using vistrel_test::Plane;

// The 4 x 4 image with rows (0 1 2 3), (4 5 6 7), ...
Plane<unsigned char> Ramp4x4() {
  Plane<unsigned char> p(4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) p.at(x, y) = static_cast<unsigned char>(4 * y + x);
  }
  return p;
}

// Each half pixel is the truncated mean of a 2 x 2 block: the top left one sums 0 + 1 + 4 + 5 =
// 10, and 10 >> 2 = 2. The bottom right one sums 10 + 11 + 14 + 15 = 50, which gives 12.
TEST(ImageSamplerTest, HalfAndQuarterOfTheRamp) {
  Plane<unsigned char> src = Ramp4x4();
  Plane<unsigned char> half(2, 2);
  NTSubImage<unsigned char> half_view = half.view();
  // The extra parentheses keep the comma between the template arguments from being read as a
  // separator of macro arguments.
  ASSERT_TRUE((HalfSample<unsigned char, unsigned char>(src.view(), &half_view)));
  EXPECT_EQ(half.at(0, 0), 2);
  EXPECT_EQ(half.at(1, 0), 4);
  EXPECT_EQ(half.at(0, 1), 10);
  EXPECT_EQ(half.at(1, 1), 12);

  Plane<unsigned char> quarter(1, 1);
  NTSubImage<unsigned char> quarter_view = quarter.view();
  ASSERT_TRUE((QuadSample<unsigned char, unsigned char>(src.view(), &quarter_view)));
  EXPECT_EQ(quarter.at(0, 0), 7);  // 120 >> 4
}

// The block sums are 7 and 1019, so the exact means are 1.75 and 254.75. Rounding to nearest would
// give 2 and 255, which makes these inputs tell truncation from rounding.
TEST(ImageSamplerTest, MeansTruncateAndAnOddLastColumnIsIgnored) {
  // 5 x 2: the first four columns give the 2 x 2 means (1+2+2+2)/4 and
  // (255*3+254)/4; column 4 must not matter.
  for (unsigned char last : {0, 255}) {
    // Both extremes are tried in the fifth column, so a sampler that mixed it into a mean would
    // fail for at least one of them.
    Plane<unsigned char> src(5, 2);
    const unsigned char top[5] = {1, 2, 255, 255, last};
    const unsigned char bottom[5] = {2, 2, 255, 254, last};
    for (int x = 0; x < 5; ++x) {
      src.at(x, 0) = top[x];
      src.at(x, 1) = bottom[x];
    }
    Plane<unsigned char> dst(2, 1);
    NTSubImage<unsigned char> v = dst.view();
    ASSERT_TRUE((HalfSample<unsigned char, unsigned char>(src.view(), &v)));
    EXPECT_EQ(dst.at(0, 0), 1) << "last column " << int(last);
    EXPECT_EQ(dst.at(1, 0), 254) << "last column " << int(last);
  }
}

TEST(ImageSamplerTest, SmallerDestinationIsFilledWithinItsView) {
  // A 2 x 1 destination of a 4 x 4 source, seen in a padded buffer: the
  // padding stays as it was.
  Plane<unsigned char> src = Ramp4x4();
  Plane<unsigned char> dst(2, 2, 3);
  NTSubImage<unsigned char> v = dst.view();
  // Only the view shrinks; the buffer keeps its second row, which therefore has to hold the guard
  // in its image columns as well as in its padding.
  v.height = 1;
  ASSERT_TRUE((HalfSample<unsigned char, unsigned char>(src.view(), &v)));
  EXPECT_EQ(dst.at(0, 0), 2);
  EXPECT_EQ(dst.at(1, 0), 4);
  for (int x = 2; x < dst.stride; ++x) EXPECT_EQ(dst.at(x, 0), Plane<unsigned char>::Guard()) << "column " << x;
  for (int x = 0; x < dst.stride; ++x) EXPECT_EQ(dst.at(x, 1), Plane<unsigned char>::Guard()) << "row 1 column " << x;
}

TEST(ImageSamplerTest, NullDestinationGivesFalse) {
  Plane<unsigned char> src = Ramp4x4();
  EXPECT_FALSE((HalfSample<unsigned char, unsigned char>(src.view(), nullptr)));
  EXPECT_FALSE((QuadSample<unsigned char, unsigned char>(src.view(), nullptr)));
  EXPECT_FALSE(HalfSampleSIMD(src.view(), nullptr));
  // A 16-bit source selects the other overload of HalfSampleSIMD, whose null check is separate
  // from the 8-bit one as far as this test is concerned.
  Plane<short> wide(4, 4);
  EXPECT_FALSE(HalfSampleSIMD(wide.view(), nullptr));
  EXPECT_FALSE(QuadSampleSIMD(src.basic(), nullptr));
  NTBasicImage<unsigned char> out = src.basic();
  EXPECT_FALSE(SeparateInterleaved(src.basic(), nullptr, &out));
  EXPECT_FALSE(SeparateInterleaved(src.basic(), &out, nullptr));
  EXPECT_FALSE(SeparateInterleavedSIMD(src.basic(), nullptr, &out));
  EXPECT_FALSE(SeparateInterleavedSIMD(src.basic(), &out, nullptr));
}

// The scalar reducers abort when the destination needs pixels that the source cannot supply,
// whereas the SIMD ones return false for a size mismatch. In each case one dimension fits and the
// other is one too large: 9 x 8 halves to 4 x 4, but the destination is 5 x 4.
TEST(ImageSamplerDeathTest, DestinationLargerThanTheReducedSourceAborts) {
  // In this style the death test's child runs the test binary afresh instead of continuing from
  // the fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool quad;
    int src_w, src_h, dst_w, dst_h;
  };
  const Case cases[] = {
      {"half, one column too many", false, 9, 8, 5, 4},
      {"half, one row too many", false, 8, 9, 4, 5},
      {"quad, one column too many", true, 15, 16, 4, 4},
      {"quad, one row too many", true, 16, 15, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plane<unsigned char> src(c.src_w, c.src_h);
    Plane<unsigned char> dst(c.dst_w, c.dst_h);
    NTSubImage<unsigned char> v = dst.view();
    if (c.quad) {
      // The empty pattern matches whatever is printed, so only the death itself is tested, not its
      // message.
      EXPECT_DEATH((QuadSample<unsigned char, unsigned char>(src.view(), &v)), "");
    } else {
      EXPECT_DEATH((HalfSample<unsigned char, unsigned char>(src.view(), &v)), "");
    }
  }
}

// Source sizes whose reduced widths straddle the vector steps.
const int kHalfSourceWidths[] = {2, 3, 14, 15, 17, 18, 19, 32, 33, 34, 35, 66, 67};
// Heights stay even because HalfSampleSIMD refuses odd ones; odd widths are allowed, so the width
// list includes them.
const int kEvenSourceHeights[] = {2, 6, 10};

TEST(ImageSamplerTest, HalfSampleSimdMatchesHalfSample) {
  std::mt19937 rng(7);
  for (int sw : kHalfSourceWidths) {
    for (int sh : kEvenSourceHeights) {
      // With padding the rows are no longer contiguous, so a sampler that stepped by width instead
      // of stride would go wrong here.
      for (int pad : {0, 5}) {
        const std::string name = std::to_string(sw) + "x" + std::to_string(sh) + " pad " +
                                 std::to_string(pad);
        Plane<unsigned char> src(sw, sh, pad);
        src.Randomize(&rng, 0, 255);
        Plane<unsigned char> want(sw / 2, sh / 2, pad);
        Plane<unsigned char> got(sw / 2, sh / 2, pad);
        NTSubImage<unsigned char> want_view = want.view();
        NTSubImage<unsigned char> got_view = got.view();
        ASSERT_TRUE((HalfSample<unsigned char, unsigned char>(src.view(), &want_view)));
        ASSERT_TRUE(HalfSampleSIMD(src.view(), &got_view)) << name;
        // This compares the complete buffers, padding included, so a vector store running past the
        // end of a row fails even when the image pixels are right.
        EXPECT_EQ(got.pixels, want.pixels) << name;

        Plane<short> src16(sw, sh, pad);
        // The full 16-bit range brings in negative sums and sums that overflow 16 bits.
        src16.Randomize(&rng, -32768, 32767);
        Plane<short> want16(sw / 2, sh / 2, pad);
        Plane<short> got16(sw / 2, sh / 2, pad);
        NTSubImage<short> want16_view = want16.view();
        NTSubImage<short> got16_view = got16.view();
        ASSERT_TRUE((HalfSample<short, short>(src16.view(), &want16_view)));
        ASSERT_TRUE(HalfSampleSIMD(src16.view(), &got16_view)) << name;
        EXPECT_EQ(got16.pixels, want16.pixels) << "16-bit " << name;
      }
    }
  }
}

// Separates a shift from a division: the sum is -3, and -3 >> 2 is -1, while -3 / 4 would be 0.
TEST(ImageSamplerTest, SixteenBitHalfSampleShiftsArithmetically) {
  Plane<short> src(2, 2);
  src.at(0, 0) = -1;
  src.at(1, 0) = -2;
  src.at(0, 1) = 0;
  src.at(1, 1) = 0;
  Plane<short> dst(1, 1);
  NTSubImage<short> v = dst.view();
  ASSERT_TRUE(HalfSampleSIMD(src.view(), &v));
  EXPECT_EQ(dst.at(0, 0), -1);  // -3 >> 2
  Plane<short> big(2, 2);
  // Without padding the first four elements are the four pixels. Their sum is 131068, and 131068
  // >> 2 is 32767 again.
  for (int i = 0; i < 4; ++i) big.pixels[i] = 32767;
  ASSERT_TRUE(HalfSampleSIMD(big.view(), &v));
  EXPECT_EQ(dst.at(0, 0), 32767);  // the sum needs more than 16 bits
}

TEST(ImageSamplerTest, QuadSampleSimdMatchesQuadSample) {
  std::mt19937 rng(11);
  // QuadSampleSIMD accepts only multiples of 4 in both directions. The reduced widths are 1, 7, 8,
  // 9, 16, 17 and 33, so they fall on and just beside multiples of 8.
  for (int sw : {4, 28, 32, 36, 64, 68, 132}) {
    for (int sh : {4, 12, 20}) {
      for (int pad : {0, 7}) {
        const std::string name = std::to_string(sw) + "x" + std::to_string(sh) + " pad " +
                                 std::to_string(pad);
        Plane<unsigned char> src(sw, sh, pad);
        src.Randomize(&rng, 0, 255);
        Plane<unsigned char> want(sw / 4, sh / 4, pad);
        Plane<unsigned char> got(sw / 4, sh / 4, pad);
        NTSubImage<unsigned char> want_view = want.view();
        NTBasicImage<unsigned char> got_view = got.basic();
        ASSERT_TRUE((QuadSample<unsigned char, unsigned char>(src.view(), &want_view)));
        ASSERT_TRUE(QuadSampleSIMD(src.basic(), &got_view)) << name;
        EXPECT_EQ(got.pixels, want.pixels) << name;
      }
    }
  }
}

TEST(ImageSamplerTest, SimdSamplersCheckSizesAndSayWhy) {
  struct Case {
    const char* name;
    int kind;  // 0: 8-bit half, 1: 16-bit half, 2: quad
    int src_w, src_h, dst_w, dst_h;
    const char* message;  // null: succeeds without a message
  };
  // The SIMD samplers want the exact reduced size, so a destination that is too small is refused
  // just like one that is too large. Odd widths pass for the halves (41 gives 20), but quartering
  // needs both sides divisible by 4. When both are wrong, only the message about X is expected.
  const Case cases[] = {
      {"odd width is fine", 0, 41, 30, 20, 15, nullptr},
      {"odd height", 0, 40, 31, 20, 15,
       "Can't downsample. [40 31] Y size has to be a multiple of 2!"},
      {"destination too small", 0, 40, 30, 19, 15,
       "Can't downsample. Destination size has to be half the source size."},
      {"destination too low", 0, 40, 30, 20, 14,
       "Can't downsample. Destination size has to be half the source size."},
      {"16-bit odd height", 1, 40, 31, 20, 15,
       "Can't downsample. Y size has to be a multiple of 2!"},
      {"16-bit destination", 1, 40, 30, 21, 15,
       "Can't downsample. Destination size has to be half the source size."},
      {"16-bit odd width is fine", 1, 41, 30, 20, 15, nullptr},
      {"quad x", 2, 42, 40, 10, 10, "Can't downsample. X size has to be a multiple of 4!"},
      {"quad x before y", 2, 42, 42, 10, 10,
       "Can't downsample. X size has to be a multiple of 4!"},
      {"quad y", 2, 40, 42, 10, 10, "Can't downsample. Y size has to be a multiple of 4!"},
      {"quad destination", 2, 40, 40, 9, 10,
       "Can't downsample. Destination size has to be the source size / 4."},
      {"quad fits", 2, 40, 40, 10, 10, nullptr},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps the messages of one case out of the next, and it has to
    // exist before the sampler runs.
    CapturedLog log(&aout);
    bool ok = false;
    // Stays true only while every element still holds the guard. A refused call must leave it
    // true, and a successful one must make it false.
    bool untouched = true;
    if (c.kind == 1) {
      Plane<short> src(c.src_w, c.src_h);
      src.Randomize(&rng, -1000, 1000);
      Plane<short> dst(c.dst_w, c.dst_h);
      NTSubImage<short> v = dst.view();
      ok = HalfSampleSIMD(src.view(), &v);
      for (short p : dst.pixels) untouched = untouched && Plane<short>::IsGuard(p);
    } else {
      Plane<unsigned char> src(c.src_w, c.src_h);
      src.Randomize(&rng, 0, 255);
      Plane<unsigned char> dst(c.dst_w, c.dst_h);
      if (c.kind == 0) {
        NTSubImage<unsigned char> v = dst.view();
        ok = HalfSampleSIMD(src.view(), &v);
      } else {
        // The quad sampler takes another view type than the half samplers, hence the separate
        // branch on the same 8-bit planes.
        NTBasicImage<unsigned char> v = dst.basic();
        ok = QuadSampleSIMD(src.basic(), &v);
      }
      for (unsigned char p : dst.pixels) untouched = untouched && p == Plane<unsigned char>::Guard();
    }
    if (c.message == nullptr) {
      EXPECT_TRUE(ok);
      EXPECT_FALSE(untouched);
      EXPECT_TRUE(log.lines().empty());
    } else {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(untouched);
      // Comparing the whole list demands exactly one message, so a second complaint about the same
      // call would fail too.
      EXPECT_EQ(log.texts(), std::vector<std::string>{std::string("4 ") + c.message});
    }
  }
}

TEST(ImageSamplerTest, SeparateInterleavedSplitsEvenAndOddBytes) {
  std::mt19937 rng(5);
  // Pixel counts around the 16-pair vector step; the output shapes differ
  // from the source shape on purpose (only the counts matter).
  for (int n : {1, 7, 9, 15, 16, 17, 33, 48, 53}) {
    const std::string name = "n=" + std::to_string(n);
    Plane<unsigned char> src(2 * n, 1);
    src.Randomize(&rng, 0, 255);
    Plane<unsigned char> first(1, n), second(n, 1);
    Plane<unsigned char> first_simd(1, n), second_simd(n, 1);
    NTBasicImage<unsigned char> f = first.basic(), s = second.basic();
    NTBasicImage<unsigned char> fs = first_simd.basic(), ss = second_simd.basic();
    ASSERT_TRUE(SeparateInterleaved(src.basic(), &f, &s)) << name;
    ASSERT_TRUE(SeparateInterleavedSIMD(src.basic(), &fs, &ss)) << name;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(first.pixels[i], src.pixels[2 * i]) << name << " i=" << i;
      EXPECT_EQ(second.pixels[i], src.pixels[2 * i + 1]) << name << " i=" << i;
    }
    // The buffer extends beyond its n pixels, so its last element shows whether the splitter wrote
    // one too many.
    EXPECT_EQ(first.pixels.back(), Plane<unsigned char>::Guard()) << name;
    EXPECT_EQ(second.pixels.back(), Plane<unsigned char>::Guard()) << name;
    // The scalar output was checked against the source above, so equality here carries that result
    // over to the SIMD form, trailing guard included.
    EXPECT_EQ(first_simd.pixels, first.pixels) << name;
    EXPECT_EQ(second_simd.pixels, second.pixels) << name;
  }
}

TEST(ImageSamplerTest, SeparateInterleavedRejectsWrongCounts) {
  struct Case {
    const char* name;
    int src_w, src_h, first_w, first_h, second_w, second_h;
  };
  // The source must hold as many bytes as both outputs together, and the outputs must be equally
  // large. The first case has 9 bytes for 5 + 5, and the other two pair a first output of 5 with a
  // second of 6 or 4.
  const Case cases[] = {
      {"source one pixel short", 3, 3, 5, 1, 5, 1},
      {"second too large", 10, 1, 5, 1, 6, 1},
      {"second too small", 10, 1, 5, 1, 2, 2},
  };
  for (const Case& c : cases) {
    for (bool simd : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (simd ? " SIMD" : ""));
      CapturedLog log(&aout);
      Plane<unsigned char> src(c.src_w, c.src_h), first(c.first_w, c.first_h),
          second(c.second_w, c.second_h);
      for (auto& p : src.pixels) p = 1;
      NTBasicImage<unsigned char> f = first.basic(), s = second.basic();
      const bool ok = simd ? SeparateInterleavedSIMD(src.basic(), &f, &s)
                           : SeparateInterleaved(src.basic(), &f, &s);
      EXPECT_FALSE(ok);
      // Both forms must refuse with one message each, differing only in the function name it
      // carries.
      EXPECT_EQ(log.texts(), std::vector<std::string>{
                                 simd ? "4 separateInterleavedSIMD(): wrong image sizes!"
                                      : "4 separateInterleaved(): wrong image sizes!"});
      // The sizes have to be checked before anything is written, so a refusal leaves both outputs
      // as they were.
      for (unsigned char p : first.pixels) EXPECT_EQ(p, Plane<unsigned char>::Guard());
      for (unsigned char p : second.pixels) EXPECT_EQ(p, Plane<unsigned char>::Guard());
    }
  }
}

}  // namespace
}  // namespace image_sampler
}  // namespace client_vision
}  // namespace vistrel
