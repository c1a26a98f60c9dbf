// Scalar forms of the float-array kernels: the reference results. Each sum
// runs from the first element to the last in one plain loop.
#include "tracking/flow_kernels.h"

#include <cmath>

namespace vistrel {

float ComputeMean(const float* values, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += values[i];
  return sum / n;
}

float ComputeStdDev(const float* values, int n, float mean) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = values[i] - mean;
    sum += d * d;
  }
  return std::sqrt(sum / n);
}

float ComputeCrossCorrelation(const float* a, const float* b, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum / n;
}

void CalculateG(const float* gx, const float* gy, int n, float* g) {
  float xx = 0.0f;
  float xy = 0.0f;
  float yy = 0.0f;
  for (int i = 0; i < n; ++i) {
    xx += gx[i] * gx[i];
    xy += gx[i] * gy[i];
    yy += gy[i] * gy[i];
  }
  g[0] += xx;
  g[1] += xy;
  g[3] += yy;
  g[2] = g[1];
}

}  // namespace vistrel
