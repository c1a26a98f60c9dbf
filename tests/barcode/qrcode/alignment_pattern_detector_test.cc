/*
 * Checks the search for a QR code's alignment pattern, from its small predicates up to the whole
 * detector. IsAlignmentRatio judges a white, black, white triple of run lengths, and AboutEqual
 * decides whether two sightings are the same pattern. The Detect tests draw a pattern into a blank
 * bit image, search a region for a given module size, and expect the centre in image coordinates,
 * not relative to the region.
 */
#include "barcode/qrcode/alignment_pattern_detector.h"

#include <gtest/gtest.h>

#include "support/bit_image.h"

namespace quillon {
namespace qrcode {
namespace {

using vistrel_test::BitImage;
using vistrel_test::DrawAlignmentPattern;

TEST(AlignmentPatternDetectorTest, IsAlignmentRatio) {
  struct Case {
    const char* name;
    int counts[3];
    bool expected;
  };
  // Module size 3: each run within 1.5 of 3, or total within 1.5 of 9 with
  // the white runs within 1.5 of each other.
  const Case kCases[] = {
      {"each run about a module", {3, 2, 4}, true},
      {"wide centre, equal white runs", {2, 5, 2}, true},
      {"total right, white runs unequal", {1, 5, 4}, false},
      {"all runs too short", {1, 1, 1}, false},
      {"short last run", {3, 3, 1}, false},
      {"missing first run", {0, 3, 3}, false},
  };
  // For {2, 5, 2} the centre is 2 off, over the 1.5 allowed, but the total is exactly 9 and the
  // white runs are equal, so it passes. {3, 3, 1} fails both ways: its last run and its total of 7
  // are each 2 short.
  for (const Case& c : kCases) {
    EXPECT_EQ(detail::IsAlignmentRatio(c.counts, 3.0f), c.expected) << c.name;
  }
}

TEST(AlignmentPatternDetectorTest, AboutEqual) {
  const AlignmentPattern p = {50, 60, 3};
  struct Case {
    const char* name;
    float x, y, size;
    bool expected;
  };
  // Limits are inclusive: an offset of exactly 3 pixels, one module, still matches on either axis.
  // Size may differ by up to the pattern's own 3, so 6 matches and 6.5 does not.
  const Case kCases[] = {
      {"same", 50, 60, 3, true},
      {"one module off both ways", 53, 57, 3, true},
      {"column too far", 53.5f, 60, 3, false},
      {"row too far", 50, 63.5f, 3, false},
      {"double size", 50, 60, 6, true},
      {"more than double", 50, 60, 6.5f, false},
      {"smaller", 50, 60, 1, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(p.AboutEqual(c.x, c.y, c.size), c.expected) << c.name;
  }
}

TEST(AlignmentPatternDetectorTest, FindsDrawnPatternInRegion) {
  // Centre module covers pixels [46, 49) of both axes: centre 47.5.
  BitImage image(100, 100);
  DrawAlignmentPattern(&image, 40, 40, 3);
  Pix pix = image.pix();
  struct Case {
    const char* name;
    int left, top, width, height;
  };
  // The pattern covers pixels 40 to 54 on both axes. The second region's middle row, 63, lies
  // below it, so the search has to move well away from the middle; the third extends past all four
  // image edges.
  const Case kCases[] = {
      {"centred region", 28, 28, 40, 40},
      {"pattern near the region's top", 20, 38, 60, 50},
      {"region reaching past the image", -30, -30, 200, 200},
  };
  for (const Case& c : kCases) {
    AlignmentPattern found = {-1, -1, -1};
    ASSERT_TRUE(
        AlignmentPatternDetector::Detect(&pix, c.left, c.top, c.width, c.height, 3.0f, &found))
        << c.name;
    EXPECT_NEAR(found.x, 47.5, 0.01) << c.name;
    EXPECT_NEAR(found.y, 47.5, 0.01) << c.name;
    EXPECT_NEAR(found.moduleSize, 3.0, 0.01) << c.name;
  }
}

TEST(AlignmentPatternDetectorTest, PatternSeenOnceIsReturnedAfterTheWholeRegion) {
  // A region one row high crosses the pattern only once.
  BitImage image(100, 100);
  DrawAlignmentPattern(&image, 40, 40, 3);
  Pix pix = image.pix();
  AlignmentPattern found = {-1, -1, -1};
  // Row 47 is the middle of the centre module's three rows, so the single sighting already gives
  // the exact centre.
  ASSERT_TRUE(AlignmentPatternDetector::Detect(&pix, 30, 47, 40, 1, 3.0f, &found));
  EXPECT_NEAR(found.x, 47.5, 0.01);
  EXPECT_NEAR(found.y, 47.5, 0.01);
}

TEST(AlignmentPatternDetectorTest, NoPatternLeavesTheOutputAlone) {
  struct Case {
    const char* name;
    int module;       // drawn pattern's module size, 0 for none
    float expected;   // module size searched for
  };
  const Case kCases[] = {
      {"empty region", 0, 3.0f},
      {"pattern of another size", 6, 2.0f},
  };
  for (const Case& c : kCases) {
    BitImage image(100, 100);
    // The larger pattern has rings 6 pixels wide and lies wholly inside the region, so it is
    // refused for its size: at a module size of 2 a run may be only 1 pixel off.
    if (c.module > 0) DrawAlignmentPattern(&image, 30, 30, c.module);
    Pix pix = image.pix();
    AlignmentPattern found = {-1, -1, -1};
    EXPECT_FALSE(AlignmentPatternDetector::Detect(&pix, 20, 20, 60, 60, c.expected, &found))
        << c.name;
    // No centre can be at -1, so finding it unchanged shows that the failed search did not write
    // x.
    EXPECT_EQ(found.x, -1) << c.name;
  }
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
