/*
 * Checks the steps that turn an image box into a patch that can be compared: sampling the box on a
 * grid of kPatchSize by kPatchSize points, normalising the samples, and correlating two normalised
 * patches. Sampling marks points outside the image with -1, normalisation needs that mark to leave
 * them out of the mean and sets them to 0, and correlation expects normalised input, so the calls
 * have to run in that order. The last test checks that an ObjectExemplar built from an image and a
 * box holds the patch these same steps give.
 */
#include "tracking/object_exemplar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/image.h"
#include "tracking/descriptor_set.h"

namespace vistrel {
namespace client_vision {
namespace {

// A grey image with a fixed pseudo-random texture.
void FillTexture(Image<unsigned char>* image, uint32_t seed) {
  uint32_t state = seed;
  for (int i = 0; i < image->data_size(); ++i) {
    // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
    // cycles; the lowest bit merely alternates.
    state = state * 1664525u + 1013904223u;
    image->data()[i] = static_cast<unsigned char>(state >> 24);
  }
}

// Bilinear interpolation reproduces a + bx + cy + dxy exactly, so the
// samples of this image are known at every real position.
float Bilinear(float x, float y) { return x * y + 2.0f * x; }

TEST(FillPatchFromBoxTest, SamplesTheBoxCornerToCornerAndMarksOutsideSamples) {
  Image<unsigned char> image(16, 16);  // x y + 2 x stays within 0..255
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      image(x, y) = static_cast<unsigned char>(Bilinear(x, y));
    }
  }
  struct Case {
    const char* name;
    BoundingBox box;
    // Counted by hand over the 121 samples. For the box from (-2, 10) to (8, 16) the steps are 1
    // and 0.6: columns 0 and 1 lie at x = -2 and -1, which loses 2 x 11 samples, and rows 9 and 10
    // lie at y = 15.4 and 16, which loses 2 more in each of the 9 remaining columns.
    int expected_outside;
  } cases[] = {
      {"inside, fractional", BoundingBox(1.5f, 2.25f, 11.5f, 12.25f), 0},
      {"right column on the last pixel", BoundingBox(5, 5, 15, 10), 11},
      {"left and bottom outside", BoundingBox(-2, 10, 8, 16), 2 * 11 + 2 * 9},
      {"wholly outside", BoundingBox(20, 20, 30, 30), 121},
      {"degenerate box", BoundingBox(3.5f, 4.5f, 3.5f, 4.5f), 0},
      // A box that lost its meaning (an overflowed motion) samples nothing.
      {"not a number", BoundingBox(std::nanf(""), 2, std::nanf(""), 12), 121},
      {"infinite", BoundingBox(-INFINITY, 2, INFINITY, 12), 121},
  };
  for (const Case& c : cases) {
    Image<float> patch(kPatchSize, kPatchSize);
    FillPatchFromBox(image, c.box, &patch);
    // Eleven samples span ten steps, so column 0 falls on the left edge and column 10 on the right
    // one. A box of zero width gives step 0 and repeats one point.
    const float step_x = c.box.GetWidth() / 10.0f;
    const float step_y = c.box.GetHeight() / 10.0f;
    int outside = 0;
    for (int r = 0; r < kPatchSize; ++r) {
      for (int col = 0; col < kPatchSize; ++col) {
        const float x = c.box.left_ + col * step_x;
        const float y = c.box.top_ + r * step_y;
        // The limit is 15 for a 16 pixel image because a sample at x = 15 would have no right
        // neighbour to interpolate with. Comparisons with NaN are false, so NaN boxes count as
        // outside; the infinite box ends there too, since -INFINITY + col * INFINITY is NaN.
        const bool valid = x >= 0 && x < 15 && y >= 0 && y < 15;
        const float got = patch(col, r);
        if (!valid) {
          ++outside;
          EXPECT_EQ(got, -1.0f) << c.name << " at " << col << "," << r;
        } else {
          EXPECT_NEAR(got, Bilinear(x, y), 1e-3f)
              << c.name << " at " << col << "," << r;
        }
      }
    }
    EXPECT_EQ(outside, c.expected_outside) << c.name;
  }
}

TEST(NormalizePatchTest, ZeroMeanOverValidSamplesUnitRootMeanSquareOverAll) {
  // Negative samples of any value are invalid; 0 is a valid sample.
  Image<float> patch(kPatchSize, kPatchSize);
  std::vector<double> raw(patch.data_size());
  double sum = 0.0;
  int count = 0;
  for (int i = 0; i < patch.data_size(); ++i) {
    if (i % 3 == 0) {
      raw[i] = i % 2 ? -1.0 : -3.5;
    } else {
      raw[i] = i % 7 == 0 ? 0.0 : static_cast<double>((i * 37) % 200);
      sum += raw[i];
      ++count;
    }
    patch.data()[i] = static_cast<float>(raw[i]);
  }
  const double mean = sum / count;
  double squares = 0.0;
  for (double v : raw) {
    if (v >= 0) squares += (v - mean) * (v - mean);
  }
  // The squares come from the valid samples only, but the divisor is all 121: invalid samples end
  // up as 0 and add nothing, so the mean square of the whole patch becomes 1.
  const double deviation = std::sqrt(squares / patch.data_size());

  NormalizePatch(&patch);
  for (int i = 0; i < patch.data_size(); ++i) {
    if (raw[i] < 0) {
      EXPECT_EQ(patch.data()[i], 0.0f) << "sample " << i;
    } else {
      EXPECT_NEAR(patch.data()[i], (raw[i] - mean) / deviation, 1e-5)
          << "sample " << i;
    }
  }
}

// These patches have zero deviation or no valid sample at all, so a plain division would not give
// finite values; all zeros is the agreed result.
TEST(NormalizePatchTest, PatchWithoutTextureOrInsideSamplesBecomesZero) {
  struct Case {
    const char* name;
    float value;
  } cases[] = {{"constant", 77.0f}, {"all outside", -1.0f}, {"zero", 0.0f}};
  for (const Case& c : cases) {
    Image<float> patch(kPatchSize, kPatchSize);
    patch.Clear(c.value);
    NormalizePatch(&patch);
    for (int i = 0; i < patch.data_size(); ++i) {
      ASSERT_EQ(patch.data()[i], 0.0f) << c.name << " sample " << i;
    }
  }
}

TEST(NormalizePatchTest, BoxHalfOutsideTheImage) {
  Image<unsigned char> image(40, 30);
  FillTexture(&image, 3);
  Image<float> patch(kPatchSize, kPatchSize);
  // Columns 0..4 sample x = -10 .. -2, outside; columns 5..10 lie inside.
  FillPatchFromBox(image, BoundingBox(-10, 5, 10, 25), &patch);
  // Copied first because NormalizePatch works in place and would overwrite the -1 marks checked
  // below.
  std::vector<float> raw(patch.data(), patch.data() + patch.data_size());
  NormalizePatch(&patch);
  double sum = 0.0, squares = 0.0;
  for (int r = 0; r < kPatchSize; ++r) {
    for (int c = 0; c < kPatchSize; ++c) {
      const float v = patch(c, r);
      if (c < 5) {
        EXPECT_EQ(raw[r * kPatchSize + c], -1.0f) << c << "," << r;
        EXPECT_EQ(v, 0.0f) << c << "," << r;
      } else {
        sum += v;
      }
      squares += static_cast<double>(v) * v;
    }
  }
  EXPECT_NEAR(sum, 0.0, 1e-4);  // the mean was taken over the inside only
  EXPECT_NEAR(squares / patch.data_size(), 1.0, 1e-5);
}

TEST(PatchCorrelationTest, IdenticalNegatedConstantAndUnrelatedPatches) {
  Image<unsigned char> image(64, 48);
  FillTexture(&image, 9);
  Image<float> a(kPatchSize, kPatchSize), negated(kPatchSize, kPatchSize),
      other(kPatchSize, kPatchSize), flat(kPatchSize, kPatchSize);
  FillPatchFromBox(image, BoundingBox(4.5f, 6.0f, 30.0f, 40.0f), &a);
  NormalizePatch(&a);
  for (int i = 0; i < a.data_size(); ++i) negated.data()[i] = -a.data()[i];
  FillPatchFromBox(image, BoundingBox(30.0f, 2.0f, 60.0f, 30.0f), &other);
  NormalizePatch(&other);
  // A flat patch normalises to all zeros, so its correlation with any patch here, itself included,
  // is exactly 0.
  flat.Clear(12.0f);
  NormalizePatch(&flat);

  double expected_other = 0.0;
  for (int i = 0; i < a.data_size(); ++i) {
    expected_other += static_cast<double>(a.data()[i]) * other.data()[i];
  }
  expected_other /= a.data_size();

  EXPECT_NEAR(ComputePatchCorrelation(a, a), 1.0f, 1e-5f);
  EXPECT_NEAR(ComputePatchCorrelation(a, negated), -1.0f, 1e-5f);
  EXPECT_EQ(ComputePatchCorrelation(a, flat), 0.0f);
  EXPECT_EQ(ComputePatchCorrelation(flat, flat), 0.0f);
  EXPECT_NEAR(ComputePatchCorrelation(a, other), expected_other, 1e-5);
  EXPECT_LT(std::fabs(expected_other), 0.5);  // unrelated texture
}

TEST(ObjectExemplarTest, CopiesTheSetsAndKeepsTheNormalisedPatch) {
  Image<unsigned char> image(64, 48);
  FillTexture(&image, 21);
  std::vector<DescriptorSet> sets(3);
  for (size_t s = 0; s < sets.size(); ++s) {
    for (int i = 0; i < kNumDescriptorCodes; ++i) {
      sets[s].codes_[i] = static_cast<uint8_t>((i + s) % 4);
    }
    sets[s].scale_x_ = 1.0f + s;
    sets[s].scale_y_ = 2.0f + s;
    sets[s].offset_x_ = 0.25f * s;
    sets[s].offset_y_ = -0.5f * s;
  }
  const BoundingBox box(8, 5, 40, 37);
  ObjectExemplar exemplar(image, box, false, sets);
  EXPECT_FALSE(exemplar.confirmed_);
  ASSERT_EQ(exemplar.descriptor_sets_.size(), sets.size());
  for (size_t s = 0; s < sets.size(); ++s) {
    // Compares bytes, so every field counts, and even the sign of zero: offset_y_ of set 0 is
    // -0.0f.
    EXPECT_EQ(std::memcmp(&exemplar.descriptor_sets_[s], &sets[s],
                          sizeof(DescriptorSet)),
              0)
        << "set " << s;
  }
  ASSERT_EQ(exemplar.patch_.GetWidth(), kPatchSize);
  ASSERT_EQ(exemplar.patch_.GetHeight(), kPatchSize);
  Image<float> expected(kPatchSize, kPatchSize);
  FillPatchFromBox(image, box, &expected);
  NormalizePatch(&expected);
  for (int i = 0; i < expected.data_size(); ++i) {
    // The constructor has to give the very values that sampling and normalising the same box give,
    // hence no tolerance.
    ASSERT_EQ(exemplar.patch_.data()[i], expected.data()[i]) << "sample " << i;
  }
  EXPECT_NEAR(ComputePatchCorrelation(exemplar.patch_, expected), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
