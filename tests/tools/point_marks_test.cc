/*
 * Compares the pixels that MarkPoints paints with sets worked out by hand. A uniform grey picture
 * is marked, the pixels that changed are collected as coordinates, and the result must equal the
 * union of the expected crosses, so a stray pixel fails a test just as a missing one does. The
 * last test instead compares the raw bytes, because its buffer is too small for the pixel scan.
 */
#include "vistrel/point_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace vistrel {
namespace tool {
namespace {

RgbImage GreyPicture(int width, int height) {
  GreyImage grey;
  grey.width = width;
  grey.height = height;
  grey.pixels.assign(static_cast<size_t>(width) * height, 128);
  return RgbFromGrey(grey);
}

// The pixels that are no longer the grey they started as, each checked to
// be pure red.
std::set<std::pair<int, int>> ChangedPixels(const RgbImage& image) {
  std::set<std::pair<int, int>> changed;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned char* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
      if (p[0] == 128 && p[1] == 128 && p[2] == 128) continue;
      EXPECT_TRUE(p[0] == 255 && p[1] == 0 && p[2] == 0) << "pixel " << x << "," << y;
      changed.insert({x, y});
    }
  }
  return changed;
}

// The centre is inserted twice, at d = 0, and the set keeps it once: an arm of 2 gives 9 pixels.
// Nothing is clipped here.
std::set<std::pair<int, int>> Cross(int cx, int cy, int arm) {
  std::set<std::pair<int, int>> pixels;
  for (int d = -arm; d <= arm; ++d) {
    pixels.insert({cx + d, cy});
    pixels.insert({cx, cy + d});
  }
  return pixels;
}

TEST(PointMarksTest, ArmGrowsWithTheFrame) {
  EXPECT_EQ(MarkArmLength(640, 480), 3);
  EXPECT_EQ(MarkArmLength(1920, 1080), 6);
  EXPECT_EQ(MarkArmLength(40, 300), 2);
}

TEST(PointMarksTest, CrossOnTheNearestPixel) {
  RgbImage image = GreyPicture(640, 480);
  // 100.4 goes to column 100 and 50.6 to row 51; truncation would give row 50 and fail.
  MarkPoints({{100.4f, 50.6f}, {300.0f, 200.0f}}, &image);
  std::set<std::pair<int, int>> expected = Cross(100, 51, 3);
  const std::set<std::pair<int, int>> second = Cross(300, 200, 3);
  expected.insert(second.begin(), second.end());
  EXPECT_EQ(ChangedPixels(image), expected);
}

TEST(PointMarksTest, ClipsAtTheBorderAndSkipsWildPoints) {
  RgbImage image = GreyPicture(64, 40);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The last point lies outside, yet with an arm of 2 its cross reaches column 0 and must leave
  // the single pixel (0, 20).
  MarkPoints({{0.0f, 0.0f},
              {63.0f, 39.0f},
              {nan, 5.0f},
              {5.0f, inf},
              {-inf, 5.0f},
              {1e30f, 1e30f},
              {-1e9f, 3.0f},
              {-2.0f, 20.0f}},
             &image);
  std::set<std::pair<int, int>> expected;
  for (const auto& cross : {Cross(0, 0, 2), Cross(63, 39, 2), Cross(-2, 20, 2)}) {
    for (const auto& p : cross) {
      if (p.first >= 0 && p.second >= 0 && p.first < 64 && p.second < 40) expected.insert(p);
    }
  }
  EXPECT_EQ(ChangedPixels(image), expected);
}

TEST(PointMarksTest, LeavesAnInconsistentImageAlone) {
  RgbImage image;
  image.width = 10;
  image.height = 10;
  image.pixels.assign(10, 0);  // far fewer bytes than 10 x 10 x 3
  MarkPoints({{5.0f, 5.0f}}, &image);
  EXPECT_EQ(image.pixels, std::vector<unsigned char>(10, 0));
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
