// NEON twins of the preview row kernels: the same integer arithmetic, in
// vectors of 16 pixels, with the reference form finishing each row.
#include "platform/neon.h"
#include "preview/preview_rows.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the ARGB kernels store pixels as bytes B, G, R, A (little-endian 0xAARRGGBB)"
#endif

namespace vistrel {
namespace preview {
namespace {

// 1192 (Y - 16), or 0 for Y <= 16, for four pixels.
inline int32x4_t LumaTerms(int16x4_t y) { return vmull_n_s16(y, kYuvLumaScale); }

// Four channels c + d, each 0 when negative, else min(value, 262143) >> 10.
// The saturating narrowing shift gives 0 for negatives; any value above
// 262143 shifts to 256 or more and saturates to 255 in the second narrowing.
inline uint16x4_t Channels(int32x4_t c, int32x4_t d) {
  return vqshrun_n_s32(vaddq_s32(c, d), kYuvShift);
}

inline uint8x16_t Narrow(uint16x4_t a, uint16x4_t b, uint16x4_t c, uint16x4_t d) {
  return vcombine_u8(vqmovn_u16(vcombine_u16(a, b)), vqmovn_u16(vcombine_u16(c, d)));
}

// Terms of one chroma component for 16 pixels: term[i] covers pixels 4i ... 4i + 3,
// each pair term repeated for the two pixels of its pair.
struct PairTerms {
  int32x4_t term[4];
};

inline PairTerms Spread(int32x4_t lo, int32x4_t hi) {
  const int32x4x2_t a = vzipq_s32(lo, lo);
  const int32x4x2_t b = vzipq_s32(hi, hi);
  return PairTerms{{a.val[0], a.val[1], b.val[0], b.val[1]}};
}

inline void ConvertRow16(const uint8_t* y, const PairTerms& dr, const PairTerms& dg,
                         const PairTerms& db, uint32_t* out) {
  const uint8x16_t luma = vld1q_u8(y);
  const int16x8_t offset = vdupq_n_s16(kYuvLumaOffset);
  const int16x8_t zero = vdupq_n_s16(0);
  const int16x8_t lo = vmaxq_s16(
      vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(luma))), offset), zero);
  const int16x8_t hi = vmaxq_s16(
      vsubq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(luma))), offset), zero);
  const int32x4_t c[4] = {LumaTerms(vget_low_s16(lo)), LumaTerms(vget_high_s16(lo)),
                          LumaTerms(vget_low_s16(hi)), LumaTerms(vget_high_s16(hi))};
  uint8x16x4_t bgra;
  bgra.val[0] = Narrow(Channels(c[0], db.term[0]), Channels(c[1], db.term[1]),
                       Channels(c[2], db.term[2]), Channels(c[3], db.term[3]));
  bgra.val[1] = Narrow(Channels(c[0], dg.term[0]), Channels(c[1], dg.term[1]),
                       Channels(c[2], dg.term[2]), Channels(c[3], dg.term[3]));
  bgra.val[2] = Narrow(Channels(c[0], dr.term[0]), Channels(c[1], dr.term[1]),
                       Channels(c[2], dr.term[2]), Channels(c[3], dr.term[3]));
  bgra.val[3] = vdupq_n_u8(0xFF);
  vst4q_u8(reinterpret_cast<uint8_t*>(out), bgra);
}

// The luminance ((263 R + 516 G + 100 B) >> 10) + 16 of eight pixels in
// 16-bit lanes: with A = R + 2 G and L = 7 R + 4 G + 100 B the sum is
// 256 A + L, and floor((256 A + L) / 1024) = (A + (L >> 8)) >> 2 exactly.
// L is at most 28305 and A at most 765, so nothing overflows.
inline uint8x8_t Luma8(uint8x8_t r, uint8x8_t g, uint8x8_t b) {
  const uint16x8_t a = vmlal_u8(vmovl_u8(r), g, vdup_n_u8(2));
  uint16x8_t l = vmull_u8(r, vdup_n_u8(kRgbRToY - 256));
  l = vmlal_u8(l, g, vdup_n_u8(kRgbGToY - 512));
  l = vmlal_u8(l, b, vdup_n_u8(kRgbBToY));
  const uint16x8_t y = vshrq_n_u16(vaddq_u16(a, vshrq_n_u16(l, 8)), 2);
  return vadd_u8(vmovn_u16(y), vdup_n_u8(kRgbYOffset));
}

// 128 + ((kr sr + kg sg + kb sb) >> 12) for eight sums of a 2 x 2 block.
inline uint8x8_t Chroma8(int16x8_t sr, int16x8_t sg, int16x8_t sb, int16_t kr, int16_t kg,
                         int16_t kb) {
  int32x4_t lo = vmull_n_s16(vget_low_s16(sr), kr);
  lo = vmlal_n_s16(lo, vget_low_s16(sg), kg);
  lo = vmlal_n_s16(lo, vget_low_s16(sb), kb);
  int32x4_t hi = vmull_n_s16(vget_high_s16(sr), kr);
  hi = vmlal_n_s16(hi, vget_high_s16(sg), kg);
  hi = vmlal_n_s16(hi, vget_high_s16(sb), kb);
  const int16x8_t c = vcombine_s16(vmovn_s32(vshrq_n_s32(lo, kRgbChromaShift)),
                                   vmovn_s32(vshrq_n_s32(hi, kRgbChromaShift)));
  return vmovn_u16(vreinterpretq_u16_s16(vaddq_s16(c, vdupq_n_s16(128))));
}

}  // namespace

void Nv21ToArgbRowsNEON(const uint8_t* y0, const uint8_t* y1, const uint8_t* vu, uint32_t* out0,
                        uint32_t* out1, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const uint8x8x2_t pairs = vld2_u8(vu + x);
    const uint8x8_t bias = vdup_n_u8(128);
    const int16x8_t v = vreinterpretq_s16_u16(vsubl_u8(pairs.val[0], bias));
    const int16x8_t u = vreinterpretq_s16_u16(vsubl_u8(pairs.val[1], bias));
    const int16x4_t vl = vget_low_s16(v), vh = vget_high_s16(v);
    const int16x4_t ul = vget_low_s16(u), uh = vget_high_s16(u);
    const PairTerms dr = Spread(vmull_n_s16(vl, kYuvVToR), vmull_n_s16(vh, kYuvVToR));
    const PairTerms dg =
        Spread(vmlal_n_s16(vmull_n_s16(vl, -kYuvVToG), ul, -kYuvUToG),
               vmlal_n_s16(vmull_n_s16(vh, -kYuvVToG), uh, -kYuvUToG));
    const PairTerms db = Spread(vmull_n_s16(ul, kYuvUToB), vmull_n_s16(uh, kYuvUToB));
    ConvertRow16(y0 + x, dr, dg, db, out0 + x);
    ConvertRow16(y1 + x, dr, dg, db, out1 + x);
  }
  if (x < width) Nv21ToArgbRows(y0 + x, y1 + x, vu + x, out0 + x, out1 + x, width - x);
}

void ArgbToNv21RowsNEON(const uint32_t* in0, const uint32_t* in1, uint8_t* y0, uint8_t* y1,
                        uint8_t* vu, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    // Channels of 16 pixels: val[0] blue, val[1] green, val[2] red.
    const uint8x16x4_t p0 = vld4q_u8(reinterpret_cast<const uint8_t*>(in0 + x));
    const uint8x16x4_t p1 = vld4q_u8(reinterpret_cast<const uint8_t*>(in1 + x));
    vst1q_u8(y0 + x, vcombine_u8(Luma8(vget_low_u8(p0.val[2]), vget_low_u8(p0.val[1]),
                                       vget_low_u8(p0.val[0])),
                                 Luma8(vget_high_u8(p0.val[2]), vget_high_u8(p0.val[1]),
                                       vget_high_u8(p0.val[0]))));
    vst1q_u8(y1 + x, vcombine_u8(Luma8(vget_low_u8(p1.val[2]), vget_low_u8(p1.val[1]),
                                       vget_low_u8(p1.val[0])),
                                 Luma8(vget_high_u8(p1.val[2]), vget_high_u8(p1.val[1]),
                                       vget_high_u8(p1.val[0]))));
    // Sums over each 2 x 2 block: adjacent pixels of both rows.
    const int16x8_t sb = vreinterpretq_s16_u16(vpadalq_u8(vpaddlq_u8(p0.val[0]), p1.val[0]));
    const int16x8_t sg = vreinterpretq_s16_u16(vpadalq_u8(vpaddlq_u8(p0.val[1]), p1.val[1]));
    const int16x8_t sr = vreinterpretq_s16_u16(vpadalq_u8(vpaddlq_u8(p0.val[2]), p1.val[2]));
    uint8x8x2_t chroma;
    chroma.val[0] = Chroma8(sr, sg, sb, kRgbRToV, -kRgbGToV, -kRgbBToV);
    chroma.val[1] = Chroma8(sr, sg, sb, -kRgbRToU, -kRgbGToU, kRgbBToU);
    vst2_u8(vu + x, chroma);
  }
  if (x < width) ArgbToNv21Rows(in0 + x, in1 + x, y0 + x, y1 + x, vu + x, width - x);
}

void HalveLumaRowNEON(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width) {
  int x = 0;
  for (; x + 16 <= dst_width; x += 16) {
    const uint16x8_t lo = vpadalq_u8(vpaddlq_u8(vld1q_u8(s0 + 2 * x)), vld1q_u8(s1 + 2 * x));
    const uint16x8_t hi =
        vpadalq_u8(vpaddlq_u8(vld1q_u8(s0 + 2 * x + 16)), vld1q_u8(s1 + 2 * x + 16));
    vst1q_u8(dst + x, vcombine_u8(vshrn_n_u16(lo, 2), vshrn_n_u16(hi, 2)));
  }
  if (x < dst_width) HalveLumaRow(s0 + 2 * x, s1 + 2 * x, dst + x, dst_width - x);
}

void HalveChromaRowNEON(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width) {
  int x = 0;
  for (; x + 16 <= dst_width; x += 16) {
    // val[0]: the V bytes of 16 source pairs, val[1] their U bytes.
    const uint8x16x2_t a = vld2q_u8(s0 + 2 * x);
    const uint8x16x2_t b = vld2q_u8(s1 + 2 * x);
    uint8x8x2_t out;
    out.val[0] = vshrn_n_u16(vpadalq_u8(vpaddlq_u8(a.val[0]), b.val[0]), 2);
    out.val[1] = vshrn_n_u16(vpadalq_u8(vpaddlq_u8(a.val[1]), b.val[1]), 2);
    vst2_u8(dst + x, out);
  }
  if (x < dst_width) HalveChromaRow(s0 + 2 * x, s1 + 2 * x, dst + x, dst_width - x);
}

bool AllZeroNEON(const uint8_t* p, size_t size) {
  constexpr size_t kBlock = 1024;
  size_t i = 0;
  for (; i + kBlock <= size; i += kBlock) {
    // Four accumulators, so that the ORs of a block do not wait on each other.
    uint8x16_t a0 = vld1q_u8(p + i), a1 = vld1q_u8(p + i + 16);
    uint8x16_t a2 = vld1q_u8(p + i + 32), a3 = vld1q_u8(p + i + 48);
    for (size_t j = 64; j < kBlock; j += 64) {
      a0 = vorrq_u8(a0, vld1q_u8(p + i + j));
      a1 = vorrq_u8(a1, vld1q_u8(p + i + j + 16));
      a2 = vorrq_u8(a2, vld1q_u8(p + i + j + 32));
      a3 = vorrq_u8(a3, vld1q_u8(p + i + j + 48));
    }
    const uint64x2_t words = vreinterpretq_u64_u8(vorrq_u8(vorrq_u8(a0, a1), vorrq_u8(a2, a3)));
    if ((vgetq_lane_u64(words, 0) | vgetq_lane_u64(words, 1)) != 0) return false;
  }
  return i == size || AllZero(p + i, size - i);
}

}  // namespace preview
}  // namespace vistrel
