/*
 * Scores and aligns small grey patches with integer pixel sums, turning to floating point for
 * means, scores and the final solve. The matcher carries one piece of state between calls, the
 * patch mean, which the first scoring that passes its checks fills in. Alignment has two layers:
 * an outer loop owns the integer window position and calls a single step per round, and that step
 * gathers seven sums over the window and passes them to a small solver, which writes offset,
 * brightness and error into the caller's record. The next round, or a later call, continues from
 * that record.
 */
#include "alignment/patch_tools.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "foundation/android_log_stream.h"

namespace vistrel {
namespace client_vision {
namespace {

// Both sentinels exceed every computed score: a pixel term is at most 510^2 = 260100, so a search
// that keeps the minimum prefers any scored position.
constexpr float kLargestFloat = 3.4028235e38f;
constexpr float kUnsupportedPatch = 1.0e9f;

// True when position lies at least margin pixels inside the image.
bool InsideBy(const NTSubImage<unsigned char>& image, const NTImageRef& position, int margin) {
  return position.x >= margin && position.y >= margin && position.x < image.width - margin &&
         position.y < image.height - margin;
}

// The SSD for one patch width N with half size H, the window's top-left at
// (x - H, y - H) in the image and at (patch_left, patch_left) in the patch.
template <int N, int H>
float ZeroMeanSsdOfSize(const NTSubImage<unsigned char>& image, const NTImageRef& position,
                        const NTSubImage<unsigned char>& patch, int patch_left, int patch_mean) {
  constexpr float kScale = 1.0f / static_cast<float>(N * N);
  const int left = position.x - H;
  const int top = position.y - H;
  int32_t window_sum = 0;
  for (int j = 0; j < N; ++j) {
    const unsigned char* row = image.Row(top + j) + left;
    for (int i = 0; i < N; ++i) window_sum += row[i];
  }
  // Truncated, while the patch mean is rounded, so identical pixels need not score 0: an 8 x 8 sum
  // of 6432 is 100.5, giving 100 here and 101 for the patch; d is 1 and the score 1.0.
  const int image_mean = static_cast<int>(static_cast<float>(window_sum) * kScale);
  const int d = patch_mean - image_mean;
  int32_t ssd = 0;
  for (int j = 0; j < N; ++j) {
    const unsigned char* row = image.Row(top + j) + left;
    const unsigned char* prow = patch.Row(patch_left + j) + patch_left;
    for (int i = 0; i < N; ++i) {
      // Equals (row[i] - image_mean) - (prow[i] - patch_mean). With |e| <= 510, even 100 pixels
      // sum to 26010000, well inside 32 bits.
      const int32_t e = static_cast<int32_t>(row[i]) - prow[i] + d;
      ssd += e * e;
    }
  }
  return static_cast<float>(ssd) * kScale;
}

}  // namespace

SsdPatchMatching::SsdPatchMatching(const NTSubImage<unsigned char>& image,
                                   const NTSubImage<unsigned char>& patch)
    : mean_ready_(false),
      image_(&image),
      patch_(&patch),
      patch_mean_(0),
      half_size_(static_cast<int8_t>(patch.width / 2)),
      odd_size_(static_cast<int8_t>(patch.width % 2)) {
  if (patch.width <= 2) {
    aout << "SsdPatchMatchingTools: Things are not going to work"
         << " with a patchsize of "
         << "[" << patch.width << " " << patch.height << "] "
         << "!" << aendl;
  }
}

void SsdPatchMatching::PrecomputePatchMean() {
  const NTSubImage<unsigned char>& patch = *patch_;
  const int count = patch.width * patch.height;
  // An empty patch would divide by a count of zero below.
  if (patch.width <= 0 || patch.height <= 0) {
    patch_mean_ = 0;
  } else {
    int32_t sum = 0;
    for (int y = 0; y < patch.height; ++y) {
      const unsigned char* row = patch.Row(y);
      for (int x = 0; x < patch.width; ++x) sum += row[x];
    }
    patch_mean_ = static_cast<int>(static_cast<float>(sum) / static_cast<float>(count) + 0.5f);
  }
  mean_ready_ = true;
}

float SsdPatchMatching::ZeroMeanSSD(const NTImageRef& position) {
  const int n = patch_->width;
  if (n < 6 || n > 10 || patch_->height < n) return kUnsupportedPatch;
  // Margins 4, 4, 5, 5, 6 for widths 6 .. 10.
  const int m = n <= 7 ? 4 : (n <= 9 ? 5 : 6);
  // Each margin is H + 1, so the window never touches the outermost pixel ring. The test also
  // precedes the mean, so a rejected position costs no pass over the patch.
  if (!InsideBy(*image_, position, m)) return kLargestFloat;
  if (!mean_ready_) PrecomputePatchMean();
  const int h = n / 2;
  const int patch_left = half_size_ - h;
  switch (n) {
    case 6:
      return ZeroMeanSsdOfSize<6, 3>(*image_, position, *patch_, patch_left, patch_mean_);
    case 7:
      return ZeroMeanSsdOfSize<7, 3>(*image_, position, *patch_, patch_left, patch_mean_);
    case 8:
      return ZeroMeanSsdOfSize<8, 4>(*image_, position, *patch_, patch_left, patch_mean_);
    case 9:
      return ZeroMeanSsdOfSize<9, 4>(*image_, position, *patch_, patch_left, patch_mean_);
    default:
      return ZeroMeanSsdOfSize<10, 5>(*image_, position, *patch_, patch_left, patch_mean_);
  }
}

float StScore(const NTSubImage<unsigned char>& image, const NTImageRef& position, float* variance) {
  // 4 is the window radius 3 plus the one neighbour that the central differences read.
  if (!InsideBy(image, position, 4)) return 0.0f;
  int32_t sxx = 0, syy = 0, sxy = 0, si = 0, sii = 0;
  for (int y = position.y - 3; y <= position.y + 3; ++y) {
    const unsigned char* above = image.Row(y - 1);
    const unsigned char* row = image.Row(y);
    const unsigned char* below = image.Row(y + 1);
    for (int x = position.x - 3; x <= position.x + 3; ++x) {
      const int32_t gx = static_cast<int32_t>(row[x + 1]) - row[x - 1];
      const int32_t gy = static_cast<int32_t>(below[x]) - above[x];
      const int32_t v = row[x];
      sxx += gx * gx;
      syy += gy * gy;
      sxy += gx * gy;
      si += v;
      sii += v * v;
    }
  }
  if (variance != nullptr) {
    const float mean = static_cast<float>(si) * 0.020408163f;
    *variance = static_cast<float>(sii) * 0.020408163f - mean * mean;
  }
  // 0.010204081 is 1 / 98. A ramp of 10 grey levels per column has gx = 20, so sxx = 19600, a =
  // 200 and b = c = 0; the root equals the trace and the score is 0. A straight edge thus scores
  // nothing, while a = c = 200 with b = 0 scores 200.
  const float a = static_cast<float>(sxx) * 0.010204081f;
  const float c = static_cast<float>(syy) * 0.010204081f;
  const float b = static_cast<float>(sxy) * 0.010204081f;
  const float trace = a + c;
  // Mathematically (a - c)^2 + 4 b^2 >= 0, but rounding can leave it a
  // little below zero for near-isotropic corners.
  float discriminant = trace * trace - 4.0f * (a * c - b * b);
  if (discriminant < 0.0f) discriminant = 0.0f;
  return (trace - std::sqrt(discriminant)) * 0.5f;
}

void ComputeColorHistogram(NTSubImage<unsigned char> first, NTSubImage<unsigned char> second,
                           unsigned int bits, NTImage<unsigned int>* histogram) {
  if (bits == 0 || histogram == nullptr || !SameSize(first, second)) return;
  // The clamp keeps 8 - b from wrapping below zero. With 4 bits, the pair first = 200, second = 35
  // counts in column 12, row 2 of a 16 x 16 table.
  const unsigned int b = bits < 8 ? bits : 8;
  const int n = 1 << b;
  if (histogram->width != n || histogram->height != n) histogram->Allocate(NTImageRef{n, n});
  for (int y = 0; y < n; ++y) {
    unsigned int* row = histogram->Row(y);
    for (int x = 0; x < n; ++x) row[x] = 0;
  }
  const unsigned int shift = 8 - b;
  for (int y = 0; y < first.height; ++y) {
    const unsigned char* f = first.Row(y);
    const unsigned char* s = second.Row(y);
    for (int x = 0; x < first.width; ++x) ++histogram->Row(s[x] >> shift)[f[x] >> shift];
  }
}

namespace patch_tools_internal {

int TruncatedBrightness(float brightness) {
  // The negated comparison also catches NaN, which becomes 0. Limiting before the cast matters
  // because converting an out-of-range float to int is undefined. At the limit |r| <= 4351, so 64
  // squares sum to about 1.21e9, which fits int32_t.
  if (!(brightness > -4096.0f)) return brightness != brightness ? 0 : -4096;
  if (brightness > 4096.0f) return 4096;
  return static_cast<int>(brightness);
}

int RoundedPosition(float v) {
  const float w = v + 0.5f;
  if (!(w > -2147483648.0f)) return INT_MIN;
  if (!(w < 2147483648.0f)) return INT_MAX;
  return static_cast<int>(w);
}

bool SolveTranslationStep(const EsmSums& s, int pixels, NTFeatureAlignInfo* info) {
  const int32_t lambda = info->damping;
  const int64_t a00 = static_cast<int64_t>(s.gxx) + lambda;
  const int64_t a11 = static_cast<int64_t>(s.gyy) + lambda;
  const int64_t a01 = s.gxy;
  // The old offset enters the right-hand side with weight lambda. With gxy = 0, gxx = 900, lambda
  // = 100, rgx = 450 and an old offset of 0.2, the new one is 470 / 1000 = 0.47 instead of the
  // undamped 0.5.
  const float b0 = static_cast<float>(s.rgx) + static_cast<float>(lambda) * info->offset_x;
  const float b1 = static_cast<float>(s.rgy) + static_cast<float>(lambda) * info->offset_y;
  const int64_t det = a00 * a11 - a01 * a01;
  bool solved = false;
  // The determinant is an exact integer, so comparing with zero is meaningful. Without damping it
  // is 0 for a flat window or one whose gradients are all parallel.
  if (det != 0) {
    const double inv = 1.0 / static_cast<double>(det);
    // Cramer's rule. b0 and b1 already contain the old offsets, so overwriting offset_x does not
    // disturb the offset_y line.
    info->offset_x =
        static_cast<float>(inv * (static_cast<double>(a11) * b0 - static_cast<double>(a01) * b1));
    info->offset_y =
        static_cast<float>(inv * (static_cast<double>(a00) * b1 - static_cast<double>(a01) * b0));
    solved = true;
  }
  info->brightness += static_cast<float>(s.r) / static_cast<float>(pixels);
  info->error = s.rr / pixels;
  return solved;
}

}  // namespace patch_tools_internal

bool EsmIterate(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                const NTSubImage<short>& gy, NTFeatureAlignInfo* info) {
  using patch_tools_internal::EsmSums;
  const int n = info->size;
  // Comparing with width - n avoids overflow in x + n, and rejects a window larger than the image
  // because the bound turns negative.
  if (n < 1 || info->x < 0 || info->y < 0 || info->x > image.width - n ||
      info->y > image.height - n || !SameSize(image, gx) || !SameSize(image, gy)) {
    info->failed = true;
    return false;
  }
  const int brightness = patch_tools_internal::TruncatedBrightness(info->brightness);
  EsmSums s;
  for (int j = 0; j < n; ++j) {
    const unsigned char* irow = image.Row(info->y + j) + info->x;
    const short* gxrow = gx.Row(info->y + j) + info->x;
    const short* gyrow = gy.Row(info->y + j) + info->x;
    const unsigned char* trow = info->templ + j * n;
    const short* tgxrow = info->templ_gx + j * n;
    const short* tgyrow = info->templ_gy + j * n;
    for (int i = 0; i < n; ++i) {
      const int32_t r = static_cast<int32_t>(irow[i]) - trow[i] - brightness;
      // Each gradient is an unhalved difference, twice the slope, so the sum of two is four times
      // their mean: a slope of 6 gives (12 + 12) >> 2 = 6.
      const int32_t g_x = (static_cast<int32_t>(gxrow[i]) + tgxrow[i]) >> 2;
      const int32_t g_y = (static_cast<int32_t>(gyrow[i]) + tgyrow[i]) >> 2;
      s.r += r;
      s.rr += r * r;
      s.gxx += g_x * g_x;
      s.gyy += g_y * g_y;
      s.gxy += g_x * g_y;
      s.rgx += r * g_x;
      s.rgy += r * g_y;
    }
  }
  // failed is set but never cleared in this function, so a record that arrives with it set returns
  // false even when the system is solved.
  if (!patch_tools_internal::SolveTranslationStep(s, n * n, info)) info->failed = true;
  return !info->failed;
}

bool IntegerPatchAlign(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                       const NTSubImage<short>& gy, NTFeatureAlignInfo* info) {
  const int n = info->size;
  // Stays in place when the start position is rejected and no step runs.
  info->error = 100000000;
  info->failed = !(n >= 1 && info->x >= 0 && info->y >= 0 && info->x <= image.width - n &&
                   info->y <= image.height - n);
  // Estimates must leave room for an 8 x 8 window, or the N x N one.
  const int limit_x = n > 8 ? image.width - n + 1 : image.width - 7;
  const int limit_y = n > 8 ? image.height - n + 1 : image.height - 7;
  bool ok = !info->failed;
  bool oscillating = false;
  bool has_before = false;
  int before_x = 0, before_y = 0;
  for (int iteration = 0; iteration < 4 && ok && !oscillating && !info->failed; ++iteration) {
    ok = EsmIterate(image, gx, gy, info);
    // The offset is subtracted: a window one pixel too far right on a rising ramp has r = g, hence
    // offset 1, and the estimate moves left.
    const float fx = static_cast<float>(info->x) - info->offset_x;
    const float fy = static_cast<float>(info->y) - info->offset_y;
    const int nx = patch_tools_internal::RoundedPosition(fx);
    const int ny = patch_tools_internal::RoundedPosition(fy);
    // before_x and before_y lag one round behind: in 10, 11, 10 the second round starts at 11 and
    // finds 10 again. That position is still stored before the loop ends.
    oscillating = has_before && nx == before_x && ny == before_y;
    info->failed = info->failed || !ok || nx < 0 || ny < 0 || nx >= limit_x || ny >= limit_y;
    const bool moved = nx != info->x || ny != info->y;
    before_x = info->x;
    before_y = info->y;
    has_before = true;
    info->x = nx;
    info->y = ny;
    // Re-expresses the same estimate relative to the new integer position: x = 20 with offset 0.8
    // gives 19.2, stored as 19 with offset -0.2.
    info->offset_x = static_cast<float>(nx) - fx;
    info->offset_y = static_cast<float>(ny) - fy;
    if (!moved) break;
  }
  // A solved step whose estimate leaves the limits returns true with failed set, so callers need
  // to look at both.
  return ok;
}

}  // namespace client_vision
}  // namespace vistrel
