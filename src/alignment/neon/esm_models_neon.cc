// The vector forms of the normal-equation sums of the ESM motion models.
// They add into the same 64-bit sums as the scalar forms and store them the
// same way. Vector lanes wrap on overflow; every sum is exact while it fits
// in the width of its lanes.
#include <cstdint>

#include "alignment/esm_models.h"
#include "alignment/pixel_kernels.h"
#include "platform/neon.h"

namespace vistrel {
namespace client_vision {
namespace {

// The two lanes added (wrapping), sign-extended to 64 bits.
inline int64_t LaneSum(int32x2_t v) { return vget_lane_s32(vpadd_s32(v, v), 0); }

inline int64_t LaneSum(int64x2_t v) { return vgetq_lane_s64(v, 0) + vgetq_lane_s64(v, 1); }

// A residual row's pixels x and x + 1 as two 32-bit lanes.
inline int32x2_t LoadResidualPair(const short* res, int x) {
  return vset_lane_s32(res[x + 1], vdup_n_s32(res[x]), 1);
}

}  // namespace

// Two pixels per step. The J^T J sums run in 32-bit lanes, pixel x in the
// lower and x + 1 in the upper lane of every pair; J^T r in 64 bits. An odd
// width leaves everything as it is.
void NTEuclideanEsm::ComputeJtjJtr_SIMD() {
  const int width = residual_.width;
  const int height = residual_.height;
  if ((width & 1) != 0) return;

  const int32x2_t limit = vdup_n_s32(256);
  // Pairs of sums, two lanes each: (gx gx, gx gy), (gx Jt, gy Jt),
  // (gx b, gy b), (gy gy, Jt Jt), (Jt b, b).
  int32x4_t gx_gx_gy = vdupq_n_s32(0);
  int32x4_t g_jt = vdupq_n_s32(0);
  int32x4_t g_b = vdupq_n_s32(0);
  int32x4_t gy_gy_jt_jt = vdupq_n_s32(0);
  int32x4_t jt_b_b = vdupq_n_s32(0);
  int64x2_t r_gx = vdupq_n_s64(0);
  int64x2_t r_gy = vdupq_n_s64(0);
  int64x2_t r_jt = vdupq_n_s64(0);
  int64x2_t r_b = vdupq_n_s64(0);

  for (int y = 0; y < height; ++y) {
    const short* res = residual_.Row(y);
    const int32_t* g = reinterpret_cast<const int32_t*>(warped_gradient_.Row(y));
    const int32_t* j = reinterpret_cast<const int32_t*>(spatial_jacobian_.Row(y));
    for (int x = 0; x < width; x += 2) {
      const int32x2x2_t gp = vld2_s32(g + 2 * x);  // (gx, gx'), (gy, gy')
      const int32x2x2_t jp = vld2_s32(j + 2 * x);  // (-Y, -Y'), (X, X')
      const int32x2_t gx = gp.val[0];
      const int32x2_t gy = gp.val[1];
      const int32x2_t jt = vmla_s32(vmul_s32(gx, jp.val[0]), gy, jp.val[1]);
      const int32x2_t r = LoadResidualPair(res, x);
      const uint32x2_t inside = vclt_s32(r, limit);
      const int32x2_t b = vreinterpret_s32_u32(vshr_n_u32(inside, 31));
      const int32x4_t mask = vreinterpretq_s32_u32(vcombine_u32(inside, inside));

      const int32x4_t gxgy = vcombine_s32(gx, gy);
      gx_gx_gy = vmlaq_s32(gx_gx_gy, vcombine_s32(gx, gx), gxgy);
      g_jt = vmlaq_s32(g_jt, gxgy, vcombine_s32(jt, jt));
      g_b = vaddq_s32(g_b, vandq_s32(gxgy, mask));
      gy_gy_jt_jt = vmlaq_s32(gy_gy_jt_jt, vcombine_s32(gy, jt), vcombine_s32(gy, jt));
      jt_b_b = vaddq_s32(jt_b_b, vcombine_s32(vand_s32(jt, vreinterpret_s32_u32(inside)), b));

      r_gx = vmlal_s32(r_gx, r, gx);
      r_gy = vmlal_s32(r_gy, r, gy);
      r_jt = vmlal_s32(r_jt, r, jt);
      r_b = vaddw_s32(r_b, vand_s32(r, vreinterpret_s32_u32(inside)));
    }
  }

  jtj_sums_[0] += LaneSum(vget_low_s32(gx_gx_gy));
  jtj_sums_[1] += LaneSum(vget_high_s32(gx_gx_gy));
  jtj_sums_[2] += LaneSum(vget_low_s32(g_jt));
  jtj_sums_[3] += LaneSum(vget_low_s32(g_b));
  jtj_sums_[4] += LaneSum(vget_low_s32(gy_gy_jt_jt));
  jtj_sums_[5] += LaneSum(vget_high_s32(g_jt));
  jtj_sums_[6] += LaneSum(vget_high_s32(g_b));
  jtj_sums_[7] += LaneSum(vget_high_s32(gy_gy_jt_jt));
  jtj_sums_[8] += LaneSum(vget_low_s32(jt_b_b));
  jtj_sums_[9] += LaneSum(vget_high_s32(jt_b_b));
  jtr_sums_[0] += LaneSum(r_gx);
  jtr_sums_[1] += LaneSum(r_gy);
  jtr_sums_[2] += LaneSum(r_jt);
  jtr_sums_[3] += LaneSum(r_b);
  StoreSums();
}

// Two passes. The first projects the gradient of every pixel on the eight
// Jacobian columns, keeps the projections in projection_cache_ and sums
// J^T r in 32-bit lanes; the second forms J^T J from the cache with 64-bit
// products and sums.
void NTHomographyEsm::ComputeJtjJtr_SIMD() {
  const int width = residual_.width;
  const int height = residual_.height;

  int32x4_t jtr_lo = vdupq_n_s32(0);  // J^T r for the columns 0..3
  int32x4_t jtr_hi = vdupq_n_s32(0);  // and 4..7
  uint32_t jtr_b = 0;                 // the brightness column, wrapping like a lane
  for (int y = 0; y < height; ++y) {
    const short* res = residual_.Row(y);
    const GradientPixel* g = warped_gradient_.Row(y);
    const JacobianPixel* j = spatial_jacobian_.Row(y);
    ProjectionPixel* p = projection_cache_.Row(y);
    for (int x = 0; x < width; ++x) {
      const int32_t gx = g[x].data[0];
      const int32_t gy = g[x].data[1];
      const int32_t* jx = j[x].data;
      const int32_t* jy = j[x].data + 8;
      const int32x4_t p_lo = vmlaq_n_s32(vmulq_n_s32(vld1q_s32(jx), gx), vld1q_s32(jy), gy);
      const int32x4_t p_hi =
          vmlaq_n_s32(vmulq_n_s32(vld1q_s32(jx + 4), gx), vld1q_s32(jy + 4), gy);
      vst1q_s32(p[x].data, p_lo);
      vst1q_s32(p[x].data + 4, p_hi);
      const int32_t r = res[x];
      jtr_lo = vmlaq_n_s32(jtr_lo, p_lo, r);
      jtr_hi = vmlaq_n_s32(jtr_hi, p_hi, r);
      if (r < 256) jtr_b += static_cast<uint32_t>(r);
    }
  }
  int32_t jtr[9];
  vst1q_s32(jtr, jtr_lo);
  vst1q_s32(jtr + 4, jtr_hi);
  jtr[8] = static_cast<int32_t>(jtr_b);
  for (int k = 0; k < 9; ++k) jtr_sums_[k] += jtr[k];

  // Row i of the 8 x 8 block is summed in the pairs of columns (2m, 2m + 1)
  // that reach its diagonal: 4, 4, 3, 3, 2, 2, 1, 1 pairs for i = 0..7.
  int64x2_t pp[20];
  for (int64x2_t& v : pp) v = vdupq_n_s64(0);
  int64x2_t pb[4];  // the projections of the pixels with b = 1
  for (int64x2_t& v : pb) v = vdupq_n_s64(0);
  int64_t count = 0;
  for (int y = 0; y < height; ++y) {
    const short* res = residual_.Row(y);
    const ProjectionPixel* p = projection_cache_.Row(y);
    for (int x = 0; x < width; ++x) {
      const int32x4_t lo = vld1q_s32(p[x].data);
      const int32x4_t hi = vld1q_s32(p[x].data + 4);
      const int32x2_t p01 = vget_low_s32(lo);
      const int32x2_t p23 = vget_high_s32(lo);
      const int32x2_t p45 = vget_low_s32(hi);
      const int32x2_t p67 = vget_high_s32(hi);
      pp[0] = vmlal_lane_s32(pp[0], p01, p01, 0);
      pp[1] = vmlal_lane_s32(pp[1], p23, p01, 0);
      pp[2] = vmlal_lane_s32(pp[2], p45, p01, 0);
      pp[3] = vmlal_lane_s32(pp[3], p67, p01, 0);
      pp[4] = vmlal_lane_s32(pp[4], p01, p01, 1);
      pp[5] = vmlal_lane_s32(pp[5], p23, p01, 1);
      pp[6] = vmlal_lane_s32(pp[6], p45, p01, 1);
      pp[7] = vmlal_lane_s32(pp[7], p67, p01, 1);
      pp[8] = vmlal_lane_s32(pp[8], p23, p23, 0);
      pp[9] = vmlal_lane_s32(pp[9], p45, p23, 0);
      pp[10] = vmlal_lane_s32(pp[10], p67, p23, 0);
      pp[11] = vmlal_lane_s32(pp[11], p23, p23, 1);
      pp[12] = vmlal_lane_s32(pp[12], p45, p23, 1);
      pp[13] = vmlal_lane_s32(pp[13], p67, p23, 1);
      pp[14] = vmlal_lane_s32(pp[14], p45, p45, 0);
      pp[15] = vmlal_lane_s32(pp[15], p67, p45, 0);
      pp[16] = vmlal_lane_s32(pp[16], p45, p45, 1);
      pp[17] = vmlal_lane_s32(pp[17], p67, p45, 1);
      pp[18] = vmlal_lane_s32(pp[18], p67, p67, 0);
      pp[19] = vmlal_lane_s32(pp[19], p67, p67, 1);
      if (res[x] < 256) {
        pb[0] = vaddw_s32(pb[0], p01);
        pb[1] = vaddw_s32(pb[1], p23);
        pb[2] = vaddw_s32(pb[2], p45);
        pb[3] = vaddw_s32(pb[3], p67);
        ++count;
      }
    }
  }

  int64_t block[8][8] = {};
  int pair = 0;
  for (int i = 0; i < 8; ++i) {
    for (int m = i / 2; m < 4; ++m, ++pair) {
      block[i][2 * m] = vgetq_lane_s64(pp[pair], 0);
      block[i][2 * m + 1] = vgetq_lane_s64(pp[pair], 1);
    }
  }
  int64_t with_b[8];
  for (int m = 0; m < 4; ++m) {
    with_b[2 * m] = vgetq_lane_s64(pb[m], 0);
    with_b[2 * m + 1] = vgetq_lane_s64(pb[m], 1);
  }
  int index = 0;
  for (int i = 0; i < 8; ++i) {
    for (int k = i; k < 8; ++k) jtj_sums_[index++] += block[i][k];
    jtj_sums_[index++] += with_b[i];
  }
  jtj_sums_[index] += count;
  StoreSums();
}

}  // namespace client_vision
}  // namespace vistrel
