/*
 * Turns a transform estimate into the residual and gradient images that the motion model solves
 * from. set_align_image prepares the working images, and Step then fills them in a fixed order.
 * CombineGradients overwrites residual_ and warped_gradient_ in place, so the robust scale has to
 * be taken from the raw residual before it, and both images hold weighted data afterwards.
 */
#include "alignment/nt_esm.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "alignment/image_warp.h"
#include "alignment/neon/pixel_kernels_neon.h"
#include "alignment/nt_globals.h"
#include "alignment/pixel_kernels.h"
#include "foundation/android_log_stream.h"

namespace vistrel {
namespace client_vision {

// The default suits a model without per-pixel tables; set_align_image calls it only when the size
// changes, so an override may depend on the size but not on pixel values.
void NTEsm::PrepareJacobians(const NTImageRef&) {}

void NTEsm::set_align_image(const NTSubImage<unsigned char>& image) {
  align_image_ = &image;
  // The size of warped_ stands for all four working images, which must therefore be reallocated
  // together.
  if (image.size() != warped_.size()) {
    warped_.Allocate(image.size());
    residual_.Allocate(image.size());
    align_gradient_.Allocate(image.size());
    warped_gradient_.Allocate(image.size());
    PrepareJacobians(image.size());
  }
  ComputeFullGradient(image, &align_gradient_);
}

NTEsm::Matrix3 NTEsm::Step(float sigma_multiplier, const Matrix3& transform,
                           const int& brightness_offset, bool center_weighting,
                           int* brightness_step) {
  if (fixed_image_.width == 0 || fixed_image_.height == 0 || align_image_ == nullptr) {
    aout << "--------------------------" << aendl;
    aout << "NTEsm::Step(): FAIL! A proper fixed- and align-image "
         << "must be given prior to calling Step(). EXITING!" << aendl;
    aout << "--------------------------" << aendl;
    std::exit(1);
  }
  // Scales the matrix so that its last element is 1, which lets the affine branch read A and t
  // directly. transform(2, 2) must not be zero.
  const Matrix3 H = transform / transform(2, 2);
  const Eigen::Matrix<float, 2, 1> center(static_cast<float>(warped_.width >> 1),
                                          static_cast<float>(warped_.height >> 1));
  if (std::fabs(H(2, 0)) > 0.0001f || std::fabs(H(2, 1)) > 0.0001f) {
    PerspectiveWarpImage<unsigned char, short>(fixed_image_, H, GetOutOfBorderValue(), center,
                                               &warped_);
  } else {
    const Eigen::Matrix<float, 2, 2, Eigen::RowMajor> A = H.topLeftCorner<2, 2>();
    const Eigen::Matrix<float, 2, 1> t(H(0, 2), H(1, 2));
    WarpImage<unsigned char, short>(fixed_image_, A, t, GetOutOfBorderValue(), center,
                                    &warped_);
  }
  // With offset 0, a warped pixel holding the border value 640 leaves a residual of at least 385,
  // beyond the 255 that the scale and the inlier test accept.
  const short offset = static_cast<short>(brightness_offset);
  // The alignment twins follow the NEON flag of NTGlobals, never the
  // processor's answer; the flag stays false in operation.
  if (NTGlobals::Instance()->neon()) {
    ImageSubtractNEON(warped_, *align_image_, offset, &residual_);
  } else {
    ImageSubtract(warped_, *align_image_, offset, 0, &residual_);
  }
  // An in-range residual squares to at most 65025, so this default rejects nothing.
  int inlier_threshold_sq = 99999999;
  if (sigma_multiplier < 10.0f) {
    const int s = ComputeSigmaFromResiduals(sigma_multiplier, 14);
    inlier_threshold_sq = s * s;
  }
  ComputeFullGradient(warped_, &warped_gradient_);
  CombineGradients(inlier_threshold_sq, 256, center_weighting);
  // Gives the model a valid place to write when the caller does not want the brightness step.
  int local_step = 0;
  return UpdateTransformation(brightness_step != nullptr ? brightness_step : &local_step);
}

int NTEsm::ComputeSigmaFromResiduals(float sigma_multiplier, int min_sigma) {
  for (uint32_t& bin : histogram_) bin = 0;
  uint32_t n = 0;
  for (int y = 0; y < residual_.height; ++y) {
    const short* r = residual_.Row(y);
    for (int x = 0; x < residual_.width; ++x) {
      const int a = std::abs(static_cast<int>(r[x]));
      if (a <= 255) {
        ++histogram_[a];
        ++n;
      } else {
        ++histogram_[256];
      }
    }
  }
  // Bin 256 is not part of n, so the running total reaches half within bins 0 to 255. Magnitudes
  // 2, 3, 3, 10 give n = 4, half = 2 and a median of 3.
  const uint32_t half = n / 2;
  int median = 0;
  if (half > 0) {
    uint32_t total = 0;
    for (int bin = 0; bin < kHistogramBins; ++bin) {
      total += histogram_[bin];
      median = bin;
      if (total >= half) break;
    }
  }
  const uint32_t dof = n - static_cast<uint32_t>(NumParameters());
  // As many in-range pixels as parameters leaves no degree of freedom for
  // the correction factor; the floor is the only defined scale then.
  if (dof == 0) return min_sigma;
  // With dof = 100, median 10 and multiplier 2 this is 1.4826 * 1.05 * 20 = 31.1, cut to 31.
  const double sigma = 1.4826 * (1.0 + 5.0 / static_cast<double>(dof)) * median *
                       static_cast<double>(sigma_multiplier);
  // A scale beyond int range is as good as no rejection.
  const int s = !(sigma < 46340.0) ? 46340 : static_cast<int>(sigma);
  return s > min_sigma ? s : min_sigma;
}

void NTEsm::CombineGradients(int inlier_threshold_sq, int value_limit, bool center_weighting) {
  const int width = residual_.width;
  const int height = residual_.height;
  const int outlier = GetOutlierResidualValue();
  const int hw = width >> 1;
  const int hh = height >> 1;
  const int64_t inv =
      hw + hh > 0 ? static_cast<int64_t>(65536.0f / static_cast<float>(hw + hh) + 0.5f) : 0;
  // -limit < v < limit as one unsigned comparison.
  const uint32_t span = static_cast<uint32_t>(2 * value_limit - 1);
  // For a limit of 256, -255 maps to 0 and 255 to 510, both below 511, while -256 maps to -1 and
  // becomes huge as unsigned.
  auto in_limit = [&](int v) {
    return static_cast<uint32_t>(v + value_limit - 1) < span;
  };
  int64_t sum = 0;
  int64_t count = 0;
  for (int y = 0; y < height; ++y) {
    short* res = residual_.Row(y);
    const GradientPixel* ga = align_gradient_.Row(y);
    GradientPixel* gw = warped_gradient_.Row(y);
    // A row's weighted squares stay below width * 256^2 for inliers.
    int64_t row_sum = 0;
    int row_count = 0;
    for (int x = 0; x < width; ++x) {
      const int r = res[x];
      const int gwx = gw[x].data[0];
      const int gwy = gw[x].data[1];
      const int in_range = in_limit(r);
      const int small = r * r < inlier_threshold_sq;
      // An inlier needs a small residual and warped gradients in range; mask is then all ones,
      // otherwise 0, which clears the gradient without a branch.
      const int w = in_range & small & in_limit(gwx) & in_limit(gwy);
      const int mask = -w;
      // Pixels beyond value_limit are not marked as outliers: they keep their residual and only
      // lose their gradient.
      const int is_outlier = in_range & (small ^ 1);
      int gx = ((gwx + ga[x].data[0]) >> 2) & mask;
      int gy = ((gwy + ga[x].data[1]) >> 2) & mask;
      // Uses the raw residual, so residual_rms_ is independent of the centre weighting.
      row_sum += (r * r) & mask;
      row_count += w;
      int kept = r;
      if (center_weighting) {
        const int64_t dist = std::abs(x - hw) + std::abs(y - hh);
        // The weight is 1 - d^2 in 16-bit fixed point, d being the city-block distance over hw +
        // hh. In an 8 x 8 image, inv is 8192; pixel (4, 0) has d = 32768 and f = 49152, turning a
        // residual of 100 into 75, and pixel (0, 0) gets weight 0.
        const int64_t d = ((dist << 16) * inv) >> 16;
        const int f = static_cast<int>(65536 - ((d * d) >> 16));
        kept = static_cast<short>((f * r) >> 16);
        gx = (gx * f) >> 16;
        gy = (gy * f) >> 16;
      }
      // The marker is stored after weighting, so the model sees the exact outlier value at every
      // distance from the centre.
      res[x] = static_cast<short>(is_outlier ? outlier : kept);
      gw[x].data[0] = gx;
      gw[x].data[1] = gy;
    }
    sum += row_sum;
    count += row_count;
  }
  // Without a single inlier this is 0 / 0, and residual_rms_ becomes NaN.
  residual_rms_ = std::sqrt(static_cast<float>(sum) / static_cast<float>(count));
}

}  // namespace client_vision
}  // namespace vistrel
