#include "barcode/qrcode/finder_pattern_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/bit_image.h"

namespace quillon {
namespace qrcode {
namespace {

using vistrel_test::BitImage;
using vistrel_test::DrawFinderPattern;

TEST(FinderPatternDetectorTest, IsFinderRatio) {
  struct Case {
    const char* name;
    int counts[5];
    bool expected;
  };
  const Case kCases[] = {
      {"1:1:3:1:1 at one pixel", {1, 1, 3, 1, 1}, true},
      {"1:1:3:1:1 at two pixels", {2, 2, 6, 2, 2}, true},
      {"outer black runs within 0.7 module", {3, 2, 6, 2, 2}, true},
      {"outer black runs apart by a module", {2, 1, 3, 1, 1}, false},
      {"centre of one module", {2, 2, 2, 2, 2}, false},
      {"zero first run", {0, 2, 6, 2, 2}, false},
      {"zero white run", {2, 0, 6, 2, 2}, false},
      {"zero centre", {2, 2, 0, 2, 2}, false},
      {"zero last run", {2, 2, 6, 2, 0}, false},
      {"white runs apart", {2, 1, 6, 3, 2}, false},
      {"centre too wide", {2, 2, 10, 2, 2}, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(detail::IsFinderRatio(c.counts), c.expected) << c.name;
  }
}

void ExpectCentre(const FinderPatterns::Centre& p, float x, float y, float size,
                  const std::string& what) {
  EXPECT_FLOAT_EQ(p.x, x) << what;
  EXPECT_FLOAT_EQ(p.y, y) << what;
  EXPECT_FLOAT_EQ(p.moduleSize, size) << what;
}

TEST(FinderPatternDetectorTest, ThreePatternsAreNamedByCornerInEveryInputOrder) {
  std::vector<FinderCandidate> base = {
      {10, 10, 3.0f, 2}, {110, 10, 3.1f, 2}, {10, 110, 3.2f, 2}};
  std::vector<int> order = {0, 1, 2};
  do {
    std::vector<FinderCandidate> candidates;
    for (int i : order) candidates.push_back(base[i]);
    const std::string what =
        "order " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
    FinderPatterns patterns;
    ASSERT_TRUE(detail::SelectFinderPatterns(&candidates, &patterns)) << what;
    ExpectCentre(patterns.topLeft, 10, 10, 3.0f, what);
    ExpectCentre(patterns.topRight, 110, 10, 3.1f, what);
    ExpectCentre(patterns.bottomLeft, 10, 110, 3.2f, what);
    EXPECT_FLOAT_EQ(patterns.bottomRight.x, 110) << what;
    EXPECT_FLOAT_EQ(patterns.bottomRight.y, 110) << what;
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(FinderPatternDetectorTest, SelectionDropsSizeOutliersThenPrefersConfirmed) {
  struct Case {
    const char* name;
    std::vector<FinderCandidate> candidates;
    float droppedX, droppedY;
  };
  const Case kCases[] = {
      // The outlier is the most confirmed one: only the size filter drops it.
      {"size outlier", {{10, 10, 3.0f, 2}, {300, 300, 9.0f, 5}, {110, 10, 3.1f, 2},
                        {10, 110, 2.9f, 2}}, 300, 300},
      // Sizes agree; the one seen least often goes.
      {"least confirmed", {{10, 10, 3.0f, 3}, {110, 10, 3.0f, 4}, {200, 200, 3.0f, 1},
                           {10, 110, 3.0f, 2}}, 200, 200},
      // Same confirmations; the size furthest from the mean goes (3.5 is
      // within the 20 % limit of the first filter).
      {"tie broken by size", {{10, 10, 3.0f, 2}, {110, 10, 3.0f, 2}, {10, 110, 3.0f, 2},
                              {200, 200, 3.5f, 2}}, 200, 200},
  };
  for (const Case& c : kCases) {
    std::vector<FinderCandidate> candidates = c.candidates;
    FinderPatterns patterns;
    ASSERT_TRUE(detail::SelectFinderPatterns(&candidates, &patterns)) << c.name;
    EXPECT_EQ(candidates.size(), 3u) << c.name;
    for (const FinderPatterns::Centre* p :
         {&patterns.topLeft, &patterns.topRight, &patterns.bottomLeft}) {
      EXPECT_FALSE(p->x == c.droppedX && p->y == c.droppedY) << c.name;
    }
    ExpectCentre(patterns.topLeft, 10, 10, 3.0f, c.name);
  }
}

TEST(FinderPatternDetectorTest, FewerThanThreeCandidatesLeaveTheOutputAlone) {
  std::vector<FinderCandidate> candidates = {{10, 10, 3, 2}, {110, 10, 3, 2}};
  FinderPatterns patterns;
  patterns.topLeft = {-7, -7, -7};
  EXPECT_FALSE(detail::SelectFinderPatterns(&candidates, &patterns));
  EXPECT_FLOAT_EQ(patterns.topLeft.x, -7);
}

TEST(FinderPatternDetectorTest, DetectsDrawnPatternsInEachOrientation) {
  // Three patterns of 3-pixel modules with their centres at the corners of
  // a square of 90 pixels, the top-left one at each image corner in turn.
  struct Case {
    const char* name;
    float tlX, tlY, trX, trY, blX, blY;
  };
  const Case kCases[] = {
      {"upright", 30, 30, 120, 30, 30, 120},
      {"quarter turn", 120, 30, 120, 120, 30, 30},
      {"half turn", 120, 120, 30, 120, 120, 30},
      {"three quarters", 30, 120, 30, 30, 120, 120},
  };
  for (const Case& c : kCases) {
    BitImage image(160, 160);
    const float xs[3] = {c.tlX, c.trX, c.blX};
    const float ys[3] = {c.tlY, c.trY, c.blY};
    for (int i = 0; i < 3; ++i) {
      DrawFinderPattern(&image, static_cast<int>(xs[i]) - 10, static_cast<int>(ys[i]) - 10, 3);
    }
    Pix pix = image.pix();
    FinderPatterns patterns;
    ASSERT_TRUE(FinderPatternDetector::Detect(&pix, &patterns)) << c.name;
    // A pattern drawn from pixel x - 10 covers [x - 10, x + 11): centre x + 0.5.
    EXPECT_NEAR(patterns.topLeft.x, c.tlX + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topLeft.y, c.tlY + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topRight.x, c.trX + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topRight.y, c.trY + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.bottomLeft.x, c.blX + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.bottomLeft.y, c.blY + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topLeft.moduleSize, 3.0, 0.01) << c.name;
    EXPECT_NEAR(patterns.bottomRight.x, c.trX - c.tlX + c.blX, 1.0) << c.name;
    EXPECT_NEAR(patterns.bottomRight.y, c.trY - c.tlY + c.blY, 1.0) << c.name;
  }
}

TEST(FinderPatternDetectorTest, LargePatternsAtEveryBitOffset) {
  // 22-pixel modules: the centres are 66 pixels of black and the gaps more
  // than 64 of white, so the scans pass whole words and bytes of one colour
  // as well as single bits, from every offset within a byte. The top-right
  // pattern ends at the image's right edge (of no whole byte), where the
  // last run of a row ends.
  const int kModule = 22;
  const int kSide = 7 * kModule;
  for (int left = 0; left <= 9; ++left) {
    const int width = left + 300 + kSide;
    BitImage image(width, 470);
    DrawFinderPattern(&image, left, 10, kModule);
    DrawFinderPattern(&image, left + 300, 10, kModule);
    DrawFinderPattern(&image, left, 300, kModule);
    Pix pix = image.pix();
    FinderPatterns patterns;
    ASSERT_TRUE(FinderPatternDetector::Detect(&pix, &patterns)) << "left " << left;
    const float centre = kSide / 2.0f;
    EXPECT_NEAR(patterns.topLeft.x, left + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topLeft.y, 10 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topRight.x, left + 300 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topRight.y, 10 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.bottomLeft.x, left + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.bottomLeft.y, 300 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topLeft.moduleSize, kModule, 0.01) << "left " << left;
  }
}

TEST(FinderPatternDetectorTest, PatternsAtTheTopEdge) {
  // With 2-pixel modules and the patterns' top edge on row 0, the scans from
  // row 2 on cross their centres and the upward count may end at the edge
  // in the outer black ring. Cut two rows more and the white ring reaches
  // the edge: no pattern can be confirmed.
  for (int top : {0, -2}) {
    BitImage image(120, 120);
    DrawFinderPattern(&image, 10, top, 2);
    DrawFinderPattern(&image, 80, top, 2);
    DrawFinderPattern(&image, 10, 70, 2);
    Pix pix = image.pix();
    FinderPatterns patterns;
    const bool found = FinderPatternDetector::Detect(&pix, &patterns);
    EXPECT_EQ(found, top == 0) << "top " << top;
    if (found) {
      EXPECT_NEAR(patterns.topLeft.y, 7.0, 0.01);
      EXPECT_NEAR(patterns.topRight.x, 87.0, 0.01);
    }
  }
}

TEST(FinderPatternDetectorTest, TooFewPatternsOrTinyImages) {
  BitImage two(120, 120);
  DrawFinderPattern(&two, 10, 10, 3);
  DrawFinderPattern(&two, 80, 10, 3);
  Pix pix = two.pix();
  FinderPatterns patterns;
  EXPECT_FALSE(FinderPatternDetector::Detect(&pix, &patterns));
  for (int size : {0, 1, 2, 3}) {
    BitImage tiny(size, size);
    for (int i = 0; i < size; ++i) tiny.Set(i, i);
    Pix p = tiny.pix();
    EXPECT_FALSE(FinderPatternDetector::Detect(&p, &patterns)) << "size " << size;
  }
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
