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

// A plain reference: the frame halved pixel by pixel, each window summed
// pixel by pixel in 64 bits.
std::vector<uint8_t> ReferenceMask(const Pix& grey, bool half, bool light_on_dark, bool wide,
                                   int radius, int offset) {
  const int scale = half && grey.width >= 2 && grey.height >= 2 ? 2 : 1;
  const int w = grey.width / scale, h = grey.height / scale;
  std::vector<int> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          sum += grey.data[static_cast<size_t>(scale * y + dy) * grey.stride + scale * x + dx];
      pixels[static_cast<size_t>(y) * w + x] = scale == 1 ? sum : (sum + 2) / 4;
    }
  auto beyond = [&](int x, int y, int r) {
    int64_t sum = 0, n = 0;
    for (int v = std::max(0, y - r); v < std::min(h, y + r + 1); ++v)
      for (int u = std::max(0, x - r); u < std::min(w, x + r + 1); ++u) {
        sum += pixels[static_cast<size_t>(v) * w + u];
        ++n;
      }
    const int64_t p = pixels[static_cast<size_t>(y) * w + x];
    return light_on_dark ? (p - offset) * n > sum : (p + offset) * n < sum;
  };
  const int r = std::max(1, radius);
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      mask[static_cast<size_t>(y) * w + x] = beyond(x, y, r) || (wide && beyond(x, y, 3 * r));
  return mask;
}

// Both the masks made at once and each alone must be the plain reference's,
// bit for bit: widths around the vector blocks and below the window,
// radii up to the 64-bit kernel's.
TEST(DmLocatorThresholdTest, MasksMatchPlainWindowSums) {
  struct Case {
    int width, height;
    bool half;
    int radius, offset;
  };
  const Case cases[] = {{1, 1, false, 4, 5},     {2, 3, true, 1, 5},      {15, 9, false, 4, 5},
                        {16, 16, false, 4, 0},   {17, 12, false, 1, 5},   {33, 20, false, 8, 5},
                        {41, 30, true, 5, 5},    {64, 40, false, 4, -3},  {83, 27, true, 4, 5},
                        {100, 60, false, 12, 5}, {37, 33, false, 40, 5},  {30, 20, false, 400, 20}};
  std::mt19937 rng(17);
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        int v = 40 + ((x / 3 + y / 4) % 2) * 120 + static_cast<int>(rng() % 61) - 30;
        if (x % 7 == 0 && y % 5 == 0) v = 128;
        pixels[static_cast<size_t>(y) * c.width + x] = static_cast<uint8_t>(std::max(0, std::min(255, v)));
      }
    const Pix grey{8, c.width, c.height, c.width, pixels.data()};
    const LocatorThreshold threshold(grey, c.half);
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             (c.half ? " half" : "") + " radius " + std::to_string(c.radius);
    std::vector<uint8_t> dark(3, 7), light, alone;
    threshold.Masks(c.radius, c.offset, &dark, &light);
    EXPECT_EQ(ReferenceMask(grey, c.half, false, false, c.radius, c.offset), dark) << name;
    EXPECT_EQ(ReferenceMask(grey, c.half, true, false, c.radius, c.offset), light) << name;
    for (int kind = 0; kind < 4; ++kind) {
      const bool lightOnDark = kind & 1, wide = kind & 2;
      // A stale mask of another size first: every byte must be rewritten.
      alone.assign(5, 9);
      threshold.Mask(lightOnDark, wide, c.radius, c.offset, &alone);
      EXPECT_EQ(ReferenceMask(grey, c.half, lightOnDark, wide, c.radius, c.offset), alone)
          << name << " kind " << kind;
    }
  }
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
