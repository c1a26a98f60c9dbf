/*
 * Estimates how a 7 x 7 patch around a point shifts between two frames by repeating a
 * least-squares step from the caller's guess. The member searches use the frames stored by
 * NextFrame and fail until it has been called; they scale point and guess to a pyramid level and
 * hand them to one shared Lucas-Kanade solver, which clamps its windows at the border. The static
 * searches use only the images passed in: one wraps that solver, the other is a separate integer
 * solver that needs whole windows. dx, dy carry the guess in and the flow out, so callers must set
 * them first.
 */
#include "tracking/optical_flow.h"

#include <cmath>
#include <cstdint>

#include "tracking/flow_kernels.h"

namespace vistrel {
namespace client_vision {

namespace {

// Size, radius and kOneOver49 belong together: a window around x starts at x - 3 and ends at x +
// 3, and has 49 samples.
constexpr int kWindowSize = 7;
constexpr int kWindowRadius = 3;
constexpr int kWindowSamples = kWindowSize * kWindowSize;
constexpr int kMaxIterations = 3;
constexpr float kMinDeterminant = 0.00001f;
constexpr float kMinStepSquared = 0.0009f;  // a step of 0.03 pixels
// Added to both diagonal sums of the ESM normal matrix, which keeps its determinant above zero
// even on a flat patch.
constexpr int kEsmRegularisation = 20;
constexpr double kOneOver49 = 0.020408163;

// The 16.16 positions of the seven samples of a window row (or column)
// whose first sample is at origin, each clamped into [0, largest] with
// largest = (less_one as 16.16) - 1, so that the bilinear sample's second
// column (row) stays inside the image. The origin is first limited to a
// range just wider than the image: every sample beyond it clamps the same
// way, and the conversion to 16.16 cannot overflow for wild guesses.
void WindowPositions(float origin, int less_one, int* positions) {
  // Two window widths of slack: an origin of -14 puts the samples at -14 to -8, so all of them
  // still clamp to 0.
  const float lowest = -2.0f * kWindowSize;
  const float highest = static_cast<float>(less_one) + 2.0f * kWindowSize;
  if (!(origin >= lowest)) origin = lowest;  // also catches NaN
  if (origin > highest) origin = highest;
  // For a width of 10, less_one is 9 and largest is 9 * 65536 - 1: its whole part is column 8, so
  // the second column read is 9, the last one.
  const int largest = RealToFixed1616(static_cast<float>(less_one)) - 1;
  int p = RealToFixed1616(origin);
  for (int i = 0; i < kWindowSize; ++i, p += 1 << 16) {
    positions[i] = p < 0 ? 0 : (p > largest ? largest : p);
  }
}

// Fills out row by row with 49 bilinear samples. The positions must have been clamped for an image
// of the same size as this one, since nothing is checked here.
template <typename T>
void SampleWindow(const Image<T>& image, const int* xs, const int* ys,
                  float* out) {
  const int step = 1 << 16;
  // Clamping at either end shortens the span below six whole steps, so comparing first and last
  // position is enough to detect it.
  if (xs[kWindowSize - 1] - xs[0] == (kWindowSize - 1) * step &&
      ys[kWindowSize - 1] - ys[0] == (kWindowSize - 1) * step) {
    // No sample was clamped: they all share one fraction, and each row's
    // horizontal blend serves as the bottom of the row above and the top of
    // its own. Same integers as sampling every position on its own.
    const int32_t fx = xs[0] & 0xFFFF;
    // 64 bits because the vertical pass multiplies values that already carry 16 fraction bits by
    // another 16-bit weight.
    const int64_t fy = ys[0] & 0xFFFF;
    const T* origin = image[ys[0] >> 16] + (xs[0] >> 16);
    const int stride = image.stride();
    // Eight rows for seven outputs, as the last output row blends with the row below it. The
    // horizontal blend fits 32 bits only while sample magnitudes stay below 32768, which matters
    // for the int gradient images.
    int32_t blended[kWindowSize + 1][kWindowSize];
    for (int j = 0; j <= kWindowSize; ++j) {
      const T* p = origin + j * stride;
      for (int i = 0; i < kWindowSize; ++i) {
        blended[j][i] = (65536 - fx) * static_cast<int32_t>(p[i]) +
                        fx * static_cast<int32_t>(p[i + 1]);
      }
    }
    for (int j = 0; j < kWindowSize; ++j) {
      for (int i = 0; i < kWindowSize; ++i) {
        // The sum carries 32 fraction bits, so 32768 is a tiny nudge and the shift in effect
        // rounds down: a blend halfway between 10 and 11 gives 10.
        const int64_t sum = (65536 - fy) * blended[j][i] +
                            fy * blended[j + 1][i] + 32768;
        out[j * kWindowSize + i] = static_cast<float>(static_cast<T>(sum >> 32));
      }
    }
    return;
  }
  // Clamped positions repeat or have differing fractions, so each sample needs its own weights.
  for (int j = 0; j < kWindowSize; ++j) {
    for (int i = 0; i < kWindowSize; ++i) {
      out[j * kWindowSize + i] =
          static_cast<float>(image.GetPixelInterpFixed1616(xs[i], ys[j]));
    }
  }
}

// True when the 7 x 7 window whose top-left sample is at the 16.16 position
// (fp_x, fp_y) can be extracted from image.
template <typename T>
bool WindowInside(const Image<T>& image, int fp_x, int fp_y) {
  const int column = fp_x >> 16;
  const int row = fp_y >> 16;
  return column >= 0 && row >= 0 &&
         column + kWindowSize < image.width_less_one() &&
         row + kWindowSize < image.height_less_one();
}

// 16.16 of v for the ESM windows; v is limited first so that the
// conversion stays inside int (anything that far out fails the window
// test either way).
int EsmFixed1616(float v) {
  // 30000 * 65536 is 1,966,080,000, just under the int maximum of 2,147,483,647.
  const float limit = 30000.0f;
  if (!(v >= -limit)) v = -limit;  // also catches NaN
  if (v > limit) v = limit;
  return RealToFixed1616(v);
}

// FindFlowAtPoint_LK with the given kernel forms.
bool FindFlowLucasKanade(const Image<unsigned char>& image1, const Image<unsigned char>& image2,
                         const Image<int>& gx1, const Image<int>& gy1, float x, float y,
                         const FlowKernels& kernels, float* dx, float* dy);

}  // namespace

OpticalFlow::OpticalFlow(const Size& size)
    : frame1_(nullptr),
      frame2_(nullptr),
      size_(size),
      kernels_(FlowKernels::ForThisProcessor()) {}

void OpticalFlow::NextFrame(const ImageData* data) {
  // Must run before frame2_ is overwritten. Frames A, B, C give the pairs (A, A), (A, B), (B, C),
  // so a frame has to stay alive until the second call after its own.
  frame1_ = frame1_ == nullptr ? data : frame2_;
  frame2_ = data;
  kernels_ = FlowKernels::ForThisProcessor();
}

// Solves level 0 only. A walk through the levels is made by calling FindFlowAtPointReversible per
// level, as CoarseToFine in robust_motion.cc does.
bool OpticalFlow::FindFlowAtPointPyramidal(float x, float y,
                                           bool check_reversible, float* dx,
                                           float* dy) const {
  return FindFlowAtPointSingleLevel(0, x, y, check_reversible, dx, dy);
}

bool OpticalFlow::FindFlowAtPointSingleLevel(int level, float x, float y,
                                             bool check_reversible, float* dx,
                                             float* dy) const {
  if (!FindFlowAtPointReversible(level, x, y, false, dx, dy)) return false;
  if (!check_reversible) return true;

  // The way back starts from a zero guess rather than from the negated flow, so it does not lean
  // on the forward result.
  float bx = 0.0f;
  float by = 0.0f;
  if (!FindFlowAtPointReversible(level, x + *dx, y + *dy, true, &bx, &by)) {
    return false;
  }
  // A perfect return gives the negated flow, so the sums are the round-trip error. The tolerance
  // grows with the motion: a flow of (3, 4) has length 5 and allows an error below 2.5 pixels.
  const float ex = *dx + bx;
  const float ey = *dy + by;
  const float error = std::sqrt(ex * ex + ey * ey);
  const float flow = std::sqrt(*dx * *dx + *dy * *dy);
  return error < 0.5f * flow;
}

bool OpticalFlow::FindFlowAtPointReversible(int level, float x, float y,
                                            bool reverse, float* dx,
                                            float* dy) const {
  // Template and gradients both come from the source frame, so reversing swaps the gradient images
  // as well.
  const ImageData* source = reverse ? frame2_ : frame1_;
  const ImageData* target = reverse ? frame1_ : frame2_;
  if (source == nullptr || target == nullptr) return false;

  // Level 2 has scale 4: point 40 becomes 10 and a guess of 8 becomes 2, and a solved 2.5 goes
  // back out as 10. After a failed solve the guess is scaled back unchanged.
  const float scale = static_cast<float>(1 << level);
  float level_dx = *dx / scale;
  float level_dy = *dy / scale;
  const bool found = FindFlowLucasKanade(
      *source->GetPyramidLevel(level), *target->GetPyramidLevel(level),
      *source->GetSpatialX(level), *source->GetSpatialY(level), x / scale,
      y / scale, kernels_, &level_dx, &level_dy);
  *dx = level_dx * scale;
  *dy = level_dy * scale;
  return found;
}

bool OpticalFlow::FindFlowAtPoint_LK(const Image<unsigned char>& image1,
                                     const Image<unsigned char>& image2,
                                     const Image<int>& gx1,
                                     const Image<int>& gy1, float x, float y,
                                     float* dx, float* dy) {
  return FindFlowLucasKanade(image1, image2, gx1, gy1, x, y, FlowKernels::ForThisProcessor(),
                             dx, dy);
}

namespace {

// Gradients and the inverted matrix come from the template alone, so they are computed once and
// only the target window is resampled per iteration.
bool FindFlowLucasKanade(const Image<unsigned char>& image1, const Image<unsigned char>& image2,
                         const Image<int>& gx1, const Image<int>& gy1, float x, float y,
                         const FlowKernels& kernels, float* dx, float* dy) {
  // Bilinear samples need a second column and row; the coarsest level of
  // a frame narrower or lower than 16 pixels has none.
  if (image1.GetWidth() < 2 || image1.GetHeight() < 2 ||
      image2.GetWidth() < 2 || image2.GetHeight() < 2) {
    return false;
  }
  int xs[kWindowSize];
  int ys[kWindowSize];
  // The same positions serve image1, gx1 and gy1, which must therefore have equal dimensions.
  WindowPositions(x - kWindowRadius, image1.width_less_one(), xs);
  WindowPositions(y - kWindowRadius, image1.height_less_one(), ys);

  float templ[kWindowSamples];
  float gx[kWindowSamples];
  float gy[kWindowSamples];
  SampleWindow(image1, xs, ys, templ);
  SampleWindow(gx1, xs, ys, gx);
  SampleWindow(gy1, xs, ys, gy);

  float g[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  kernels.GradientMatrix(gx, gy, kWindowSamples, g);
  const float det = g[0] * g[3] - g[1] * g[2];
  // The determinant vanishes on a flat patch, and also on a straight edge, where gx and gy are
  // proportional and motion along the edge cannot be seen.
  if (std::fabs(det) < kMinDeterminant) return false;
  const float inv00 = g[3] / det;
  const float inv01 = -g[1] / det;
  const float inv10 = -g[2] / det;
  const float inv11 = g[0] / det;

  const float mean1 = kernels.Mean(templ, kWindowSamples);
  const float sigma1 = kernels.StdDev(templ, kWindowSamples, mean1);

  float flow_x = *dx;
  float flow_y = *dy;
  float current[kWindowSamples];
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    WindowPositions(x + flow_x - kWindowRadius, image2.width_less_one(), xs);
    WindowPositions(y + flow_y - kWindowRadius, image2.height_less_one(), ys);
    SampleWindow(image2, xs, ys, current);
    const float mean2 = kernels.Mean(current, kWindowSamples);
    const float sigma2 = kernels.StdDev(current, kWindowSamples, mean2);
    // Matches contrast as the means match brightness: if the target is 2 * template + 10, the gain
    // is 0.5 and every residual is 0. A flat target has no deviation to scale, so 1 just avoids
    // dividing by zero.
    const float gain = sigma2 > 0.0f ? sigma1 / sigma2 : 1.0f;

    float bx = 0.0f;
    float by = 0.0f;
    for (int k = 0; k < kWindowSamples; ++k) {
      // Template minus target, hence the step is added below; the ESM solver uses the opposite
      // sign and subtracts.
      const float e = (templ[k] - mean1) - (current[k] - mean2) * gain;
      bx += e * gx[k];
      by += e * gy[k];
    }
    const float step_x = inv00 * bx + inv01 * by;
    const float step_y = inv10 * bx + inv11 * by;
    flow_x += step_x;
    flow_y += step_y;
    // Tested after the step is applied, so the last small step counts too.
    if (step_x * step_x + step_y * step_y < kMinStepSquared) break;
  }
  *dx = flow_x;
  *dy = flow_y;
  // Also reached when the iterations run out before the step gets small, and the flow is not
  // checked for being finite; CoarseToFine does that itself.
  return true;
}

}  // namespace

bool OpticalFlow::FindFlowAtPoint_ESM(const Image<unsigned char>& image1,
                                      const Image<unsigned char>& image2,
                                      const Image<int>& gx1,
                                      const Image<int>& gy1,
                                      const Image<int>& gx2,
                                      const Image<int>& gy2, float x, float y,
                                      float* dx, float* dy) {
  unsigned char templ[kWindowSamples];
  short templ_gx[kWindowSamples];
  short templ_gy[kWindowSamples];
  const int fp_x = EsmFixed1616(x - kWindowRadius);
  const int fp_y = EsmFixed1616(y - kWindowRadius);
  if (!image1.ExtractPatchAtSubpixelFixed1616(fp_x, fp_y, kWindowSize,
                                              kWindowSize, templ) ||
      !gx1.ExtractPatchAtSubpixelFixed1616(fp_x, fp_y, kWindowSize,
                                           kWindowSize, templ_gx) ||
      !gy1.ExtractPatchAtSubpixelFixed1616(fp_x, fp_y, kWindowSize,
                                           kWindowSize, templ_gy)) {
    return false;
  }

  float flow_x = *dx;
  float flow_y = *dy;

  // Brightness offset from the whole-pixel window at the guess.
  int offset = 0;
  {
    const int wx = EsmFixed1616(x + flow_x - kWindowRadius);
    const int wy = EsmFixed1616(y + flow_y - kWindowRadius);
    // When the guess lies too near the border the offset stays 0 and the iterations below start
    // without a brightness estimate.
    if (WindowInside(image2, wx, wy)) {
      const int column = wx >> 16;
      const int row = wy >> 16;
      int sum = 0;
      for (int j = 0; j < kWindowSize; ++j) {
        for (int i = 0; i < kWindowSize; ++i) {
          sum += static_cast<int>(image2(column + i, row + j)) -
                 static_cast<int>(templ[j * kWindowSize + i]);
        }
      }
      // The mean difference, truncated towards zero: a sum of 120 gives 2.45 and an offset of 2.
      offset = static_cast<int>(sum * kOneOver49);
    }
  }

  unsigned char current[kWindowSamples];
  short current_gx[kWindowSamples];
  short current_gy[kWindowSamples];
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    const int cx = EsmFixed1616(x + flow_x - kWindowRadius);
    const int cy = EsmFixed1616(y + flow_y - kWindowRadius);
    // A target window that cannot be extracted ends the search with the flow reached so far,
    // possibly just the guess, and the result is still true.
    if (!image2.ExtractPatchAtSubpixelFixed1616(cx, cy, kWindowSize,
                                                kWindowSize, current) ||
        !gx2.ExtractPatchAtSubpixelFixed1616(cx, cy, kWindowSize, kWindowSize,
                                             current_gx) ||
        !gy2.ExtractPatchAtSubpixelFixed1616(cx, cy, kWindowSize, kWindowSize,
                                             current_gy)) {
      break;
    }
    int64_t sxx = 0;
    int64_t syy = 0;
    int64_t sxy = 0;
    int64_t sex = 0;
    int64_t sey = 0;
    int64_t se = 0;
    for (int k = 0; k < kWindowSamples; ++k) {
      // Averages the gradients of both windows, so unlike in the Lucas-Kanade solver the matrix
      // has to be rebuilt in every iteration.
      const int gx = (templ_gx[k] + current_gx[k]) >> 1;
      const int gy = (templ_gy[k] + current_gy[k]) >> 1;
      const int e = static_cast<int>(current[k]) -
                    static_cast<int>(templ[k]) - offset;
      sxx += gx * gx;
      syy += gy * gy;
      sxy += gx * gy;
      sex += e * gx;
      sey += e * gy;
      se += e;
    }
    // On a flat patch a and c are both 20 and b is 0, so det is 400. Gradients only raise it,
    // since sxx * syy is at least sxy squared, and so no singularity test is needed.
    const int64_t a = sxx + kEsmRegularisation;
    const int64_t c = syy + kEsmRegularisation;
    const int64_t b = sxy;
    const double det = static_cast<double>(a * c - b * b);
    flow_x = static_cast<float>(
        flow_x - static_cast<double>(c * sex - b * sey) / det);
    flow_y = static_cast<float>(
        flow_y - static_cast<double>(a * sey - b * sex) / det);
    // The residuals already had the old offset removed, so their mean is a correction to add: se
    // of 75 gives 1.53 + 0.5, truncated to 2. It takes effect in the next iteration.
    offset += static_cast<int>(static_cast<double>(se) * kOneOver49 + 0.5);
  }
  *dx = flow_x;
  *dy = flow_y;
  return true;
}

}  // namespace client_vision
}  // namespace vistrel
