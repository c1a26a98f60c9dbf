/*
 * Draws boxes, lines and dots on a uniform grey picture and compares the painted pixels, as a set
 * of coordinates, with sets built independently from the geometry. Each block starts from a new
 * picture, so marks from one block cannot hide errors in another. The last test covers the
 * colours: the eight target colours must differ from each other and from both feature colours.
 */
#include "vistrel/track_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace vistrel {
namespace tool {
namespace {

using Pixels = std::set<std::pair<int, int>>;

RgbImage GreyPicture(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height * 3, 128);
  return image;
}

// The pixels no longer grey, each checked to have the colour.
Pixels Painted(const RgbImage& image, Colour colour) {
  // Paint of the background grey itself would go unseen here, so the colour passed must not be
  // (128, 128, 128).
  Pixels painted;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const unsigned char* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 3];
      if (p[0] == 128 && p[1] == 128 && p[2] == 128) continue;
      EXPECT_TRUE(p[0] == colour.red && p[1] == colour.green && p[2] == colour.blue)
          << "pixel " << x << "," << y;
      painted.insert({x, y});
    }
  }
  return painted;
}

// The outline of the pixel rectangle [x0, x1] x [y0, y1].
Pixels Outline(int x0, int y0, int x1, int y1) {
  Pixels pixels;
  for (int x = x0; x <= x1; ++x) pixels.insert({x, y0}), pixels.insert({x, y1});
  for (int y = y0; y <= y1; ++y) pixels.insert({x0, y}), pixels.insert({x1, y});
  return pixels;
}

TEST(TrackDrawingTest, BoxOutlinesSolidThickDashedAndClipped) {
  const Colour colour = TargetColour(0);
  {
    RgbImage image = GreyPicture(40, 30);
    DrawBox(BoundingBox(5, 4, 25, 20), colour, 1, false, &image);
    // The box's right and bottom edges are exclusive: 25 and 20 make column 24 and row 19 the last
    // ones painted.
    EXPECT_EQ(Painted(image, colour), Outline(5, 4, 24, 19));
  }
  {
    RgbImage image = GreyPicture(40, 30);
    DrawBox(BoundingBox(5, 4, 25, 20), colour, 2, false, &image);
    // The second ring lies one pixel further in, so thickness grows inwards and the outer size
    // stays the same.
    Pixels expected = Outline(5, 4, 24, 19);
    const Pixels inner = Outline(6, 5, 23, 18);
    expected.insert(inner.begin(), inner.end());
    EXPECT_EQ(Painted(image, colour), expected);
  }
  {
    RgbImage image = GreyPicture(40, 30);
    DrawBox(BoundingBox(5, 4, 35, 26), colour, 1, true, &image);
    const Pixels painted = Painted(image, colour);
    const Pixels outline = Outline(5, 4, 34, 25);
    for (const auto& p : painted) EXPECT_EQ(outline.count(p), 1u) << p.first << "," << p.second;
    // The outline is 30 x 22 pixels, 100 in all once corners are counted once, so between 34 and
    // 65 of them must be painted.
    EXPECT_GT(painted.size(), outline.size() / 3) << "the dashes are too short";
    EXPECT_LT(painted.size(), 2 * outline.size() / 3) << "the dashed box has no gaps";
    // 6 on, 6 off along the top edge.
    for (int x = 5; x <= 34; ++x) {
      // Columns 5 to 10 are painted, 11 to 16 left grey, 17 to 22 painted again.
      EXPECT_EQ(painted.count({x, 4}), ((x - 5) / 6) % 2 == 0 ? 1u : 0u) << "top edge at " << x;
    }
  }
  {
    // Partly outside: only the edges inside the picture, clipped.
    RgbImage image = GreyPicture(40, 30);
    // The left edge at -10 and the bottom row 49 fall outside the 40 x 30 picture, which leaves
    // row 10 up to column 19 and column 19 from row 10 down.
    DrawBox(BoundingBox(-10, 10, 20, 50), colour, 1, false, &image);
    Pixels expected;
    for (int x = 0; x <= 19; ++x) expected.insert({x, 10});
    for (int y = 10; y < 30; ++y) expected.insert({19, y});
    EXPECT_EQ(Painted(image, colour), expected);
  }
}

TEST(TrackDrawingTest, LinesAndDotsSurviveAnyCoordinates) {
  const Colour colour = kFoundFeatureColour;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  {
    // A diagonal from far outside to far outside: the picture's diagonal,
    // drawn without walking the whole line.
    RgbImage image = GreyPicture(30, 30);
    DrawLine(-1e9f, -1e9f, 1e9f, 1e9f, colour, 0, &image);
    Pixels expected;
    for (int i = 0; i < 30; ++i) expected.insert({i, i});
    EXPECT_EQ(Painted(image, colour), expected);
  }
  {
    RgbImage image = GreyPicture(30, 20);
    DrawLine(2, 3, 12, 3, colour, 0, &image);
    // Runs upwards, from row 15 to row 8; both end points must be painted in this direction too.
    DrawLine(4, 15, 4, 8, colour, 0, &image);
    Pixels expected;
    for (int x = 2; x <= 12; ++x) expected.insert({x, 3});
    for (int y = 8; y <= 15; ++y) expected.insert({4, y});
    EXPECT_EQ(Painted(image, colour), expected);
  }
  {
    RgbImage image = GreyPicture(30, 20);
    DrawLine(nan, 1, 5, 5, colour, 0, &image);
    DrawLine(1, 1, inf, 5, colour, 0, &image);
    DrawLine(-50, -5, -3, -40, colour, 0, &image);  // wholly outside
    DrawDot(nan, 4, 1, colour, &image);
    DrawDot(1e30f, 4, 1, colour, &image);
    DrawDot(-2, 10, 1, colour, &image);
    EXPECT_TRUE(Painted(image, colour).empty());
  }
  {
    RgbImage image = GreyPicture(30, 20);
    DrawDot(10.4f, 5.6f, 1, colour, &image);
    // -0.6 rounds to column -1, so the dot covers columns -2 to 0 and only column 0 shows; row 20
    // is below the picture. Truncation to 0 would paint column 1 too.
    DrawDot(-0.6f, 19.2f, 1, colour, &image);  // corner, partly outside
    Pixels expected;
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) expected.insert({10 + dx, 6 + dy});
    }
    expected.insert({0, 18});
    expected.insert({0, 19});
    EXPECT_EQ(Painted(image, colour), expected);
  }
}

TEST(TrackDrawingTest, TargetColoursDifferFromTheFeaturesAndEachOther) {
  auto same = [](Colour a, Colour b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_FALSE(same(TargetColour(i), kFoundFeatureColour)) << i;
    EXPECT_FALSE(same(TargetColour(i), kLostFeatureColour)) << i;
    for (int j = 0; j < i; ++j) EXPECT_FALSE(same(TargetColour(i), TargetColour(j))) << i << j;
  }
  // Indices wrap modulo 8, below zero as well: 9 gives 1 and -1 gives 7, where C++'s % alone would
  // leave -1.
  EXPECT_TRUE(same(TargetColour(9), TargetColour(1)));
  EXPECT_TRUE(same(TargetColour(-1), TargetColour(7)));
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
