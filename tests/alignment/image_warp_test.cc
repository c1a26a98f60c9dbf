#include "alignment/image_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "support/guarded_plane.h"
#include "support/value_noise.h"

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::Plane;
using Mat2 = Eigen::Matrix<float, 2, 2, Eigen::RowMajor>;
using Mat3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;
using Vec2 = Eigen::Matrix<float, 2, 1>;

constexpr short kOut = 640;

// The affine map as a homography with the bottom row (0, 0, 1).
Mat3 AsHomography(const Mat2& A, const Vec2& t) {
  Mat3 h = Mat3::Identity();
  h.topLeftCorner<2, 2>() = A;
  h(0, 2) = t.x();
  h(1, 2) = t.y();
  return h;
}

int Affine(const NTSubImage<unsigned char>& src, const Mat2& A, const Vec2& t,
           const Vec2& center, NTSubImage<short>* dst) {
  return WarpImage<unsigned char, short>(src, A, t, kOut, center, dst);
}

int Projective(const NTSubImage<unsigned char>& src, const Mat3& h, const Vec2& center,
               NTSubImage<short>* dst) {
  return PerspectiveWarpImage<unsigned char, short>(src, h, kOut, center, dst);
}

Mat2 Rotation(float degrees, float scale) {
  const float a = degrees * 3.14159265f / 180.0f;
  Mat2 r;
  r << scale * std::cos(a), -scale * std::sin(a), scale * std::sin(a), scale * std::cos(a);
  return r;
}

TEST(ImageWarp, FixedPointConversionRoundsHalfAwayFromZero) {
  EXPECT_EQ(ToFixed16(1.0f), 65536);
  EXPECT_EQ(ToFixed16(-1.0f), -65536);
  EXPECT_EQ(ToFixed16(0.5f / 65536.0f), 1);
  EXPECT_EQ(ToFixed16(-0.5f / 65536.0f), -1);
  EXPECT_EQ(ToFixed16(0.4f / 65536.0f), 0);
  EXPECT_EQ(ToFixed16(1e12f), INT32_MAX);
  EXPECT_EQ(ToFixed16(-1e12f), INT32_MIN);
  EXPECT_EQ(ToFixed16(std::nanf("")), 0);
}

TEST(ImageWarp, IdentityCopiesAllButTheLastColumnAndRow) {
  std::mt19937 rng(3);
  Plane<unsigned char> src(40, 30, 3);
  src.Randomize(&rng, 0, 255);
  const Vec2 center(20.0f, 15.0f);
  for (bool perspective : {false, true}) {
    Plane<short> dst(40, 30, 2);
    auto view = dst.view();
    const int outside =
        perspective
            ? PerspectiveWarpImage<unsigned char, short>(
                  src.view(), AsHomography(Mat2::Identity(), center), kOut, center, &view)
            : WarpImage<unsigned char, short>(src.view(), Mat2::Identity(), center, kOut, center,
                                              &view);
    SCOPED_TRACE(perspective ? "perspective" : "affine");
    EXPECT_EQ(outside, 40 + 30 - 1);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        if (x == 39 || y == 29) {
          ASSERT_EQ(dst.at(x, y), kOut) << x << "," << y;
        } else {
          ASSERT_EQ(dst.at(x, y), src.at(x, y)) << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(dst.PaddingIntact());
  }
}

TEST(ImageWarp, HalfPixelShiftAveragesNeighbours) {
  Plane<unsigned char> src(20, 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) src.at(x, y) = (x & 1) ? 20 : 10;
  }
  Plane<short> dst(10, 6);
  auto view = dst.view();
  const Vec2 center(5.0f, 3.0f);
  // Destination (0, 0) maps to (3.5, 1): the whole destination is inside.
  const int outside = WarpImage<unsigned char, short>(src.view(), Mat2::Identity(),
                                                      Vec2(8.5f, 4.0f), kOut, center, &view);
  EXPECT_EQ(outside, 0);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(dst.at(x, y), 15) << x << "," << y;
  }
}

TEST(ImageWarp, NullDestinationAndTinySource) {
  Plane<unsigned char> src(1, 1);
  src.Fill(7);
  const Vec2 center(4.0f, 3.0f);
  EXPECT_EQ(Affine(src.view(), Mat2::Identity(), Vec2(0, 0), center, nullptr), 0);
  EXPECT_EQ(Projective(src.view(), Mat3::Identity(), center, nullptr), 0);
  Plane<short> dst(8, 6, 1);
  auto view = dst.view();
  EXPECT_EQ(Affine(src.view(), Mat2::Identity(), Vec2(0, 0), center, &view), 48);
  for (short v : {dst.at(0, 0), dst.at(7, 5), dst.at(3, 2)}) EXPECT_EQ(v, kOut);
  dst.Fill(0);
  EXPECT_EQ(Projective(src.view(), Mat3::Identity(), center, &view), 48);
  EXPECT_EQ(dst.at(5, 5), kOut);
  EXPECT_TRUE(dst.PaddingIntact());
}

// A float bilinear reference; the 16.16 result may sit one grey level
// lower because of the truncations.
float ReferenceSample(Plane<unsigned char>& src, float x, float y) {
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const float fx = x - ix;
  const float fy = y - iy;
  const float top = src.at(ix, iy) * (1 - fx) + src.at(ix + 1, iy) * fx;
  const float bottom = src.at(ix, iy + 1) * (1 - fx) + src.at(ix + 1, iy + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

struct MapCase {
  const char* name;
  Mat3 h;  // maps the destination position relative to the centre
};

// Rotations, scales and projective maps, some wholly inside the source
// (untested loop), some partly outside (bounds-tested loop). Every sample
// must match the float reference, every out-of-border pixel must be one
// whose mapped position leaves the source, and the affine maps must give
// the same image through both warps.
TEST(ImageWarp, SamplesFollowTheMapOnBothPaths) {
  // A smooth source: the projective walk divides rounded 16.16 values, so
  // its positions may stray by a hundredth of a pixel from the float ones.
  Plane<unsigned char> src(64, 48, 5);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      src.at(x, y) = static_cast<unsigned char>(
          std::lround(128.0f + 120.0f * vistrel_test::ValueNoise(4, x, y, 5.0f)));
    }
  }
  Mat3 persp = AsHomography(Rotation(4.0f, 0.9f), Vec2(32.0f, 24.0f));
  persp(2, 0) = 0.002f;
  persp(2, 1) = -0.003f;
  Mat3 persp_out = persp;
  persp_out(0, 2) = 8.0f;
  persp_out(1, 2) = 40.0f;
  const MapCase cases[] = {
      {"rotation inside", AsHomography(Rotation(7.0f, 1.0f), Vec2(31.3f, 23.8f))},
      {"shrink inside", AsHomography(Rotation(-20.0f, 0.6f), Vec2(30.1f, 25.2f))},
      {"rotation partly outside", AsHomography(Rotation(30.0f, 1.3f), Vec2(20.0f, 20.0f))},
      {"projective inside", persp},
      {"projective outside", persp_out},
  };
  const Vec2 center(18.0f, 12.0f);
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Plane<short> dst(37, 25, 3);
    auto view = dst.view();
    const bool affine = c.h(2, 0) == 0.0f && c.h(2, 1) == 0.0f;
    const int outside =
        affine ? WarpImage<unsigned char, short>(src.view(), c.h.topLeftCorner<2, 2>(),
                                                 Vec2(c.h(0, 2), c.h(1, 2)), kOut, center, &view)
               : PerspectiveWarpImage<unsigned char, short>(src.view(), c.h, kOut, center, &view);
    int counted = 0;
    for (int y = 0; y < 25; ++y) {
      for (int x = 0; x < 37; ++x) {
        const Eigen::Vector3f v = c.h * Eigen::Vector3f(x - center.x(), y - center.y(), 1.0f);
        const float sx = v.x() / v.z();
        const float sy = v.y() / v.z();
        const short got = dst.at(x, y);
        if (got == kOut) {
          ++counted;
          // Out of border only at (or within rounding of) the source's edge.
          ASSERT_TRUE(sx < 0.01f || sy < 0.01f || sx > 62.99f || sy > 46.99f)
              << x << "," << y << " maps to " << sx << "," << sy;
        } else {
          ASSERT_GE(sx, -0.01f);
          ASSERT_GE(sy, -0.01f);
          const float ref = ReferenceSample(src, std::fmax(sx, 0.0f), std::fmax(sy, 0.0f));
          ASSERT_NEAR(got, ref - 0.5f, 1.0f) << x << "," << y;
        }
      }
    }
    EXPECT_TRUE(outside == 0 || outside == counted);
    if (outside == 0) {
      EXPECT_EQ(counted, 0);
    }
    EXPECT_TRUE(dst.PaddingIntact());
    if (affine) {
      Plane<short> twin(37, 25, 3);
      auto twin_view = twin.view();
      EXPECT_EQ(Projective(src.view(), c.h, center, &twin_view), outside);
      EXPECT_EQ(twin.pixels, dst.pixels);
    }
  }
}

// A destination whose corners lie inside the source in float, but whose
// fixed-point walk reaches the last column: the untested loop would read
// the column after it. The padding of the source holds a bright guard, so
// a read past the row would show up as a non-zero sample.
TEST(ImageWarp, RoundingAtTheEdgeNeverReadsPastTheSource) {
  Plane<unsigned char> src(41, 8, 4);
  src.Fill(0);
  const int w = 40;
  // 1 + 0.6 / 65536 rounds up to 65537 in 16.16: 39 steps gain 15.6 units.
  const float a00 = 1.0f + 0.6f / 65536.0f;
  Mat2 A = Mat2::Identity();
  A(0, 0) = a00;
  const float right = 40.0f - 0.00008f;
  const float left = right - (w - 1) * a00;
  const Vec2 center(0.0f, 0.0f);
  const Vec2 t(left, 2.5f);
  ASSERT_LT(left + (w - 1) * a00, 40.0f);
  ASSERT_GT(left, 0.0f);
  ASSERT_GE(static_cast<int64_t>(ToFixed16(left)) + (w - 1) * int64_t{ToFixed16(a00)},
            int64_t{40} * 65536)
      << "the premise: the fixed-point walk reaches column 40";
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective ? "perspective" : "affine");
    Plane<short> dst(w, 3);
    auto view = dst.view();
    if (perspective) {
      PerspectiveWarpImage<unsigned char, short>(src.view(), AsHomography(A, t), kOut, center,
                                                 &view);
    } else {
      WarpImage<unsigned char, short>(src.view(), A, t, kOut, center, &view);
    }
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_TRUE(dst.at(x, y) == 0 || dst.at(x, y) == kOut) << x << "," << y;
      }
    }
    EXPECT_EQ(dst.at(w - 1, 0), kOut);
  }
}

// Z changes sign across the destination (Z = 0.1 X + 0.05): every corner
// projects inside the source, but they form a self-intersecting
// quadrilateral and the pixels near Z = 0 map far away. The bounds-tested
// loop must run and mark those pixels out of border.
TEST(ImageWarp, DestinationAcrossInfinityIsBoundsTested) {
  std::mt19937 rng(5);
  Plane<unsigned char> src(64, 64, 2);
  src.Randomize(&rng, 0, 255);
  Mat3 h;
  h << 3.2f, 2.5f, 1.6f,  //
      3.2f, 2.0f, 1.6f,   //
      0.1f, 0.0f, 0.05f;
  const Vec2 center(10.0f, 10.0f);
  for (int cx : {0, 20}) {
    for (int cy : {0, 20}) {
      const Eigen::Vector3f v = h * Eigen::Vector3f(cx - 10.0f, cy - 10.0f, 1.0f);
      ASSERT_GT(v.x() / v.z(), 0.0f);
      ASSERT_LT(v.x() / v.z(), 63.0f);
      ASSERT_GT(v.y() / v.z(), 0.0f);
      ASSERT_LT(v.y() / v.z(), 63.0f);
    }
  }
  Plane<short> dst(21, 21, 2);
  auto view = dst.view();
  const int outside = PerspectiveWarpImage<unsigned char, short>(src.view(), h, kOut, center,
                                                                 &view);
  EXPECT_GT(outside, 0);
  EXPECT_EQ(dst.at(10, 0), kOut) << "Z = 0.05 maps row 0 of the centre column far away";
  EXPECT_TRUE(dst.PaddingIntact());
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
