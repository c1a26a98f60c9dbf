#include "barcode/datamatrix/dm_locator_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/twod_fixture.h"

namespace quillon {
namespace datamatrix {
namespace {

// A plain flood fill, pixel by pixel: the reference the run labelling must
// agree with exactly.
struct ReferenceRegion {
  MaskRegion region;
  int first = 0;  // raster index of its first pixel
};

std::vector<MaskRegion> ReferenceRegions(const std::vector<uint8_t>& mask, int width, int height,
                                         int max_regions) {
  std::vector<int> label(mask.size(), -1);
  std::vector<ReferenceRegion> all;
  std::vector<int> stack;
  for (int start = 0; start < width * height; ++start) {
    if (!mask[start] || label[start] >= 0) continue;
    ReferenceRegion r;
    r.first = start;
    r.region.box = {0, width, -1, height, -1};
    std::vector<std::pair<int, int>> pixels;
    label[start] = static_cast<int>(all.size());
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % width, y = i / width;
      pixels.push_back({x, y});
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const int j = ny * width + nx;
          if (!mask[j] || label[j] >= 0) continue;
          label[j] = label[start];
          stack.push_back(j);
        }
    }
    RegionBox& b = r.region.box;
    for (const auto& p : pixels) {
      b.min_x = std::min(b.min_x, p.first);
      b.max_x = std::max(b.max_x, p.first);
      b.min_y = std::min(b.min_y, p.second);
      b.max_y = std::max(b.max_y, p.second);
    }
    b.pixels = static_cast<int>(pixels.size());
    r.region.left.assign(b.max_y - b.min_y + 1, width);
    r.region.right.assign(b.max_y - b.min_y + 1, 0);
    for (const auto& p : pixels) {
      const int k = p.second - b.min_y;
      r.region.left[k] = std::min(r.region.left[k], p.first);
      r.region.right[k] = std::max(r.region.right[k], p.first + 1);
    }
    all.push_back(r);
  }
  std::vector<ReferenceRegion> kept;
  for (const ReferenceRegion& r : all) {
    const RegionBox& b = r.region.box;
    const int w = b.max_x - b.min_x + 1, h = b.max_y - b.min_y + 1;
    if (std::max(w, h) < 14 || std::min(w, h) < 6 || b.pixels < 40) continue;
    if (b.pixels > 0.85 * w * h) continue;
    kept.push_back(r);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const ReferenceRegion& a, const ReferenceRegion& b) {
    return a.region.box.pixels > b.region.box.pixels ||
           (a.region.box.pixels == b.region.box.pixels && a.first < b.first);
  });
  std::vector<MaskRegion> out;
  for (size_t i = 0; i < kept.size() && static_cast<int>(i) < max_regions; ++i)
    out.push_back(kept[i].region);
  return out;
}

// Noise of the given density, non-zero bytes of any value, over a few
// hollow and filled rectangles (some of equal size, to tie on pixels).
std::vector<uint8_t> RandomMask(int width, int height, int noise_percent, std::mt19937* rng) {
  std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
  for (uint8_t& v : mask)
    if (static_cast<int>((*rng)() % 100) < noise_percent) v = static_cast<uint8_t>(1 + (*rng)() % 255);
  const int shapes = static_cast<int>((*rng)() % 6);
  for (int s = 0; s < shapes; ++s) {
    const int x0 = static_cast<int>((*rng)() % width), y0 = static_cast<int>((*rng)() % height);
    const int w = 8 + static_cast<int>((*rng)() % 24), h = s % 2 ? w : 6 + static_cast<int>((*rng)() % 30);
    const bool hollow = (*rng)() % 2;
    for (int y = y0; y < std::min(height, y0 + h); ++y)
      for (int x = x0; x < std::min(width, x0 + w); ++x)
        if (!hollow || y == y0 || x == x0 || y == y0 + h - 1 || x == x0 + w - 1)
          mask[static_cast<size_t>(y) * width + x] = 1;
  }
  return mask;
}

void ExpectSameRegions(const std::vector<MaskRegion>& want, const std::vector<MaskRegion>& got,
                       const std::string& name) {
  ASSERT_EQ(want.size(), got.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) {
    const RegionBox &a = want[i].box, &b = got[i].box;
    EXPECT_EQ(a.pixels, b.pixels) << name << " region " << i;
    EXPECT_EQ(a.min_x, b.min_x) << name << " region " << i;
    EXPECT_EQ(a.max_x, b.max_x) << name << " region " << i;
    EXPECT_EQ(a.min_y, b.min_y) << name << " region " << i;
    EXPECT_EQ(a.max_y, b.max_y) << name << " region " << i;
    EXPECT_EQ(want[i].left, got[i].left) << name << " region " << i;
    EXPECT_EQ(want[i].right, got[i].right) << name << " region " << i;
  }
}

TEST(DmLocatorComponentsTest, RunLabellingAgreesWithFloodFill) {
  struct Case {
    int width, height, noise_percent, max_regions;
  };
  // Widths around the eight-pixel words, sparse to dense noise, and few
  // regions kept, where ties between equal rectangles decide.
  const Case cases[] = {{1, 1, 50, 16},  {7, 40, 30, 16},  {8, 30, 60, 16},   {9, 17, 40, 16},
                        {17, 33, 20, 4}, {33, 31, 45, 32}, {64, 40, 10, 2},   {65, 48, 35, 32},
                        {71, 9, 55, 16}, {120, 90, 25, 8}, {160, 120, 45, 32}, {320, 16, 70, 16},
                        {3, 50, 50, 16}, {41, 23, 85, 32}, {57, 60, 95, 16}};
  std::mt19937 rng(11);
  for (const Case& c : cases)
    for (int trial = 0; trial < 20; ++trial) {
      const std::vector<uint8_t> mask = RandomMask(c.width, c.height, c.noise_percent, &rng);
      std::vector<MaskRegion> got;
      LocatorComponents::LargestRegions(mask, c.width, c.height, c.max_regions, &got);
      ExpectSameRegions(ReferenceRegions(mask, c.width, c.height, c.max_regions), got,
                        std::to_string(c.width) + "x" + std::to_string(c.height) + " noise " +
                            std::to_string(c.noise_percent) + " trial " + std::to_string(trial));
    }
}

// Masks with many runs to a word: single-pixel stripes and checks, where
// eight pixels hold up to eight run ends, and solid rows that run into
// the right border, against the flood fill.
TEST(DmLocatorComponentsTest, RunLabellingAgreesWithFloodFillOnDenseEdges) {
  struct Case {
    const char* name;
    int period_x, period_y;  // foreground where (x % period_x) + (y % period_y) is even
  };
  const Case patterns[] = {{"columns", 2, 1}, {"checks", 2, 2}, {"wide checks", 3, 4},
                           {"solid", 1, 1},   {"rows", 1, 2},   {"pairs", 4, 3}};
  const int sizes[][2] = {{1, 1}, {2, 2}, {8, 14}, {15, 15}, {16, 20}, {23, 41}, {64, 17}, {77, 30}};
  std::mt19937 rng(29);
  for (const Case& c : patterns)
    for (const auto& size : sizes)
      for (int holes = 0; holes < 2; ++holes) {
        const int width = size[0], height = size[1];
        std::vector<uint8_t> mask(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            mask[static_cast<size_t>(y) * width + x] = ((x % c.period_x) + (y % c.period_y)) % 2 == 0;
        // Scattered holes cut the pattern into regions that join across
        // rows in many ways.
        if (holes)
          for (uint8_t& v : mask) v = (rng() % 10 < 2) ? 0 : v;
        std::vector<MaskRegion> got;
        LocatorComponents::LargestRegions(mask, width, height, 32, &got);
        ExpectSameRegions(ReferenceRegions(mask, width, height, 32), got,
                          std::string(c.name) + " " + std::to_string(width) + "x" +
                              std::to_string(height) + (holes ? " holes" : ""));
      }
}

// Data Matrix symbols of an independent encoder as masks, dark modules
// and light modules as foreground, at one to three pixels a module and
// shifted against the eight-pixel words, with noise around.
TEST(DmLocatorComponentsTest, RunLabellingAgreesWithFloodFillOnEncodedSymbols) {
  std::mt19937 rng(41);
  int symbols = 0;
  for (const vistrel_test::TwodFixture& f : vistrel_test::TwodFixtures("datamatrix")) {
    if (f.encoder.find("zint") == std::string::npos) continue;
    ++symbols;
    for (int module = 1; module <= 3; ++module)
      for (int ink = 0; ink < 2; ++ink) {
        const int shift = static_cast<int>(rng() % 8);
        const int width = f.columns * module + 6 + shift, height = f.rows * module + 5;
        std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
        for (uint8_t& v : mask) v = rng() % 100 < 15;
        for (int y = 0; y < f.rows * module; ++y)
          for (int x = 0; x < f.columns * module; ++x)
            mask[static_cast<size_t>(y + 2) * width + x + 3 + shift] =
                (f.modules[y / module][x / module] == '1') != (ink == 1);
        std::vector<MaskRegion> got;
        LocatorComponents::LargestRegions(mask, width, height, 16, &got);
        ExpectSameRegions(ReferenceRegions(mask, width, height, 16), got,
                          f.name + " module " + std::to_string(module) + " ink " + std::to_string(ink));
      }
  }
  EXPECT_GT(symbols, 3);
}

TEST(DmLocatorComponentsTest, FindReducesHollowSquaresToTheirRectangles) {
  // Hollow squares of 20 and 30 pixels with rings two pixels thick, apart,
  // and a solid blotch that is no symbol.
  const int w = 80, h = 50;
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h, 0);
  auto square = [&](int x0, int y0, int side, bool hollow) {
    for (int y = y0; y < y0 + side; ++y)
      for (int x = x0; x < x0 + side; ++x)
        if (!hollow || y < y0 + 2 || x < x0 + 2 || y >= y0 + side - 2 || x >= x0 + side - 2)
          mask[static_cast<size_t>(y) * w + x] = 255;
  };
  square(2, 2, 20, true);
  square(40, 10, 30, true);
  square(5, 30, 15, false);
  std::vector<RegionCandidate> found;
  LocatorComponents::Find(mask, w, h, 16, &found);
  ASSERT_EQ(found.size(), 2u);
  const struct {
    int x0, y0, side;
  } want[] = {{40, 10, 30}, {2, 2, 20}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(found[i].pixels, 4 * 2 * want[i].side - 16) << i;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Vec2& p : found[i].rectangle.corner) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    // Row ends at the rows' middles: the rectangle spans the pixels'
    // columns and the centres of the first and last rows.
    EXPECT_NEAR(x0, want[i].x0, 1e-3) << i;
    EXPECT_NEAR(x1, want[i].x0 + want[i].side, 1e-3) << i;
    EXPECT_NEAR(y0, want[i].y0 + 0.5f, 1e-3) << i;
    EXPECT_NEAR(y1, want[i].y0 + want[i].side - 0.5f, 1e-3) << i;
  }
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
