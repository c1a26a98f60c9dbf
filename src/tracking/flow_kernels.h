// Small float-array kernels of the flow solver and the appearance models,
// each with a NEON twin. The twins add in a different order (four lane sums
// over whole groups of four, then the rest), so they agree with the scalar
// forms to float rounding. Callers pick the NEON form when
// platform::HasNeon() says so and, except for the gradient matrix, n > 7.
#ifndef VISTREL_TRACKING_FLOW_KERNELS_H_
#define VISTREL_TRACKING_FLOW_KERNELS_H_

namespace vistrel {

// sum x / n.
float ComputeMean(const float* values, int n);
// sqrt(sum (x - mean)^2 / n).
float ComputeStdDev(const float* values, int n, float mean);
// sum a b / n.
float ComputeCrossCorrelation(const float* a, const float* b, int n);
// Adds sum gx^2, sum gx gy and sum gy^2 into g[0], g[1] and g[3], then
// copies the symmetric entry g[1] into g[2]; the caller zeroes g first.
void CalculateG(const float* gx, const float* gy, int n, float* g);

float ComputeMeanNeon(const float* values, int n);
float ComputeStdDevNeon(const float* values, int n, float mean);
float ComputeCrossCorrelationNeon(const float* a, const float* b, int n);
void CalculateGNeon(const float* gx, const float* gy, int n, float* g);

}  // namespace vistrel

#endif  // VISTREL_TRACKING_FLOW_KERNELS_H_
