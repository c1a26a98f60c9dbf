#include "tracking/feature_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/image_data.h"
#include "tracking/frame_pair.h"

namespace vistrel {
namespace client_vision {
namespace {

using Points = std::vector<std::pair<int, int>>;

// ---------------------------------------------------------------------------
// Image helpers

std::unique_ptr<Image<unsigned char>> Uniform(int w, int h, int value) {
  auto image = std::make_unique<Image<unsigned char>>(w, h);
  image->Clear(static_cast<unsigned char>(value));
  return image;
}

// Fills the square of side `size` whose top-left pixel is (x0, y0).
void FillSquare(Image<unsigned char>* image, int x0, int y0, int size,
                int value) {
  for (int y = y0; y < y0 + size; ++y) {
    for (int x = x0; x < x0 + size; ++x) {
      (*image)(x, y) = static_cast<unsigned char>(value);
    }
  }
}

// A 3 x 3 blob centred on (cx, cy).
void Blob(Image<unsigned char>* image, int cx, int cy, int value) {
  FillSquare(image, cx - 1, cy - 1, 3, value);
}

Points PositionsOf(const Feature* f, int n) {
  Points points;
  for (int i = 0; i < n; ++i) {
    points.emplace_back(static_cast<int>(f[i].x), static_cast<int>(f[i].y));
  }
  return points;
}

std::string ToString(const Points& points) {
  std::string s;
  for (const auto& p : points) {
    s += "(" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
  }
  return s.empty() ? "none" : s;
}

// ---------------------------------------------------------------------------
// A literal FAST pass: the segment test walks the circle point by point,
// marks are kept as ints, and the quadrant bounds are recomputed here.

constexpr int kRef4[4][2] = {{-3, 0}, {0, -3}, {3, 0}, {0, 3}};
constexpr int kRef16[16][2] = {
    {-1, -3}, {0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},  {2, 2},
    {1, 3},   {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}};

bool WalkSegmentTest(const int* d, int n, int k) {
  int brighter = 0;
  int darker = 0;
  for (int i = 0; i <= n + k - 2; ++i) {
    const int v = d[i % n];
    if (v >= 11) {
      ++brighter;
      darker = 0;
    } else if (v <= -11) {
      ++darker;
      brighter = 0;
    } else {
      brighter = darker = 0;
    }
    if (brighter >= k || darker >= k) return true;
  }
  return false;
}

bool ReferenceCorner(const Image<unsigned char>& im, int x, int y) {
  int d4[4];
  for (int i = 0; i < 4; ++i) {
    d4[i] = im(x + kRef4[i][0], y + kRef4[i][1]) - im(x, y);
  }
  if (!WalkSegmentTest(d4, 4, 3)) return false;
  int d16[16];
  for (int i = 0; i < 16; ++i) {
    d16[i] = im(x + kRef16[i][0], y + kRef16[i][1]) - im(x, y);
  }
  return WalkSegmentTest(d16, 16, 12);
}

Points ReferenceFast(const Image<unsigned char>& im, int quadrant, int scale,
                     int max) {
  const int w = im.GetWidth();
  const int h = im.GetHeight();
  std::vector<int> mark(w * h, 0);
  const int xs = (quadrant == 1 || quadrant == 3) ? w / 2 : 10;
  const int xe = xs + w / 2 - 10;
  const int ys = (quadrant == 0 || quadrant == 1) ? 10 : h / 2;
  const int ye = ys + h / 2 - 10;
  for (int y = ys; y < ye; ++y) {
    for (int x = xs; x < xe; ++x) {
      if (!ReferenceCorner(im, x, y)) continue;
      mark[y * w + x] += 5;
      mark[y * w + x - 1] += 1;
      mark[y * w + x + 1] += 1;
      mark[(y - 1) * w + x] += 1;
      mark[(y + 1) * w + x] += 1;
    }
  }
  Points out;
  for (int y = ys + 1; y < ye - 1; ++y) {
    for (int x = xs + 1; x < xe - 1; ++x) {
      if (static_cast<int>(out.size()) == max) return out;
      if (mark[y * w + x - 1] > 7) out.emplace_back(scale * x, scale * y);
    }
  }
  return out;
}

// Small squares of random size and contrast on a noisy background: many
// pixels pass the short test, some the long one, a few become candidates.
std::unique_ptr<Image<unsigned char>> RandomScene(int w, int h,
                                                  uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(40, 200);
  std::uniform_int_distribution<int> noise(-4, 4);
  auto image = Uniform(w, h, 0);
  const int background = level(rng);
  for (int i = 0; i < w * h; ++i) {
    image->data()[i] = static_cast<unsigned char>(background + noise(rng));
  }
  std::uniform_int_distribution<int> size(1, 5);
  std::uniform_int_distribution<int> px(0, w - 6);
  std::uniform_int_distribution<int> py(0, h - 6);
  for (int i = 0; i < w * h / 40; ++i) {
    FillSquare(image.get(), px(rng), py(rng), size(rng), level(rng));
  }
  return image;
}

TEST(FastFeaturesTest, MatchesLiteralSegmentTestOnRandomScenes) {
  const int kW = 164;
  const int kH = 122;  // halves 82 x 61
  FeatureDetector detector(Size{kW, kH});
  Feature out[FeatureDetector::kMaxCandidates];
  int total = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    auto image = RandomScene(kW, kH, seed);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
      for (int scale : {1, 2}) {
        for (int max : {1024, 3}) {
          const Points expected = ReferenceFast(*image, quadrant, scale, max);
          const int n =
              detector.FindFastFeatures(*image, quadrant, scale, max, out);
          EXPECT_EQ(ToString(PositionsOf(out, n)), ToString(expected))
              << "seed " << seed << " quadrant " << quadrant << " scale "
              << scale << " max " << max;
          for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].type, kFeatureFast);
            EXPECT_EQ(out[i].score, 0.0f);
          }
          if (max == 1024 && scale == 1) total += n;
        }
      }
    }
  }
  // The comparison means something only if corners were found.
  EXPECT_GT(total, 30);
}

struct FastCase {
  const char* name;
  int background;
  int value;    // of the drawn shape
  int cx, cy;   // blob centre (or the square's top-left corner)
  int size;     // 0: nothing drawn, 1: single pixel, 3: blob, else square
  int quadrant;
  int scale;
  int max;
  Points expected;
};

TEST(FastFeaturesTest, HandWorkedShapes) {
  // 200 x 200: quadrant 0 scans x and y in [10, 100), quadrant 3 in
  // [100, 190).
  // A 3 x 3 blob centred on (50, 50): all nine pixels pass the test, the
  // centre gets mark 9, its four neighbours 8, the blob's corners 7. The
  // candidates sit one column right of the marks above 7.
  const Points blob = {{51, 49}, {50, 50}, {51, 50}, {52, 50}, {51, 51}};
  const FastCase cases[] = {
      {"uniform", 90, 90, 50, 50, 0, 0, 1, 1024, {}},
      {"bright blob, contrast 11", 50, 61, 50, 50, 3, 0, 1, 1024, blob},
      {"dark blob, contrast 11", 100, 89, 50, 50, 3, 0, 1, 1024, blob},
      {"bright blob, contrast 10", 50, 60, 50, 50, 3, 0, 1, 1024, {}},
      {"blob at scale 2", 50, 200, 50, 50, 3, 0, 2, 1024,
       {{102, 98}, {100, 100}, {102, 100}, {104, 100}, {102, 102}}},
      {"blob, max 2", 50, 200, 50, 50, 3, 0, 1, 2, {{51, 49}, {50, 50}}},
      {"blob, max 0", 50, 200, 50, 50, 3, 0, 1, 0, {}},
      {"blob outside the quadrant", 50, 200, 50, 50, 3, 1, 1, 1024, {}},
      {"blob in quadrant 3", 50, 200, 150, 150, 3, 3, 1, 1024,
       {{151, 149}, {150, 150}, {151, 150}, {152, 150}, {151, 151}}},
      // The second pass stops before xe - 1 = 99 and starts at ys + 1 = 11.
      {"blob at the right end of the region", 50, 200, 98, 50, 3, 0, 1, 1024,
       {{98, 50}}},
      {"blob at the top of the region", 50, 200, 50, 11, 3, 0, 1, 1024,
       {{50, 11}, {51, 11}, {52, 11}, {51, 12}}},
      {"single bright pixel", 50, 200, 50, 50, 1, 0, 1, 1024, {}},
      // Right-angle corners leave arcs of 11 points, edges shorter ones.
      {"large bright square", 50, 200, 30, 30, 40, 0, 1, 1024, {}},
  };
  FeatureDetector detector(Size{200, 200});
  Feature out[FeatureDetector::kMaxCandidates];
  for (const FastCase& c : cases) {
    auto image = Uniform(200, 200, c.background);
    if (c.size == 1) (*image)(c.cx, c.cy) = static_cast<unsigned char>(c.value);
    if (c.size == 3) Blob(image.get(), c.cx, c.cy, c.value);
    if (c.size > 3) FillSquare(image.get(), c.cx, c.cy, c.size, c.value);
    const int n =
        detector.FindFastFeatures(*image, c.quadrant, c.scale, c.max, out);
    EXPECT_EQ(ToString(PositionsOf(out, n)), ToString(c.expected)) << c.name;
    EXPECT_EQ(ToString(ReferenceFast(*image, c.quadrant, c.scale, c.max)),
              ToString(c.expected))
        << c.name << " (literal pass)";
    if (c.size == 1) {
      // It passes the test itself but none of its neighbours does: they
      // keep the 1 it gave them.
      EXPECT_EQ(detector.corner_mask()(c.cx, c.cy), 5) << c.name;
      EXPECT_EQ(detector.corner_mask()(c.cx + 1, c.cy), 1) << c.name;
      EXPECT_EQ(detector.corner_mask()(c.cx, c.cy - 1), 1) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------
// Harris score and gradient matrix

// x gradient alternating +3 / -3 like a checkerboard, y gradient 4: every
// 5 x 5 window at integer coordinates has sum gx^2 = 225, sum gy^2 = 400 and
// sum gx gy = +-12, so the score is (225 * 400 - 144) / 625.
void Checkerboard(Image<int>* gx, Image<int>* gy) {
  for (int y = 0; y < gx->GetHeight(); ++y) {
    for (int x = 0; x < gx->GetWidth(); ++x) {
      (*gx)(x, y) = ((x + y) % 2 == 0) ? 3 : -3;
      (*gy)(x, y) = 4;
    }
  }
}

TEST(HarrisFilterTest, ScoreAndBounds) {
  const int kW = 40;
  const int kH = 30;
  Image<int> gx(kW, kH);
  Image<int> gy(kW, kH);
  Checkerboard(&gx, &gy);
  const float kScore = (225.0f * 400.0f - 144.0f) / 625.0f;
  struct Case {
    const char* name;
    float x, y;
    float expected;
  } cases[] = {
      {"interior", 20, 15, kScore},
      {"x = 2 (x - 2 = 0 is inside)", 2, 15, kScore},
      {"x = 1", 1, 15, 0},
      {"x = 1.99", 1.99f, 15, 0},
      {"x = W - 4", kW - 4, 15, kScore},
      {"x = W - 3 (x + 2 = W - 1 excluded)", kW - 3, 15, 0},
      {"y = 2", 20, 2, kScore},
      {"y = H - 4", 20, kH - 4, kScore},
      {"y = H - 3", 20, kH - 3, 0},
      {"y = H - 2", 20, kH - 2, 0},
      {"negative", -5, -5, 0},
  };
  FeatureDetector detector(Size{kW, kH});
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(detector.HarrisFilter(gx, gy, c.x, c.y), c.expected)
        << c.name;
  }

  // Just inside the bounds in float, but the window's corner rounds up to
  // the next pixel in 16.16: its last neighbour would lie past the image.
  {
    Image<int> small_x(64, 64), small_y(64, 64);
    small_x.Clear(3);
    small_y.Clear(-2);
    FeatureDetector small_detector(Size{64, 64});
    const float edge = 61.0f - 1.0f / 262144.0f;  // 61 - 2^-18
    EXPECT_EQ(small_detector.HarrisFilter(small_x, small_y, edge, edge), 0.0f);
    EXPECT_EQ(small_detector.HarrisFilter(small_x, small_y, 60.5f, 60.5f),
              small_detector.HarrisFilter(small_x, small_y, 30.5f, 30.5f));
  }

  // Flat gradients: defined, and 0.
  gx.Clear(0);
  gy.Clear(0);
  EXPECT_EQ(detector.HarrisFilter(gx, gy, 20, 15), 0.0f);

  // ScoreFeatures scores every feature in place.
  Checkerboard(&gx, &gy);
  Feature features[2] = {{20, 15, -1, 1}, {1, 15, -1, 1}};
  detector.ScoreFeatures(gx, gy, 2, features);
  EXPECT_FLOAT_EQ(features[0].score, kScore);
  EXPECT_EQ(features[1].score, 0.0f);
}

TEST(CalculateGTest, SamplesBilinearlyRoundedDown) {
  // gx = column, gy = row.
  Image<int> gx(40, 40);
  Image<int> gy(40, 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      gx(x, y) = x;
      gy(x, y) = y;
    }
  }
  float g[4];
  // Integer centre, radius 2: columns and rows 18 ... 22.
  CalculateG(2, 20, 20, gx, gy, g);
  EXPECT_EQ(g[0], 5.0f * (18 * 18 + 19 * 19 + 20 * 20 + 21 * 21 + 22 * 22));
  EXPECT_EQ(g[1], 100.0f * 100.0f);
  EXPECT_EQ(g[2], g[1]);
  EXPECT_EQ(g[3], g[0]);

  // Half-pixel centre in x: the samples at 9.5, 10.5, 11.5 round down to
  // 9, 10, 11; the rows 19, 20, 21 are exact.
  CalculateG(1, 10.5f, 20, gx, gy, g);
  EXPECT_EQ(g[0], 3.0f * (81 + 100 + 121));
  EXPECT_EQ(g[1], 30.0f * 60.0f);
  EXPECT_EQ(g[2], 30.0f * 60.0f);
  EXPECT_EQ(g[3], 3.0f * (361 + 400 + 441));

  // gx = -column: rounding down takes the half-way samples to -10, -11,
  // -12 (not towards zero).
  for (int i = 0; i < gx.data_size(); ++i) gx.data()[i] = -gx.data()[i];
  CalculateG(1, 10.5f, 20, gx, gy, g);
  EXPECT_EQ(g[0], 3.0f * (100 + 121 + 144));
  EXPECT_EQ(g[1], -33.0f * 60.0f);
}

// ---------------------------------------------------------------------------
// Candidates from the previous pair and the boxes; sorting

TEST(FeatureCandidatesTest, CopyFeaturesTakesFoundSecondFramePositions) {
  FramePair pair;
  pair.Init(1, 2);
  pair.number_of_features_ = 3;
  for (int i = 0; i < 3; ++i) {
    pair.frame1_features_[i] = Feature{10.0f * i, 5.0f, 100.0f + i, 1};
    pair.frame2_features_[i] = Feature{10.0f * i + 0.5f, 6.25f, 0, 0};
  }
  pair.optical_flow_found_feature_[0] = true;
  pair.optical_flow_found_feature_[2] = true;
  // A stale flag beyond the count is not looked at.
  pair.optical_flow_found_feature_[3] = true;

  FeatureDetector detector(Size{64, 48});
  Feature out[8] = {};
  ASSERT_EQ(detector.CopyFeatures(pair, out), 2);
  EXPECT_EQ(out[0].x, 0.5f);
  EXPECT_EQ(out[0].y, 6.25f);
  EXPECT_EQ(out[0].score, 100.0f);
  EXPECT_EQ(out[0].type, kFeatureCarried);
  EXPECT_EQ(out[1].x, 20.5f);
  EXPECT_EQ(out[1].score, 102.0f);
  EXPECT_EQ(out[1].type, kFeatureCarried);
}

TEST(FeatureCandidatesTest, BoxCentresUpToMax) {
  const std::vector<BoundingBox> boxes = {
      {0, 0, 10, 20}, {10, 10, 13, 13}, {100, 50, 200, 60}};
  FeatureDetector detector(Size{64, 48});
  struct Case {
    int max;
    int expected;
  } cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {10, 3}};
  for (const Case& c : cases) {
    Feature out[4] = {};
    const int n = detector.AddExtraCandidatesForBoxes(boxes, c.max, out);
    ASSERT_EQ(n, c.expected) << "max " << c.max;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(out[i].x, boxes[i].GetCenter().x) << "max " << c.max;
      EXPECT_EQ(out[i].y, boxes[i].GetCenter().y) << "max " << c.max;
      EXPECT_EQ(out[i].type, kFeatureBoxCenter) << "max " << c.max;
    }
    EXPECT_EQ(out[n].type, 0) << "written beyond max " << c.max;
  }
}

TEST(FeatureCandidatesTest, SortFeaturesLargestScoreFirst) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> score(-20, 20);  // with ties
  for (int n : {0, 1, 2, 17, 300}) {
    std::vector<Feature> features(n);
    for (int i = 0; i < n; ++i) {
      features[i] = Feature{static_cast<float>(i), 0,
                            static_cast<float>(score(rng)), 1};
    }
    std::vector<Feature> sorted = features;
    FeatureDetector detector(Size{8, 8});
    detector.SortFeatures(n, sorted.data());
    for (int i = 1; i < n; ++i) {
      EXPECT_GE(sorted[i - 1].score, sorted[i].score) << "n " << n;
    }
    // A permutation: every original index appears once, with its score.
    std::vector<int> seen(n, 0);
    for (const Feature& f : sorted) {
      const int i = static_cast<int>(f.x);
      ++seen[i];
      EXPECT_EQ(f.score, features[i].score);
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(seen[i], 1) << "n " << n;
  }
}

// ---------------------------------------------------------------------------
// Selection

TEST(SelectFeaturesTest, SpacingRadiusAndDiscShape) {
  // The first candidate (higher score) is chosen; the second, at the given
  // offset, only when the disc around the first leaves it free. The disc of
  // radius 3 covers columns +-3 in rows 0 ... 2 away and only the centre
  // column in row 3; that of radius 1 is a plus sign.
  struct Case {
    const char* name;
    BoundingBox box;
    int radius;
    float px, py;  // first candidate
    float dx, dy;  // offset of the second
    int chosen;
  } cases[] = {
      {"10x40 (3,0)", {20, 20, 30, 60}, 3, 22, 30, 3, 0, 1},
      {"10x40 (4,0)", {20, 20, 30, 60}, 3, 22, 30, 4, 0, 2},
      {"10x40 (-3,0)", {20, 20, 30, 60}, 3, 26, 30, -3, 0, 1},
      {"10x40 (3,2)", {20, 20, 30, 60}, 3, 22, 30, 3, 2, 1},
      {"10x40 (3,-2)", {20, 20, 30, 60}, 3, 22, 30, 3, -2, 1},
      {"10x40 (0,3)", {20, 20, 30, 60}, 3, 22, 30, 0, 3, 1},
      {"10x40 (1,3)", {20, 20, 30, 60}, 3, 22, 30, 1, 3, 2},
      {"10x40 (0,-4)", {20, 20, 30, 60}, 3, 22, 30, 0, -4, 2},
      {"10x40 (4.9,0) truncated to 4", {20, 20, 30, 60}, 3, 22, 30, 4.9f, 0,
       2},
      {"10x40 (3.9,0) truncated to 3", {20, 20, 30, 60}, 3, 22, 30, 3.9f, 0,
       1},
      {"3x3 (1,0)", {50, 50, 53, 53}, 1, 51, 51, 1, 0, 1},
      {"3x3 (0,1)", {50, 50, 53, 53}, 1, 51, 51, 0, 1, 1},
      {"3x3 (1,1)", {50, 50, 53, 53}, 1, 51, 51, 1, 1, 2},
      {"3x3 (2,0) on the edge", {50, 50, 53, 53}, 1, 51, 51, 2, 0, 2},
      {"9.9x40 (2,0)", {20, 20, 29.9f, 60}, 2, 22, 30, 2, 0, 1},
      {"9.9x40 (3,0)", {20, 20, 29.9f, 60}, 2, 22, 30, 3, 0, 2},
      {"2x2 (1,0)", {60, 60, 62, 62}, 1, 60, 60, 1, 0, 1},
      {"100x50", {0, 0, 100, 50}, 15, 10, 10, 15, 0, 1},
      {"100x50 (16,0)", {0, 0, 100, 50}, 15, 10, 10, 16, 0, 2},
  };
  FeatureDetector detector(Size{100, 100});
  for (const Case& c : cases) {
    EXPECT_EQ(FeatureDetector::SpacingRadius(c.box), c.radius) << c.name;
    const Feature candidates[2] = {{c.px, c.py, 10, 1},
                                   {c.px + c.dx, c.py + c.dy, 5, 1}};
    Feature out[2] = {};
    const int n = detector.SelectFeaturesInBox(c.box, candidates, 2, 16, 0,
                                               nullptr, out);
    EXPECT_EQ(n, c.chosen) << c.name;
    EXPECT_EQ(out[0].x, c.px) << c.name;
  }
}

TEST(SelectFeaturesTest, DiscMatchesItsRowWidthsForManyRadii) {
  // Row dy of the disc spans dx columns either side, dx being the smallest
  // value from r - dy up to r with dy^2 + dx^2 >= r^2.
  auto half_width = [](int r, int dy) {
    int dx = r - dy;
    while (dx < r && dy * dy + dx * dx < r * r) ++dx;
    return dx;
  };
  FeatureDetector detector(Size{200, 200});
  const float c = 100;
  for (int r = 1; r <= 30; ++r) {
    const float side = (r + 0.5f) / 0.3f;
    const BoundingBox box(c - side / 2, c - side / 2, c + side / 2,
                          c + side / 2);
    ASSERT_EQ(FeatureDetector::SpacingRadius(box), r);
    for (int dy = -r - 1; dy <= r + 1; ++dy) {
      for (int dx = -r - 1; dx <= r + 1; ++dx) {
        const bool blocked = std::abs(dy) <= r &&
                             std::abs(dx) <= half_width(r, std::abs(dy));
        const Feature candidates[2] = {{c, c, 2, 1},
                                       {c + dx, c + dy, 1, 1}};
        Feature out[2];
        const int n = detector.SelectFeaturesInBox(box, candidates, 2, 16, 0,
                                                   nullptr, out);
        ASSERT_EQ(n, blocked ? 1 : 2)
            << "r " << r << " offset (" << dx << ", " << dy << ")";
      }
    }
  }
}

TEST(SelectFeaturesTest, HigherScoredOfTwoCloseCandidatesWins) {
  FeatureDetector detector(Size{100, 100});
  Feature candidates[3] = {{40, 40, 1.0f, 1}, {41, 41, 9.0f, 2},
                           {70, 70, 5.0f, 0}};
  detector.SortFeatures(3, candidates);
  Feature out[3] = {};
  const BoundingBox box(20, 20, 80, 80);  // radius 18
  ASSERT_EQ(detector.SelectFeaturesInBox(box, candidates, 3, 16, 0, nullptr,
                                         out),
            2);
  // Whole candidates are copied.
  EXPECT_EQ(out[0].x, 41);
  EXPECT_EQ(out[0].y, 41);
  EXPECT_EQ(out[0].score, 9.0f);
  EXPECT_EQ(out[0].type, 2);
  EXPECT_EQ(out[1].x, 70);
  EXPECT_EQ(out[1].type, 0);
}

TEST(SelectFeaturesTest, BoxMaskExistingAndMax) {
  FeatureDetector detector(Size{100, 100});
  const BoundingBox box(-20, 10, 40, 50);  // radius 12, leaves the frame
  const Feature candidates[] = {
      {60, 30, 9, 1},     // outside the box
      {-1.5f, 30, 8, 1},  // inside the box, column -1 outside the mask
      {-0.5f, 30, 7, 1},  // truncated to column 0: inside the mask
      {20, 12, 6, 1},     // near the existing feature inside the box
      {20, 40, 5, 1},     // near the existing feature outside the box
      {40, 50, 4, 1},     // the box's corner
  };
  const int n = 6;
  const Feature existing[] = {{22, 14, 0, 0}, {20, 55, 0, 0}};
  Feature out[8] = {};
  ASSERT_EQ(detector.SelectFeaturesInBox(box, candidates, n, 16, 2, existing,
                                         out),
            3);
  EXPECT_EQ(out[0].x, -0.5f);
  EXPECT_EQ(out[1].y, 40);
  EXPECT_EQ(out[2].x, 40);

  // The mask is cleared at every call: without the existing features the
  // candidate at (20, 12) is free.
  ASSERT_EQ(detector.SelectFeaturesInBox(box, candidates, n, 16, 0, nullptr,
                                         out),
            4);
  EXPECT_EQ(out[1].y, 12);

  // Stops at max; nothing at max 0.
  EXPECT_EQ(detector.SelectFeaturesInBox(box, candidates, n, 2, 0, nullptr,
                                         out),
            2);
  Feature untouched[1] = {{-7, -7, -7, 7}};
  EXPECT_EQ(detector.SelectFeaturesInBox(box, candidates, n, 0, 0, nullptr,
                                         untouched),
            0);
  EXPECT_EQ(untouched[0].x, -7);
}

TEST(SelectFeaturesTest, ReusedDetectorMatchesFreshOne) {
  // Whatever earlier boxes marked must not leak into the next selection.
  const int kW = 90;
  const int kH = 70;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> px(-10, kW + 10);
  std::uniform_real_distribution<float> py(-10, kH + 10);
  std::uniform_real_distribution<float> extent(1, 60);
  FeatureDetector reused(Size{kW, kH});
  for (int iteration = 0; iteration < 200; ++iteration) {
    const float left = px(rng);
    const float top = py(rng);
    const BoundingBox box(left, top, left + extent(rng), top + extent(rng));
    std::vector<Feature> candidates(60);
    for (Feature& f : candidates) f = Feature{px(rng), py(rng), 0, 1};
    std::vector<Feature> existing(5);
    for (Feature& f : existing) f = Feature{px(rng), py(rng), 0, 0};
    // Existing features come from earlier selections: inside the mask.
    for (Feature& f : existing) {
      f.x = std::min(std::max(f.x, 0.0f), kW - 1.0f);
      f.y = std::min(std::max(f.y, 0.0f), kH - 1.0f);
    }
    Feature a[16];
    Feature b[16];
    FeatureDetector fresh(Size{kW, kH});
    const int na = reused.SelectFeaturesInBox(box, candidates.data(), 60, 16,
                                              5, existing.data(), a);
    const int nb = fresh.SelectFeaturesInBox(box, candidates.data(), 60, 16,
                                             5, existing.data(), b);
    ASSERT_EQ(ToString(PositionsOf(a, na)), ToString(PositionsOf(b, nb)))
        << "iteration " << iteration;
  }
}

// A grid of candidates with the given spacing covering the box (scores
// falling in reading order).
std::vector<Feature> Grid(const BoundingBox& box, int step) {
  std::vector<Feature> grid;
  for (float y = box.top_; y <= box.bottom_; y += step) {
    for (float x = box.left_; x <= box.right_; x += step) {
      grid.push_back(Feature{x, y, 0, 1});
    }
  }
  return grid;
}

TEST(SelectFeaturesTest, QuotasPerBoxAndPerPair) {
  FeatureDetector detector(Size{640, 480});
  // Boxes 100 x 20 (radius 6); a grid of step 7 gives 15 x 3 free points.
  std::vector<BoundingBox> boxes;
  std::vector<Feature> candidates;
  for (int i = 0; i < 5; ++i) {
    const BoundingBox box(10, 10 + 40.0f * i, 110, 30 + 40.0f * i);
    boxes.push_back(box);
    const std::vector<Feature> grid = Grid(box, 7);
    candidates.insert(candidates.end(), grid.begin(), grid.end());
  }
  FramePair pair;
  pair.Init(0, 1);
  pair.number_of_features_ = 50;  // reset by the selection
  detector.SelectFeatures(boxes, candidates.data(),
                          static_cast<int>(candidates.size()), &pair);
  // 16 in each of the first four boxes, the remaining 12 in the fifth.
  ASSERT_EQ(pair.number_of_features_, 76);
  for (int b = 0; b < 5; ++b) {
    int inside = 0;
    for (int i = 0; i < pair.number_of_features_; ++i) {
      const Feature& f = pair.frame1_features_[i];
      if (boxes[b].Contains(Point2f{f.x, f.y})) ++inside;
    }
    EXPECT_EQ(inside, b < 4 ? 16 : 12) << "box " << b;
  }

  // Features chosen for an earlier box count towards a later box that
  // contains them: the enclosing box gets nothing more.
  std::vector<BoundingBox> nested = {boxes[0], BoundingBox(0, 0, 200, 40)};
  const std::vector<Feature> extra = Grid(BoundingBox(120, 5, 200, 40), 7);
  candidates.insert(candidates.end(), extra.begin(), extra.end());
  detector.SelectFeatures(nested, candidates.data(),
                          static_cast<int>(candidates.size()), &pair);
  EXPECT_EQ(pair.number_of_features_, 16);

  // No boxes, no features.
  detector.SelectFeatures({}, candidates.data(),
                          static_cast<int>(candidates.size()), &pair);
  EXPECT_EQ(pair.number_of_features_, 0);
}

// ---------------------------------------------------------------------------
// The whole pipeline on real frames

std::vector<unsigned char> Frame(int w, int h, int value) {
  return std::vector<unsigned char>(static_cast<size_t>(w) * h,
                                    static_cast<unsigned char>(value));
}

void FrameBlob(std::vector<unsigned char>* frame, int w, int cx, int cy,
               int value) {
  for (int y = cy - 1; y <= cy + 1; ++y) {
    for (int x = cx - 1; x <= cx + 1; ++x) {
      (*frame)[y * w + x] = static_cast<unsigned char>(value);
    }
  }
}

TEST(FindFeaturesTest, UniformFrameGivesCarriedPointsAndBoxCentres) {
  const int kW = 640;
  const int kH = 480;
  ImageData data(kW, kH);
  const std::vector<unsigned char> frame = Frame(kW, kH, 128);
  data.SetData(frame.data(), 1000);

  FramePair previous;
  previous.Init(0, 1000);
  previous.number_of_features_ = 3;
  const float second[3][2] = {{150, 150}, {350, 360}, {120, 180}};
  for (int i = 0; i < 3; ++i) {
    previous.frame1_features_[i] = Feature{0, 0, 50, 1};
    previous.frame2_features_[i] = Feature{second[i][0], second[i][1], 0, 0};
  }
  previous.optical_flow_found_feature_[0] = true;
  previous.optical_flow_found_feature_[2] = true;

  const std::vector<BoundingBox> boxes = {{100, 100, 200, 200},
                                          {300, 300, 400, 400}};
  FeatureDetector detector(Size{kW, kH});
  FramePair pair;
  pair.Init(1000, 2000);
  detector.FindFeatures(data, boxes, previous, &pair);

  // (150, 150) is offered twice (carried and as the first box's centre),
  // the other carried point lies a full radius (30) below and left of it.
  ASSERT_EQ(pair.number_of_features_, 3);
  Points points = PositionsOf(pair.frame1_features_, 3);
  std::sort(points.begin(), points.end());
  EXPECT_EQ(ToString(points), "(120,180)(150,150)(350,350)");
  for (int i = 0; i < 3; ++i) {
    const Feature& f = pair.frame1_features_[i];
    EXPECT_EQ(f.score, 0.0f) << "flat frame";
    if (f.x == 120) {
      EXPECT_EQ(f.type, kFeatureCarried);
    }
    if (f.x == 350) {
      EXPECT_EQ(f.type, kFeatureBoxCenter);
    }
    EXPECT_NE(f.type, kFeatureFast);
  }
  EXPECT_EQ(detector.next_quadrant(), 1);
}

TEST(FindFeaturesTest, NoBoxCentreWhenTheBufferIsFull) {
  const int kW = 640;
  const int kH = 480;
  // Quadrant 0 scans x in [10, 310), y in [10, 230). Blobs 8 apart there
  // give about 5000 FAST candidates; a single blob gives 5.
  std::vector<unsigned char> dense = Frame(kW, kH, 60);
  for (int y = 14; y < 228; y += 8) {
    for (int x = 14; x < 308; x += 8) FrameBlob(&dense, kW, x, y, 160);
  }
  std::vector<unsigned char> sparse = Frame(kW, kH, 60);
  FrameBlob(&sparse, kW, 100, 100, 160);

  const BoundingBox empty_area(400, 300, 500, 400);
  const Point2f centre = empty_area.GetCenter();
  struct Case {
    const char* name;
    const std::vector<unsigned char>* frame;
    int fast_candidates;
    bool centre_chosen;
  } cases[] = {{"dense", &dense, FeatureDetector::kMaxCandidates, false},
               {"sparse", &sparse, 5, true}};
  for (const Case& c : cases) {
    ImageData data(kW, kH);
    data.SetData(c.frame->data(), 1);
    FeatureDetector probe(Size{kW, kH});
    Feature out[FeatureDetector::kMaxCandidates];
    EXPECT_EQ(probe.FindFastFeatures(data, FeatureDetector::kMaxCandidates,
                                     out),
              c.fast_candidates)
        << c.name;

    FeatureDetector detector(Size{kW, kH});
    FramePair previous;
    FramePair pair;
    pair.Init(1, 2);
    detector.FindFeatures(data, {empty_area}, previous, &pair);
    bool found = false;
    for (int i = 0; i < pair.number_of_features_; ++i) {
      const Feature& f = pair.frame1_features_[i];
      if (f.x == centre.x && f.y == centre.y) found = true;
    }
    EXPECT_EQ(found, c.centre_chosen) << c.name;
    EXPECT_EQ(pair.number_of_features_, c.centre_chosen ? 1 : 0) << c.name;
  }
}

TEST(FindFeaturesTest, QuadrantCyclesOverFrames) {
  const int kW = 640;
  const int kH = 480;
  std::vector<unsigned char> frame = Frame(kW, kH, 60);
  const int centres[4][2] = {{100, 100}, {400, 100}, {100, 300}, {400, 300}};
  for (const auto& c : centres) FrameBlob(&frame, kW, c[0], c[1], 160);
  ImageData data(kW, kH);
  data.SetData(frame.data(), 1);

  FeatureDetector detector(Size{kW, kH});
  Feature out[FeatureDetector::kMaxCandidates];
  for (int call = 0; call < 6; ++call) {
    const int quadrant = call % 4;
    ASSERT_EQ(detector.next_quadrant(), quadrant) << "call " << call;
    const int n =
        detector.FindFastFeatures(data, FeatureDetector::kMaxCandidates, out);
    ASSERT_EQ(n, 5) << "call " << call;
    for (int i = 0; i < n; ++i) {
      EXPECT_LE(std::abs(out[i].x - (centres[quadrant][0] + 1)), 1)
          << "call " << call;
      EXPECT_LE(std::abs(out[i].y - centres[quadrant][1]), 1)
          << "call " << call;
    }
  }
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
