// Small-patch tools for feature work on 8-bit grey images: a zero-mean
// sum-of-squared-differences matcher for patches of 6 to 10 pixels, the
// Shi-Tomasi corner score, a joint two-channel histogram, and a
// translational patch aligner with a brightness offset (one ESM-style
// Gauss-Newton step per iteration). The batched 8 x 8 form of the aligner,
// BulkIntAlignFeatures8, is in alignment/neon/patch_tools_neon.h.
//
// The gradients the aligners take are 16-bit central differences that are
// not halved, as made by ImageGradientNEON(image, 0, &gx, &gy); they must
// have the size of the image.
#ifndef VISTREL_ALIGNMENT_PATCH_TOOLS_H_
#define VISTREL_ALIGNMENT_PATCH_TOOLS_H_

#include <cstdint>

#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {

// Zero-mean SSD of a square patch against windows of an image. The matcher
// keeps pointers to both views, which must outlive it. The patch mean is
// computed on the first ZeroMeanSSD call and kept; later changes of the
// patch pixels are not noticed.
class SsdPatchMatching {
 public:
  // A patch width of 2 or less logs a warning on aout; the matcher is still
  // made (and ZeroMeanSSD gives 1.0e9 for it).
  SsdPatchMatching(const NTSubImage<unsigned char>& image, const NTSubImage<unsigned char>& patch);

  // patch_mean_ = mean of all patch pixels rounded half up (0 for an empty
  // patch); marks the mean ready.
  void PrecomputePatchMean();

  // With N the patch width (6 to 10) and h = N / 2 (N = 7: 3, N = 9: 4):
  // the sum over the N x N window with top-left (x - h, y - h) of
  // (image - patch + patch_mean - window_mean)^2, divided by N^2, where the
  // window mean is truncated and the patch mean rounded. A position closer
  // than m pixels to an image border (m = 4, 4, 5, 5, 6 for N = 6 .. 10)
  // gives 3.4028235e38; any other patch width, or a patch lower than N
  // rows, gives 1.0e9.
  float ZeroMeanSSD(const NTImageRef& position);

  int patch_mean() const { return patch_mean_; }
  bool mean_ready() const { return mean_ready_; }
  int half_size() const { return half_size_; }
  int odd_size() const { return odd_size_; }

 private:
  bool mean_ready_;
  const NTSubImage<unsigned char>* image_;
  const NTSubImage<unsigned char>* patch_;
  int patch_mean_;
  int8_t half_size_;
  int8_t odd_size_;
};

// The Shi-Tomasi score at position: the smaller eigenvalue of the mean
// gradient structure tensor over the 7 x 7 window centred there (central
// differences, not halved, over 2 * 49). When variance is non-null it
// receives the grey-value variance of the window. A position closer than 4
// pixels to a border gives 0 and leaves variance unwritten.
float StScore(const NTSubImage<unsigned char>& image, const NTImageRef& position, float* variance);

// The joint histogram of two equally sized 8-bit channels, quantised to
// b = min(bits, 8) bits each: histogram is made 2^b x 2^b (reallocated only
// when its size differs), cleared, and the counter at column first >> (8 - b),
// row second >> (8 - b) counted up for every pixel. bits 0, a null histogram
// or channels of different sizes do nothing.
void ComputeColorHistogram(NTSubImage<unsigned char> first, NTSubImage<unsigned char> second,
                           unsigned int bits, NTImage<unsigned int>* histogram);

// One patch being aligned. Records are owned by the caller; the aligners
// update them in place across calls.
struct NTFeatureAlignInfo {
  // Integer position of the patch window's top-left pixel in the image.
  int x = 0;
  int y = 0;
  // The size x size template pixels and their gradients, row stride size.
  const unsigned char* templ = nullptr;
  const short* templ_gx = nullptr;
  const short* templ_gy = nullptr;
  // Estimated brightness offset, image - template.
  float brightness = 0.0f;
  // Mean squared residual of the last iteration.
  int error = 0;
  // Set by the batched aligner when the feature needs no further pass.
  bool done = false;
  bool failed = false;
  // The template width N (read by the single-feature aligner; the batched
  // one assumes 8).
  int size = 8;
  // Sub-pixel offset: the estimated position is (x - offset_x, y - offset_y).
  float offset_x = 0.0f;
  float offset_y = 0.0f;
  // The previous integer position (batched aligner).
  int prev_x = 0;
  int prev_y = 0;
  // Lambda, the weight that pulls a new offset toward the previous one.
  int damping = 0;
};

// One Gauss-Newton step of the translation and the brightness offset, with
// the mean of the image and template gradients: solves
// (sum g g^T + lambda I) offset = sum r g + lambda offset for the N x N
// window at (x, y), r = image - template - (int)brightness and
// g = (g_image + g_template) >> 2; adds the mean residual to brightness and
// stores the mean squared residual in error. A window not inside the image,
// gradients not of the image's size, a size below 1 or a singular system
// set failed (a singular system still updates brightness and error; the
// others touch nothing else). Returns !failed.
bool EsmIterate(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                const NTSubImage<short>& gy, NTFeatureAlignInfo* info);

// Up to four EsmIterate steps, moving the integer position to the rounded
// estimate after each, until it stays put, returns to where it was before
// the last move (oscillation), or the feature fails. failed is reset at the
// start from whether the window lies inside the image, and set when an
// estimate leaves the area where an 8 x 8 window (or the N x N one, when
// N > 8) fits. Returns the last step's result, or false when no step ran
// because the start position failed.
bool IntegerPatchAlign(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                       const NTSubImage<short>& gy, NTFeatureAlignInfo* info);

namespace patch_tools_internal {

// The seven sums of one aligner step.
struct EsmSums {
  int32_t r = 0;
  int32_t rr = 0;
  int32_t gxx = 0;
  int32_t gyy = 0;
  int32_t gxy = 0;
  int32_t rgx = 0;
  int32_t rgy = 0;
};

// (int)brightness, limited to +-4096 so that residual sums cannot
// overflow (a larger brightness is meaningless for 8-bit pixels).
int TruncatedBrightness(float brightness);

// (int)(v + 0.5) with truncation toward zero; NaN and values beyond the
// int range give INT_MIN or INT_MAX, which every position check rejects.
int RoundedPosition(float v);

// Solves the damped 2 x 2 system of sums for a new offset (determinant in
// 64 bits, inverted in double precision), then brightness += r / pixels and
// error = rr / pixels. A singular system leaves the offset unchanged and
// returns false.
bool SolveTranslationStep(const EsmSums& sums, int pixels, NTFeatureAlignInfo* info);

}  // namespace patch_tools_internal

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_PATCH_TOOLS_H_
