/*
 * Checks how a pair of frames with matched features is turned into a box movement and a box scale.
 * The tests fill the slot arrays of a pair through Fill, then call the steps separately: weighting
 * by place and score, taking translations, taking scales about a centre, and the weighted median
 * that picks one value from many. AdjustBox is then run as a whole on the same kind of data. The
 * steps share the slot numbering and the found flags, so slot i means the same feature in the
 * weights, the translations and the scales. Expected values are worked out by hand from small
 * coordinates.
 */
#include "tracking/frame_pair.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel {
namespace client_vision {
namespace {

// The output arrays below have this length because FillWeights and GetWeightedMedian work on all
// slots, not just on the number of features in the pair.
constexpr int kSlots = kMaxFeaturesPerFrame;

// One matched feature. The cases are written as positional brace lists, so changing the field
// order would silently change their meaning.
struct Correspondence {
  float x1, y1;  // first frame
  float x2, y2;  // second frame
  float score;
  bool found;
};

// A pair holding the given correspondences in its first slots.
void Fill(FramePair* pair, const std::vector<Correspondence>& list) {
  // Init has to come first: it sets the count back to 0 and clears the found flags, which would
  // undo the lines below.
  pair->Init(10, 20);
  pair->number_of_features_ = static_cast<int>(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const Correspondence& c = list[i];
    // The score is stored only with the first-frame feature, while the second one gets 0. The
    // score-dependent weights expected in FillWeights must therefore come from the first frame.
    pair->frame1_features_[i] = Feature{c.x1, c.y1, c.score, 1};
    pair->frame2_features_[i] = Feature{c.x2, c.y2, 0, 0};
    pair->optical_flow_found_feature_[i] = c.found;
  }
}

TEST(FramePairTest, ConstructionAndInit) {
  FramePair pair;
  EXPECT_EQ(pair.start_time_, -1);
  EXPECT_EQ(pair.end_time_, -1);
  EXPECT_EQ(pair.number_of_features_, 0);
  for (int i = 0; i < kSlots; ++i) {
    EXPECT_FALSE(pair.optical_flow_found_feature_[i]) << i;
    EXPECT_EQ(pair.frame1_features_[i].x, 0.0f) << i;
    EXPECT_EQ(pair.frame1_features_[i].score, 0.0f) << i;
    EXPECT_EQ(pair.frame2_features_[i].y, 0.0f) << i;
    EXPECT_EQ(pair.frame2_features_[i].type, 0) << i;
  }

  // Dirty every slot first, so that the checks after Init show what it resets and what it leaves.
  pair.number_of_features_ = kSlots;
  for (int i = 0; i < kSlots; ++i) {
    pair.optical_flow_found_feature_[i] = true;
    pair.frame1_features_[i].x = 3.0f;
  }
  // Both times are larger than a 32-bit integer can hold, so narrowing them anywhere on the way
  // would show.
  pair.Init(123456789012LL, 123456789099LL);
  EXPECT_EQ(pair.start_time_, 123456789012LL);
  EXPECT_EQ(pair.end_time_, 123456789099LL);
  EXPECT_EQ(pair.number_of_features_, 0);
  for (int i = 0; i < kSlots; ++i) {
    EXPECT_FALSE(pair.optical_flow_found_feature_[i]) << i;
    // Init leaves old coordinates in place. Only the found flag tells whether a slot means
    // anything, so code reading a slot must check the flag first.
    EXPECT_EQ(pair.frame1_features_[i].x, 3.0f) << "slot kept " << i;
  }
}

// The median walks the values from largest to smallest and stops where the running weight reaches
// half the total. With weights 1, 1, 10 on 3, 2, 1 the half is 6, the sums are 1, 2, 12, and the
// result is 1.
TEST(FramePairTest, WeightedMedian) {
  struct Case {
    const char* name;
    std::vector<float> weights;
    std::vector<float> xs;
    std::vector<float> ys;
    // x and y are sorted separately, so the result need not be one of the input points: the worked
    // example takes x = 2 from slot 1 and y = 3 from slot 2.
    float x, y;
  } cases[] = {
      // Sorted 3, 2, 1: running sums 1, 2 reach half the total 4 at 2.
      {"worked example", {1, 1, 2}, {3, 2, 1}, {1, 2, 3}, 2, 3},
      {"no positive weight", {0, -1}, {5, 6}, {7, 8}, 0, 0},
      {"negative weight left out", {-5, 1, 1}, {10, 2, 1}, {10, 2, 1}, 2, 2},
      {"even split takes the larger", {1, 1}, {5, 1}, {-1, -5}, 5, -1},
      {"heavy smallest value", {1, 1, 10}, {3, 2, 1}, {1, 2, 3}, 1, 3},
      {"single", {0.25f}, {-7.5f}, {4.5f}, -7.5f, 4.5f},
      {"unsorted slots", {1, 1, 1, 1, 1}, {4, -2, 9, 0, 1}, {0, 0, 0, 0, 1},
       1, 0},
  };
  FramePair pair;
  for (const Case& c : cases) {
    // Slots beyond the case carry no weight and a value that would show.
    float weights[kSlots];
    Point2f values[kSlots];
    for (int i = 0; i < kSlots; ++i) {
      weights[i] = 0.0f;
      // With no positive weight the total is 0, and a walk that counted these slots would stop at
      // 1000 at once instead of giving 0.
      values[i] = Point2f{1000.0f, -1000.0f};
    }
    for (size_t i = 0; i < c.weights.size(); ++i) {
      weights[i] = c.weights[i];
      values[i] = Point2f{c.xs[i], c.ys[i]};
    }
    // The pair has no features here, so the median depends on the weights alone and not on
    // number_of_features_.
    const Point2f m = pair.GetWeightedMedian(weights, values);
    EXPECT_EQ(m.x, c.x) << c.name;
    EXPECT_EQ(m.y, c.y) << c.name;
  }
}

// A weight is a place factor times a score factor. The place factor is 1 inside the box and falls
// with the squared distance outside. The score factor runs linearly from 0.5 at the lowest found
// score to 1 at the highest: scores 1, 2, 3 give 0.5, 0.75, 1. Equal scores all give 1.
TEST(FramePairTest, FillWeights) {
  // Box centre (10, 5), half sizes 10 and 5.
  const BoundingBox box(0, 0, 20, 10);
  struct Case {
    const char* name;
    std::vector<Correspondence> features;
    std::vector<float> weights;
    // Counts found features only: the first case has three slots within the box, but one is not
    // found, so 2 is expected.
    int inside;
  } cases[] = {
      {"equal scores",
       {{5, 5, 0, 0, 7, true},
        {20, 10, 0, 0, 7, true},    // corner: edges included
        {40, 5, 0, 0, 7, true},     // 0.5 min(100 / 900, 25 / 0)
        {30, 25, 0, 0, 7, true},    // 0.5 min(100 / 400, 25 / 400)
        {10, -15, 0, 0, 7, true},   // 0.5 min(100 / 0, 25 / 400)
        {5, 5, 0, 0, 7, false}},
       {1, 1, 0.5f / 9, 0.03125f, 0.03125f, 0},
       2},
      {"score factor from 0.5 to 1",
       {{5, 5, 0, 0, 1, true},
        {6, 5, 0, 0, 2, true},
        {7, 5, 0, 0, 3, true},
        {40, 5, 0, 0, 3, true},
        {8, 5, 0, 0, 100, false}},  // not found: not in the score range
       {0.5f, 0.75f, 1, 0.5f / 9, 0},
       3},
      {"nothing found", {{5, 5, 0, 0, 1, false}}, {0}, 0},
  };
  for (const Case& c : cases) {
    FramePair pair;
    Fill(&pair, c.features);
    float weights[kSlots];
    // No valid weight is negative, so a slot that FillWeights fails to write stands out. Slots
    // without a feature must become 0.
    for (float& w : weights) w = -1.0f;
    EXPECT_EQ(pair.FillWeights(box, weights), c.inside) << c.name;
    for (int i = 0; i < kSlots; ++i) {
      const float expected =
          i < static_cast<int>(c.weights.size()) ? c.weights[i] : 0.0f;
      EXPECT_FLOAT_EQ(weights[i], expected) << c.name << " slot " << i;
    }
  }
}

// A translation is the second position minus the first: (14 - 10, 18 - 20) = (4, -2). Unlike
// FillWeights, this leaves slots that are not found untouched, so their content must be kept out
// of a median by a zero weight.
TEST(FramePairTest, FillTranslationsOnlyFoundSlots) {
  FramePair pair;
  Fill(&pair, {{10, 20, 14, 18, 1, true},
               {10, 20, 99, 99, 1, false},
               {0.5f, 1.5f, 0.25f, 3, 1, true}});
  Point2f translations[kSlots];
  for (Point2f& t : translations) t = Point2f{-7, -7};
  pair.FillTranslations(translations);
  EXPECT_EQ(translations[0].x, 4);
  EXPECT_EQ(translations[0].y, -2);
  EXPECT_EQ(translations[1].x, -7);
  EXPECT_EQ(translations[2].x, -0.25f);
  EXPECT_EQ(translations[2].y, 1.5f);
  EXPECT_EQ(translations[3].x, -7);
}

// The scale on each axis is (second - translation - centre) / (first - centre). For "expanding", x
// gives (63 - 2 - 50) / (60 - 50) = 1.1. A zero first offset, or a result that is zero or
// negative, on either axis makes the feature unusable on both.
TEST(FramePairTest, FillScales) {
  // Centre (50, 50), translation (2, 1) removed from the second position.
  const Point2f center{50, 50};
  const Point2f translation{2, 1};
  struct Case {
    const char* name;
    Correspondence feature;
    bool usable;
    float sx, sy;
  } cases[] = {
      {"expanding", {60, 40, 63, 40, 1, true}, true, 1.1f, 1.1f},
      {"shrinking to the left", {30, 70, 42, 67, 1, true}, true, 0.5f, 0.8f},
      {"on the vertical centre line", {50, 40, 52, 40, 1, true}, false, 1,
       1},
      {"on the horizontal centre line", {60, 50, 63, 51, 1, true}, false, 1,
       1},
      {"crosses the centre", {60, 40, 49, 40, 1, true}, false, 1, 1},
      {"lands on the centre line", {60, 40, 52, 40, 1, true}, false, 1, 1},
  };
  for (const Case& c : cases) {
    FramePair pair;
    Fill(&pair, {c.feature, {0, 0, 0, 0, 1, false}});
    float weights[kSlots];
    Point2f scales[kSlots];
    for (int i = 0; i < kSlots; ++i) {
      // The weights are both input and output: a usable feature keeps its weight, an unusable one
      // gets 0 and the neutral scale (1, 1).
      weights[i] = 0.75f;
      scales[i] = Point2f{-3, -3};
    }
    EXPECT_EQ(pair.FillScales(center, translation, weights, scales),
              c.usable ? 1 : 0)
        << c.name;
    EXPECT_FLOAT_EQ(scales[0].x, c.sx) << c.name;
    EXPECT_FLOAT_EQ(scales[0].y, c.sy) << c.name;
    EXPECT_EQ(weights[0], c.usable ? 0.75f : 0.0f) << c.name;
    // A slot without a found feature is left alone.
    EXPECT_EQ(weights[1], 0.75f) << c.name;
    EXPECT_EQ(scales[1].x, -3.0f) << c.name;
  }
}

// Features at centre + offset moving to centre + scale * offset + shift.
std::vector<Correspondence> Moved(const Point2f& center,
                                  const std::vector<Point2f>& offsets,
                                  float scale, const Point2f& shift) {
  std::vector<Correspondence> list;
  for (const Point2f& o : offsets) {
    // Equal scores give equal score factors. With centre (150, 140), offset (10, 8), scale 1.1 and
    // shift (3, -1), the feature goes from (160, 148) to (164, 147.8).
    list.push_back(Correspondence{center.x + o.x, center.y + o.y,
                                  center.x + scale * o.x + shift.x,
                                  center.y + scale * o.y + shift.y, 5, true});
  }
  return list;
}

// The translation is the weighted median of the feature movements, and the scale is estimated
// after removing it. Too few usable scales leave the scale at 1: of the seven features the centre
// one is unusable and six suffice, while four do not.
TEST(FramePairTest, AdjustBox) {
  const BoundingBox box(100, 100, 200, 180);
  const Point2f c = box.GetCenter();  // (150, 140)
  // Symmetric about the centre, so the translations spread evenly around
  // the shift; the feature at the centre is the median.
  const std::vector<Point2f> seven = {{0, 0},   {10, 8},   {-10, -8},
                                      {20, 5},  {-20, -5}, {5, -15},
                                      {-5, 15}};
  // Four usable scale features and one on the vertical centre line.
  const std::vector<Point2f> five = {
      {10, 8}, {-10, -8}, {20, 5}, {-20, -5}, {0, 12}};
  struct Case {
    const char* name;
    std::vector<Correspondence> features;
    float dx, dy, sx, sy;
  } cases[] = {
      {"no found features",
       {{120, 120, 130, 125, 1, false}, {150, 150, 190, 150, 1, false}},
       0, 0, 1, 1},
      {"three moving by (4, -2)",
       {{110, 110, 114, 108, 1, true},
        {150, 150, 154, 148, 2, true},
        {190, 170, 194, 168, 3, true}},
       4, -2, 1, 1},
      {"seven expanding by 1.1", Moved(c, seven, 1.1f, {3, -1}), 3, -1, 1.1f,
       1.1f},
      {"seven shrinking to 0.8 in place", Moved(c, seven, 0.8f, {0, 0}), 0,
       0, 0.8f, 0.8f},
      // Translations x: +1 -1 +2 -2 0, y: +0.8 -0.8 +0.5 -0.5 +1.2 around
      // the shift; the medians are +0 and +0.5.
      {"four usable scales are too few", Moved(c, five, 1.1f, {3, -1}), 3,
       -0.5f, 1, 1},
  };
  for (const Case& t : cases) {
    FramePair pair;
    Fill(&pair, t.features);
    // Values that no case expects, so that all four outputs must be written even when no feature
    // was found.
    float dx = -99, dy = -99, sx = -99, sy = -99;
    pair.AdjustBox(box, &dx, &dy, &sx, &sy);
    EXPECT_NEAR(dx, t.dx, 1e-4) << t.name;
    EXPECT_NEAR(dy, t.dy, 1e-4) << t.name;
    EXPECT_NEAR(sx, t.sx, 1e-4) << t.name;
    EXPECT_NEAR(sy, t.sy, 1e-4) << t.name;
  }
}

TEST(FramePairTest, AdjustBoxWeighsNearAndStrongFeatures) {
  // Two features inside the box move by (+2, 0), three far outside by
  // (-6, 0): the outside ones weigh 0.5 min(hw^2 / dx^2, ...) each, far
  // less than the inside pair, whose median wins.
  const BoundingBox box(100, 100, 140, 140);  // centre (120, 120)
  FramePair pair;
  // The half width is 20, so the feature at x = 300 weighs 0.5 * 400 / 32400, about 0.006. The
  // outside three total about 0.017 against 2 for the inside pair.
  Fill(&pair, {{110, 110, 112, 110, 5, true},
               {130, 130, 132, 130, 5, true},
               {300, 120, 294, 120, 5, true},
               {310, 125, 304, 125, 5, true},
               {320, 130, 314, 130, 5, true}});
  float dx, dy, sx, sy;
  pair.AdjustBox(box, &dx, &dy, &sx, &sy);
  EXPECT_EQ(dx, 2.0f);
  EXPECT_EQ(dy, 0.0f);

  // Without the inside pair the outside features decide.
  pair.optical_flow_found_feature_[0] = false;
  pair.optical_flow_found_feature_[1] = false;
  // The flags are read afresh on each call, so clearing two of them is enough to change the
  // outcome on the same pair.
  pair.AdjustBox(box, &dx, &dy, &sx, &sy);
  EXPECT_EQ(dx, -6.0f);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
