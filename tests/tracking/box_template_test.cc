#include "tracking/box_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/image.h"

namespace vistrel {
namespace client_vision {
namespace {

uint32_t Hash(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// A frame of smooth random blobs (a value noise of 9-pixel cells) whose
// content at (x, y) is the texture at (x - dx, y - dy): the picture moved by
// (dx, dy) whole pixels. contrast scales it about grey 128.
std::vector<uint8_t> Texture(int width, int height, int dx, int dy, float contrast = 1.0f) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float u = (x - dx) / 9.0f, v = (y - dy) / 9.0f;
      const int i = static_cast<int>(std::floor(u)), j = static_cast<int>(std::floor(v));
      const float fu = u - i, fv = v - j;
      auto at = [](int a, int b) { return (Hash(a, b) & 255) / 255.0f - 0.5f; };
      const float top = at(i, j) + fu * (at(i + 1, j) - at(i, j));
      const float bottom = at(i, j + 1) + fu * (at(i + 1, j + 1) - at(i, j + 1));
      const float value = 128.0f + contrast * 180.0f * (top + fv * (bottom - top));
      frame[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(std::fmin(255.0f, std::fmax(0.0f, value + 0.5f)));
    }
  }
  return frame;
}

constexpr int kWidth = 240;
constexpr int kHeight = 200;

// The template of a box finds the picture moved by any whole number of its
// cells within the search, exactly, and scores the unmoved box lower.
TEST(BoxTemplateTest, FindsThePictureMovedByWholeCells) {
  struct Case {
    BoundingBox box;
    float cell;  // the template's cell side for that box
  } cases[] = {
      {BoundingBox(80, 60, 107, 145), 85.0f / 32},  // a pedestrian's box, cells of 2.66 px
      {BoundingBox(90, 70, 130, 110), 1.25f},       // 40 x 40, 32 x 32 cells
      {BoundingBox(100, 80, 124, 104), 1.0f},       // 24 x 24, cells of a pixel
  };
  std::vector<uint8_t> still = Texture(kWidth, kHeight, 0, 0);
  const Image<unsigned char> first(kWidth, kHeight, still.data(), false);
  for (const Case& c : cases) {
    BoxTemplate look;
    ASSERT_TRUE(look.Take(first, c.box));
    for (const int cx : {-4, -1, 0, 2, 4}) {
      for (const int cy : {-3, 0, 1, 4}) {
        // Whole pixels that are whole cells: only for the pixel-sized cells
        // is every count of cells a count of pixels.
        const int dx = static_cast<int>(std::lround(cx * c.cell));
        const int dy = static_cast<int>(std::lround(cy * c.cell));
        if (std::fabs(dx - cx * c.cell) > 0.01f || std::fabs(dy - cy * c.cell) > 0.01f) continue;
        std::vector<uint8_t> moved = Texture(kWidth, kHeight, dx, dy);
        const Image<unsigned char> frame(kWidth, kHeight, moved.data(), false);
        Point2f offset;
        float at_box = 0.0f;
        const float found = look.Search(frame, c.box, &offset, &at_box);
        SCOPED_TRACE(testing::Message() << c.box.GetWidth() << " x " << c.box.GetHeight()
                                        << " moved " << dx << ", " << dy);
        EXPECT_GT(found, 0.999f);
        EXPECT_NEAR(offset.x, dx, 1e-3f);
        EXPECT_NEAR(offset.y, dy, 1e-3f);
        if (dx != 0 || dy != 0) {
          EXPECT_LT(at_box, found);
        }
      }
    }
  }
}

// A pedestrian's box moved by a number of pixels that is no whole number of
// cells is found within half a cell.
TEST(BoxTemplateTest, FindsOtherShiftsWithinHalfACell) {
  const BoundingBox box(80, 60, 107, 145);
  const float cell = 85.0f / 32;
  std::vector<uint8_t> still = Texture(kWidth, kHeight, 0, 0);
  BoxTemplate look;
  ASSERT_TRUE(look.Take(Image<unsigned char>(kWidth, kHeight, still.data(), false), box));
  for (const int d : {-7, -5, 3, 6}) {
    std::vector<uint8_t> moved = Texture(kWidth, kHeight, d, -d);
    Point2f offset;
    float at_box = 0.0f;
    look.Search(Image<unsigned char>(kWidth, kHeight, moved.data(), false), box, &offset, &at_box);
    EXPECT_LE(std::fabs(offset.x - d), 0.5f * cell + 1.0f) << d;
    EXPECT_LE(std::fabs(offset.y + d), 0.5f * cell + 1.0f) << d;
  }
}

TEST(BoxTemplateTest, NoTemplateFromBoxesTooSmallOutsideOrPlain) {
  std::vector<uint8_t> textured = Texture(kWidth, kHeight, 0, 0);
  std::vector<uint8_t> faint = Texture(kWidth, kHeight, 0, 0, 0.05f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    const std::vector<uint8_t>* frame;
    BoundingBox box;
  } cases[] = {
      {"five pixels across", &textured, BoundingBox(50, 50, 55, 90)},
      {"leaving the frame", &textured, BoundingBox(220, 50, 260, 90)},
      {"above the frame", &textured, BoundingBox(50, -10, 90, 30)},
      {"not a number", &textured, BoundingBox(nan, 50, 90, 90)},
      {"nearly plain", &faint, BoundingBox(50, 50, 90, 90)},
  };
  for (const Case& c : cases) {
    BoxTemplate look;
    const Image<unsigned char> image(kWidth, kHeight, const_cast<uint8_t*>(c.frame->data()),
                                     false);
    EXPECT_FALSE(look.Take(image, c.box)) << c.name;
    EXPECT_FALSE(look.valid()) << c.name;
    EXPECT_TRUE(look.taken()) << c.name;
    Point2f offset{1, 1};
    float at_box = 0;
    EXPECT_EQ(look.Search(image, BoundingBox(50, 50, 90, 90), &offset, &at_box), -2.0f) << c.name;
    EXPECT_EQ(offset.x, 0.0f) << c.name;
  }
}

// Near the frame's edge the search's windows would leave the frame: no
// result rather than a read outside it; Clear forgets the template.
TEST(BoxTemplateTest, SearchesThatWouldLeaveTheFrameAndClear) {
  std::vector<uint8_t> textured = Texture(kWidth, kHeight, 0, 0);
  const Image<unsigned char> image(kWidth, kHeight, textured.data(), false);
  BoxTemplate look;
  EXPECT_FALSE(look.taken());
  ASSERT_TRUE(look.Take(image, BoundingBox(2, 60, 42, 100)));
  Point2f offset;
  float at_box = 0;
  // Four cells of 1.25 px to the left of x = 2 lie outside.
  EXPECT_EQ(look.Search(image, BoundingBox(2, 60, 42, 100), &offset, &at_box), -2.0f);
  EXPECT_GT(look.Search(image, BoundingBox(8, 60, 48, 100), &offset, &at_box), 0.0f);
  look.Clear();
  EXPECT_FALSE(look.valid());
  EXPECT_FALSE(look.taken());
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
