// The built-in gesture model on rendered frames that its training never saw:
// the training tool draws its seeds below 4 000 000 000, these lie above.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gesture/gesture_model.h"
#include "gesture/patch_classifier.h"
#include "gesture/tamsel_gesture_detector.h"
#include "gesture_train/hand_scene.h"

namespace vistrel {
namespace gesture_train {
namespace {

constexpr uint32_t kHeldOutSeeds = 4100000000u;

using Detector = std::unique_ptr<TamselGestureDetector>;

std::vector<Detection> Detect(TamselGestureDetector* detector, const SceneImage& image) {
  std::vector<Detection> found;
  detector->Detect(2, image.pixels.data(), image.width, image.height, 16, &found);
  return found;
}

Box BoxOf(const Detection& d) { return {d.x, d.y, d.width, d.height}; }

bool SameBox(const Box& a, const Box& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(GestureModelTest, BuiltInModelIsSparseWithANegativeBias) {
  int non_zero = 0;
  for (int i = 0; i < 768; ++i) {
    const float w = kGestureModel[i];
    // Pruned weights are exactly zero, kept ones clear of the term threshold.
    EXPECT_TRUE(w == 0.0f || std::fabs(w) > 1e-5f) << "weight " << i << " = " << w;
    EXPECT_TRUE(std::isfinite(w)) << "weight " << i;
    non_zero += w != 0.0f;
  }
  EXPECT_GE(non_zero, 150);
  EXPECT_LE(non_zero, 250);
  EXPECT_EQ(PatchClassifier().terms.size(), static_cast<size_t>(non_zero));
  EXPECT_LT(kGestureModel[768], 0.0f);  // an empty window does not fire
}

// Hands drawn at each reduction are found (IoU >= 0.5 with a kept box), few
// kept boxes lie off the hands, and every kept box is one of the detector's
// windows. Frames are the smallest that hold two hands at the reduction
// (a 1/7 window needs 455 x 567 pixels: one hand).
TEST(GestureModelTest, FindsHeldOutHandsAtEveryReduction) {
  struct Case {
    int reduction, width, height;
  };
  const Case cases[] = {{3, 400, 300}, {4, 480, 400}, {5, 640, 480}, {6, 480, 640}, {7, 480, 640}};
  const Detector detector(TamselGestureDetector::Construct(nullptr));
  int all_hands = 0, all_found = 0, all_kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("reduction 1/" + std::to_string(c.reduction));
    const std::vector<Box> windows = DetectorWindows(c.width, c.height);
    int hands = 0, found = 0;
    for (uint32_t i = 0; i < 8; ++i) {
      FrameOptions o;
      o.width = c.width;
      o.height = c.height;
      o.reduction = c.reduction;
      o.min_hands = 1;
      o.max_hands = 2;
      o.max_distractors = 2;
      const uint32_t seed = kHeldOutSeeds + 100 * c.reduction + i;
      const SceneFrame f = RenderFrame(seed, o);
      const std::vector<Detection> kept = Detect(detector.get(), f.image);
      all_kept += static_cast<int>(kept.size());
      for (const Detection& d : kept) {
        EXPECT_TRUE(std::any_of(windows.begin(), windows.end(),
                                [&](const Box& w) { return SameBox(w, BoxOf(d)); }))
            << "seed " << seed << ": box " << d.x << "," << d.y << " " << d.width << "x" << d.height
            << " is no window";
      }
      for (const Box& h : f.hands) {
        ++hands;
        found += std::any_of(kept.begin(), kept.end(), [&](const Detection& d) {
          return IntersectionOverUnion(h, BoxOf(d)) >= 0.5;
        });
      }
    }
    ASSERT_GE(hands, 8);
    EXPECT_GE(static_cast<double>(found) / hands, 0.6) << found << " of " << hands;
    all_hands += hands;
    all_found += found;
  }
  EXPECT_GE(static_cast<double>(all_found) / all_hands, 0.85) << all_found << " of " << all_hands;
  EXPECT_LE(all_kept - all_found, all_hands / 8) << all_kept << " kept";
}

TEST(GestureModelTest, NothingOnBlankFrames) {
  struct Case {
    const char* name;
    int width, height;
    unsigned char r, g, b;
  };
  const Case cases[] = {{"black", 640, 480, 0, 0, 0},
                        {"white", 640, 480, 255, 255, 255},
                        {"grey", 480, 640, 128, 128, 128},
                        {"skin", 640, 480, 205, 150, 120},
                        {"blue", 1280, 720, 20, 40, 200}};
  const Detector detector(TamselGestureDetector::Construct(nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int format : {1, 2}) {
      const int bytes = format == 1 ? 4 : 3;
      std::vector<unsigned char> pixels(static_cast<size_t>(c.width) * c.height * bytes, 255);
      for (size_t p = 0; p < pixels.size(); p += bytes) {
        pixels[p] = c.r, pixels[p + 1] = c.g, pixels[p + 2] = c.b;
      }
      std::vector<Detection> found(3);
      EXPECT_FALSE(detector->Detect(format, pixels.data(), c.width, c.height, 16, &found))
          << "format " << format;
      EXPECT_TRUE(found.empty()) << "format " << format;
    }
  }
}

// Frames with faces, fists, closed hands, single fingers, text and clutter
// at the detector's sizes, and no open hand.
TEST(GestureModelTest, AtMostARareDetectionOnHandFreeFrames) {
  const Detector detector(TamselGestureDetector::Construct(nullptr));
  int detections = 0;
  std::string where;
  for (uint32_t i = 0; i < 16; ++i) {
    FrameOptions o;
    if (i % 4 == 3) o.width = 480, o.height = 640;
    o.min_hands = o.max_hands = 0;
    o.min_distractors = 2;
    o.max_distractors = 5;
    const uint32_t seed = kHeldOutSeeds + 1000 + i;
    const std::vector<Detection> kept = Detect(detector.get(), RenderFrame(seed, o).image);
    detections += static_cast<int>(kept.size());
    if (!kept.empty()) where += " " + std::to_string(seed);
  }
  EXPECT_LE(detections, 2) << "seeds:" << where;
}

}  // namespace
}  // namespace gesture_train
}  // namespace vistrel
