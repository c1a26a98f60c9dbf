#include "barcode/datamatrix/white_rectangle_detector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace datamatrix {
namespace {

// A white 1-bit image whose buffer is exactly stride * height bytes.
struct BitImage {
  BitImage(int w, int h) : bytes(static_cast<size_t>((w + 7) / 8) * h, 0) {
    pix = {1, w, h, (w + 7) / 8, bytes.data()};
  }
  void Set(int x, int y) { bytes[y * pix.stride + (x >> 3)] |= 0x80 >> (x & 7); }
  bool Get(int x, int y) const { return (bytes[y * pix.stride + (x >> 3)] & (0x80 >> (x & 7))) != 0; }
  void Fill(int x0, int y0, int x1, int y1) {  // inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y);
  }
  std::vector<unsigned char> bytes;
  Pix pix;
};

TEST(WhiteRectangleDetectorTest, FailsWithoutAFrameAroundABlackCentre) {
  struct Case {
    std::string name;
    int width, height;
    int x0, y0, x1, y1;  // one filled rectangle, inclusive
  };
  const Case cases[] = {
      // The initial 40 x 40 box does not fit.
      {"40x480 image", 40, 480, 0, 0, 39, 479},
      {"480x40 image", 480, 40, 0, 0, 479, 39},
      {"41x41 all white", 41, 41, -1, -1, -1, -1},
      // No black pixel on the initial box's borders.
      {"block away from the centre", 200, 200, 5, 5, 60, 60},
      {"block wholly inside the box", 100, 100, 35, 35, 64, 64},
      // The growing box reaches an image edge.
      {"block touching the left edge", 100, 100, 0, 20, 79, 79},
      {"block touching the bottom edge", 100, 100, 20, 20, 79, 99},
      {"block filling the image", 60, 60, 0, 0, 59, 59},
      // In a 41 x 41 image the initial box's borders are the image's edges.
      {"41x41 with a framed block", 41, 41, 1, 1, 39, 39},
  };
  for (const Case& c : cases) {
    BitImage image(c.width, c.height);
    if (c.x0 >= 0) image.Fill(c.x0, c.y0, c.x1, c.y1);
    std::vector<Point> corners;
    EXPECT_FALSE(WhiteRectangleDetector::Detect(&image.pix, &corners)) << c.name;
    EXPECT_TRUE(corners.empty()) << c.name;
  }
}

TEST(WhiteRectangleDetectorTest, FindsTheCornersOfAnUprightBlock) {
  // Corners come top left, top right, bottom right, bottom left, each one
  // pixel inside the block's corner pixel.
  struct Case {
    std::string name;
    int width, height;
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {"square", 100, 100, 20, 30, 79, 69},
      {"wide, off centre", 160, 90, 10, 40, 120, 52},
      {"a few pixels larger than the box", 46, 46, 2, 2, 43, 43},
  };
  for (const Case& c : cases) {
    BitImage image(c.width, c.height);
    image.Fill(c.x0, c.y0, c.x1, c.y1);
    std::vector<Point> corners;
    ASSERT_TRUE(WhiteRectangleDetector::Detect(&image.pix, &corners)) << c.name;
    ASSERT_EQ(corners.size(), 4u) << c.name;
    const float want[4][2] = {{c.x0 + 1.f, c.y0 + 1.f},
                              {c.x1 - 1.f, c.y0 + 1.f},
                              {c.x1 - 1.f, c.y1 - 1.f},
                              {c.x0 + 1.f, c.y1 - 1.f}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(corners[k].x, want[k][0]) << c.name << " corner " << k;
      EXPECT_FLOAT_EQ(corners[k].y, want[k][1]) << c.name << " corner " << k;
    }
  }
}

TEST(WhiteRectangleDetectorTest, CornerFoundInTheLeftHalfPullsTheOtherWay) {
  // Only row 50, x 25..49 is black: the search from the bottom-right corner
  // meets it left of the middle, so the corners move as for a symbol standing
  // at 45 degrees: T (-1, +1), X (-1, -1), Y (+1, -1), Z (+1, +1).
  BitImage image(100, 100);
  image.Fill(25, 50, 49, 50);
  std::vector<Point> corners;
  ASSERT_TRUE(WhiteRectangleDetector::Detect(&image.pix, &corners));
  ASSERT_EQ(corners.size(), 4u);
  const float pull[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
  EXPECT_LT(corners[2].x - pull[2][0], 50.f);
  for (int k = 0; k < 4; ++k) {
    const float x = corners[k].x - pull[k][0];
    const float y = corners[k].y - pull[k][1];
    EXPECT_FLOAT_EQ(y, 50.f) << "corner " << k;
    EXPECT_GE(x, 25.f) << "corner " << k;
    EXPECT_LE(x, 49.f) << "corner " << k;
  }
  // The left corners are the line's left end.
  EXPECT_FLOAT_EQ(corners[0].x, 24.f);
  EXPECT_FLOAT_EQ(corners[3].x, 26.f);
}

TEST(WhiteRectangleDetectorTest, FindBlackOnSegmentWalksFromTheFirstEndWithinTheBox) {
  BitImage image(20, 20);
  image.Set(3, 10);
  image.Set(8, 10);
  image.Set(15, 10);
  Point found{-1, -1};
  // Walking right from x 0: the first black pixel is x 3.
  ASSERT_TRUE(WhiteRectangleDetector::FindBlackOnSegment(&image.pix, 0, 19, 0, 19, {0, 10},
                                                         {19, 10}, &found));
  EXPECT_FLOAT_EQ(found.x, 3);
  EXPECT_FLOAT_EQ(found.y, 10);
  // Walking left from x 19 meets x 15 first.
  ASSERT_TRUE(WhiteRectangleDetector::FindBlackOnSegment(&image.pix, 0, 19, 0, 19, {19, 10},
                                                         {0, 10}, &found));
  EXPECT_FLOAT_EQ(found.x, 15);
  // A box from x 5 to 12 hides the pixels at 3 and 15.
  ASSERT_TRUE(WhiteRectangleDetector::FindBlackOnSegment(&image.pix, 5, 12, 0, 19, {0, 10},
                                                         {19, 10}, &found));
  EXPECT_FLOAT_EQ(found.x, 8);
  // The end point itself is not visited (n steps from a, b excluded).
  EXPECT_FALSE(WhiteRectangleDetector::FindBlackOnSegment(&image.pix, 0, 19, 0, 19, {9, 10},
                                                          {15, 10}, &found));
  // Degenerate segments (rounded length 0) find nothing instead of dividing
  // by zero.
  EXPECT_FALSE(WhiteRectangleDetector::FindBlackOnSegment(&image.pix, 0, 19, 0, 19, {3, 10},
                                                          {3, 10}, &found));
  EXPECT_FALSE(WhiteRectangleDetector::FindBlackOnSegment(&image.pix, 0, 19, 0, 19, {3, 10},
                                                          {3.3f, 10.2f}, &found));
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
