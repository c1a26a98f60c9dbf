// Scalar forms of the float-array kernels: the reference results. Each sum
// runs from the first element to the last in one plain loop.
#include "tracking/flow_kernels.h"

#include <cmath>

#include "platform/cpu_features.h"

namespace vistrel {

// The caller's sum is the starting value, so a NEON twin can pass in its lane total and finish the
// tail here. An empty range returns sum unchanged.
float AddValues(const float* values, int begin, int end, float sum) {
  for (int i = begin; i < end; ++i) sum += values[i];
  return sum;
}

float AddSquaredDeviations(const float* values, int begin, int end, float mean, float sum) {
  for (int i = begin; i < end; ++i) {
    const float d = values[i] - mean;
    sum += d * d;
  }
  return sum;
}

float AddProducts(const float* a, const float* b, int begin, int end, float sum) {
  for (int i = begin; i < end; ++i) sum += a[i] * b[i];
  return sum;
}

void AddGradientProducts(const float* gx, const float* gy, int begin, int end, float* xx,
                         float* xy, float* yy) {
  float sum_xx = *xx;
  float sum_xy = *xy;
  float sum_yy = *yy;
  for (int i = begin; i < end; ++i) {
    sum_xx += gx[i] * gx[i];
    sum_xy += gx[i] * gy[i];
    sum_yy += gy[i] * gy[i];
  }
  *xx = sum_xx;
  *xy = sum_xy;
  *yy = sum_yy;
}

// n must be positive, since zero would divide 0 by 0 and give NaN.
float ComputeMean(const float* values, int n) { return AddValues(values, 0, n, 0.0f) / n; }

// Divides by n, not n - 1: {1, 3} with mean 2 gives sqrt(2 / 2) = 1.
float ComputeStdDev(const float* values, int n, float mean) {
  return std::sqrt(AddSquaredDeviations(values, 0, n, mean, 0.0f) / n);
}

// Neither means nor deviations are removed here, so the result is a correlation coefficient only
// for inputs already normalised to mean 0 and deviation 1.
float ComputeCrossCorrelation(const float* a, const float* b, int n) {
  return AddProducts(a, b, 0, n, 0.0f) / n;
}

void CalculateG(const float* gx, const float* gy, int n, float* g) {
  float xx = 0.0f;
  float xy = 0.0f;
  float yy = 0.0f;
  AddGradientProducts(gx, gy, 0, n, &xx, &xy, &yy);
  g[0] += xx;
  g[1] += xy;
  g[3] += yy;
  // Copied after the addition, so both off-diagonal entries match whatever g[2] held before.
  g[2] = g[1];
}

FlowKernels FlowKernels::ForThisProcessor() { return FlowKernels(platform::HasNeon()); }

}  // namespace vistrel
