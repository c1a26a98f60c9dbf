/*
 * Moves 8 x 8 feature windows over an image in at most four passes, until each settles on a pixel
 * or fails. A pass has two loops: the first sums residuals and gradient products for every active
 * feature into a static table, the second turns each stored row into a step and updates the
 * feature. Features are handled in chunks that reuse the table, so a chunk must finish all its
 * passes before the next begins, and calls must not run concurrently. The window reads have no
 * bounds test; the entry check and the clamp after each step keep positions valid.
 */
#include "alignment/neon/patch_tools_neon.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "alignment/patch_tools.h"
#include "foundation/android_log_stream.h"
#include "platform/neon.h"

namespace vistrel {
namespace client_vision {
namespace {

using patch_tools_internal::EsmSums;

constexpr int kTableFeatures = 1000;
constexpr int kSumsPerFeature = 28;  // seven sums of four lanes each

// The partial sums of the features of the current chunk, kept between the
// accumulation and the solve of each pass.
int32_t g_partial_sums[kTableFeatures][kSumsPerFeature];

// The seven sums of one feature's 8 x 8 window as four lanes each, stored
// in order r, rr, gxx, gyy, gxy, rgx, rgy.
void AccumulateFeature(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                       const NTSubImage<short>& gy, const NTFeatureAlignInfo& f, int32_t* sums) {
  const int32x4_t brightness = vdupq_n_s32(patch_tools_internal::TruncatedBrightness(f.brightness));
  int32x4_t acc_r = vdupq_n_s32(0);
  int32x4_t acc_rr = vdupq_n_s32(0);
  int32x4_t acc_gxx = vdupq_n_s32(0);
  int32x4_t acc_gyy = vdupq_n_s32(0);
  int32x4_t acc_gxy = vdupq_n_s32(0);
  int32x4_t acc_rgx = vdupq_n_s32(0);
  int32x4_t acc_rgy = vdupq_n_s32(0);
  for (int j = 0; j < 8; ++j) {
    const uint8x8_t pixels = vld1_u8(image.Row(f.y + j) + f.x);
    const uint8x8_t templ = vld1_u8(f.templ + 8 * j);
    // image - template as signed 16-bit values (the wrapped difference
    // reinterpreted), then widened and reduced by the brightness.
    const int16x8_t diff = vreinterpretq_s16_u16(vsubl_u8(pixels, templ));
    // Pixel 10 against template 30 wraps to 65516, which reads as -20; with a brightness of 5 the
    // residual is -25.
    const int32x4_t r_lo = vsubq_s32(vmovl_s16(vget_low_s16(diff)), brightness);
    const int32x4_t r_hi = vsubq_s32(vmovl_s16(vget_high_s16(diff)), brightness);
    // (g_image + g_template) >> 2 without 16-bit overflow: a halving add,
    // then one more arithmetic shift.
    const int16x8_t g_x =
        vshrq_n_s16(vhaddq_s16(vld1q_s16(gx.Row(f.y + j) + f.x), vld1q_s16(f.templ_gx + 8 * j)), 1);
    // Gradients 7 and -12 give -5, halved to -3 and shifted to -2, the same as -5 >> 2.
    const int16x8_t g_y =
        vshrq_n_s16(vhaddq_s16(vld1q_s16(gy.Row(f.y + j) + f.x), vld1q_s16(f.templ_gy + 8 * j)), 1);
    const int16x4_t gx_lo = vget_low_s16(g_x);
    const int16x4_t gx_hi = vget_high_s16(g_x);
    const int16x4_t gy_lo = vget_low_s16(g_y);
    const int16x4_t gy_hi = vget_high_s16(g_y);
    acc_r = vaddq_s32(acc_r, vaddq_s32(r_lo, r_hi));
    acc_rr = vmlaq_s32(vmlaq_s32(acc_rr, r_lo, r_lo), r_hi, r_hi);
    // Each lane takes two products per row, 16 over the window, so the four lanes together cover
    // all 64 pixels.
    acc_gxx = vmlal_s16(vmlal_s16(acc_gxx, gx_lo, gx_lo), gx_hi, gx_hi);
    acc_gyy = vmlal_s16(vmlal_s16(acc_gyy, gy_lo, gy_lo), gy_hi, gy_hi);
    acc_gxy = vmlal_s16(vmlal_s16(acc_gxy, gx_lo, gy_lo), gx_hi, gy_hi);
    acc_rgx = vmlaq_s32(vmlaq_s32(acc_rgx, r_lo, vmovl_s16(gx_lo)), r_hi, vmovl_s16(gx_hi));
    acc_rgy = vmlaq_s32(vmlaq_s32(acc_rgy, r_lo, vmovl_s16(gy_lo)), r_hi, vmovl_s16(gy_hi));
  }
  vst1q_s32(sums + 0, acc_r);
  vst1q_s32(sums + 4, acc_rr);
  vst1q_s32(sums + 8, acc_gxx);
  vst1q_s32(sums + 12, acc_gyy);
  vst1q_s32(sums + 16, acc_gxy);
  vst1q_s32(sums + 20, acc_rgx);
  vst1q_s32(sums + 24, acc_rgy);
}

// The four lanes of one stored sum added with 32-bit wrap-around, as the
// lanes themselves wrap.
int32_t LaneTotal(const int32_t* lanes) {
  // The addition is done unsigned because signed overflow is undefined in C++, while unsigned
  // arithmetic wraps.
  const uint32_t total = static_cast<uint32_t>(lanes[0]) + static_cast<uint32_t>(lanes[1]) +
                         static_cast<uint32_t>(lanes[2]) + static_cast<uint32_t>(lanes[3]);
  return static_cast<int32_t>(total);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Solves one feature's step from its stored sums and moves it.
void SolveFeature(const int32_t* stored, int width, int height, NTFeatureAlignInfo* f) {
  EsmSums s;
  s.r = LaneTotal(stored + 0);
  s.rr = LaneTotal(stored + 4);
  s.gxx = LaneTotal(stored + 8);
  s.gyy = LaneTotal(stored + 12);
  s.gxy = LaneTotal(stored + 16);
  s.rgx = LaneTotal(stored + 20);
  s.rgy = LaneTotal(stored + 24);
  const bool solved = patch_tools_internal::SolveTranslationStep(s, 64, f);
  // offset_x is the whole-pixel position minus the exact one, so subtracting it recovers the exact
  // one. With x = 20 and offset_x = -0.75, fx is 20.75; if nx is then 21, the new offset is 0.25.
  const float fx = static_cast<float>(f->x) - f->offset_x;
  const float fy = static_cast<float>(f->y) - f->offset_y;
  const int nx = patch_tools_internal::RoundedPosition(fx);
  const int ny = patch_tools_internal::RoundedPosition(fy);
  // Returning to the previous pixel also counts as converged, which stops a feature from swinging
  // 20, 21, 20 until the passes run out. prev_x and prev_y must therefore be updated after this
  // test and before x and y are overwritten.
  const bool converged = (nx == f->x && ny == f->y) || (nx == f->prev_x && ny == f->prev_y);
  // The last valid window start is width - 8: in an image 100 wide, 92 is accepted and 93 fails. A
  // failure is never cleared here.
  f->failed = f->failed || !solved || nx < 0 || ny < 0 || nx >= width - 7 || ny >= height - 7;
  f->prev_x = f->x;
  f->prev_y = f->y;
  f->done = converged || f->failed;
  f->x = Clamp(nx, 0, width - 8);
  f->y = Clamp(ny, 0, height - 8);
  f->offset_x = static_cast<float>(nx) - fx;
  f->offset_y = static_cast<float>(ny) - fy;
}

}  // namespace

void BulkIntAlignFeatures8(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                           const NTSubImage<short>& gy,
                           std::vector<NTFeatureAlignInfo*>* features) {
  if (features == nullptr) return;
  if (features->empty()) {
    aout << "no features to bulk-align! Returning!" << aendl;
    return;
  }
  const bool gradients_fit = SameSize(image, gx) && SameSize(image, gy);
  for (NTFeatureAlignInfo* f : *features) {
    if (f == nullptr) continue;
    // Reset even for features that arrive done or failed. The starting prev values lie far outside
    // ordinary images, so the first pass cannot be mistaken for a return to an earlier pixel.
    f->error = 99999999;
    f->prev_x = 5555555;
    f->prev_y = 5555555;
    // Gradient images of another size fail every feature, since the windows are read from all
    // three images at the same coordinates.
    f->failed = f->failed || !gradients_fit || f->x < 0 || f->y < 0 || f->x >= image.width - 7 ||
                f->y >= image.height - 7;
    f->done = f->done || f->failed;
  }
  const size_t count = features->size();
  for (size_t begin = 0; begin < count; begin += kTableFeatures) {
    // 2500 features give chunks of 1000, 1000 and 500. Null entries keep their slot, as the table
    // is indexed by i - begin.
    const size_t end = count - begin < static_cast<size_t>(kTableFeatures)
                           ? count
                           : begin + static_cast<size_t>(kTableFeatures);
    // The first loop leaves `done` unchanged, so the second solves only features whose sums were
    // just written. A feature still moving after the fourth pass keeps its last position with
    // `done` false.
    for (int pass = 0; pass < 4; ++pass) {
      for (size_t i = begin; i < end; ++i) {
        const NTFeatureAlignInfo* f = (*features)[i];
        if (f == nullptr || f->done) continue;
        AccumulateFeature(image, gx, gy, *f, g_partial_sums[i - begin]);
      }
      for (size_t i = begin; i < end; ++i) {
        NTFeatureAlignInfo* f = (*features)[i];
        if (f == nullptr || f->done) continue;
        SolveFeature(g_partial_sums[i - begin], image.width, image.height, f);
      }
    }
  }
}

}  // namespace client_vision
}  // namespace vistrel
