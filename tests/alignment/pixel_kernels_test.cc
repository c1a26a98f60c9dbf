/*
 * Checks the image kernels for gradient, subtraction, multiplication, blur, fill, shift and copy.
 * The scalar forms are held to values worked out by hand, and the NEON forms are mostly compared
 * with the scalar ones on random images whose sizes leave partial vectors at the row ends. Kernels
 * write through a view of a Plane, whose pixels and padding start out as guard values, so a stray
 * write shows up as a changed guard. Comparing the whole pixels vector therefore covers the
 * padding as well as the image. In-place kernels need the expected image copied before they run.
 */
#include "alignment/pixel_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alignment/neon/pixel_kernels_neon.h"
#include "foundation/android_log_stream.h"
#include "support/captured_log.h"
#include "support/guarded_plane.h"

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::CapturedLog;

using vistrel_test::Plane;

struct Size {
  int w, h;
};

// Builds the label printed with a failure, such as "17x9 pad 5", because the loops run many sizes
// through the same assertion.
std::string Name(const Size& s, int pad) {
  return std::to_string(s.w) + "x" + std::to_string(s.h) + " pad " + std::to_string(pad);
}

// Widths around the 4-, 8- and 16-lane steps, odd heights among them.
const Size kAwkwardSizes[] = {{1, 1}, {1, 7}, {7, 3}, {9, 5},  {17, 9}, {33, 7},
                              {8, 6}, {16, 5}, {12, 11}, {13, 5}, {40, 3}};

// Element 0 is the horizontal difference and element 1 the vertical one. Both accessors return
// int, so expectations can be compared and right-shifted with the sign kept.
int Gx(const GradientPixel& g) { return g.data[0]; }
int Gy(const GradientPixel& g) { return g.data[1]; }

// ---------------------------------------------------------------- gradients

template <typename T>
void ExpectQuadraticGradient(const char* type) {
  // v = x^2 + 2 y^2: interior gx = 4x and gy = 8y; the border columns copy
  // gx from their neighbour (4 and 4 (w-2)), the border rows gy (8, 8 (h-2)).
  const int w = 9, h = 7;
  // Source and gradient get different padding, 3 here and 2 below, so a kernel that stepped
  // through one image with the other's row distance would land on wrong pixels.
  Plane<T> src(w, h, 3);
  for (int y = 0; y < h; ++y) {
    // The largest value is 8 * 8 + 2 * 6 * 6 = 136, so the surface fits an unsigned char and one
    // set of expectations serves both pixel types.
    for (int x = 0; x < w; ++x) src.at(x, y) = static_cast<T>(x * x + 2 * y * y);
  }
  Plane<GradientPixel> grad(w, h, 2);
  NTSubImage<GradientPixel> g = grad.view();
  ComputeFullGradient(src.view(), &g);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Clamping the coordinate to the interior expresses the border copy: x = 0 expects the value
      // of column 1, which is 4, and x = 8 that of column 7, which is 28.
      const int xc = x < 1 ? 1 : (x > w - 2 ? w - 2 : x);
      const int yc = y < 1 ? 1 : (y > h - 2 ? h - 2 : y);
      // The difference is not halved: at x = 3 it is 4 * 4 - 2 * 2 = 12, which is 4x. Vertically,
      // 2(y+1)^2 - 2(y-1)^2 gives 8y.
      EXPECT_EQ(Gx(grad.at(x, y)), 4 * xc) << type << " at " << x << "," << y;
      EXPECT_EQ(Gy(grad.at(x, y)), 8 * yc) << type << " at " << x << "," << y;
    }
  }
  EXPECT_TRUE(grad.PaddingIntact()) << type;
}

TEST(PixelKernelsTest, FullGradientOfAQuadraticSurface) {
  ExpectQuadraticGradient<unsigned char>("unsigned char");
  ExpectQuadraticGradient<short>("short");
}

TEST(PixelKernelsTest, FullGradientOfAHorizontalRamp) {
  Plane<unsigned char> src(20, 5);
  for (int y = 0; y < 5; ++y) {
    // The ramp ends at 3 * 19 = 57, well inside a byte. Neighbours two columns apart differ by 6,
    // and since all rows are equal the vertical difference is 0.
    for (int x = 0; x < 20; ++x) src.at(x, y) = static_cast<unsigned char>(3 * x);
  }
  // Into an owning image, as the aligner calls it.
  NTImage<GradientPixel> grad;
  // The destination must already have the source's size, because a mismatched gradient is left
  // unwritten.
  grad.Allocate(NTImageRef{20, 5});
  ComputeFullGradient(src.view(), &grad);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Rows are addressed through the image's own stride, which need not equal the width of 20.
      EXPECT_EQ(Gx(grad.data[y * grad.stride + x]), 6) << x << "," << y;
      EXPECT_EQ(Gy(grad.data[y * grad.stride + x]), 0) << x << "," << y;
    }
  }
  // Negative differences of a descending 16-bit ramp.
  Plane<short> down(4, 3);
  for (int y = 0; y < 3; ++y) {
    // Two columns apart the values differ by -2000 and two rows apart by -14, so a result that
    // lost the sign would fail. With a height of 3, only row 1 is interior and both other rows
    // repeat its vertical difference.
    for (int x = 0; x < 4; ++x) down.at(x, y) = static_cast<short>(-1000 * x - 7 * y);
  }
  Plane<GradientPixel> grad16(4, 3);
  NTSubImage<GradientPixel> g16 = grad16.view();
  ComputeFullGradient(down.view(), &g16);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(Gx(grad16.at(x, y)), -2000) << x << "," << y;
      EXPECT_EQ(Gy(grad16.at(x, y)), -14) << x << "," << y;
    }
  }
}

TEST(PixelKernelsTest, FullGradientWritesNothingOutsideItsContract) {
  struct Case {
    const char* name;
    Size src, grad;
    bool null_grad;
  };
  // Each row is an input for which the kernel must leave the gradient alone. The mismatches differ
  // in one dimension at a time, so width and height each need their own check.
  const Case cases[] = {
      {"null gradient", {5, 5}, {5, 5}, true},
      {"width mismatch", {5, 5}, {6, 5}, false},
      {"height mismatch", {5, 5}, {5, 4}, false},
      {"empty", {0, 0}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    Plane<unsigned char> src(c.src.w, c.src.h);
    src.Fill(9);
    Plane<GradientPixel> grad(c.grad.w, c.grad.h);
    NTSubImage<GradientPixel> g = grad.view();
    // No result is examined here; the guard values left in the gradient are the only evidence of
    // whether the call wrote something.
    ComputeFullGradient(src.view(), c.null_grad ? nullptr : &g);
    bool untouched = true;
    // The scan covers the entire backing store, image area included, since PaddingIntact alone
    // would not notice writes inside the image.
    for (const GradientPixel& p : grad.pixels) {
      untouched = untouched && Gx(p) == Gx(Plane<GradientPixel>::Guard()) &&
                  Gy(p) == Gy(Plane<GradientPixel>::Guard());
    }
    EXPECT_TRUE(untouched) << c.name;
  }
}

// An axis shorter than 3 pixels has no central difference: its gradient is
// 0, while the other axis is differenced (borders copied) as usual.
TEST(PixelKernelsTest, FullGradientOfThinImages) {
  for (const Size& sz : std::vector<Size>{{1, 1}, {2, 2}, {1, 5}, {2, 5}, {5, 1}, {5, 2}}) {
    SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
    Plane<unsigned char> src(sz.w, sz.h);
    for (int y = 0; y < sz.h; ++y) {
      // Two steps along x change the value by 6 and two along y by 20, so the expectations show
      // which axis was differenced. A 2 x 5 image, for example, must give 0 horizontally and 20
      // vertically.
      for (int x = 0; x < sz.w; ++x) src.at(x, y) = static_cast<unsigned char>(3 * x + 10 * y);
    }
    Plane<GradientPixel> grad(sz.w, sz.h, 1);
    NTSubImage<GradientPixel> g = grad.view();
    ComputeFullGradient(src.view(), &g);
    for (int y = 0; y < sz.h; ++y) {
      for (int x = 0; x < sz.w; ++x) {
        EXPECT_EQ(Gx(grad.at(x, y)), sz.w < 3 ? 0 : 6) << x << "," << y;
        EXPECT_EQ(Gy(grad.at(x, y)), sz.h < 3 ? 0 : 20) << x << "," << y;
      }
    }
    EXPECT_TRUE(grad.PaddingIntact());
  }
}

// -------------------------------------------------------------- subtraction

TEST(PixelKernelsTest, SubtractingEqualImagesLeavesMinusTheOffset) {
  // A constant seed keeps the random images the same from run to run, so a failure can be
  // reproduced.
  std::mt19937 rng(1);
  Plane<short> a16(9, 5, 2);
  a16.Randomize(&rng, -20000, 20000);
  Plane<unsigned char> a8(9, 5, 2);
  a8.Randomize(&rng, 0, 255);
  Plane<unsigned char> b8 = a8;
  Plane<short> a16_from8(9, 5, 2);
  for (int y = 0; y < 5; ++y) {
    // Widening the same bytes to short gives the mixed-type combination equal operands too, so all
    // three combinations share the expected value -5.
    for (int x = 0; x < 9; ++x) a16_from8.at(x, y) = a8.at(x, y);
  }
  for (int which = 0; which < 3; ++which) {
    Plane<short> out(9, 5, 2);
    NTSubImage<short> o = out.view();
    bool ok = false;
    // The kernel computes (a - (b + offset)) >> shift. With equal operands and no shift, offset 5
    // leaves -5 whatever the pixel values are.
    if (which == 0) ok = ImageSubtract<short, short, short>(a16.view(), a16.view(), 5, 0, &o);
    if (which == 1) {
      ok = ImageSubtract<short, unsigned char, short>(a16_from8.view(), b8.view(), 5, 0, &o);
    }
    if (which == 2) {
      ok = ImageSubtract<unsigned char, unsigned char, short>(a8.view(), b8.view(), 5, 0, &o);
    }
    EXPECT_TRUE(ok) << "combination " << which;
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 9; ++x) EXPECT_EQ(out.at(x, y), -5) << "combination " << which;
    }
    EXPECT_TRUE(out.PaddingIntact()) << "combination " << which;
  }
}

TEST(PixelKernelsTest, SubtractionShiftsArithmeticallyAndWrapsToShort) {
  struct Case {
    short a, b, offset;
    unsigned int shift;
    short want;
  };
  // The arithmetic has to run wider than 16 bits: in the fourth row b + offset is 65534, and the
  // final -49151 becomes 16385 by adding 65536. C++ leaves shifting a 32-bit int by 32 or more
  // undefined, so the last two rows pin down what a count of 40 must give.
  const Case cases[] = {
      {0, 9, 0, 2, -3},                  // -9 >> 2 rounds down
      {100, 3, 1, 1, 48},                // 96 >> 1
      {32767, 0, -1, 0, -32768},         // 32768 does not fit a short
      {-32768, 32767, 32767, 1, 16385},  // -98302 >> 1 = -49151, wrapped
      {-7, 0, 0, 40, -1},                // shifts past 31 keep only the sign
      {7, 0, 0, 40, 0},
  };
  for (const Case& c : cases) {
    Plane<short> a(1, 1), b(1, 1), out(1, 1);
    a.at(0, 0) = c.a;
    b.at(0, 0) = c.b;
    NTSubImage<short> o = out.view();
    // The extra parentheses keep the commas between the template arguments from being read as
    // separate macro arguments. The assertion is fatal because a refused call leaves no result to
    // compare.
    ASSERT_TRUE((ImageSubtract<short, short, short>(a.view(), b.view(), c.offset, c.shift, &o)));
    EXPECT_EQ(out.at(0, 0), c.want) << c.a << " - (" << c.b << " + " << c.offset << ") >> "
                                    << c.shift;
  }
}

TEST(PixelKernelsTest, MismatchedSizesAreLoggedAndNothingIsWritten) {
  struct Case {
    const char* name;
    Size a, b, out;
  };
  // The transposed output has the same 24 pixels as the inputs, so comparing areas would not catch
  // it; width and height have to be compared separately.
  const Case cases[] = {
      {"b wider", {6, 4}, {7, 4}, {6, 4}},
      {"b lower", {6, 4}, {6, 3}, {6, 4}},
      {"out wider", {6, 4}, {6, 4}, {7, 4}},
      {"out transposed", {6, 4}, {6, 4}, {4, 6}},
  };
  const std::vector<std::string> sub = {"4 wrong image sizes in image subtraction!"};
  const std::vector<std::string> mul = {"4 wrong image sizes in image multiplication!"};
  for (const Case& c : cases) {
    Plane<short> a(c.a.w, c.a.h), b(c.b.w, c.b.h);
    Plane<unsigned char> a8(c.a.w, c.a.h), b8(c.b.w, c.b.h);
    Plane<int> ai(c.a.w, c.a.h), bi(c.b.w, c.b.h);
    a.Fill(1);
    b.Fill(1);
    a8.Fill(1);
    b8.Fill(1);
    ai.Fill(1);
    bi.Fill(1);
    Plane<short> out(c.out.w, c.out.h);
    Plane<int> outi(c.out.w, c.out.h);
    NTSubImage<short> o = out.view();
    NTSubImage<int> oi = outi.view();
    {
      // The capture lasts until the end of its block, which keeps the subtraction messages apart
      // from the multiplication messages counted in the next block.
      CapturedLog log(&aout);
      EXPECT_FALSE((ImageSubtract<short, short, short>(a.view(), b.view(), 0, 0, &o)));
      EXPECT_FALSE((ImageSubtract<short, unsigned char, short>(a.view(), b8.view(), 0, 0, &o)));
      EXPECT_FALSE(
          (ImageSubtract<unsigned char, unsigned char, short>(a8.view(), b8.view(), 0, 0, &o)));
      EXPECT_FALSE(ImageSubtractNEON(a.view(), b.view(), 0, &o));
      EXPECT_FALSE(ImageSubtractNEON(a.view(), b8.view(), 0, &o));
      EXPECT_FALSE(ImageSubtractNEON(a8.view(), b8.view(), 0, &o));
      // Exact equality with six copies means that each refused call logs the message once and that
      // nothing else is logged, for the scalar and NEON forms alike.
      EXPECT_EQ(log.texts(), std::vector<std::string>(6, sub[0])) << c.name;
    }
    {
      CapturedLog log(&aout);
      EXPECT_FALSE((ImageMultiply<int, int, int>(ai.view(), bi.view(), &oi)));
      EXPECT_FALSE((ImageMultiply<short, short, int>(a.view(), b.view(), &oi)));
      EXPECT_FALSE(ImageMultiplyNEON(ai.view(), bi.view(), &oi));
      EXPECT_FALSE(ImageMultiplyNEON(a.view(), b.view(), &oi));
      EXPECT_EQ(log.texts(), std::vector<std::string>(4, mul[0])) << c.name;
    }
    // A newly built Plane of the same size holds only guard values, so equality shows that the
    // refused calls wrote no pixel.
    EXPECT_TRUE(out.PaddingIntact() && out.pixels == Plane<short>(c.out.w, c.out.h).pixels)
        << c.name;
    EXPECT_TRUE(outi.pixels == Plane<int>(c.out.w, c.out.h).pixels) << c.name;
  }
}

// One capture spans the whole test, so a null output must be turned away without the message that
// a size mismatch produces.
TEST(PixelKernelsTest, NullOutputsGiveASilentFalse) {
  CapturedLog log(&aout);
  Plane<short> s(3, 3);
  Plane<unsigned char> u(3, 3);
  Plane<int> i(3, 3);
  EXPECT_FALSE((ImageSubtract<short, short, short>(s.view(), s.view(), 0, 0, nullptr)));
  EXPECT_FALSE(ImageSubtractNEON(s.view(), u.view(), 0, nullptr));
  EXPECT_FALSE((ImageMultiply<int, int, int>(i.view(), i.view(), nullptr)));
  EXPECT_FALSE(ImageMultiplyNEON(s.view(), s.view(), nullptr));
  EXPECT_FALSE(GaussianBlurApprox5(0, nullptr));
  EXPECT_FALSE(GaussianBlurApprox5NEON(0, nullptr));
  EXPECT_FALSE(FillPixelsAboveThreshold(0, 0, nullptr));
  EXPECT_FALSE(FillPixelsAboveThresholdNEON(0, 0, nullptr));
  // The cast picks the overload: a bare nullptr would fit both the short and the unsigned char
  // version and would not compile.
  EXPECT_FALSE(ImageValueShiftRightNEON(1, static_cast<NTSubImage<short>*>(nullptr)));
  EXPECT_FALSE(ImageValueShiftRightNEON(1, static_cast<NTSubImage<unsigned char>*>(nullptr)));
  EXPECT_FALSE(SimpleCopyImageNEON(s.view(), static_cast<NTSubImage<short>*>(nullptr)));
  // This view only serves as a valid output, so that each of the next two calls has exactly one
  // null pointer and both gradient outputs are tested for null separately.
  NTSubImage<short> gx = s.view();
  EXPECT_FALSE(ImageGradientNEON(u.view(), 0, &gx, nullptr));
  EXPECT_FALSE(ImageGradientNEON(u.view(), 0, nullptr, &gx));
  FillBordersWithValue<short>(1, nullptr);
  EXPECT_TRUE(log.lines().empty());
}

TEST(PixelKernelsTest, SubtractNeonMatchesScalar) {
  std::mt19937 rng(2);
  // Offsets and pixels span the full 16-bit range, so many results overflow a short, and the
  // vector form must wrap just as the scalar one does.
  std::uniform_int_distribution<int> offsets(-32768, 32767);
  for (const Size& sz : kAwkwardSizes) {
    for (int pad : {0, 5}) {
      const std::string name = Name(sz, pad);
      Plane<short> a(sz.w, sz.h, pad), b(sz.w, sz.h, pad);
      Plane<unsigned char> a8(sz.w, sz.h, pad), b8(sz.w, sz.h, pad);
      a.Randomize(&rng, -32768, 32767);
      b.Randomize(&rng, -32768, 32767);
      a8.Randomize(&rng, 0, 255);
      b8.Randomize(&rng, 0, 255);
      const short offset = static_cast<short>(offsets(rng));
      // Only the low byte is kept, so -1 becomes 255. The scalar and vector calls of the all-byte
      // combination then receive the same offset in 0..255.
      const unsigned char offset8 = static_cast<unsigned char>(offsets(rng) & 255);
      for (int which = 0; which < 3; ++which) {
        Plane<short> want(sz.w, sz.h, pad), got(sz.w, sz.h, pad);
        NTSubImage<short> w = want.view(), g = got.view();
        if (which == 0) {
          // The NEON form takes no shift count, so the scalar reference runs with a shift of 0.
          ASSERT_TRUE((ImageSubtract<short, short, short>(a.view(), b.view(), offset, 0, &w)));
          ASSERT_TRUE(ImageSubtractNEON(a.view(), b.view(), offset, &g));
        } else if (which == 1) {
          ASSERT_TRUE(
              (ImageSubtract<short, unsigned char, short>(a.view(), b8.view(), offset, 0, &w)));
          ASSERT_TRUE(ImageSubtractNEON(a.view(), b8.view(), offset, &g));
        } else {
          ASSERT_TRUE((ImageSubtract<unsigned char, unsigned char, short>(a8.view(), b8.view(),
                                                                          offset8, 0, &w)));
          ASSERT_TRUE(ImageSubtractNEON(a8.view(), b8.view(), offset8, &g));
        }
        // The vectors include the padding. Once they are equal, checking the padding of the scalar
        // result below vouches for the NEON result too.
        EXPECT_EQ(got.pixels, want.pixels) << name << " combination " << which;
        EXPECT_TRUE(want.PaddingIntact()) << name << " combination " << which;
      }
    }
  }
}

// ----------------------------------------------------------- multiplication

TEST(PixelKernelsTest, MultiplicationWrapsIn32Bits) {
  Plane<int> a(3, 1), b(3, 1), out(3, 1);
  // The products go past 32 bits and keep their low 32 bits: 65536 * 65536 is 2^32 and leaves 0,
  // while 46341 * 46341 = 2147488281 is just above the largest int and wraps to -2147479015.
  const int av[3] = {65536, 46341, -7};
  const int bv[3] = {65536, 46341, 9};
  for (int x = 0; x < 3; ++x) {
    a.at(x, 0) = av[x];
    b.at(x, 0) = bv[x];
  }
  NTSubImage<int> o = out.view();
  ASSERT_TRUE((ImageMultiply<int, int, int>(a.view(), b.view(), &o)));
  EXPECT_EQ(out.at(0, 0), 0);
  EXPECT_EQ(out.at(1, 0), static_cast<int>(2147488281LL - 4294967296LL));
  EXPECT_EQ(out.at(2, 0), -63);

  Plane<short> s(2, 1), t(2, 1);
  Plane<int> out16(2, 1);
  // Products of two shorts fit an int, at most 2^30 in magnitude, but only if the operands are
  // widened before multiplying.
  s.at(0, 0) = -32768;
  t.at(0, 0) = -32768;
  s.at(1, 0) = 32767;
  t.at(1, 0) = -32768;
  NTSubImage<int> o16 = out16.view();
  ASSERT_TRUE((ImageMultiply<short, short, int>(s.view(), t.view(), &o16)));
  EXPECT_EQ(out16.at(0, 0), 1073741824);
  EXPECT_EQ(out16.at(1, 0), -1073709056);
}

TEST(PixelKernelsTest, MultiplyNeonMatchesScalar) {
  std::mt19937 rng(4);
  for (const Size& sz : kAwkwardSizes) {
    for (int pad : {0, 3}) {
      const std::string name = Name(sz, pad);
      Plane<int> a(sz.w, sz.h, pad), b(sz.w, sz.h, pad);
      // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
      // an int and would give the expression a wider type.
      a.Randomize(&rng, -2147483647 - 1, 2147483647);
      b.Randomize(&rng, -2147483647 - 1, 2147483647);
      Plane<short> s(sz.w, sz.h, pad), t(sz.w, sz.h, pad);
      s.Randomize(&rng, -32768, 32767);
      t.Randomize(&rng, -32768, 32767);
      Plane<int> want(sz.w, sz.h, pad), got(sz.w, sz.h, pad);
      NTSubImage<int> w = want.view(), g = got.view();
      ASSERT_TRUE((ImageMultiply<int, int, int>(a.view(), b.view(), &w)));
      ASSERT_TRUE(ImageMultiplyNEON(a.view(), b.view(), &g));
      EXPECT_EQ(got.pixels, want.pixels) << "int " << name;
      // The outputs of the int pass are reused. They were just found equal, and each kernel
      // overwrites the whole image, so no reset is needed.
      ASSERT_TRUE((ImageMultiply<short, short, int>(s.view(), t.view(), &w)));
      ASSERT_TRUE(ImageMultiplyNEON(s.view(), t.view(), &g));
      EXPECT_EQ(got.pixels, want.pixels) << "short " << name;
      EXPECT_TRUE(want.PaddingIntact()) << name;
    }
  }
}

// --------------------------------------------------------------------- blur

TEST(PixelKernelsTest, BlurOfAConstantImageKeepsItsValue) {
  for (short threshold : {1000, 10}) {
    Plane<short> image(9, 8);
    // 64 divides evenly by every tap: 4 + 16 + 24 + 16 + 4 = 64, with nothing lost to truncation.
    // At threshold 1000 that sum is stored; at threshold 10 it exceeds the limit and the centre
    // value, also 64, is kept.
    image.Fill(64);
    NTSubImage<short> v = image.view();
    ASSERT_TRUE(GaussianBlurApprox5(threshold, &v));
    // Only rows 2..5 and columns 2..6 are checked, the positions that have two neighbours on each
    // side in both directions.
    for (int y = 2; y <= 8 - 3; ++y) {
      for (int x = 2; x <= 9 - 3; ++x) {
        EXPECT_EQ(image.at(x, y), 64) << "threshold " << threshold << " at " << x << "," << y;
      }
    }
  }
}

TEST(PixelKernelsTest, BlurOfAnImpulse) {
  // 160 at (4, 4) of a 9 x 9 zero image. Vertical pass, column 4, rows 0..4:
  // 10 40 60 40 10 (160>>4, 160>>2, 3*160>>3, ...); the horizontal pass
  // spreads those into rows 2..6. With threshold 20 a pass keeps the centre
  // value wherever its sum exceeds 20.
  struct Case {
    short threshold;
    short want[5][5];  // rows 2..6, columns 2..6
  };
  // At threshold 1000, row 4 starts from the vertical result 60 and spreads to 60>>4 = 3, 60>>2 =
  // 15 and 180>>3 = 22. At threshold 20 the vertical sums 40, 60 and 40 are replaced by their
  // centre values 0, 160 and 0. Row 4 then goes through the same choice horizontally, giving 10 0
  // 160 0 10, while the sums made from the outer 10s stay below 20 and are stored.
  const Case cases[] = {
      {1000,
       {{0, 2, 3, 2, 0}, {2, 10, 15, 10, 2}, {3, 15, 22, 15, 3}, {2, 10, 15, 10, 2},
        {0, 2, 3, 2, 0}}},
      {20,
       {{0, 2, 3, 2, 0}, {0, 0, 0, 0, 0}, {10, 0, 160, 0, 10}, {0, 0, 0, 0, 0},
        {0, 2, 3, 2, 0}}},
  };
  for (const Case& c : cases) {
    for (bool neon : {false, true}) {
      Plane<short> image(9, 9, 4);
      image.Fill(0);
      image.at(4, 4) = 160;
      NTSubImage<short> v = image.view();
      ASSERT_TRUE(neon ? GaussianBlurApprox5NEON(c.threshold, &v)
                       : GaussianBlurApprox5(c.threshold, &v));
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
          EXPECT_EQ(image.at(x + 2, y + 2), c.want[y][x])
              << (neon ? "NEON" : "scalar") << " threshold " << c.threshold << " at "
              << x + 2 << "," << y + 2;
        }
      }
      EXPECT_TRUE(image.PaddingIntact());
    }
  }
}

TEST(PixelKernelsTest, BlurOfSmallImages) {
  // Fewer than 5 rows: unchanged. Fewer than 5 columns: the vertical pass
  // only, with a 160 in row 2 of a zero image.
  for (const Size& sz :
       std::vector<Size>{{1, 4}, {7, 4}, {1, 5}, {3, 5}, {4, 6}, {2, 7}, {4, 9}, {0, 5}}) {
    for (bool neon : {false, true}) {
      const std::string name = Name(sz, 2) + (neon ? " NEON" : "");
      Plane<short> image(sz.w, sz.h, 2);
      image.Fill(0);
      for (int x = 0; x < sz.w; ++x) image.at(x, 2) = 160;
      // The copy is taken after the 160s are set and before the blur runs in place, so rows the
      // vertical pass does not write keep their original content in the expectation.
      Plane<short> want = image;
      // Rows 0 .. h-5 take the window centred two rows lower: the 160 is
      // its centre (60), then its upper inner (40) and outer (10) tap.
      const short row_values[3] = {60, 40, 10};
      // The bound r + 4 < h limits the change to rows with a full window below them. With 5 rows
      // only row 0 changes, to 60, and row 2 keeps its 160; with 7 or more rows, row 2 is
      // overwritten with 10. Later rows see only zeros.
      for (int r = 0; r + 4 < sz.h && r < 3; ++r) {
        for (int x = 0; x < sz.w; ++x) want.at(x, r) = row_values[r];
      }
      NTSubImage<short> v = image.view();
      ASSERT_TRUE(neon ? GaussianBlurApprox5NEON(1000, &v) : GaussianBlurApprox5(1000, &v));
      EXPECT_EQ(image.pixels, want.pixels) << name;
    }
  }
}

TEST(PixelKernelsTest, BlurNeonMatchesScalarWithinItsRange) {
  // The vector form sums in 16 bits; within +-10922 it cannot overflow.
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> thresholds(-12000, 12000);
  // Each size has at least 5 rows and 5 columns, so both passes run.
  const Size sizes[] = {{5, 5}, {7, 9}, {9, 5}, {12, 7}, {13, 6}, {17, 11}, {33, 7}, {40, 9}};
  for (const Size& sz : sizes) {
    for (int pad : {0, 5}) {
      for (int round = 0; round < 3; ++round) {
        // No blurred value can exceed 32767, so the first round tests the plain blur. The random
        // thresholds of the other rounds fall among the pixel values and mix blurred pixels with
        // kept ones.
        const short threshold =
            round == 0 ? short{32767} : static_cast<short>(thresholds(rng));
        const std::string name = Name(sz, pad) + " threshold " + std::to_string(threshold);
        Plane<short> want(sz.w, sz.h, pad);
        // The largest intermediate is the centre tap, and 3 * 10922 = 32766 still fits a signed
        // 16-bit lane.
        want.Randomize(&rng, -10922, 10922);
        Plane<short> got = want;
        NTSubImage<short> w = want.view(), g = got.view();
        ASSERT_TRUE(GaussianBlurApprox5(threshold, &w));
        ASSERT_TRUE(GaussianBlurApprox5NEON(threshold, &g));
        EXPECT_EQ(got.pixels, want.pixels) << name;
        EXPECT_TRUE(want.PaddingIntact()) << name;
      }
    }
  }
}

// -------------------------------------------------------------------- fills

TEST(PixelKernelsTest, FillAboveThresholdReplacesOnlyLargerValues) {
  // The comparison is strict: 101 is replaced, while 100, equal to the threshold, stays. The
  // extremes 32767 and -32768 show that it is also signed.
  const short in[6] = {101, 100, -5, 32767, -32768, 0};
  const short want[6] = {0, 100, -5, 0, -32768, 0};
  for (bool neon : {false, true}) {
    Plane<short> image(6, 1);
    for (int x = 0; x < 6; ++x) image.at(x, 0) = in[x];
    NTSubImage<short> v = image.view();
    ASSERT_TRUE(neon ? FillPixelsAboveThresholdNEON(100, 0, &v)
                     : FillPixelsAboveThreshold(100, 0, &v));
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(image.at(x, 0), want[x]) << (neon ? "NEON" : "scalar") << " value " << in[x];
    }
  }
}

TEST(PixelKernelsTest, FillAboveThresholdNeonMatchesScalar) {
  std::mt19937 rng(8);
  for (const Size& sz : kAwkwardSizes) {
    for (int pad : {0, 6}) {
      const std::string name = Name(sz, pad);
      Plane<short> want(sz.w, sz.h, pad);
      // Values on both sides of the threshold 17 make replaced and kept pixels occur within the
      // same vector, and the fill value -99 differs from the threshold.
      want.Randomize(&rng, -300, 300);
      Plane<short> got = want;
      NTSubImage<short> w = want.view(), g = got.view();
      ASSERT_TRUE(FillPixelsAboveThreshold(17, -99, &w));
      ASSERT_TRUE(FillPixelsAboveThresholdNEON(17, -99, &g));
      EXPECT_EQ(got.pixels, want.pixels) << name;
      EXPECT_TRUE(want.PaddingIntact()) << name;
    }
  }
}

TEST(PixelKernelsTest, FillBordersSetsTheOnePixelFrame) {
  // The 5 x 4 image keeps an interior of columns 1..3 and rows 1..2. In the 1 x 3, 4 x 1 and 2 x 2
  // images every pixel belongs to the frame, and the 0 x 3 image must pass without a write.
  for (const Size& sz : std::vector<Size>{{5, 4}, {1, 3}, {4, 1}, {2, 2}, {0, 3}}) {
    const std::string name = Name(sz, 2);
    Plane<short> image(sz.w, sz.h, 2);
    image.Fill(3);
    NTSubImage<short> v = image.view();
    FillBordersWithValue<short>(-8, &v);
    for (int y = 0; y < sz.h; ++y) {
      for (int x = 0; x < sz.w; ++x) {
        const bool frame = x == 0 || y == 0 || x == sz.w - 1 || y == sz.h - 1;
        EXPECT_EQ(image.at(x, y), frame ? -8 : 3) << name << " at " << x << "," << y;
      }
    }
    EXPECT_TRUE(image.PaddingIntact()) << name;
  }
}

// ------------------------------------------------------ vector-only kernels

TEST(PixelKernelsTest, ValueShiftRight) {
  std::mt19937 rng(9);
  for (const Size& sz : kAwkwardSizes) {
    // The counts surround the 8-bit and 16-bit lane widths and go far beyond them. The
    // expectations handle counts past the lane width explicitly, since a plain C++ shift by 200 is
    // undefined.
    for (unsigned int shift : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 200u}) {
      const std::string name = Name(sz, 3) + " shift " + std::to_string(shift);
      Plane<unsigned char> u(sz.w, sz.h, 3);
      u.Randomize(&rng, 0, 255);
      // The shift works in place, so the expectation starts as a copy taken beforehand; this also
      // gives both images the same padding for the full comparison.
      Plane<unsigned char> u_want = u;
      Plane<short> s(sz.w, sz.h, 3);
      s.Randomize(&rng, -32768, 32767);
      Plane<short> s_want = s;
      for (int y = 0; y < sz.h; ++y) {
        for (int x = 0; x < sz.w; ++x) {
          // Logical for 8-bit values, arithmetic (down to the sign) for 16-bit.
          u_want.at(x, y) = shift >= 8 ? 0 : static_cast<unsigned char>(u.at(x, y) >> shift);
          const short v = s.at(x, y);
          s_want.at(x, y) =
              shift >= 16 ? (v < 0 ? -1 : 0) : static_cast<short>(v >> shift);
        }
      }
      NTSubImage<unsigned char> uv = u.view();
      NTSubImage<short> sv = s.view();
      ASSERT_TRUE(ImageValueShiftRightNEON(shift, &uv));
      ASSERT_TRUE(ImageValueShiftRightNEON(shift, &sv));
      EXPECT_EQ(u.pixels, u_want.pixels) << name;
      EXPECT_EQ(s.pixels, s_want.pixels) << name;
    }
  }
}

TEST(PixelKernelsTest, SimpleCopyWidensAndNarrows) {
  Plane<short> s(10, 1);
  Plane<unsigned char> u(10, 1);
  const short in[10] = {300, -1, 0, 255, 256, -256, 32767, -32768, 44, 1};
  // Narrowing keeps the low byte and does not saturate: 300 becomes 300 - 256 = 44, -256 becomes 0
  // and 32767 becomes 255.
  const unsigned char narrowed[10] = {44, 255, 0, 255, 0, 0, 255, 0, 44, 1};
  for (int x = 0; x < 10; ++x) s.at(x, 0) = in[x];
  NTSubImage<unsigned char> uv = u.view();
  ASSERT_TRUE(SimpleCopyImageNEON(s.view(), &uv));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(u.at(x, 0), narrowed[x]) << "from " << in[x];

  // Widening is zero extension: 255 stays 255.
  Plane<short> back(10, 1);
  NTSubImage<short> bv = back.view();
  ASSERT_TRUE(SimpleCopyImageNEON(u.view(), &bv));
  // The round trip returns the narrowed values, not the originals, because the upper byte was
  // dropped on the way down.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(back.at(x, 0), narrowed[x]) << "from " << in[x];
}

TEST(PixelKernelsTest, SimpleCopyOfAwkwardViews) {
  std::mt19937 rng(10);
  for (const Size& sz : kAwkwardSizes) {
    for (int pad : {0, 9}) {
      const std::string name = Name(sz, pad);
      Plane<unsigned char> u(sz.w, sz.h, pad);
      u.Randomize(&rng, 0, 255);
      Plane<short> s(sz.w, sz.h, pad);
      s.Randomize(&rng, -32768, 32767);
      // In these names the first letter is the source type and the second the destination type, so
      // su receives shorts narrowed to bytes and us receives bytes widened to shorts.
      Plane<unsigned char> uu(sz.w, sz.h, pad), su(sz.w, sz.h, pad);
      Plane<short> ss(sz.w, sz.h, pad), us(sz.w, sz.h, pad);
      NTSubImage<unsigned char> uuv = uu.view(), suv = su.view();
      NTSubImage<short> ssv = ss.view(), usv = us.view();
      ASSERT_TRUE(SimpleCopyImageNEON(u.view(), &uuv));
      ASSERT_TRUE(SimpleCopyImageNEON(s.view(), &ssv));
      ASSERT_TRUE(SimpleCopyImageNEON(u.view(), &usv));
      ASSERT_TRUE(SimpleCopyImageNEON(s.view(), &suv));
      for (int y = 0; y < sz.h; ++y) {
        for (int x = 0; x < sz.w; ++x) {
          ASSERT_EQ(uu.at(x, y), u.at(x, y)) << name;
          ASSERT_EQ(ss.at(x, y), s.at(x, y)) << name;
          ASSERT_EQ(us.at(x, y), u.at(x, y)) << name;
          ASSERT_EQ(su.at(x, y), static_cast<unsigned char>(s.at(x, y) & 0xFF)) << name;
        }
      }
      EXPECT_TRUE(uu.PaddingIntact() && ss.PaddingIntact() && us.PaddingIntact() &&
                  su.PaddingIntact())
          << name;
    }
  }
  // A size mismatch writes nothing.
  Plane<short> src(4, 4), dst(4, 5);
  src.Fill(1);
  NTSubImage<short> dv = dst.view();
  EXPECT_FALSE(SimpleCopyImageNEON(src.view(), &dv));
  EXPECT_EQ(dst.pixels, Plane<short>(4, 5).pixels);
}

TEST(PixelKernelsTest, GradientNeonAgreesWithTheFullGradientAwayFromBorders) {
  // gx is the central difference on every row, 0 in columns 0 and w-1; gy
  // on every column, 0 in rows 0 and h-1. The full gradient computes the
  // same differences (it only fills its borders differently).
  std::mt19937 rng(12);
  // Both dimensions are at least 3, so the full gradient has real central differences on each axis
  // to compare with.
  const Size sizes[] = {{3, 3}, {7, 3}, {9, 5}, {10, 4}, {17, 9}, {18, 5}, {33, 7}, {40, 3}};
  for (const Size& sz : sizes) {
    for (unsigned int shift : {0u, 2u}) {
      const std::string name = Name(sz, 4) + " shift " + std::to_string(shift);
      Plane<unsigned char> src(sz.w, sz.h, 4);
      src.Randomize(&rng, 0, 255);
      Plane<GradientPixel> full(sz.w, sz.h);
      NTSubImage<GradientPixel> fv = full.view();
      ComputeFullGradient(src.view(), &fv);
      Plane<short> gx(sz.w, sz.h, 4), gy(sz.w, sz.h, 4);
      NTSubImage<short> gxv = gx.view(), gyv = gy.view();
      ASSERT_TRUE(ImageGradientNEON(src.view(), shift, &gxv, &gyv)) << name;
      for (int y = 0; y < sz.h; ++y) {
        for (int x = 0; x < sz.w; ++x) {
          // Each border flag applies to one axis only. In row 0 away from the corners, gx must
          // still match the full gradient while gy must be 0.
          const bool x_border = x == 0 || x == sz.w - 1;
          const bool y_border = y == 0 || y == sz.h - 1;
          // -3 >> 2 is -1: the shift is arithmetic.
          EXPECT_EQ(gx.at(x, y), x_border ? 0 : Gx(full.at(x, y)) >> shift)
              << name << " gx at " << x << "," << y;
          EXPECT_EQ(gy.at(x, y), y_border ? 0 : Gy(full.at(x, y)) >> shift)
              << name << " gy at " << x << "," << y;
        }
      }
      EXPECT_TRUE(gx.PaddingIntact() && gy.PaddingIntact()) << name;
    }
  }
}

TEST(PixelKernelsTest, GradientNeonOfTinyAndMismatchedImages) {
  // One or two columns: gx is all border; one or two rows: gy is.
  for (const Size& sz : std::vector<Size>{{1, 1}, {2, 6}, {6, 2}, {1, 9}}) {
    Plane<unsigned char> src(sz.w, sz.h, 1);
    src.Fill(200);
    // Zeroing just the top row leaves one vertical edge: row 1 sees 200 - 0 = 200, and later
    // interior rows see 200 - 200 = 0. Each row is constant, so no horizontal difference arises.
    for (int x = 0; x < sz.w; ++x) src.at(x, 0) = 0;
    Plane<short> gx(sz.w, sz.h, 1), gy(sz.w, sz.h, 1);
    NTSubImage<short> gxv = gx.view(), gyv = gy.view();
    ASSERT_TRUE(ImageGradientNEON(src.view(), 0, &gxv, &gyv));
    for (int y = 0; y < sz.h; ++y) {
      for (int x = 0; x < sz.w; ++x) {
        EXPECT_EQ(gx.at(x, y), 0) << Name(sz, 1);
        EXPECT_EQ(gy.at(x, y), (y == 1 && sz.h > 2) ? 200 : 0) << Name(sz, 1);
      }
    }
    EXPECT_TRUE(gx.PaddingIntact() && gy.PaddingIntact()) << Name(sz, 1);
  }
  CapturedLog log(&aout);
  Plane<unsigned char> src(6, 6);
  src.Fill(1);
  // The first pair has one fitting output and one that is a row short, so both sizes must be
  // checked before either is written. In the second pair the outputs agree with each other but not
  // with the source.
  Plane<short> gx(6, 6), gy(6, 5), gx2(5, 6), gy2(5, 6);
  NTSubImage<short> gxv = gx.view(), gyv = gy.view(), gx2v = gx2.view(), gy2v = gy2.view();
  EXPECT_FALSE(ImageGradientNEON(src.view(), 0, &gxv, &gyv));
  EXPECT_FALSE(ImageGradientNEON(src.view(), 0, &gx2v, &gy2v));
  EXPECT_EQ(gx.pixels, Plane<short>(6, 6).pixels);
  EXPECT_EQ(gy.pixels, Plane<short>(6, 5).pixels);
  EXPECT_EQ(gx2.pixels, Plane<short>(5, 6).pixels);
  // Unlike subtraction and multiplication, the gradient refuses mismatched sizes without logging.
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
