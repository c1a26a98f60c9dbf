/*
 * Checks the image pyramid, the gradients and the integral image that ImageData derives from one
 * grey frame. SetData is called with a frame and a timestamp, and the derived images are then
 * compared with values worked out here from the definitions, or with the smoothing filter of Image
 * applied level by level. Frames come from a seeded generator or are simple steps whose gradients
 * can be worked out by hand. The integral image is tested apart, because it is computed on request
 * and has to follow later changes of the frame.
 */
#include "foundation/image_data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vistrel {
namespace client_vision {
namespace {

// The same seed gives the same frame on every run, so a failure can be repeated. The width is cast
// first so that the product is formed in size_t.
std::vector<unsigned char> RandomFrame(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height);
  for (unsigned char& p : frame) p = static_cast<unsigned char>(rng() & 0xFF);
  return frame;
}

// Gradients straight from their definition.
int ReferenceGradientX(const Image<unsigned char>& I, int x, int y) {
  const int W = I.GetWidth();
  // At the borders the difference covers one pixel step and is not halved. This reads column 1, so
  // the image must be at least two pixels wide; the caller checks that.
  if (x == 0) return I(1, y) - I(0, y);
  if (x == W - 1) return I(W - 1, y) - I(W - 2, y);
  // Integer division truncates towards zero: -255 / 2 is -127, where an arithmetic shift would
  // give -128.
  return (I(x + 1, y) - I(x - 1, y)) / 2;
}

// The same rule along y; it needs at least two rows.
int ReferenceGradientY(const Image<unsigned char>& I, int x, int y) {
  const int H = I.GetHeight();
  if (y == 0) return I(x, 1) - I(x, 0);
  if (y == H - 1) return I(x, H - 1) - I(x, H - 2);
  return (I(x, y + 1) - I(x, y - 1)) / 2;
}

TEST(ImageDataTest, ConstructionAllocatesEveryLevel) {
  ImageData data(37, 29);
  EXPECT_EQ(data.GetTimestamp(), 0);
  // Level 0 is the image itself, the same object and not a copy.
  EXPECT_EQ(data.GetPyramidLevel(0), data.GetImage());
  for (int level = 0; level < ImageData::kNumPyramidLevels; ++level) {
    // Each level halves the size and rounds down: 37 x 29, then 18 x 14, then 9 x 7.
    const int w = 37 >> level, h = 29 >> level;
    const std::string name = "level " + std::to_string(level);
    for (const auto* image : {data.GetPyramidLevel(level)}) {
      EXPECT_EQ(image->GetWidth(), w) << name;
      EXPECT_EQ(image->GetHeight(), h) << name;
    }
    EXPECT_EQ(data.GetSpatialX(level)->GetWidth(), w) << name;
    EXPECT_EQ(data.GetSpatialX(level)->GetHeight(), h) << name;
    EXPECT_EQ(data.GetSpatialY(level)->GetWidth(), w) << name;
    EXPECT_EQ(data.GetSpatialY(level)->GetHeight(), h) << name;
  }
}

TEST(ImageDataTest, SetDataBuildsPyramidAndGradients) {
  struct Case {
    int width, height;
  } cases[] = {{37, 29}, {640, 480}, {66, 17}, {9, 9}, {8, 16}};
  unsigned seed = 3;
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const std::vector<unsigned char> frame = RandomFrame(c.width, c.height, seed++);
    ImageData data(c.width, c.height);
    data.SetData(frame.data(), 123456789012LL);
    EXPECT_EQ(data.GetTimestamp(), 123456789012LL) << size;
    // The levels below are derived from level 0, so there is no point in going on if it differs
    // from the input.
    ASSERT_EQ(0, std::memcmp(data.GetImage()->data(), frame.data(), frame.size())) << size;

    for (int level = 1; level < ImageData::kNumPyramidLevels; ++level) {
      const Image<unsigned char>& above = *data.GetPyramidLevel(level - 1);
      Image<unsigned char> expected(above.GetWidth() >> 1, above.GetHeight() >> 1);
      // The expected level is built from the actual level above, so an error in one level is not
      // reported again in the next. The filter itself is tested in image_test.cc.
      expected.DownsampleSmoothed3x3(above);
      const Image<unsigned char>& got = *data.GetPyramidLevel(level);
      // Must hold before the memcmp, which reads got.data_size() bytes from both images.
      ASSERT_EQ(got.data_size(), expected.data_size()) << size << " level " << level;
      EXPECT_EQ(0, std::memcmp(got.data(), expected.data(), got.data_size()))
          << size << " level " << level;
    }

    for (int level = 0; level < ImageData::kNumPyramidLevels; ++level) {
      const Image<unsigned char>& I = *data.GetPyramidLevel(level);
      const Image<int>& gx = *data.GetSpatialX(level);
      const Image<int>& gy = *data.GetSpatialY(level);
      int mismatches = 0;
      for (int y = 0; y < I.GetHeight(); ++y) {
        for (int x = 0; x < I.GetWidth(); ++x) {
          // A level one pixel wide or high has no neighbour: no gradient.
          const int want_x = I.GetWidth() < 2 ? 0 : ReferenceGradientX(I, x, y);
          const int want_y = I.GetHeight() < 2 ? 0 : ReferenceGradientY(I, x, y);
          // The counter goes up for every wrong pixel, but only the first five are printed; the
          // check after the loops reports the total.
          if ((gx(x, y) != want_x || gy(x, y) != want_y) && mismatches++ < 5) {
            ADD_FAILURE() << size << " level " << level << " at " << x << "," << y << ": ("
                          << gx(x, y) << ", " << gy(x, y) << "), want (" << want_x << ", "
                          << want_y << ")";
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << size << " level " << level;
    }
  }
}

// A central difference spans two columns, so a step from 0 to 255 shows as 255 / 2 = 127 in the
// columns on both sides of it. Where one of those is a border column, its one-sided difference
// gives the full 255: column 0 for a step at 1, column 39 for a step at 39.
TEST(ImageDataTest, GradientOfAStep) {
  struct Case {
    const char* name;
    int step_column;  // first column of the new value
    int from, to;
    int at_left, at_right;  // gradient at step_column - 1 and step_column
  } cases[] = {
      {"rising step inside", 20, 0, 255, 127, 127},
      {"falling step truncates towards zero", 20, 255, 0, -127, -127},
      {"rising step between columns 0 and 1", 1, 0, 255, 255, 127},
      {"rising step at the last column", 39, 0, 255, 127, 255},
  };
  const int w = 40, h = 24;
  for (const Case& c : cases) {
    std::vector<unsigned char> frame(w * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) frame[y * w + x] = static_cast<unsigned char>(x < c.step_column ? c.from : c.to);
    }
    ImageData data(w, h);
    data.SetData(frame.data(), 0);
    const Image<int>& gx = *data.GetSpatialX(0);
    const Image<int>& gy = *data.GetSpatialY(0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Elsewhere both neighbours lie on the same side of the step and cancel out. All rows are
        // equal, so the y gradient is zero throughout.
        int want = 0;
        if (x == c.step_column - 1) want = c.at_left;
        if (x == c.step_column) want = c.at_right;
        ASSERT_EQ(gx(x, y), want) << c.name << " at " << x << "," << y;
        ASSERT_EQ(gy(x, y), 0) << c.name << " at " << x << "," << y;
      }
    }
  }
  // The same along y: a step from row 0 to row 1.
  std::vector<unsigned char> frame(w * h, 0);
  for (int x = 0; x < w; ++x) {
    for (int y = 1; y < h; ++y) frame[y * w + x] = 255;
  }
  ImageData data(w, h);
  data.SetData(frame.data(), 0);
  for (int x = 0; x < w; ++x) {
    // Row 0 takes the one-sided 255 - 0, row 1 takes (255 - 0) / 2 = 127, and row 2 lies between
    // two rows of 255.
    EXPECT_EQ((*data.GetSpatialY(0))(x, 0), 255) << x;
    EXPECT_EQ((*data.GetSpatialY(0))(x, 1), 127) << x;
    EXPECT_EQ((*data.GetSpatialY(0))(x, 2), 0) << x;
  }
}

TEST(ImageDataTest, IntegralImageIsLazyAndFollowsNewFrames) {
  const int w = 31, h = 19;
  std::vector<unsigned char> first = RandomFrame(w, h, 8), second = RandomFrame(w, h, 9);
  auto total = [&](const std::vector<unsigned char>& f) {
    unsigned int s = 0;
    for (unsigned char p : f) s += p;
    return s;
  };
  ImageData data(w, h);
  data.SetData(first.data(), 1);
  const IntegralImage* integral = data.GetIntegralImage();
  ASSERT_NE(integral, nullptr);
  // The corners are inclusive, so w - 1 and h - 1 cover the whole image.
  EXPECT_EQ(integral->GetRegionSum(0, 0, w - 1, h - 1), total(first));
  // Without a new frame a second request returns the same object.
  EXPECT_EQ(data.GetIntegralImage(), integral);

  // A new frame makes the sums out of date; the next request must give the new total, not the old
  // one.
  data.SetData(second.data(), 2);
  const IntegralImage* again = data.GetIntegralImage();
  EXPECT_EQ(again, integral);  // recomputed in place
  EXPECT_EQ(again->GetRegionSum(0, 0, w - 1, h - 1), total(second));

  // Writing into the image directly and invalidating also refreshes it.
  data.GetImage()->Clear(1);
  // Writing through GetImage bypasses SetData, so the caller has to say that the sums are stale.
  // With all pixels 1 the sum is the pixel count, 31 * 19 = 589.
  data.InvalidateIntegralImage();
  EXPECT_EQ(data.GetIntegralImage()->GetRegionSum(0, 0, w - 1, h - 1), unsigned(w * h));
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
