// Small float-array kernels of the flow solver and the appearance models,
// each with a NEON twin. The scalar form is the reference; the twin keeps
// four lane sums over the whole groups of four, adds the lanes in order and
// hands the remaining elements to the reference row, so the two agree to
// float rounding (they add in a different order).
//
// Choosing a twin: an image-level operation (a frame's flow, a patch's
// normalisation or correlation) takes a FlowKernels once per call, from the
// processor's cached answer, and runs every kernel through it.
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

// The reference rows: the scalar sums over the elements [begin, end), in
// index order, added to what the accumulators hold. The scalar kernels run
// them over the whole array, the NEON twins over their remainder.
float AddValues(const float* values, int begin, int end, float sum);
float AddSquaredDeviations(const float* values, int begin, int end, float mean, float sum);
float AddProducts(const float* a, const float* b, int begin, int end, float sum);
void AddGradientProducts(const float* gx, const float* gy, int begin, int end, float* xx,
                         float* xy, float* yy);

// The kernel forms one call of an image-level operation runs: the NEON
// twins when chosen (the mean, deviation and correlation twins only from
// kMinNeonElements elements on, below which they do not pay), else the
// scalar references.
class FlowKernels {
 public:
  static constexpr int kMinNeonElements = 8;

  explicit FlowKernels(bool neon) : neon_(neon) {}
  // The forms this processor runs: NEON when platform::HasNeon() says so.
  static FlowKernels ForThisProcessor();

  bool neon() const { return neon_; }

  float Mean(const float* values, int n) const {
    return UseNeon(n) ? ComputeMeanNeon(values, n) : ComputeMean(values, n);
  }
  float StdDev(const float* values, int n, float mean) const {
    return UseNeon(n) ? ComputeStdDevNeon(values, n, mean) : ComputeStdDev(values, n, mean);
  }
  float CrossCorrelation(const float* a, const float* b, int n) const {
    return UseNeon(n) ? ComputeCrossCorrelationNeon(a, b, n)
                      : ComputeCrossCorrelation(a, b, n);
  }
  void GradientMatrix(const float* gx, const float* gy, int n, float* g) const {
    if (neon_) {
      CalculateGNeon(gx, gy, n, g);
    } else {
      CalculateG(gx, gy, n, g);
    }
  }

 private:
  bool UseNeon(int n) const { return neon_ && n >= kMinNeonElements; }

  bool neon_;
};

}  // namespace vistrel

#endif  // VISTREL_TRACKING_FLOW_KERNELS_H_
