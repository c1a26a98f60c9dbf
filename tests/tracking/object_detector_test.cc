#include "tracking/object_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/android_log_stream.h"
#include "foundation/image.h"
#include "foundation/integral_image.h"
#include "platform/log_sink.h"
#include "support/captured_log.h"
#include "support/scoped_random_seed.h"
#include "tracking/feature_set.h"
#include "tracking/object_exemplar.h"

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::CapturedLog;
using vistrel_test::LogLine;

// A grey image with a fixed pseudo-random texture.
std::unique_ptr<Image<unsigned char>> TexturedImage(int width, int height,
                                                    uint32_t seed) {
  auto image = std::make_unique<Image<unsigned char>>(width, height);
  // Unsigned arithmetic wraps modulo 2^32, so a given seed yields the same texture on each run.
  uint32_t state = seed;
  for (int i = 0; i < image->data_size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of a generator with a power-of-two modulus repeat
    // after short periods.
    image->data()[i] = static_cast<unsigned char>(state >> 24);
  }
  return image;
}

TEST(FeatureSetTest, RandomFeatureSpansTwoDrawnCornersWithAMarginClipped) {
  constexpr int kDraws = 300;
  std::vector<double> u(4 * kDraws);
  std::vector<BoundingBox> boxes;
  {
    // The expected values are drawn first from the same seed, four per feature. lrand48 returns 0
    // to 2^31 - 1, so each quotient lies in [0, 1).
    vistrel_test::ScopedRandomSeed seed(0x1234, 0x5678, 0x9abc);
    for (double& value : u) value = lrand48() / 2147483648.0;
    // Rewinding the generator makes CreateRandomFeature consume the very numbers stored in u. An
    // extra or missing draw inside it would shift the later features and fail the comparison.
    seed.Reseed();
    for (int i = 0; i < kDraws; ++i) {
      boxes.push_back(FeatureSet::CreateRandomFeature());
    }
  }

  int clipped[4] = {0, 0, 0, 0};
  for (int i = 0; i < kDraws; ++i) {
    // The first two draws are the x coordinates and the next two the y coordinates, in either
    // order. For example, x draws 0.7 and 0.1 give left max(0, -0.05) = 0 and right 0.85.
    const double* v = &u[4 * i];
    const double expected[4] = {
        std::max(0.0, std::min(v[0], v[1]) - 0.15),
        std::max(0.0, std::min(v[2], v[3]) - 0.15),
        std::min(0.99999, std::max(v[0], v[1]) + 0.15),
        std::min(0.99999, std::max(v[2], v[3]) + 0.15)};
    const float got[4] = {boxes[i].left_, boxes[i].top_, boxes[i].right_,
                          boxes[i].bottom_};
    for (int side = 0; side < 4; ++side) {
      EXPECT_NEAR(got[side], expected[side], 1e-6)
          << "draw " << i << " side " << side;
    }
    // Exact float comparison works here because a clipped side holds the limit itself, not a
    // computed value.
    clipped[0] += boxes[i].left_ == 0.0f;
    clipped[1] += boxes[i].top_ == 0.0f;
    clipped[2] += boxes[i].right_ == 0.99999f;
    clipped[3] += boxes[i].bottom_ == 0.99999f;
  }
  // About a quarter of the draws reach past each side of the unit region.
  for (int side = 0; side < 4; ++side) {
    EXPECT_GT(clipped[side], kDraws / 10) << "side " << side;
  }
}

TEST(ObjectDetectorTest, ConstructionDrawsSeventySubBoxesOfTheUnitRegion) {
  ObjectDetector detector;
  EXPECT_EQ(detector.image_data(), nullptr);
  for (int k = 0; k < kNumFeatureSets; ++k) {
    for (int j = 0; j < kFeaturesPerSet; ++j) {
      const BoundingBox& b = detector.feature_sets()[k].features_[j];
      const std::string name =
          "set " + std::to_string(k) + " feature " + std::to_string(j);
      EXPECT_GE(b.left_, 0.0f) << name;
      EXPECT_GE(b.top_, 0.0f) << name;
      EXPECT_LE(b.right_, 0.99999f) << name;
      EXPECT_LE(b.bottom_, 0.99999f) << name;
      // Each drawn side spans at least the 0.15 margin inside the region.
      EXPECT_GE(b.GetWidth(), 0.15f - 1e-6f) << name;
      EXPECT_GE(b.GetHeight(), 0.15f - 1e-6f) << name;
    }
  }
}

// In the expected codes, 2 means the upper half is brighter and 1 means the left half is brighter,
// and the two add up to 3. A tie adds nothing, so a uniform image gives 0. A pixel on the shared
// middle row or column counts for both halves and cancels out: (12, 8) leaves only the left bit,
// giving 1.
TEST(FeatureSetTest, CodeComparesHalvesOfTheMappedSubBox) {
  // Feature 0, (0.5, 0.25, 0.75, 0.5) in the square (4.6, 2.3, 16), covers
  // columns 12..16 and rows 6..10 (coordinates truncated): upper rows 6..8
  // against lower rows 8..10, left columns 12..14 against right 14..16.
  // Feature 1 covers the whole square (0, 0, 16) ... (15, 15).
  struct Case {
    const char* name;
    int feature;
    // A bright_y0 of -1 stops the painting loop at once and leaves the image uniform.
    int bright_x0, bright_y0, bright_x1, bright_y1;  // inclusive
    int expected;
  } cases[] = {
      {"uniform", 0, -1, -1, -1, -1, 0},
      {"top-left corner", 0, 12, 6, 12, 6, 3},
      {"top-right corner", 0, 16, 6, 16, 6, 2},
      {"bottom-left corner", 0, 12, 10, 12, 10, 1},
      {"bottom-right corner", 0, 16, 10, 16, 10, 0},
      {"inside upper left", 0, 13, 7, 13, 7, 3},
      {"shared middle row", 0, 12, 8, 12, 8, 1},
      {"shared middle column", 0, 14, 6, 14, 6, 2},
      {"left of the box", 0, 11, 6, 11, 6, 0},
      {"right of the box", 0, 17, 6, 17, 6, 0},
      {"above the box", 0, 12, 5, 12, 5, 0},
      {"below the box", 0, 12, 11, 12, 11, 0},
      {"square brighter top-left", 1, 0, 0, 7, 7, 3},
      {"square brighter on top", 1, 0, 0, 15, 7, 2},
      {"square brighter on the left", 1, 0, 0, 7, 15, 1},
      {"square brighter bottom-right", 1, 8, 8, 15, 15, 0},
  };
  FeatureSet set;
  // In x, 4.6 + 0.5 * 16 = 12.6 truncates to 12 and 4.6 + 0.75 * 16 = 16.6 to 16. In y, 6.3 and
  // 10.3 become 6 and 10.
  set.features_[0] = BoundingBox(0.5f, 0.25f, 0.75f, 0.5f);
  // 0.99999 * 16 = 15.99984 truncates to 15, the last column of the square; 1.0 would reach column
  // 16.
  set.features_[1] = BoundingBox(0.0f, 0.0f, 0.99999f, 0.99999f);
  for (const Case& c : cases) {
    Image<unsigned char> image(32, 32);
    image.Clear(100);
    for (int y = c.bright_y0; y >= 0 && y <= c.bright_y1; ++y) {
      for (int x = c.bright_x0; x <= c.bright_x1; ++x) image(x, y) = 200;
    }
    IntegralImage integral(image);
    const float x = c.feature == 0 ? 4.6f : 0.0f;
    const float y = c.feature == 0 ? 2.3f : 0.0f;
    EXPECT_EQ(set.ComputeCode(integral, c.feature, x, y, 16.0f), c.expected)
        << c.name;
  }
}

TEST(ObjectDetectorTest, FillDescriptorsStoresSetAfterSetAndLogsEachSet) {
  ObjectDetector detector;
  auto image = TexturedImage(64, 64, 7);
  IntegralImage integral(*image);
  const BoundingSquare square(3.5f, 4.25f, 40.0f);
  DescriptorSet out;
  // Filling with 0xff makes an entry that FillDescriptors leaves unwritten differ from the codes 0
  // to 3.
  std::memset(&out, 0xff, sizeof(out));
  CapturedLog log(&aout_v);
  detector.FillDescriptors(integral, square, &out);
  for (int k = 0; k < kNumFeatureSets; ++k) {
    for (int j = 0; j < kFeaturesPerSet; ++j) {
      // Codes are stored ten per set, so feature 3 of set 2 is at index 23.
      EXPECT_EQ(out.codes_[10 * k + j],
                detector.feature_sets()[k].ComputeCode(integral, j, 3.5f,
                                                       4.25f, 40.0f))
          << "set " << k << " feature " << j;
    }
  }
  // The capture is still active during the ComputeCode calls above, so this count also requires
  // that they log nothing.
  ASSERT_EQ(log.lines().size(), static_cast<size_t>(kNumFeatureSets));
  for (const LogLine& line : log.lines()) {
    EXPECT_EQ(line.priority, 2);
    EXPECT_EQ(line.text, "Filling descriptor at [3.500,4.250 40.000]");
  }
}

TEST(ObjectDetectorTest, CreateNewExampleDescribesShrinkingSquaresInsideTheFrame) {
  // The confirmed box starts at its shorter side, 60, and each square is the last divided by the
  // square root of 2; the next would be 15, below the smallest side listed, 16. The unconfirmed
  // 20x20 box starts at 32 and halves. A square that leaves the frame is skipped without ending
  // the series: box (2, 2, 22, 22) has centre 12, so side 32 would span -4 to 28, while side 16
  // spans 4 to 20.
  struct Case {
    const char* name;
    int width, height;
    // The right edge must stay below width - 1 and the bottom edge below height - 1: in a
    // 64-pixel-wide frame 63 is refused and 62.99 accepted. Negative left or top edges are refused
    // too.
    BoundingBox box;
    bool confirmed;
    std::vector<float> sides;  // empty: no exemplar
  } cases[] = {
      {"confirmed 100x60", 320, 240, BoundingBox(50, 40, 150, 100), true,
       {60.0f, 42.4264f, 30.0f, 21.2132f}},
      {"unconfirmed 20x20", 320, 240, BoundingBox(100, 100, 120, 120), false,
       {32.0f, 16.0f}},
      {"unconfirmed 20x20, largest square leaves the frame", 320, 240,
       BoundingBox(2, 2, 22, 22), false, {16.0f}},
      {"unconfirmed 10x10, every square leaves the frame", 320, 240,
       BoundingBox(1, 1, 11, 11), false, {}},
      {"unconfirmed 20x20, largest square leaves on the right", 320, 240,
       BoundingBox(297, 100, 317, 120), false, {16.0f}},
      {"box on the last column", 64, 48, BoundingBox(10, 10, 63, 30), true, {}},
      {"box just inside the last column", 64, 48,
       BoundingBox(10, 10, 62.99f, 30), false, {32.0f, 16.0f}},
      {"box on the last row", 64, 48, BoundingBox(10, 10, 40, 47), true, {}},
      {"box on the last column of a wide frame", 640, 480,
       BoundingBox(500, 100, 639, 200), true, {}},
      {"box beyond the left edge", 320, 240, BoundingBox(-0.5f, 10, 40, 50),
       true, {}},
      {"box beyond the top edge", 320, 240, BoundingBox(10, -0.5f, 50, 40),
       true, {}},
  };
  ObjectDetector detector;
  for (const Case& c : cases) {
    auto image = TexturedImage(c.width, c.height, 11);
    IntegralImage integral(*image);
    // The caller owns the returned exemplar, which is null when the box is refused or no square
    // fits.
    std::unique_ptr<ObjectExemplar> exemplar(
        detector.CreateNewExample(*image, integral, c.box, c.confirmed));
    if (c.sides.empty()) {
      EXPECT_EQ(exemplar, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(exemplar, nullptr) << c.name;
    EXPECT_EQ(exemplar->confirmed_, c.confirmed) << c.name;
    ASSERT_EQ(exemplar->descriptor_sets_.size(), c.sides.size()) << c.name;
    for (size_t i = 0; i < c.sides.size(); ++i) {
      const DescriptorSet& set = exemplar->descriptor_sets_[i];
      const std::string name = std::string(c.name) + " set " +
                               std::to_string(i);
      // The scale is box size over square side, so dividing by it recovers the side: for 100x60
      // and side 60, scale_x_ is 1.667 and scale_y_ is 1.
      EXPECT_NEAR(c.box.GetWidth() / set.scale_x_, c.sides[i], 1e-3) << name;
      EXPECT_NEAR(c.box.GetHeight() / set.scale_y_, c.sides[i], 1e-3)
          << name;
      // Every square is centred in the box.
      EXPECT_NEAR(set.offset_x_, 0.0f, 1e-5) << name;
      EXPECT_NEAR(set.offset_y_, 0.0f, 1e-5) << name;
    }
    // The patch is the box's normalised resampling.
    Image<float> patch(kPatchSize, kPatchSize);
    FillPatchFromBox(*image, c.box, &patch);
    NormalizePatch(&patch);
    for (int k = 0; k < patch.data_size(); ++k) {
      // Equality is exact because the same two functions run on the same input. ASSERT stops at
      // the first differing sample instead of reporting the whole patch.
      ASSERT_EQ(exemplar->patch_.data()[k], patch.data()[k])
          << c.name << " sample " << k;
    }
  }
}

TEST(ObjectDetectorTest, CreateNewExampleCodesTheLargestSquareAndLogsTheBox) {
  ObjectDetector detector;
  auto image = TexturedImage(320, 240, 5);
  IntegralImage integral(*image);
  const BoundingBox box(50, 40, 150, 100);
  std::unique_ptr<ObjectExemplar> exemplar;
  std::vector<LogLine> lines;
  {
    CapturedLog log(&aout_v);
    exemplar = detector.CreateNewExample(*image, integral, box, true);
    lines = log.lines();
  }
  ASSERT_NE(exemplar, nullptr);
  ASSERT_FALSE(exemplar->descriptor_sets_.empty());
  DescriptorSet expected;
  detector.FillDescriptors(integral, BoundingSquare(70, 40, 60), &expected);
  EXPECT_EQ(std::memcmp(exemplar->descriptor_sets_[0].codes_, expected.codes_,
                        sizeof(expected.codes_)),
            0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].text,
            "Creating example at [50.000 - 150.000, 40.000 - 100.000,  "
            "w:100.000 h:60.000]");
  // Then, per kept square, seven descriptor lines, and the patch's line.
  ASSERT_EQ(lines.size(), 1u + 4u * kNumFeatureSets + 1u);
  EXPECT_EQ(lines[1].text, "Filling descriptor at [70.000,40.000 60.000]");
  EXPECT_EQ(lines.back().text,
            "Copying from: [50.000 - 150.000, 40.000 - 100.000,  w:100.000 "
            "h:60.000]");
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
