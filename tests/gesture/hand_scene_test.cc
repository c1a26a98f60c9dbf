/*
 * Renders synthetic windows and whole frames from fixed seeds and checks their properties instead
 * of comparing them with stored pictures. The first test draws every case twice with one seed and
 * once with the next. The other two tie the renderer to the detector's geometry: the window grid
 * is checked by itself, then used to judge where hands were placed. The tests share no state, so
 * they can run in any order.
 */
#include "gesture_train/hand_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vistrel {
namespace gesture_train {
namespace {

struct Rendered {
  std::string name;
  SceneImage (*render)(uint32_t seed);
};

SceneImage Frame(uint32_t seed) {
  FrameOptions o;
  o.width = 320;  // small and quick; one reduction has windows
  o.height = 280;
  o.min_hands = 1;
  o.min_distractors = 1;
  return RenderFrame(seed, o).image;
}

// Making the content a template argument leaves the seed as the sole parameter, so each
// instantiation fits the plain function pointer in Rendered.
template <WindowContent kContent>
SceneImage Window(uint32_t seed) {
  return RenderWindowSample(seed, kContent);
}

TEST(HandSceneTest, SameSeedSamePixelsOtherSeedOtherPixels) {
  const Rendered cases[] = {
      {"open_hand", Window<WindowContent::kOpenHand>},
      {"background", Window<WindowContent::kBackground>},
      {"clutter", Window<WindowContent::kClutter>},
      {"text", Window<WindowContent::kText>},
      {"face", Window<WindowContent::kFace>},
      {"fist", Window<WindowContent::kFist>},
      {"closed_hand", Window<WindowContent::kClosedHand>},
      {"single_finger", Window<WindowContent::kSingleFinger>},
      {"misplaced_hand", Window<WindowContent::kMisplacedHand>},
      {"frame", Frame},
  };
  for (const Rendered& c : cases) {
    // The last seed is above 2147483647, so it also covers values that a signed 32-bit int cannot
    // hold.
    for (uint32_t seed : {0u, 7u, 4000000123u}) {
      SCOPED_TRACE(c.name + " seed " + std::to_string(seed));
      const SceneImage a = c.render(seed);
      const SceneImage b = c.render(seed);
      const SceneImage other = c.render(seed + 1);
      ASSERT_EQ(a.pixels.size(), static_cast<size_t>(a.width) * a.height * 3);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_TRUE(a.pixels == b.pixels);
      ASSERT_EQ(other.pixels.size(), a.pixels.size());
      EXPECT_FALSE(a.pixels == other.pixels);
    }
  }
  // The sample is the window and its margins.
  WindowMargins m;
  m.left = 0, m.top = 3, m.right = 5, m.bottom = 9;
  const SceneImage s = RenderWindowSample(3, WindowContent::kOpenHand, m);
  EXPECT_EQ(s.width, kWindowWidth + 5);
  EXPECT_EQ(s.height, kWindowHeight + 12);
}

TEST(HandSceneTest, DetectorWindowsFollowTheFiveReductions) {
  EXPECT_TRUE(DetectorWindows(100, 100).empty());  // 33 x 33 at 1/3: no window fits
  // A 640 x 480 frame reduced by 1/6 is 80 rows: 10 cells, too few.
  EXPECT_TRUE(DetectorWindows(640, 480, 6).empty());
  EXPECT_TRUE(DetectorWindows(640, 480, 7).empty());
  for (int r = 3; r <= 5; ++r) {
    SCOPED_TRACE("reduction " + std::to_string(r));
    const std::vector<Box> w = DetectorWindows(640, 480, r);
    ASSERT_FALSE(w.empty());
    for (const Box& b : w) {
      // A window is 6 x 8 cells of 8 pixels, scaled back up by r: 144 x 192 at r = 3. The pixel of
      // slack allows for rounding, since 640 / 3 is not whole.
      EXPECT_NEAR(b.width, 48 * r, 1);
      EXPECT_NEAR(b.height, 64 * r, 1);
      // Windows start at least one cell in from the left and top, which is 24 pixels at r = 3, or
      // 23 with the slack.
      EXPECT_GE(b.x, 8 * r - 1);
      EXPECT_GE(b.y, 8 * r - 1);
      EXPECT_LE(b.x + b.width, 640);
      EXPECT_LE(b.y + b.height, 480);
    }
  }
}

TEST(HandSceneTest, HandsLieInsideTheFrameEachFillingADetectorWindow) {
  struct Case {
    int width, height, reduction, hands;
  };
  const Case cases[] = {
      {640, 480, 0, 3}, {640, 480, 3, 3}, {640, 480, 5, 1}, {480, 640, 7, 1}, {300, 200, 0, 2}};
  for (const Case& c : cases) {
    for (uint32_t seed = 11; seed < 13; ++seed) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " reduction " +
                   std::to_string(c.reduction) + " seed " + std::to_string(seed));
      FrameOptions o;
      o.width = c.width;
      o.height = c.height;
      o.reduction = c.reduction;
      o.min_hands = o.max_hands = c.hands;
      const SceneFrame f = RenderFrame(seed, o);
      ASSERT_EQ(f.image.width, c.width);
      ASSERT_EQ(f.image.height, c.height);
      const std::vector<Box> windows = DetectorWindows(c.width, c.height, c.reduction);
      if (windows.empty()) {
        EXPECT_TRUE(f.hands.empty());  // 300 x 200 has no window at all
        continue;
      }
      // Fewer hands than requested are accepted: they must not overlap (checked below), and a
      // frame can run out of room.
      EXPECT_GE(f.hands.size(), 1u);
      EXPECT_LE(f.hands.size(), static_cast<size_t>(c.hands));
      for (size_t i = 0; i < f.hands.size(); ++i) {
        const Box& h = f.hands[i];
        EXPECT_GE(h.x, 0);
        EXPECT_GE(h.y, 0);
        EXPECT_LE(h.x + h.width, c.width);
        EXPECT_LE(h.y + h.height, c.height);
        double best = 0;
        // Only the best window counts. For boxes of equal size, a shift by a quarter of the width
        // gives 0.6: three quarters shared, five quarters covered.
        for (const Box& w : windows) best = std::max(best, IntersectionOverUnion(h, w));
        EXPECT_GE(best, 0.6) << "hand " << i;
        for (size_t j = 0; j < i; ++j) {
          EXPECT_EQ(IntersectionOverUnion(h, f.hands[j]), 0.0) << "hands " << j << ", " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gesture_train
}  // namespace vistrel
