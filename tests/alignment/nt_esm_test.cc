/*
 * Exercises the ESM image aligners at three depths: separate stages fed with hand-set residuals
 * and gradients, the increment each motion model computes from them, and whole alignments of
 * synthetic images with a known motion. Stage tests reach the working images through Probe, write
 * them directly and then call ComputeSigmaFromResiduals, CombineGradients or UpdateTransformation,
 * so expected values can be worked out by hand. They call set_align_image before writing, because
 * nothing else in them gives the buffers a size. The alignment tests render both images from the
 * same Scene function and loop over Step, feeding back the estimate and brightness offset.
 */
#include "alignment/nt_esm.h"

#include <gtest/gtest.h>

#include <unsupported/Eigen/MatrixFunctions>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "alignment/esm_models.h"
#include "alignment/nt_globals.h"
#include "foundation/android_log_stream.h"
#include "support/value_noise.h"

namespace vistrel {
namespace client_vision {
namespace {

using Mat3 = NTEsm::Matrix3;

// Opens the working images of a model to the tests.
template <typename Model>
class Probe : public Model {
 public:
  // The accessors return references, so a test writes into the very buffers that the next stage
  // reads.
  NTImage<short>& residual_image() { return this->residual_; }
  NTImage<GradientPixel>& gradient_image() { return this->warped_gradient_; }
  NTImage<GradientPixel>& align_gradient_image() { return this->align_gradient_; }
};

// Samples f at whole pixel positions, x across and y down. Values are rounded and then clamped to
// 0..255 before the cast, because converting an out-of-range float to unsigned char is undefined.
NTImage<unsigned char> MakeImage(int w, int h, const std::function<float(float, float)>& f) {
  NTImage<unsigned char> image;
  image.Allocate(NTImageRef{w, h});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float v = std::round(f(static_cast<float>(x), static_cast<float>(y)));
      image.Row(y)[x] = static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  return image;
}

// A pure function of real-valued coordinates, so the same scene can be sampled between pixels.
// FixedThrough relies on this to render a moved view without interpolating an image.
float Scene(float x, float y) {
  return 128.0f + 80.0f * vistrel_test::ValueNoise(7, x, y, 9.0f) +
         35.0f * vistrel_test::ValueNoise(8, x, y, 4.5f);
}

// Maps a position relative to the image centre to a pixel, which is the form Step takes its
// estimate in. The centre is the halved size rounded down: a 40 x 30 image gives the translation
// (20, 15).
Mat3 CentredIdentity(int w, int h) {
  Mat3 m = Mat3::Identity();
  m(0, 2) = static_cast<float>(w >> 1);
  m(1, 2) = static_cast<float>(h >> 1);
  return m;
}

// -------------------------------------------------------------- the core

TEST(NTEsm, IdenticalImagesGiveTheIdentityIncrement) {
  const int w = 40, h = 30;
  NTImage<unsigned char> image = MakeImage(w, h, Scene);
  Probe<NTEuclideanEsm> esm;
  esm.fixed_image() = image;
  esm.set_align_image(image);
  // Starts at a value the result must not have, so the check below also proves that Step wrote it.
  int step = 99;
  const Mat3 r = esm.Step(2.56f, CentredIdentity(w, h), 0, false, &step);
  EXPECT_EQ(r, Mat3::Identity());
  EXPECT_EQ(step, 0);
  EXPECT_EQ(esm.residual_rms(), 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Even under the identity the last column and row count as outside the image and carry the
      // warped value 640. Their residual is at least 640 - 255 = 385, which is past the 255 limit,
      // so they stay out of the low histogram bins: 39 * 29 = 1131 pixels remain in bin 0.
      if (x == w - 1 || y == h - 1) {
        ASSERT_EQ(esm.warped().Row(y)[x], 640) << x << "," << y;
        ASSERT_EQ(esm.residual().Row(y)[x], 640 - image.Row(y)[x]) << x << "," << y;
      } else {
        ASSERT_EQ(esm.residual().Row(y)[x], 0) << x << "," << y;
      }
    }
  }
  // Every in-range residual is 0: median bin 0, so the floor of 14 applies.
  EXPECT_EQ(esm.histogram()[0], static_cast<uint32_t>((w - 1) * (h - 1)));
  EXPECT_EQ(esm.ComputeSigmaFromResiduals(2.56f, 14), 14);
  // The same transform scaled by 2 is normalised before warping.
  const Mat3 doubled = 2.0f * CentredIdentity(w, h);
  EXPECT_EQ(esm.Step(2.56f, doubled, 0, false, nullptr), Mat3::Identity());
  EXPECT_EQ(esm.residual().Row(5)[5], 0);
}

// The robust scale on hand-set residuals.
TEST(NTEsm, SigmaFromTheMedianAbsoluteResidual) {
  struct Case {
    const char* name;
    std::function<short(int)> residual;  // of the pixel index
    float multiplier;
    int min_sigma;
    int expected_bin255, expected_bin256;
    int expected;
  };
  const int n = 100;  // 10 x 10
  // n in range = count of |r| <= 255; median bin m; p = 4.
  auto sigma = [](double in_range, int m, float mult) {
    // The cast truncates: 100 in range with median 25 gives 1.4826 * (1 + 5 / 96) * 25 = 38.995,
    // hence 38. The formula divides by zero when in_range is 4, so the last case states its
    // expected floor directly.
    return static_cast<int>(1.4826 * (1.0 + 5.0 / (in_range - 4)) * m * mult);
  };
  const Case cases[] = {
      // |i - 50| has its 50th smallest value (n / 2 = 50) at 25.
      {"ramp: median bin 25", [](int i) { return static_cast<short>(i < 50 ? 50 - i : i - 50); },
       1.0f, 1, 0, 0, sigma(100, 25, 1.0f)},
      {"signs do not matter", [](int i) { return static_cast<short>(i % 2 ? -20 : 20); }, 2.0f, 1,
       0, 0, sigma(100, 20, 2.0f)},
      {"255 in range, 256 and above counted apart",
       [](int i) {
         // Gives 30 residuals of 255, 20 of 256, 10 of 2000 and 40 of 3. The 70 in range have
         // their 35th smallest at 3, and the 30 larger ones share bin 256.
         return static_cast<short>(i < 30 ? 255 : (i < 50 ? 256 : (i < 60 ? 2000 : 3)));
       },
       1.0f, 1, 30, 30, sigma(70, 3, 1.0f)},
      {"the floor", [](int) { return static_cast<short>(2); }, 1.0f, 14, 0, 0, 14},
      {"as many in range as parameters",
       [](int i) { return static_cast<short>(i < 4 ? 100 : 300); }, 1.0f, 9, 0, 96, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe<NTEuclideanEsm> esm;
    // Only the size matters here: the 10 x 10 image gives the residual buffer its 100 entries, and
    // its grey values are never compared.
    NTImage<unsigned char> image = MakeImage(10, 10, [](float, float) { return 0.0f; });
    esm.set_align_image(image);
    for (int i = 0; i < n; ++i) esm.residual_image().data[i] = c.residual(i);
    EXPECT_EQ(esm.ComputeSigmaFromResiduals(c.multiplier, c.min_sigma), c.expected);
    EXPECT_EQ(esm.histogram()[255], static_cast<uint32_t>(c.expected_bin255));
    EXPECT_EQ(esm.histogram()[256], static_cast<uint32_t>(c.expected_bin256));
  }
}

// Per-pixel weighting on a 4 x 1 strip with hand-set residuals and
// gradients: inliers, an outlier, a residual at and past the value limit,
// and a warped gradient past it.
TEST(NTEsm, CombineGradientsWeightsAndReplacesOutliers) {
  // Six pixels, one for each entry of the table below. The squared-residual threshold is 400 and
  // the value limit 256, so 19 passes as a residual (361 < 400) and its pixel is dropped only for
  // its gradient of 300.
  Probe<NTEuclideanEsm> esm;
  NTImage<unsigned char> image = MakeImage(6, 1, [](float, float) { return 0.0f; });
  esm.set_align_image(image);
  struct Pixel {
    short r;
    int gwx, gwy, gax, gay;
    short r_after;
    int gx_after, gy_after;
  };
  // The shift rounds towards minus infinity: (-5 - 8) >> 2 is -4, where a division by 4 would give
  // -3.
  const Pixel pixels[6] = {
      {10, 8, -6, 4, 2, 10, 3, -1},       // inlier: ((8 + 4) >> 2, (-6 + 2) >> 2)
      {-255, 40, 40, 0, 0, -255, 0, 0},   // in range but r^2 >= 400: an outlier
      {19, 300, 0, 0, 0, 19, 0, 0},       // warped gradient out of range: weight 0
      {256, 4, 4, 4, 4, 256, 0, 0},       // out of range: kept, weight 0
      {-7, -5, 9, -8, 3, -7, -4, 3},      // inlier, arithmetic shift of -13
      {640, 0, 0, 0, 0, 640, 0, 0},       // out of border
  };
  for (int x = 0; x < 6; ++x) {
    esm.residual_image().data[x] = pixels[x].r;
    esm.gradient_image().data[x].data[0] = pixels[x].gwx;
    esm.gradient_image().data[x].data[1] = pixels[x].gwy;
    esm.align_gradient_image().data[x].data[0] = pixels[x].gax;
    esm.align_gradient_image().data[x].data[1] = pixels[x].gay;
  }
  esm.CombineGradients(400, 256, false);
  for (int x = 0; x < 6; ++x) {
    SCOPED_TRACE(x);
    // An in-range outlier is overwritten with 2000, which lies past the value limit, so later sums
    // leave it out. Residuals already out of range keep their value.
    const short expected_r = x == 1 ? 2000 : pixels[x].r_after;
    EXPECT_EQ(esm.residual().data[x], expected_r);
    EXPECT_EQ(esm.warped_gradient().data[x].data[0], pixels[x].gx_after);
    EXPECT_EQ(esm.warped_gradient().data[x].data[1], pixels[x].gy_after);
  }
  // Only the two inliers, 10 and -7, enter the mean. The 19 is left out along with its rejected
  // gradient.
  EXPECT_FLOAT_EQ(esm.residual_rms(), std::sqrt((100.0f + 49.0f) / 2.0f));
}

// The weight is 65536 - d^2 in 16-bit fixed point, where d is |x - 20| + |y - 15| divided by 35.
// It is full at the centre pixel (20, 15) and nearly zero at the top-left corner.
TEST(NTEsm, CentreWeightingFallsToTheCorners) {
  const int w = 40, h = 30;
  Probe<NTEuclideanEsm> esm;
  NTImage<unsigned char> image = MakeImage(w, h, [](float, float) { return 0.0f; });
  esm.set_align_image(image);
  for (int i = 0; i < w * h; ++i) {
    esm.residual_image().data[i] = 100;
    esm.gradient_image().data[i] = GradientPixel{{64, -64}};
    esm.align_gradient_image().data[i] = GradientPixel{{64, -64}};
  }
  esm.residual_image().data[0] = 20000;  // out of range: weight 0, yet scaled
  // The threshold is far above 100^2, so no in-range pixel is replaced and any change in a
  // residual comes from the centre weight alone.
  esm.CombineGradients(99999999, 256, true);
  // hw + hh = 35, inv = 1872: the top-left pixel gets 32 / 65536.
  EXPECT_EQ(esm.residual().Row(0)[0], (32 * 20000) >> 16);
  EXPECT_EQ(esm.warped_gradient().Row(0)[0].data[0], 0);
  // (1, 0) is 34 from the centre: f = 65536 - (63648^2 >> 16) = 3722.
  EXPECT_EQ(esm.residual().Row(0)[1], (3722 * 100) >> 16);
  // At the centre the weight is 65536 and the shift by 16 undoes it exactly. The gradient is then
  // just the combined (64 + 64) >> 2 = 32.
  EXPECT_EQ(esm.residual().Row(15)[20], 100);
  EXPECT_EQ(esm.warped_gradient().Row(15)[20].data[0], 32);
  EXPECT_EQ(esm.warped_gradient().Row(15)[20].data[1], -32);
  // Halfway: d = (17 << 16) * 1872 >> 16 = 31824, f = 65536 - 15453.
  const int f = 65536 - static_cast<int>((int64_t{31824} * 31824) >> 16);
  // With f = 50083 the residual 100 becomes 76.
  EXPECT_EQ(esm.residual().Row(15)[3], static_cast<short>((f * 100) >> 16));
  // The rms uses the unweighted residuals.
  EXPECT_FLOAT_EQ(esm.residual_rms(), 100.0f);
}

TEST(NTEsm, LargeMultiplierDisablesRejection) {
  const int w = 40, h = 30;
  NTImage<unsigned char> align = MakeImage(w, h, Scene);
  // The fixed image differs strongly in one block.
  NTImage<unsigned char> fixed = MakeImage(w, h, [](float x, float y) {
    // The strict bounds cover x and y from 11 to 15, a block of 25 pixels.
    return Scene(x, y) + ((x > 10 && x < 16 && y > 10 && y < 16) ? 120.0f : 0.0f);
  });
  for (float multiplier : {2.56f, 10.0f}) {
    Probe<NTEuclideanEsm> esm;
    esm.fixed_image() = fixed;
    esm.set_align_image(align);
    esm.Step(multiplier, CentredIdentity(w, h), 0, false, nullptr);
    int replaced = 0;
    // 2000 can only be the rejection marker: 8-bit differences reach at most 255, and border
    // residuals at most 640.
    for (int i = 0; i < w * h; ++i) replaced += esm.residual().data[i] == 2000;
    if (multiplier < 10.0f) {
      // Fewer than all 25 are required because MakeImage clamps at 255, which can shrink the added
      // 120 where the scene is already bright.
      EXPECT_GE(replaced, 20) << "the bright block is rejected";
    } else {
      EXPECT_EQ(replaced, 0);
    }
  }
}

TEST(NTEsmDeathTest, StepWithoutImagesEndsTheProcess) {
  NTImage<unsigned char> image = MakeImage(8, 8, Scene);
  // The statement runs in a child process, so enabling the stream there does not affect the other
  // tests. The exit code and the text on stderr must both match. This half leaves out the fixed
  // image.
  EXPECT_EXIT(
      {
        aout.set_enabled(true);  // the general stream is off by default
        NTEuclideanEsm esm;
        esm.set_align_image(image);
        esm.Step(2.56f, Mat3::Identity(), 0, false, nullptr);
      },
      testing::ExitedWithCode(1), "must be given prior to calling Step\\(\\)\\. EXITING!");
  // The opposite half: a fixed image is set but no align image.
  EXPECT_EXIT(
      {
        aout.set_enabled(true);
        NTHomographyEsm esm;
        esm.fixed_image() = image;
        esm.Step(2.56f, Mat3::Identity(), 0, false, nullptr);
      },
      testing::ExitedWithCode(1), "NTEsm::Step\\(\\): FAIL! A proper fixed- and align-image");
}

// ------------------------------------------------------------ the models

TEST(EsmModels, ZeroResidualGivesTheIdentity) {
  const int w = 24, h = 18;
  NTImage<unsigned char> image = MakeImage(w, h, Scene);
  // Generic over the three models, which are distinct Probe types. The gradients vary from pixel
  // to pixel while the residuals are zero, so the right-hand side vanishes and the increment must
  // equal the identity exactly, not just closely.
  auto check = [&](auto& model) {
    SCOPED_TRACE(model.NumParameters());
    model.set_align_image(image);
    for (int i = 0; i < w * h; ++i) {
      model.residual_image().data[i] = 0;
      model.gradient_image().data[i] = GradientPixel{{i % 7 - 3, i % 5 - 2}};
    }
    int step = 7;
    EXPECT_EQ(model.UpdateTransformation(&step), Mat3::Identity());
    EXPECT_EQ(step, 0);
    // A null step pointer is accepted by callers that don't need the brightness change.
    EXPECT_EQ(model.UpdateTransformation(nullptr), Mat3::Identity());
  };
  Probe<NTEuclideanEsm> euclidean;
  Probe<NTHomographyEsm> homography;
  Probe<NTScaleEsm> scale;
  check(euclidean);
  check(homography);
  check(scale);
}

// With zero gradients no motion parameter gets any evidence, so only the fourth unknown, the
// brightness, can move. Each of the 200 pixels adds 1 to its diagonal entry and damping adds 1
// more, so r = 5 gives 1000 / 201 = 4.975, reported as 5.
TEST(EsmModels, UniformResidualMovesOnlyTheBrightness) {
  const int w = 20, h = 10, n = w * h;
  NTImage<unsigned char> flat = MakeImage(w, h, [](float, float) { return 50.0f; });
  for (short r : {5, -3, 0}) {
    SCOPED_TRACE(r);
    Probe<NTEuclideanEsm> esm;
    esm.set_align_image(flat);
    for (int i = 0; i < n; ++i) {
      esm.residual_image().data[i] = r;
      esm.gradient_image().data[i] = GradientPixel{{0, 0}};
    }
    int step = 99;
    const Mat3 m = esm.UpdateTransformation(&step);
    EXPECT_EQ(m, Mat3::Identity());
    EXPECT_EQ(esm.jtr()(3), static_cast<double>(r) * n);
    EXPECT_EQ(esm.jtj()(3, 3), n + 1.0);
    // x3 = r n / (n + 1), rounded by truncation after adding 0.5: -2.98
    // gives -2.
    EXPECT_EQ(step, static_cast<int>(static_cast<double>(r) * n / (n + 1) + 0.5));
  }
  // A residual at the value limit or beyond leaves the brightness column.
  Probe<NTEuclideanEsm> esm;
  esm.set_align_image(flat);
  for (int i = 0; i < n; ++i) {
    esm.residual_image().data[i] = i < n / 2 ? 256 : 2000;
    esm.gradient_image().data[i] = GradientPixel{{0, 0}};
  }
  int step = 99;
  esm.UpdateTransformation(&step);
  EXPECT_EQ(step, 0);
  // Just the damping is left, as no pixel was counted.
  EXPECT_EQ(esm.jtj()(3, 3), 1.0);
}

TEST(EsmModels, ScaleWithoutResidualIsExactlyTheIdentity) {
  Probe<NTScaleEsm> esm;
  NTImage<unsigned char> image = MakeImage(12, 12, Scene);
  esm.set_align_image(image);
  for (int i = 0; i < 144; ++i) {
    esm.residual_image().data[i] = 0;
    esm.gradient_image().data[i] = GradientPixel{{i % 9 - 4, i % 4 - 1}};
  }
  int step = 3;
  EXPECT_EQ(esm.UpdateTransformation(&step), Mat3::Identity());
  EXPECT_EQ(esm.jtr(), 0.0);
  // Shows that the gradients did reach the sum, so the identity above follows from a zero
  // right-hand side and not from an empty system.
  EXPECT_GT(esm.jtj(), 1.0);
  EXPECT_EQ(step, 0);
}

// The 10 x 6 image is deliberately not square: half the height would give Y = 2 - 3 = -1, while
// the shared half width gives 2 - 5 = -3.
TEST(EsmModels, SpatialJacobiansUseTheWidthsHalfForBothAxes) {
  NTImage<unsigned char> image = MakeImage(10, 6, Scene);
  Probe<NTEuclideanEsm> euclidean;
  Probe<NTHomographyEsm> homography;
  Probe<NTScaleEsm> scale;
  euclidean.set_align_image(image);
  homography.set_align_image(image);
  scale.set_align_image(image);
  // Pixel (7, 2): X = 2, Y = -3 with c = 5.
  const GradientPixel& e = euclidean.spatial_jacobian().Row(2)[7];
  EXPECT_EQ(e.data[0], 3);
  EXPECT_EQ(e.data[1], 2);
  const GradientPixel& s = scale.spatial_jacobian().Row(2)[7];
  EXPECT_EQ(s.data[0], 2);
  EXPECT_EQ(s.data[1], -3);
  // The first eight values belong to x and the last eight to y. Each group ends in its projective
  // terms: -X^2 = -4 and -XY = 6, then -XY = 6 and -Y^2 = -9.
  const int expected[16] = {1, 0, -3, 0, 2, -2, -4, 6, 0, 1, 0, 2, 3, 6, 6, -9};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(homography.spatial_jacobian().Row(2)[7].data[k], expected[k]) << k;
  }
}

TEST(EsmModels, HomographyIncrementHasUnitDeterminant) {
  std::mt19937 rng(21);
  // Staying within 60 keeps every residual below the value limit of 256, which the exact count of
  // 600 below depends on.
  std::uniform_int_distribution<int> residual(-60, 60);
  std::uniform_int_distribution<int> gradient(-40, 40);
  Probe<NTHomographyEsm> esm;
  NTImage<unsigned char> image = MakeImage(30, 20, Scene);
  esm.set_align_image(image);
  for (int trial = 0; trial < 5; ++trial) {
    for (int i = 0; i < 600; ++i) {
      esm.residual_image().data[i] = static_cast<short>(residual(rng));
      esm.gradient_image().data[i] = GradientPixel{{gradient(rng), gradient(rng)}};
    }
    const Mat3 h = esm.UpdateTransformation(nullptr);
    EXPECT_NEAR(std::fabs(h.determinant()), 1.0f, 1e-5f) << trial;
    // Guards against a trivial pass, since the identity has unit determinant too.
    EXPECT_FALSE(h.isApprox(Mat3::Identity(), 1e-6f)) << trial;
    // Every residual counts in the brightness column, plus the damping.
    EXPECT_EQ(esm.jtj()(8, 8), 600.0 + 1.0);
  }
}

// Compares the float routine with Eigen's matrix exponential computed in double. The tolerance
// scales with the largest entry of the reference, because float rounding grows with the size of
// the result; 2e-6 is about 17 float epsilons.
TEST(EsmModels, MatrixExpMatchesTheReference) {
  struct Case {
    const char* name;
    Mat3 g;
  };
  Mat3 norm35, norm05, rotation;
  norm35 << 1.0f, -1.5f, 1.0f, 0.5f, 0.25f, -0.5f, -2.0f, 0.0f, 0.7f;  // row sums 3.5, 1.25, 2.7
  norm05 << 0.1f, 0.2f, -0.2f, 0.0f, -0.3f, 0.05f, 0.01f, 0.02f, 0.2f;  // norm 0.5
  rotation << 0.0f, -0.3f, 1.5f, 0.3f, 0.0f, -0.7f, 0.0f, 0.0f, 0.0f;
  const Case cases[] = {{"norm 3.5", norm35}, {"norm 0.5", norm05}, {"rigid", rotation},
                        {"zero", Mat3::Zero()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Mat3 got = transforms::MatrixExp(c.g);
    const Eigen::Matrix3d ref = c.g.cast<double>().exp();
    const double scale = ref.cwiseAbs().maxCoeff();
    EXPECT_LT((got.cast<double>() - ref).cwiseAbs().maxCoeff(), 2e-6 * scale)
        << got << "\nvs\n" << ref;
  }
  // The loop above allows rounding for the zero matrix; here the result must be exact.
  EXPECT_EQ(transforms::MatrixExp(Mat3(Mat3::Zero())), Mat3::Identity());
}

// --------------------------------------------------- alignment that works

struct Motion {
  const char* name;
  Mat3 truth;      // align position relative to the centre -> fixed pixel
  int brightness;  // added to the fixed image
};

// Rotates and scales about the centre, then shifts. px and py fill the bottom row: with 4e-4 and
// -3e-4 the corner (-40, -30) gets the divisor 1 - 0.016 + 0.009 = 0.993.
Mat3 MotionMatrix(int w, int h, float dx, float dy, float degrees, float scale, float px = 0,
                  float py = 0) {
  const float a = degrees * 3.14159265f / 180.0f;
  Mat3 m;
  m << scale * std::cos(a), -scale * std::sin(a), (w >> 1) + dx,  //
      scale * std::sin(a), scale * std::cos(a), (h >> 1) + dy,    //
      px, py, 1.0f;
  return m;
}

// The fixed image of the scene seen through truth: fixed pixel q shows the
// scene at centre + truth^-1 q.
NTImage<unsigned char> FixedThrough(int w, int h, const Mat3& truth, int brightness) {
  // Each fixed pixel looks up its scene position, so the image has no holes and its only errors
  // are the rounding and clamping in MakeImage.
  const Mat3 inverse = truth.inverse();
  const float cx = static_cast<float>(w >> 1), cy = static_cast<float>(h >> 1);
  return MakeImage(w, h, [&](float x, float y) {
    const Eigen::Vector3f p = inverse * Eigen::Vector3f(x, y, 1.0f);
    return Scene(cx + p.x() / p.z(), cy + p.y() / p.z()) + brightness;
  });
}

// The map Step applies for an estimate: normalised, and affine when the
// bottom row's entries are at most 1e-4 (the warp ignores them then, so
// the aligner neither sees nor corrects them).
Mat3 AsWarped(const Mat3& estimate) {
  // Dividing first makes the 1e-4 test independent of the overall scale of the estimate.
  Mat3 m = estimate / estimate(2, 2);
  if (std::fabs(m(2, 0)) <= 0.0001f && std::fabs(m(2, 1)) <= 0.0001f) {
    m(2, 0) = 0.0f;
    m(2, 1) = 0.0f;
  }
  return m;
}

// Returns the largest distance, in fixed-image pixels, between where the two maps send the four
// corners. Corners are taken relative to the centre, so for 80 x 60 they run from -40 to 39 and
// from -30 to 29.
float WorstCornerError(int w, int h, const Mat3& estimate, const Mat3& truth) {
  float worst = 0.0f;
  for (float x : {0.0f, w - 1.0f}) {
    for (float y : {0.0f, h - 1.0f}) {
      const Eigen::Vector3f p(x - (w >> 1), y - (h >> 1), 1.0f);
      const Eigen::Vector3f a = estimate * p;
      const Eigen::Vector3f b = truth * p;
      const float d = std::hypot(a.x() / a.z() - b.x() / b.z(), a.y() / a.z() - b.y() / b.z());
      worst = std::fmax(worst, d);
    }
  }
  return worst;
}

template <typename Model>
void ExpectRecovered(const Motion& motion, int w, int h, int steps) {
  SCOPED_TRACE(motion.name);
  NTImage<unsigned char> align = MakeImage(w, h, Scene);
  Model esm;
  esm.fixed_image() = FixedThrough(w, h, motion.truth, motion.brightness);
  esm.set_align_image(align);
  Mat3 estimate = CentredIdentity(w, h);
  int offset = 0;
  const float before = WorstCornerError(w, h, estimate, motion.truth);
  for (int i = 0; i < steps; ++i) {
    int d = 0;
    const Mat3 r = esm.Step(2.56f, estimate, offset, false, &d);
    // The increment acts on centred align positions before the estimate does, so it is multiplied
    // on the right. Swapping the factors would apply it to fixed-image pixels instead.
    estimate = estimate * r;
    // The running sum goes back into Step, so each d is only the brightness difference still left.
    offset += d;
  }
  const float after = WorstCornerError(w, h, AsWarped(estimate), motion.truth);
  EXPECT_LT(after, 0.1f) << "from " << before << " px\n" << estimate << "\ntruth\n"
                         << motion.truth;
  // Steps are whole grey levels, hence the tolerance of 1.
  EXPECT_NEAR(offset, motion.brightness, 1) << "brightness";
}

// The starting errors are a few pixels: the shift alone is about 2.9, and 2 degrees move a corner
// 50 pixels from the centre by about 1.7.
TEST(EsmAlignment, EuclideanRecoversShiftRotationAndBrightness) {
  const int w = 80, h = 60;
  const Motion motions[] = {
      {"shift", MotionMatrix(w, h, 2.5f, -1.5f, 0.0f, 1.0f), 0},
      {"rotation", MotionMatrix(w, h, 0.5f, 0.3f, 2.0f, 1.0f), 0},
      {"rotation the other way", MotionMatrix(w, h, -1.0f, 2.0f, -1.5f, 1.0f), 0},
      {"brightness", MotionMatrix(w, h, 1.0f, 1.0f, 0.0f, 1.0f), 12},
  };
  for (const Motion& m : motions) ExpectRecovered<NTEuclideanEsm>(m, w, h, 8);
}

// Both bottom-row entries of the small homography exceed 1e-4 in size, so the warp does not treat
// the true motion as affine.
TEST(EsmAlignment, HomographyRecoversProjectiveMotion) {
  const int w = 80, h = 60;
  const Motion motions[] = {
      {"shift", MotionMatrix(w, h, -2.0f, 1.5f, 0.0f, 1.0f), 0},
      {"rotation and scale", MotionMatrix(w, h, 0.5f, -0.5f, 1.5f, 1.03f), 0},
      {"small homography", MotionMatrix(w, h, 1.0f, -0.8f, 1.0f, 0.98f, 4e-4f, -3e-4f), 0},
      {"brightness", MotionMatrix(w, h, 1.0f, 0.5f, 0.0f, 1.0f), -10},
  };
  for (const Motion& m : motions) ExpectRecovered<NTHomographyEsm>(m, w, h, 10);
}

// This model solves for a single unknown, so the motions have no shift, rotation or brightness
// change that it could not absorb. A scale of 1.03 moves the farthest corner by 1.5 pixels.
TEST(EsmAlignment, ScaleRecoversAScaleAboutTheCentre) {
  const int w = 80, h = 60;
  const Motion motions[] = {
      {"grow", MotionMatrix(w, h, 0.0f, 0.0f, 0.0f, 1.03f), 0},
      {"shrink", MotionMatrix(w, h, 0.0f, 0.0f, 0.0f, 0.97f), 0},
  };
  for (const Motion& m : motions) ExpectRecovered<NTScaleEsm>(m, w, h, 10);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
