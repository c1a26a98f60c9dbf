#include "tracking/coarse_flow_grid.h"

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

constexpr int kWidth = 640;
constexpr int kHeight = 480;

std::unique_ptr<ImageData> Bundle(const std::vector<unsigned char>& frame,
                                  long long timestamp) {
  return vistrel_test::BundleOf(frame, kWidth, kHeight, timestamp);
}

// Two frames of the texture, the second one moved by (shift_x, shift_y).
struct FramePairFixture {
  FramePairFixture(double shift_x, double shift_y)
      : first(Bundle(ShiftedTextureFrame(kWidth, kHeight, 0, 0), 1)),
        second(Bundle(
            ShiftedTextureFrame(kWidth, kHeight, shift_x, shift_y), 2)) {}
  std::unique_ptr<ImageData> first;
  std::unique_ptr<ImageData> second;
};

TEST(CoarseFlowGridTest, CellSizesAreCeilingDivisions) {
  struct Case {
    int width, height;
    int cell_w[3], cell_h[3];
  };
  const Case cases[] = {
      {640, 480, {54, 107, 214}, {40, 80, 160}},
      {100, 50, {9, 17, 34}, {5, 9, 17}},
      {36, 36, {3, 6, 12}, {3, 6, 12}},
  };
  for (const Case& c : cases) {
    CoarseFlowGrid grid(Size{c.width, c.height});
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(c.cell_w[level], grid.cell_width(level))
          << c.width << "x" << c.height << " level " << level;
      EXPECT_EQ(c.cell_h[level], grid.cell_height(level))
          << c.width << "x" << c.height << " level " << level;
    }
  }
}

TEST(CoarseFlowGridTest, CellsAreComputedOncePerFrame) {
  FramePairFixture frames(2.0, -1.0);
  CoarseFlowGrid grid(Size{kWidth, kHeight});
  grid.NextFrame(frames.first.get(), nullptr);
  grid.NextFrame(frames.second.get(), nullptr);
  EXPECT_EQ(0, grid.computed_cells());

  // Level-0 cells are 54 x 40. (100, 100) lies in level-0 cell (1, 2),
  // level-1 cell (0, 1) and level-2 cell (0, 0): one computation each.
  const Point2f first = grid.GetCoarseFlow(0, 100.0f, 100.0f);
  EXPECT_EQ(3, grid.computed_cells());
  // (60, 115) is in the same level-0 cell: the cached flow, nothing new.
  const Point2f shared = grid.GetCoarseFlow(0, 60.0f, 115.0f);
  EXPECT_EQ(3, grid.computed_cells());
  EXPECT_EQ(first.x, shared.x);
  EXPECT_EQ(first.y, shared.y);
  // (40, 100): a new level-0 cell inside the same coarser cells.
  grid.GetCoarseFlow(0, 40.0f, 100.0f);
  EXPECT_EQ(4, grid.computed_cells());
  // Points at or beyond the frame's edge fall into the edge cells.
  const Point2f corner = grid.GetCoarseFlow(0, kWidth - 1.0f, kHeight - 1.0f);
  const int after_corner = grid.computed_cells();
  for (const Point2f& p : {Point2f{static_cast<float>(kWidth),
                                   static_cast<float>(kHeight)},
                           Point2f{kWidth + 500.0f, kHeight + 0.5f}}) {
    const Point2f outside = grid.GetCoarseFlow(0, p.x, p.y);
    EXPECT_EQ(after_corner, grid.computed_cells()) << p.x << "," << p.y;
    EXPECT_EQ(corner.x, outside.x) << p.x << "," << p.y;
    EXPECT_EQ(corner.y, outside.y) << p.x << "," << p.y;
  }
  grid.GetCoarseFlow(0, -3.0f, -70.0f);  // the top-left cells

  // The cached flows are returned, not measured again: overwrite the
  // frame under the grid with a flat one, on which every measurement would
  // fail and return (0, 0).
  const std::vector<unsigned char> flat(kWidth * kHeight, 90);
  frames.second->SetData(flat.data(), 3);
  const Point2f cached = grid.GetCoarseFlow(0, 101.0f, 101.0f);
  EXPECT_EQ(first.x, cached.x);
  EXPECT_EQ(first.y, cached.y);
  EXPECT_NE(0.0f, cached.x);

  // The next frame clears every flag and measures again.
  grid.NextFrame(frames.second.get(), nullptr);
  EXPECT_EQ(0, grid.computed_cells());
  const Point2f fresh = grid.GetCoarseFlow(0, 100.0f, 100.0f);
  EXPECT_EQ(3, grid.computed_cells());
  EXPECT_EQ(0.0f, fresh.x);
  EXPECT_EQ(0.0f, fresh.y);
}

TEST(CoarseFlowGridTest, CoarseGuessLetsFullResolutionFlowFollowLargeShifts) {
  // Shifts of half the dot spacing and more, which a full-resolution
  // window cannot resolve from a zero guess.
  struct Case {
    const char* name;
    double shift_x, shift_y;
  };
  const Case cases[] = {
      {"(6, -4)", 6.0, -4.0},
      {"(-9, 5)", -9.0, 5.0},
      {"(14, -10)", 14.0, -10.0},
  };
  const std::vector<DotCentre> points = DotCentres(kWidth, kHeight, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramePairFixture frames(c.shift_x, c.shift_y);
    CoarseFlowGrid grid(Size{kWidth, kHeight});
    grid.NextFrame(frames.first.get(), nullptr);
    grid.NextFrame(frames.second.get(), nullptr);
    std::vector<float> guess_errors, errors;
    int found_without_guess = 0;
    for (const DotCentre& p : points) {
      float zx = 0, zy = 0;
      grid.optical_flow().FindFlowAtPointSingleLevel(0, p.x, p.y, false, &zx,
                                                     &zy);
      if (std::max(std::fabs(zx - c.shift_x), std::fabs(zy - c.shift_y)) <
          0.5) {
        ++found_without_guess;
      }
      const Point2f guess = grid.GetCoarseFlow(0, p.x, p.y);
      guess_errors.push_back(static_cast<float>(std::max(
          std::fabs(guess.x - c.shift_x), std::fabs(guess.y - c.shift_y))));
      float dx = guess.x, dy = guess.y;
      ASSERT_TRUE(grid.optical_flow().FindFlowAtPointSingleLevel(
          0, p.x, p.y, false, &dx, &dy));
      errors.push_back(static_cast<float>(
          std::max(std::fabs(dx - c.shift_x), std::fabs(dy - c.shift_y))));
    }
    // The shift is beyond a full-resolution window's reach on its own.
    EXPECT_LT(found_without_guess, static_cast<int>(points.size()) / 4)
        << "zero guess";
    // Every cell of every level was measured, each once.
    EXPECT_EQ(12 * 12 + 6 * 6 + 3 * 3, grid.computed_cells());
    std::sort(guess_errors.begin(), guess_errors.end());
    std::sort(errors.begin(), errors.end());
    // The guess is measured at pyramid level 1: within half a pixel there.
    EXPECT_LE(guess_errors[guess_errors.size() * 95 / 100], 1.0f)
        << "coarse guess, 95th percentile";
    EXPECT_LE(errors[errors.size() * 95 / 100], 0.1f)
        << "full resolution, 95th percentile";
    EXPECT_LE(errors.back(), 0.5f) << "full resolution, largest error";
  }
}

TEST(CoarseFlowGridTest, MotionPriorReplacesTheCoarserGrids) {
  FramePairFixture frames(6.0, -4.0);
  // Kept by value: the caller's array may change after NextFrame.
  float identity[6] = {1, 0, 0, 0, 1, 0};
  float translation[6] = {1, 0, 6, 0, 1, -4};
  const Point2f points[] = {{10.0f, 10.0f}, {333.3f, 222.2f}, {630.0f, 470.0f}};

  CoarseFlowGrid grid(Size{kWidth, kHeight});
  grid.NextFrame(frames.first.get(), nullptr);
  grid.NextFrame(frames.second.get(), identity);
  identity[2] = 100.0f;
  ASSERT_TRUE(grid.has_motion_prior());
  for (const Point2f& p : points) {
    const Point2f g = grid.GetCoarseFlow(1, p.x, p.y);
    EXPECT_EQ(0.0f, g.x) << "identity at " << p.x << "," << p.y;
    EXPECT_EQ(0.0f, g.y) << "identity at " << p.x << "," << p.y;
  }
  EXPECT_EQ(0, grid.computed_cells()) << "identity prior";

  grid.NextFrame(frames.second.get(), nullptr);
  grid.NextFrame(frames.second.get(), translation);
  for (const Point2f& p : points) {
    const Point2f g = grid.GetCoarseFlow(1, p.x, p.y);
    EXPECT_NEAR(6.0f, g.x, 1e-4f) << "translation at " << p.x << "," << p.y;
    EXPECT_NEAR(-4.0f, g.y, 1e-4f) << "translation at " << p.x << "," << p.y;
  }
  // A prior with rotation and scale: a0 x + a1 y + a2 - x, a3 x + a4 y + a5 - y.
  const float affine[6] = {1.01f, -0.02f, 3.0f, 0.03f, 0.98f, -2.0f};
  grid.NextFrame(frames.second.get(), affine);
  {
    const Point2f g = grid.GetCoarseFlow(1, 200.0f, 100.0f);
    EXPECT_NEAR(1.01f * 200 - 0.02f * 100 + 3 - 200, g.x, 1e-3f);
    EXPECT_NEAR(0.03f * 200 + 0.98f * 100 - 2 - 100, g.y, 1e-3f);
  }

  // Level 0 is still measured (at pyramid level 1), seeded by the prior;
  // no coarser cell is computed.
  grid.NextFrame(frames.first.get(), nullptr);
  grid.NextFrame(frames.second.get(), translation);
  const Point2f g = grid.GetCoarseFlow(0, 300.0f, 200.0f);
  EXPECT_EQ(1, grid.computed_cells());
  EXPECT_NEAR(6.0f, g.x, 0.5f);
  EXPECT_NEAR(-4.0f, g.y, 0.5f);

  // Without a prior the grids come back.
  grid.NextFrame(frames.second.get(), nullptr);
  EXPECT_FALSE(grid.has_motion_prior());
  grid.GetCoarseFlow(1, 300.0f, 200.0f);
  EXPECT_EQ(2, grid.computed_cells());
}

TEST(CoarseFlowGridTest, CellIsMeasuredAtItsCentre) {
  // A flat frame with one textured disc, radius 14, on the centre of
  // level-0 cell (5, 5), ((5 + 0.5) x 54, (5 + 0.5) x 40) = (297, 220),
  // moving by (2, -1). A point in that cell but 30 pixels from the centre
  // sees only the flat frame around itself, so the flow found for it must
  // come from the centre.
  const double kCentreX = 297.0, kCentreY = 220.0, kShiftX = 2.0,
               kShiftY = -1.0;
  auto disc_frame = [&](double shift_x, double shift_y) {
    std::vector<unsigned char> frame(kWidth * kHeight, 90);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const double u = x - shift_x, v = y - shift_y;
        if (std::hypot(u - kCentreX, v - kCentreY) < 14.0) {
          frame[y * kWidth + x] = static_cast<unsigned char>(
              std::floor(vistrel_test::SmoothTexture(u, v) + 0.5));
        }
      }
    }
    return frame;
  };
  auto first = Bundle(disc_frame(0, 0), 1);
  auto second = Bundle(disc_frame(kShiftX, kShiftY), 2);
  const float identity[6] = {1, 0, 0, 0, 1, 0};
  CoarseFlowGrid grid(Size{kWidth, kHeight});
  grid.NextFrame(first.get(), nullptr);
  grid.NextFrame(second.get(), identity);

  float dx = 0, dy = 0;
  EXPECT_FALSE(grid.optical_flow().FindFlowAtPointSingleLevel(
      1, 272.0f, 202.0f, false, &dx, &dy))
      << "the point's own window is flat";
  const Point2f g = grid.GetCoarseFlow(0, 272.0f, 202.0f);
  EXPECT_NEAR(kShiftX, g.x, 0.5);
  EXPECT_NEAR(kShiftY, g.y, 0.5);
}

TEST(CoarseFlowGridTest, FailedMeasurementKeepsItsGuess) {
  // On a textureless frame every solve fails; the cell keeps the guess it
  // started from (the prior, or zero) and is not measured again.
  const std::vector<unsigned char> flat(kWidth * kHeight, 90);
  auto data = Bundle(flat, 1);
  const float translation[6] = {1, 0, 6, 0, 1, -4};
  CoarseFlowGrid grid(Size{kWidth, kHeight});
  grid.NextFrame(data.get(), translation);
  Point2f g = grid.GetCoarseFlow(0, 300.0f, 200.0f);
  EXPECT_FLOAT_EQ(6.0f, g.x);
  EXPECT_FLOAT_EQ(-4.0f, g.y);
  g = grid.GetCoarseFlow(0, 301.0f, 201.0f);
  EXPECT_FLOAT_EQ(6.0f, g.x);
  EXPECT_FLOAT_EQ(-4.0f, g.y);
  EXPECT_EQ(1, grid.computed_cells());

  grid.NextFrame(data.get(), nullptr);
  g = grid.GetCoarseFlow(0, 300.0f, 200.0f);
  EXPECT_EQ(0.0f, g.x);
  EXPECT_EQ(0.0f, g.y);
  EXPECT_EQ(3, grid.computed_cells());
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
