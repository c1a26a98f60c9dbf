// NEON forms of the float-array kernels. Each keeps four running lane sums
// over the whole groups of four elements, adds the lanes in order, then
// hands the remaining elements to the reference row. The lanes are read
// back through a small stack array, so the kernels are reentrant.
#include "tracking/flow_kernels.h"

#include <cmath>

#include "platform/neon.h"

namespace vistrel {

namespace {

// Lane 0 + lane 1 + lane 2 + lane 3, in that order.
inline float SumLanes(float32x4_t v) {
  float lanes[4];
  vst1q_f32(lanes, v);
  float sum = 0.0f;
  for (int k = 0; k < 4; ++k) sum += lanes[k];
  return sum;
}

}  // namespace

float ComputeMeanNeon(const float* values, int n) {
  const int whole = n & ~3;
  float32x4_t acc = vdupq_n_f32(0.0f);
  for (int i = 0; i < whole; i += 4) acc = vaddq_f32(acc, vld1q_f32(values + i));
  return AddValues(values, whole, n, SumLanes(acc)) / n;
}

float ComputeStdDevNeon(const float* values, int n, float mean) {
  const int whole = n & ~3;
  const float32x4_t m = vdupq_n_f32(mean);
  float32x4_t acc = vdupq_n_f32(0.0f);
  for (int i = 0; i < whole; i += 4) {
    const float32x4_t d = vsubq_f32(vld1q_f32(values + i), m);
    acc = vmlaq_f32(acc, d, d);
  }
  return std::sqrt(AddSquaredDeviations(values, whole, n, mean, SumLanes(acc)) / n);
}

float ComputeCrossCorrelationNeon(const float* a, const float* b, int n) {
  const int whole = n & ~3;
  float32x4_t acc = vdupq_n_f32(0.0f);
  for (int i = 0; i < whole; i += 4) {
    acc = vmlaq_f32(acc, vld1q_f32(a + i), vld1q_f32(b + i));
  }
  return AddProducts(a, b, whole, n, SumLanes(acc)) / n;
}

void CalculateGNeon(const float* gx, const float* gy, int n, float* g) {
  const int whole = n & ~3;
  float32x4_t xx = vdupq_n_f32(0.0f);
  float32x4_t xy = vdupq_n_f32(0.0f);
  float32x4_t yy = vdupq_n_f32(0.0f);
  for (int i = 0; i < whole; i += 4) {
    const float32x4_t x = vld1q_f32(gx + i);
    const float32x4_t y = vld1q_f32(gy + i);
    xx = vmlaq_f32(xx, x, x);
    xy = vmlaq_f32(xy, x, y);
    yy = vmlaq_f32(yy, y, y);
  }
  float lanes[3][4];
  vst1q_f32(lanes[0], xx);
  vst1q_f32(lanes[1], xy);
  vst1q_f32(lanes[2], yy);
  for (int k = 0; k < 4; ++k) {
    g[0] += lanes[0][k];
    g[1] += lanes[1][k];
    g[3] += lanes[2][k];
  }
  AddGradientProducts(gx, gy, whole, n, &g[0], &g[1], &g[3]);
  g[2] = g[1];
}

}  // namespace vistrel
