/*
 * Checks OpticalFlow on synthetic frames whose true motion is known. Grey-level frames are drawn
 * with a chosen shift, wrapped into image bundles and handed to NextFrame; the flow found at the
 * dot centres is then compared with that shift. In the single-level and reversible calls dx and dy
 * carry the starting guess in and the result out, so they are set afresh before each call.
 * Accuracy is judged statistically over all dots, while refusals and untouched outputs are judged
 * exactly. The ESM solver is static and is given the images and gradients directly, without
 * NextFrame.
 */
#include "tracking/optical_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/image_data.h"
#include "smooth_texture.h"

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::DotCentre;
using vistrel_test::DotCentres;
using vistrel_test::ShiftedTextureFrame;
using vistrel_test::StripesFrame;

// Both sides divide by 8, so level 3, the coarsest one asked for here, is 80 x 60 with no
// remainder.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The caller owns the bundle, and OpticalFlow is handed only a raw pointer. The tests therefore
// declare their bundles before the flow object, so that the bundles are destroyed after it.
std::unique_ptr<ImageData> Bundle(const std::vector<unsigned char>& frame,
                                  long long timestamp) {
  return vistrel_test::BundleOf(frame, kWidth, kHeight, timestamp);
}

// The texture's corner-like points, away from the border (about 1800).
const std::vector<DotCentre>& Points() {
  // Built once and shared by the tests. With a margin of 20, even the largest shift used with
  // these points, (6, -3), leaves them more than 14 pixels from every edge.
  static const std::vector<DotCentre> points =
      DotCentres(kWidth, kHeight, 20);
  return points;
}

// Larger of the two coordinate errors.
float Error(float dx, float dy, double expect_x, double expect_y) {
  // A flow of (1.46, -0.75) against (1.5, -0.75) gives 0.04. A bound of 0.05 thus holds for each
  // coordinate, and the distance itself can reach about 0.07.
  return static_cast<float>(
      std::max(std::fabs(dx - expect_x), std::fabs(dy - expect_y)));
}

// Accuracy over many points. The solver stops after three iterations, and
// a few windows hold two overlapping dots and end a little short, so the
// bounds are on the median, the 95th percentile and the worst point.
void ExpectAccurate(std::vector<float> errors, float median, float p95,
                    float worst) {
  // Guards the indexing below, since back() on an empty vector is undefined. ASSERT leaves only
  // this helper, not the calling test.
  ASSERT_FALSE(errors.empty());
  std::sort(errors.begin(), errors.end());
  EXPECT_LE(errors[errors.size() / 2], median) << "median";
  // Integer arithmetic keeps the index below the size. For 1800 errors it is 1710, so up to 89
  // larger errors are held only by the bound on the worst point.
  EXPECT_LE(errors[errors.size() * 95 / 100], p95) << "95th percentile";
  EXPECT_LE(errors.back(), worst) << "largest error";
}

TEST(OpticalFlowTest, FirstFrameIsBothFramesAndIdenticalFramesGiveZeroFlow) {
  const auto frame = ShiftedTextureFrame(kWidth, kHeight, 0, 0);
  auto a = Bundle(frame, 1);
  auto b = Bundle(frame, 2);
  OpticalFlow flow(Size{kWidth, kHeight});
  EXPECT_EQ(nullptr, flow.first_frame());
  {
    // Distinct nonzero values, so that a call that fails but still writes its outputs, even with
    // zeros, is noticed.
    float dx = 1, dy = 2;
    EXPECT_FALSE(flow.FindFlowAtPointSingleLevel(0, 100, 100, false, &dx, &dy))
        << "no frame yet";
    EXPECT_EQ(1.0f, dx);
    EXPECT_EQ(2.0f, dy);
  }

  flow.NextFrame(a.get());
  EXPECT_EQ(a.get(), flow.first_frame());
  EXPECT_EQ(a.get(), flow.second_frame());
  std::vector<float> errors;
  for (const DotCentre& p : Points()) {
    // From a zero guess the residual is zero at once.
    float dx = 0, dy = 0;
    ASSERT_TRUE(flow.FindFlowAtPointSingleLevel(0, p.x, p.y, false, &dx, &dy));
    ASSERT_EQ(0.0f, dx) << "at " << p.x << "," << p.y;
    ASSERT_EQ(0.0f, dy) << "at " << p.x << "," << p.y;
    // From a wrong guess it converges back to zero.
    dx = 0.7f;
    dy = -0.5f;
    ASSERT_TRUE(flow.FindFlowAtPointSingleLevel(0, p.x, p.y, false, &dx, &dy));
    // The guess itself has an error of 0.7, so a solver that returned it unchanged would miss all
    // the bounds below.
    errors.push_back(Error(dx, dy, 0, 0));
  }
  ExpectAccurate(errors, 0.05f, 0.1f, 0.1f);

  flow.NextFrame(b.get());
  EXPECT_EQ(a.get(), flow.first_frame());
  EXPECT_EQ(b.get(), flow.second_frame());
  // Bundle a carries an older timestamp than b, yet must become the second frame: the order of the
  // calls decides, not the timestamps.
  flow.NextFrame(a.get());
  EXPECT_EQ(b.get(), flow.first_frame());
  EXPECT_EQ(a.get(), flow.second_frame());
}

// A constant frame has no gradient at all. Stripes have one along x only, which leaves motion
// along y undetermined, so the solver must refuse rather than return half an answer.
TEST(OpticalFlowTest, WindowWithoutTwoDimensionalTextureFails) {
  struct Case {
    const char* name;
    std::vector<unsigned char> frame;
  };
  const Case cases[] = {
      {"constant", std::vector<unsigned char>(kWidth * kHeight, 117)},
      {"vertical stripes", StripesFrame(kWidth, kHeight)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = Bundle(c.frame, 1);
    OpticalFlow flow(Size{kWidth, kHeight});
    flow.NextFrame(a.get());
    for (int level = 0; level < 4; ++level) {
      // The guess comes back untouched (scaled down and up exactly).
      float dx = 4.0f, dy = -8.5f;
      // Even at level 3 the point lies at about (18.75, 13.75), well inside 80 x 60, and the
      // forward-backward check is off, so the refusal comes from the texture and not from the
      // border or the check.
      EXPECT_FALSE(flow.FindFlowAtPointSingleLevel(level, 150.0f, 110.0f,
                                                   false, &dx, &dy))
          << "level " << level;
      EXPECT_EQ(4.0f, dx) << "level " << level;
      EXPECT_EQ(-8.5f, dy) << "level " << level;
    }
  }
}

TEST(OpticalFlowTest, RecoversSubPixelShiftAtFullResolution) {
  struct Case {
    const char* name;
    double shift_x, shift_y, gain, offset;
  };
  // The shifts are small enough to be solved at level 0 from a zero guess. The last case must give
  // the same flow as the first despite the brightness change; its gain and offset map greys of
  // about 40 to 250 onto 64 to 190, so nothing is clamped.
  const Case cases[] = {
      {"(1.5, -0.75)", 1.5, -0.75, 1.0, 0.0},
      {"(-0.6, 1.2)", -0.6, 1.2, 1.0, 0.0},
      {"(0.3, 0.2)", 0.3, 0.2, 1.0, 0.0},
      {"(1.5, -0.75), second frame 0.6 x + 40", 1.5, -0.75, 0.6, 40.0},
  };
  auto a = Bundle(ShiftedTextureFrame(kWidth, kHeight, 0, 0), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = Bundle(ShiftedTextureFrame(kWidth, kHeight, c.shift_x, c.shift_y,
                                        c.gain, c.offset),
                    2);
    // A new object for each case, so no frame of the previous case is left in it.
    OpticalFlow flow(Size{kWidth, kHeight});
    flow.NextFrame(a.get());
    flow.NextFrame(b.get());
    std::vector<float> errors;
    for (const DotCentre& p : Points()) {
      float dx = 0, dy = 0;
      ASSERT_TRUE(
          flow.FindFlowAtPointSingleLevel(0, p.x, p.y, false, &dx, &dy));
      errors.push_back(Error(dx, dy, c.shift_x, c.shift_y));
      float px = 0, py = 0;
      // For these shifts the pyramidal search must match the single-level result exactly, not just
      // closely. A change to how it starts or combines levels can fail here even if its accuracy
      // stays good.
      ASSERT_TRUE(flow.FindFlowAtPointPyramidal(p.x, p.y, false, &px, &py));
      ASSERT_EQ(dx, px);
      ASSERT_EQ(dy, py);
    }
    ExpectAccurate(errors, 0.05f, 0.1f, 0.5f);
  }
}

TEST(OpticalFlowTest, CoarseLevelsWorkInFullResolutionPixels) {
  // Content moves by (6, -3): (0.75, -0.375) pixels at level 3. The finer
  // levels start from a guess a pixel or so off, as in coarse-to-fine use.
  const float kShiftX = 6.0f, kShiftY = -3.0f;
  auto a = Bundle(ShiftedTextureFrame(kWidth, kHeight, 0, 0), 1);
  auto b = Bundle(ShiftedTextureFrame(kWidth, kHeight, kShiftX, kShiftY), 2);
  OpticalFlow flow(Size{kWidth, kHeight});
  flow.NextFrame(a.get());
  flow.NextFrame(b.get());
  struct Case {
    const char* name;
    int level;
    bool reverse;
    float guess_x, guess_y;  // full-resolution pixels
  };
  // The guesses of (5, -2) are off by (1, -1): a quarter of a pixel at level 2 and half a pixel at
  // level 1. The level 0 guess is off by half a pixel too. Backward guesses are the same with the
  // signs turned.
  const Case cases[] = {
      {"level 3 forward", 3, false, 0, 0},
      {"level 3 backward", 3, true, 0, 0},
      {"level 2 forward from a coarse guess", 2, false, 5.0f, -2.0f},
      {"level 2 backward from a coarse guess", 2, true, -5.0f, 2.0f},
      {"level 1 forward from a coarse guess", 1, false, 5.0f, -2.0f},
      {"level 1 backward from a coarse guess", 1, true, -5.0f, 2.0f},
      {"level 0 forward from a coarse guess", 0, false, 5.5f, -2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At level 3 the scale is 8, so a result of (6.8, -3) is 0.8 full-resolution pixels off but
    // counts as 0.1, within the median bound.
    const float scale = static_cast<float>(1 << c.level);
    // A dot at (100, 200) in the first frame is at (106, 197) in the second, so the backward
    // search starts there and must find (-6, 3).
    const float sign = c.reverse ? -1.0f : 1.0f;
    std::vector<float> errors;
    for (const DotCentre& p : Points()) {
      // Backward flows start from the point's place in the second frame.
      const float x = c.reverse ? p.x + kShiftX : p.x;
      const float y = c.reverse ? p.y + kShiftY : p.y;
      float dx = c.guess_x, dy = c.guess_y;
      ASSERT_TRUE(
          flow.FindFlowAtPointReversible(c.level, x, y, c.reverse, &dx, &dy));
      // In pixels of the level.
      errors.push_back(Error(dx, dy, sign * kShiftX, sign * kShiftY) / scale);
    }
    // A guess or result scaled wrongly would be off by whole level pixels
    // at almost every point.
    ExpectAccurate(errors, 0.15f, 0.3f, 1.5f);
  }
}

// With the check on, a point that has not moved is refused just like one that fails it, so callers
// cannot read false as proof that the point was lost.
TEST(OpticalFlowTest, ForwardBackwardCheck) {
  const auto first = ShiftedTextureFrame(kWidth, kHeight, 0, 0);
  auto a = Bundle(first, 1);
  auto same = Bundle(first, 2);
  auto shifted = Bundle(ShiftedTextureFrame(kWidth, kHeight, 1.5, -0.75), 3);
  struct Case {
    const char* name;
    const ImageData* second;
    bool passes;
  };
  const Case cases[] = {
      {"zero flow never passes", same.get(), false},
      {"consistent flow passes", shifted.get(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpticalFlow flow(Size{kWidth, kHeight});
    flow.NextFrame(a.get());
    flow.NextFrame(c.second);
    for (const DotCentre& p : Points()) {
      float dx = 0, dy = 0;
      // Shows that the window can be solved, so a refusal in the second call is due to the check
      // alone.
      ASSERT_TRUE(flow.FindFlowAtPointSingleLevel(0, p.x, p.y, false, &dx, &dy))
          << "without the check, at " << p.x << "," << p.y;
      // Without this reset the second call would start from the first call's answer instead of
      // from zero.
      dx = dy = 0;
      ASSERT_EQ(c.passes,
                flow.FindFlowAtPointSingleLevel(0, p.x, p.y, true, &dx, &dy))
          << "with the check, at " << p.x << "," << p.y;
    }
  }
}

TEST(OpticalFlowTest, WindowsAtAndBeyondTheBorderStayInside) {
  // Sample positions are clamped into the image; run under ASan this shows
  // that no window reads outside, whatever the point and the guess.
  auto a = Bundle(ShiftedTextureFrame(kWidth, kHeight, 0, 0), 1);
  auto b = Bundle(ShiftedTextureFrame(kWidth, kHeight, 1.0, 1.0), 2);
  OpticalFlow flow(Size{kWidth, kHeight});
  flow.NextFrame(a.get());
  flow.NextFrame(b.get());
  struct Case {
    float x, y, guess_x, guess_y;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {kWidth - 1.0f, kHeight - 1.0f, 0, 0},
      {kWidth - 0.01f, kHeight - 0.01f, 3, 3},
      {-40, 500, 0, 0},
      {100, 100, 1e9f, -1e9f},
      {100, 100, -5000, 7000},
  };
  for (const Case& c : cases) {
    for (int level = 0; level < 4; ++level) {
      float dx = c.guess_x, dy = c.guess_y;
      // The return value is ignored on purpose: whether such a point succeeds is left open, and
      // only finite outputs are required.
      flow.FindFlowAtPointSingleLevel(level, c.x, c.y, true, &dx, &dy);
      EXPECT_TRUE(std::isfinite(dx) && std::isfinite(dy))
          << "point " << c.x << "," << c.y << " guess " << c.guess_x << ","
          << c.guess_y << " level " << level;
    }
  }
}

// Unlike the single-level search, which clamps its samples into the image, this solver refuses a
// point whose template does not fit.
TEST(OpticalFlowTest, EsmRecoversSubPixelShiftAndNeedsTheTemplateInside) {
  auto a = Bundle(ShiftedTextureFrame(kWidth, kHeight, 0, 0), 1);
  auto b = Bundle(ShiftedTextureFrame(kWidth, kHeight, 1.5, -0.75), 2);
  const Image<unsigned char>& image1 = *a->GetPyramidLevel(0);
  const Image<unsigned char>& image2 = *b->GetPyramidLevel(0);
  std::vector<float> errors;
  for (const DotCentre& p : Points()) {
    float dx = 0, dy = 0;
    ASSERT_TRUE(OpticalFlow::FindFlowAtPoint_ESM(
        image1, image2, *a->GetSpatialX(0), *a->GetSpatialY(0),
        *b->GetSpatialX(0), *b->GetSpatialY(0), p.x, p.y, &dx, &dy))
        << "at " << p.x << "," << p.y;
    errors.push_back(Error(dx, dy, 1.5, -0.75));
  }
  ExpectAccurate(errors, 0.05f, 0.1f, 0.5f);

  struct Case {
    const char* name;
    float x, y;
    bool inside;
  };
  // The template needs its 7 x 7 samples and one more column and row.
  const Case edges[] = {
      {"left of the image", 2.9f, 100.0f, false},
      {"at the left edge", 3.0f, 100.0f, true},
      {"above the image", 100.0f, 2.5f, false},
      {"at the right edge", kWidth - 6.0f, 100.0f, true},
      {"right of the image", kWidth - 5.0f, 100.0f, false},
      {"below the image", 100.0f, kHeight - 5.0f, false},
  };
  // At x = 3 the 7 samples start at column 0, while 2.9 would start at -0.1 and is refused. On the
  // far side 634 is still accepted and 635 is not.
  for (const Case& c : edges) {
    float dx = 0.5f, dy = 0.5f;
    EXPECT_EQ(c.inside, OpticalFlow::FindFlowAtPoint_ESM(
                            image1, image2, *a->GetSpatialX(0),
                            *a->GetSpatialY(0), *b->GetSpatialX(0),
                            *b->GetSpatialY(0), c.x, c.y, &dx, &dy))
        << c.name;
    // A refused call must leave the outputs as they were. For accepted edge points only the
    // success is checked, not the flow.
    if (!c.inside) {
      EXPECT_EQ(0.5f, dx) << c.name;
      EXPECT_EQ(0.5f, dy) << c.name;
    }
  }
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
