// Dense image alignment by efficient second-order minimisation. NTEsm is the
// model-independent half: one Step warps the fixed image onto the align
// image's grid, forms the residual, rejects outliers with a robust scale,
// builds the mean (ESM) gradient of both images and hands over to the
// motion model, which solves the normal equations and returns the
// incremental transform. The caller composes estimate * increment and steps
// again. All pixel arithmetic is integer.
//
// Calling order: assign fixed_image(), call set_align_image, then any number
// of Step calls. An NTEsm is used by one thread at a time.
#ifndef VISTREL_ALIGNMENT_NT_ESM_H_
#define VISTREL_ALIGNMENT_NT_ESM_H_

#include <cstdint>

#include <Eigen/Core>

#include "alignment/nt_image.h"
#include "alignment/pixel_kernels.h"

namespace vistrel {
namespace client_vision {

class NTEsm {
 public:
  using Matrix3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;

  static constexpr int kHistogramBins = 257;

  NTEsm() = default;
  NTEsm(const NTEsm&) = delete;
  NTEsm& operator=(const NTEsm&) = delete;
  virtual ~NTEsm() = default;

  // Parameters of the model, brightness included.
  virtual int NumParameters() const = 0;
  // Builds and solves the normal equations from residual_, warped_gradient_
  // and the model's spatial Jacobian; returns the incremental transform and
  // stores the brightness increment through brightness_step (when it is not
  // null).
  virtual Matrix3 UpdateTransformation(int* brightness_step) = 0;
  // (Re)allocates and fills the model's per-pixel spatial Jacobian.
  virtual void PrepareJacobians(const NTImageRef& size);

  // Keeps &image (not owned: it must outlive the Step calls). A new size
  // reallocates the working images and the model's Jacobians; in every case
  // the align gradient is computed anew.
  void set_align_image(const NTSubImage<unsigned char>& image);

  // The image that is resampled; assign a shared copy before stepping.
  NTImage<unsigned char>& fixed_image() { return fixed_image_; }
  const NTSubImage<unsigned char>* align_image() const { return align_image_; }

  // One iteration. transform maps a position of the align grid, relative
  // to the align image's centre (width >> 1, height >> 1), to a pixel
  // position of the fixed image. brightness_offset is added to the align
  // image before subtracting. sigma_multiplier below 10 enables robust
  // rejection. brightness_step may be null. Without a fixed image or an
  // align image the process ends (status 1) after logging why.
  Matrix3 Step(float sigma_multiplier, const Matrix3& transform, const int& brightness_offset,
               bool center_weighting, int* brightness_step);

  // The robust scale: 1.4826 (1 + 5 / (n - p)) times the median absolute
  // in-range residual times sigma_multiplier, at least min_sigma.
  int ComputeSigmaFromResiduals(float sigma_multiplier, int min_sigma);

  // Weights the residuals, replaces outliers by GetOutlierResidualValue(),
  // stores the combined gradient into warped_gradient_ and sets
  // residual_rms_. With centre_weighting the residual and gradient fall
  // off towards the corners.
  void CombineGradients(int inlier_threshold_sq, int value_limit, bool center_weighting);

  short GetOutOfBorderValue() const { return 640; }
  short GetOutlierResidualValue() const { return 2000; }

  const NTImage<short>& warped() const { return warped_; }
  const NTImage<short>& residual() const { return residual_; }
  const NTImage<GradientPixel>& align_gradient() const { return align_gradient_; }
  const NTImage<GradientPixel>& warped_gradient() const { return warped_gradient_; }
  const uint32_t* histogram() const { return histogram_; }
  float residual_rms() const { return residual_rms_; }

 protected:
  const NTSubImage<unsigned char>* align_image_ = nullptr;
  NTImage<unsigned char> fixed_image_;
  NTImage<short> warped_;
  NTImage<short> residual_;
  NTImage<GradientPixel> align_gradient_;
  NTImage<GradientPixel> warped_gradient_;
  // Counters of the robust scale; 32 bits wide so that no bin can overflow.
  uint32_t histogram_[kHistogramBins] = {};
  float residual_rms_ = 0.0f;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_NT_ESM_H_
