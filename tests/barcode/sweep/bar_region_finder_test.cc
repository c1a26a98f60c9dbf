// Bar-like regions: a tilted symbol gives the best region, centred on it and
// pointing across its bars.
#include "barcode/sweep/bar_region_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "barcode/pix.h"
#include "support/label_scene.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

const double kPi = 3.14159265358979323846;

TEST(BarRegionFinderTest, BestRegionLiesOnTheSymbolAndPointsAcrossItsBars) {
  const vistrel_test::OnedFixture& f = vistrel_test::OnedFixtureNamed("ean13_4006381333931");
  // The angles stay below 180 because a bar direction has no sign: turning the scan by half a turn
  // gives the same line.
  const double angles[] = {0, 17, 38, 61, 90, 104, 135, 172};
  for (double angle : angles) {
    vistrel_test::LabelParams p;
    p.width = 480;
    p.height = 360;
    p.module_px = 2.0;
    p.angle_deg = angle;
    p.center_x = 250;
    p.center_y = 170;
    p.bar_px = 80;
    p.texture = 0.5;
    p.blur_sigma = 0.5;
    std::vector<uint8_t> frame = vistrel_test::LabelScene(f.modules, p);
    Pix grey{8, p.width, p.height, p.width, frame.data()};
    const std::vector<BarRegion> regions = BarRegionFinder::Find(grey, 8);
    // An assertion, not an expectation, since regions[0] is read next and an empty list has no
    // first element.
    ASSERT_FALSE(regions.empty()) << angle;
    const BarRegion& r = regions[0];
    // The scan direction is (cos t, -sin t), up to its sign.
    const double t = angle * kPi / 180.0;
    // Dot product of two unit vectors, so it is the cosine of the angle between them; fabs accepts
    // either sign.
    const double along = std::fabs(r.ux * std::cos(t) - r.uy * std::sin(t));
    // cos(4°) is about 0.9976, so the direction may be off by up to 4 degrees.
    EXPECT_GT(along, std::cos(4 * kPi / 180.0)) << angle;
    EXPECT_NEAR(std::hypot(r.ux, r.uy), 1.0, 1e-4) << angle;
    // 40 pixels is half of bar_px.
    EXPECT_LT(std::hypot(r.cx - p.center_x, r.cy - p.center_y), 40.0) << angle;
    // It spans most of the symbol's width.
    EXPECT_GT(r.across_max - r.across_min, 0.6 * f.modules.size() * p.module_px) << angle;
    // Scores must not rise along the list, which is what makes regions[0] the best; ties are
    // allowed.
    for (size_t k = 1; k < regions.size(); ++k) EXPECT_LE(regions[k].score, regions[k - 1].score);
  }
}

TEST(BarRegionFinderTest, FlatFramesAndTinyFramesGiveNoRegion) {
  std::vector<uint8_t> flat(320 * 240, 128);
  Pix grey{8, 320, 240, 320, flat.data()};
  EXPECT_TRUE(BarRegionFinder::Find(grey, 8).empty());
  std::vector<uint8_t> tiny(20 * 20);
  // Dark and light stripes two pixels wide; 20 is a multiple of the 4-pixel period, so they line
  // up from row to row as upright bars. Contrast is strong, unlike in the flat frame.
  for (size_t k = 0; k < tiny.size(); ++k) tiny[k] = (k / 2) % 2 == 0 ? 20 : 230;
  Pix small{8, 20, 20, 20, tiny.data()};
  EXPECT_TRUE(BarRegionFinder::Find(small, 8).empty());
}

}  // namespace
}  // namespace quillon
