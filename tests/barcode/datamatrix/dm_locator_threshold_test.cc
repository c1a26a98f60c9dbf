#include "barcode/datamatrix/dm_locator_threshold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace datamatrix {
namespace {

// The two masks made at once must be the dark and the light mask made one
// by one, bit for bit, on sizes around the window and at both scales.
TEST(DmLocatorThresholdTest, BothMasksAtOnceMatchEachAlone) {
  struct Case {
    int width, height;
    bool half;
    int radius, offset;
  };
  const Case cases[] = {{1, 1, false, 4, 5},    {7, 9, false, 4, 5},   {9, 7, false, 4, 0},    {64, 48, false, 4, 0},
                        {17, 33, false, 1, 5},  {33, 17, true, 4, 5},  {64, 48, false, 16, 5},
                        {65, 49, true, 24, 12}, {200, 31, true, 6, 5}, {40, 300, false, 30, -3}};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    // Smooth shading, edges and noise, so that pixels lie on both sides of
    // their window means; a flat quarter puts them exactly on them.
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        int v = 60 + (x * 3 + y * 2) % 120 + ((x / 5 + y / 3) % 2) * 50 + static_cast<int>(rng() % 21) - 10;
        if (x < c.width / 2 && y < c.height / 2) v = 100;
        pixels[static_cast<size_t>(y) * c.width + x] = static_cast<uint8_t>(std::max(0, std::min(255, v)));
      }
    const Pix grey{8, c.width, c.height, c.width, pixels.data()};
    const LocatorThreshold threshold(grey, c.half);
    std::vector<uint8_t> dark, light, darkAlone, lightAlone;
    threshold.Masks(c.radius, c.offset, &dark, &light);
    threshold.Mask(false, false, c.radius, c.offset, &darkAlone);
    threshold.Mask(true, false, c.radius, c.offset, &lightAlone);
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             (c.half ? " half" : "") + " radius " + std::to_string(c.radius);
    EXPECT_EQ(dark, darkAlone) << name;
    EXPECT_EQ(light, lightAlone) << name;
    size_t set = 0;
    for (size_t i = 0; i < dark.size(); ++i) set += dark[i] + light[i];
    if (dark.size() >= 64) {
      EXPECT_GT(set, dark.size() / 8) << name;
    }
  }
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
