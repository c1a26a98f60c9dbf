#include "tracking/flow_kernels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "platform/cpu_features.h"

namespace vistrel {
namespace {

// Lengths around the four-lane groups: no whole group, exactly one, a
// group plus a tail, and the solver's and the model's sizes (49, 121).
const int kLengths[] = {1, 3, 4, 7, 8, 9, 17, 33, 49, 121};

std::vector<float> RandomValues(int n, float lo, float hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = dist(rng);
  return v;
}

// Both forms sum the same n float terms, in different orders. Recursive
// float summation of n terms is within (n - 1) * FLT_EPSILON / 2 * sum|t|
// of the exact sum, and each product adds FLT_EPSILON / 2 * |t|, so the two
// forms (and each of them against a double-precision reference) differ by
// at most n * FLT_EPSILON * sum|t|; the final division by n adds one more
// rounding of the result.
double SumTolerance(int n, double sum_abs_terms, double result) {
  return (n * FLT_EPSILON * sum_abs_terms) / n +
         FLT_EPSILON * std::fabs(result);
}

TEST(FlowKernelsTest, KnownValues) {
  const float v[] = {1, 2, 3, 4, 5};
  EXPECT_FLOAT_EQ(3.0f, ComputeMean(v, 5));
  EXPECT_FLOAT_EQ(3.0f, ComputeMeanNeon(v, 5));
  // Population deviation: sqrt((4 + 1 + 0 + 1 + 4) / 5).
  EXPECT_FLOAT_EQ(std::sqrt(2.0f), ComputeStdDev(v, 5, 3.0f));
  EXPECT_FLOAT_EQ(std::sqrt(2.0f), ComputeStdDevNeon(v, 5, 3.0f));
  const float a[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float b[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  EXPECT_FLOAT_EQ(165.0f / 9, ComputeCrossCorrelation(a, b, 9));
  EXPECT_FLOAT_EQ(165.0f / 9, ComputeCrossCorrelationNeon(a, b, 9));

  // Both gradient-matrix forms add into g[0], g[1], g[3] and copy g[1] into
  // g[2]. Nine samples: two whole groups and a tail of one.
  const float gx[] = {1, 2, 0, -1, 3, 1, 1, 2, -2};
  const float gy[] = {3, 4, 1, 1, 0, -2, 2, 1, 5};
  // sum gx^2 = 25, sum gx gy = 2, sum gy^2 = 61, added to {1, 2, _, 3}.
  float g_scalar[4] = {1, 2, 100, 3};
  float g_neon[4] = {1, 2, 100, 3};
  CalculateG(gx, gy, 9, g_scalar);
  CalculateGNeon(gx, gy, 9, g_neon);
  const float expected[4] = {26, 4, 4, 64};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(expected[k], g_scalar[k]) << "scalar g[" << k << "]";
    EXPECT_EQ(expected[k], g_neon[k]) << "neon g[" << k << "]";
  }
}

TEST(FlowKernelsTest, NeonTwinsAgreeWithScalarOnAwkwardLengths) {
  for (int n : kLengths) {
    SCOPED_TRACE(::testing::Message() << "n = " << n);
    const std::vector<float> a = RandomValues(n, 0.0f, 255.0f, 11 + n);
    const std::vector<float> b = RandomValues(n, -127.0f, 127.0f, 97 + n);

    double sum = 0, sum_abs = 0;
    for (float x : a) {
      sum += x;
      sum_abs += std::fabs(x);
    }
    const double mean_ref = sum / n;
    const float mean = ComputeMean(a.data(), n);
    const float mean_neon = ComputeMeanNeon(a.data(), n);
    const double mean_tol = SumTolerance(n, sum_abs, mean_ref);
    EXPECT_NEAR(mean_ref, mean, mean_tol) << "mean, scalar";
    EXPECT_NEAR(mean_ref, mean_neon, mean_tol) << "mean, neon";
    EXPECT_NEAR(mean, mean_neon, 2 * mean_tol) << "mean, twins";
    if (n < 8) {
      // Fewer than two groups: the lanes hold the first four elements
      // alone, so both forms add in the same order.
      EXPECT_EQ(mean, mean_neon) << "mean, twins below 8";
    }

    double squares = 0;
    for (float x : a) squares += (x - mean) * (x - mean);
    const double sd_ref = std::sqrt(squares / n);
    const float sd = ComputeStdDev(a.data(), n, mean);
    const float sd_neon = ComputeStdDevNeon(a.data(), n, mean);
    // Variance tolerance as for a sum, carried through the square root
    // (d sqrt(v) = dv / (2 sqrt(v))); a zero deviation (n = 1) is exact.
    const double var_tol = SumTolerance(n, squares, squares / n);
    const double sd_tol = sd_ref > 0 ? var_tol / (2 * sd_ref) +
                                           FLT_EPSILON * sd_ref
                                     : 0.0;
    EXPECT_NEAR(sd_ref, sd, sd_tol) << "stddev, scalar";
    EXPECT_NEAR(sd_ref, sd_neon, sd_tol) << "stddev, neon";
    EXPECT_NEAR(sd, sd_neon, 2 * sd_tol) << "stddev, twins";

    double cross = 0, cross_abs = 0;
    for (int i = 0; i < n; ++i) {
      cross += static_cast<double>(a[i]) * b[i];
      cross_abs += std::fabs(static_cast<double>(a[i]) * b[i]);
    }
    const double cc_ref = cross / n;
    const float cc = ComputeCrossCorrelation(a.data(), b.data(), n);
    const float cc_neon = ComputeCrossCorrelationNeon(a.data(), b.data(), n);
    const double cc_tol = SumTolerance(n, cross_abs, cc_ref);
    EXPECT_NEAR(cc_ref, cc, cc_tol) << "cross-correlation, scalar";
    EXPECT_NEAR(cc_ref, cc_neon, cc_tol) << "cross-correlation, neon";
    EXPECT_NEAR(cc, cc_neon, 2 * cc_tol) << "cross-correlation, twins";

    // Gradient matrix with gradient-like inputs.
    const std::vector<float>& gx = b;
    const std::vector<float> gy = RandomValues(n, -127.0f, 127.0f, 503 + n);
    double ref[3] = {0, 0, 0};
    double abs_xy = 0;
    for (int i = 0; i < n; ++i) {
      ref[0] += static_cast<double>(gx[i]) * gx[i];
      ref[1] += static_cast<double>(gx[i]) * gy[i];
      ref[2] += static_cast<double>(gy[i]) * gy[i];
      abs_xy += std::fabs(static_cast<double>(gx[i]) * gy[i]);
    }
    float g[4] = {0, 0, 0, 0};
    float g_neon[4] = {0, 0, 0, 0};
    CalculateG(gx.data(), gy.data(), n, g);
    CalculateGNeon(gx.data(), gy.data(), n, g_neon);
    // The sums are not divided by n: scale the tolerance back up.
    const double tol_xx = n * SumTolerance(n, ref[0], ref[0] / n);
    const double tol_xy = n * SumTolerance(n, abs_xy, ref[1] / n);
    const double tol_yy = n * SumTolerance(n, ref[2], ref[2] / n);
    EXPECT_NEAR(ref[0], g[0], tol_xx) << "G xx, scalar";
    EXPECT_NEAR(ref[0], g_neon[0], tol_xx) << "G xx, neon";
    EXPECT_NEAR(ref[1], g[1], tol_xy) << "G xy, scalar";
    EXPECT_NEAR(ref[1], g_neon[1], tol_xy) << "G xy, neon";
    EXPECT_NEAR(ref[2], g[3], tol_yy) << "G yy, scalar";
    EXPECT_NEAR(ref[2], g_neon[3], tol_yy) << "G yy, neon";
    EXPECT_EQ(g[1], g[2]) << "G symmetric, scalar";
    EXPECT_EQ(g_neon[1], g_neon[2]) << "G symmetric, neon";
  }
}

// What the tracker runs is bit-identical to one named form: the scalar
// references unless NEON is chosen; with NEON the gradient-matrix twin at
// every length and the other twins from kMinNeonElements elements on.
TEST(FlowKernelsTest, TheChosenFormsRunBitForBit) {
  EXPECT_EQ(FlowKernels::ForThisProcessor().neon(), platform::HasNeon());
  for (int n : kLengths) {
    SCOPED_TRACE(::testing::Message() << "n = " << n);
    const std::vector<float> a = RandomValues(n, 0.0f, 255.0f, 7 + n);
    const std::vector<float> b = RandomValues(n, -127.0f, 127.0f, 71 + n);
    for (bool neon : {false, true}) {
      SCOPED_TRACE(neon ? "NEON chosen" : "scalar chosen");
      const FlowKernels kernels(neon);
      const bool twin = neon && n >= FlowKernels::kMinNeonElements;
      EXPECT_EQ(kernels.Mean(a.data(), n),
                twin ? ComputeMeanNeon(a.data(), n) : ComputeMean(a.data(), n));
      EXPECT_EQ(kernels.StdDev(a.data(), n, 100.0f),
                twin ? ComputeStdDevNeon(a.data(), n, 100.0f)
                     : ComputeStdDev(a.data(), n, 100.0f));
      EXPECT_EQ(kernels.CrossCorrelation(a.data(), b.data(), n),
                twin ? ComputeCrossCorrelationNeon(a.data(), b.data(), n)
                     : ComputeCrossCorrelation(a.data(), b.data(), n));
      float g[4] = {0, 0, 0, 0};
      float want[4] = {0, 0, 0, 0};
      kernels.GradientMatrix(a.data(), b.data(), n, g);
      if (neon) {
        CalculateGNeon(a.data(), b.data(), n, want);
      } else {
        CalculateG(a.data(), b.data(), n, want);
      }
      for (int k = 0; k < 4; ++k) EXPECT_EQ(g[k], want[k]) << "g[" << k << "]";
    }
  }
}

}  // namespace
}  // namespace vistrel
