/*
 * Applies pixel arithmetic to whole images with NEON: differences, products, a blur, a threshold
 * fill, shifts, copies and gradients. After the argument checks, a vector loop typically covers a
 * row in full steps and leaves x at the first column not yet done, where the scalar remainder
 * picks up. Both parts must give the same value for a pixel, so a change to one needs the same
 * change in the other. Order matters in the blur, which makes two in-place passes, and in the
 * gradient, which clears borders first and shifts last.
 */
#include "alignment/neon/pixel_kernels_neon.h"

#include <cstddef>
#include <cstdint>

#include "alignment/pixel_kernels.h"
#include "foundation/android_log_stream.h"
#include "platform/neon.h"

namespace vistrel {
namespace client_vision {
namespace {

// The 5-tap blur of the scalar kernel on 8 lanes, with every sum in 16
// bits.
inline int16x8_t BlurTap8(int16x8_t p0, int16x8_t p1, int16x8_t p2, int16x8_t p3,
                          int16x8_t p4, int16x8_t threshold) {
  // The weights 3/8, 1/4 and 1/16 add up to 1, but each term is floored on its own, so a flat area
  // can lose a little: five taps of 100 give 37 + 50 + 12 = 99.
  int16x8_t s = vshrq_n_s16(vmulq_n_s16(p2, 3), 3);
  s = vaddq_s16(s, vshrq_n_s16(vaddq_s16(p1, p3), 2));
  s = vaddq_s16(s, vshrq_n_s16(vaddq_s16(p0, p4), 4));
  // The comparison looks at the blurred sum, not at the centre: where the sum exceeds threshold,
  // the lane keeps p2 unblurred.
  return vbslq_s16(vcgtq_s16(s, threshold), p2, s);
}

}  // namespace

bool ImageSubtractNEON(const NTSubImage<short>& a, const NTSubImage<unsigned char>& b,
                       short offset, NTSubImage<short>* out) {
  if (out == nullptr) return false;
  if (!SubtractionSizesMatch(a.size(), b.size(), out->size())) return false;
  const int16x8_t voff = vdupq_n_s16(offset);
  const int width = a.width;
  for (int y = 0; y < a.height; ++y) {
    const short* pa = a.Row(y);
    const unsigned char* pb = b.Row(y);
    short* po = out->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      const int16x8_t vb = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(pb + x)));
      // Lanes wrap modulo 65536, so an overflow in b + offset cancels out: 1000 - (255 + 32767)
      // gives -32022 although the inner sum wraps to -32514.
      vst1q_s16(po + x, vsubq_s16(vld1q_s16(pa + x), vaddq_s16(vb, voff)));
    }
    // The 0 to 7 columns left over start at x, so all three pointers advance by the same amount.
    SubtractRow(pa + x, pb + x, offset, 0, po + x, width - x);
  }
  return true;
}

bool ImageSubtractNEON(const NTSubImage<short>& a, const NTSubImage<short>& b, short offset,
                       NTSubImage<short>* out) {
  if (out == nullptr) return false;
  if (!SubtractionSizesMatch(a.size(), b.size(), out->size())) return false;
  const int16x8_t voff = vdupq_n_s16(offset);
  const int width = a.width;
  for (int y = 0; y < a.height; ++y) {
    const short* pa = a.Row(y);
    const short* pb = b.Row(y);
    short* po = out->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      vst1q_s16(po + x, vsubq_s16(vld1q_s16(pa + x), vaddq_s16(vld1q_s16(pb + x), voff)));
    }
    SubtractRow(pa + x, pb + x, offset, 0, po + x, width - x);
  }
  return true;
}

bool ImageSubtractNEON(const NTSubImage<unsigned char>& a, const NTSubImage<unsigned char>& b,
                       unsigned char offset, NTSubImage<short>* out) {
  if (out == nullptr) return false;
  if (!SubtractionSizesMatch(a.size(), b.size(), out->size())) return false;
  // The offset is unsigned here, 0 to 255, so results lie between -510 and 255 and no lane can
  // wrap.
  const int16x8_t voff = vdupq_n_s16(offset);
  const int width = a.width;
  for (int y = 0; y < a.height; ++y) {
    const unsigned char* pa = a.Row(y);
    const unsigned char* pb = b.Row(y);
    short* po = out->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      const int16x8_t va = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(pa + x)));
      const int16x8_t vb = vreinterpretq_s16_u16(vmovl_u8(vld1_u8(pb + x)));
      vst1q_s16(po + x, vsubq_s16(va, vaddq_s16(vb, voff)));
    }
    SubtractRow(pa + x, pb + x, offset, 0, po + x, width - x);
  }
  return true;
}

bool ImageMultiplyNEON(const NTSubImage<int>& a, const NTSubImage<int>& b,
                       NTSubImage<int>* out) {
  if (out == nullptr) return false;
  if (!MultiplicationSizesMatch(a.size(), b.size(), out->size())) return false;
  const int width = a.width;
  for (int y = 0; y < a.height; ++y) {
    const int* pa = a.Row(y);
    const int* pb = b.Row(y);
    int* po = out->Row(y);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      // The low 32 bits of the unsigned 64-bit products are the wrapped
      // signed products (and no emulation of a lane multiply can overflow).
      const uint32x4_t va = vreinterpretq_u32_s32(vld1q_s32(pa + x));
      const uint32x4_t vb = vreinterpretq_u32_s32(vld1q_s32(pb + x));
      // Each half of the four lanes is widened to two 64-bit products and then narrowed. For -2 *
      // 3 the lanes hold 0xFFFFFFFE and 3, the product is 0x2FFFFFFFA, and its low half 0xFFFFFFFA
      // reads as -6.
      const uint32x2_t low = vmovn_u64(vmull_u32(vget_low_u32(va), vget_low_u32(vb)));
      const uint32x2_t high = vmovn_u64(vmull_u32(vget_high_u32(va), vget_high_u32(vb)));
      vst1q_s32(po + x, vreinterpretq_s32_u32(vcombine_u32(low, high)));
    }
    MultiplyRow(pa + x, pb + x, po + x, width - x);
  }
  return true;
}

bool ImageMultiplyNEON(const NTSubImage<short>& a, const NTSubImage<short>& b,
                       NTSubImage<int>* out) {
  if (out == nullptr) return false;
  if (!MultiplicationSizesMatch(a.size(), b.size(), out->size())) return false;
  const int width = a.width;
  for (int y = 0; y < a.height; ++y) {
    const short* pa = a.Row(y);
    const short* pb = b.Row(y);
    int* po = out->Row(y);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
      // The widening multiply is exact: even -32768 * -32768 = 2^30 fits a 32-bit lane.
      vst1q_s32(po + x, vmull_s16(vld1_s16(pa + x), vld1_s16(pb + x)));
    }
    MultiplyRow(pa + x, pb + x, po + x, width - x);
  }
  return true;
}

// Blurs in place without a scratch image by storing the vertical result two rows too high and
// letting the horizontal pass move it back down. Fewer than 5 rows leave the image unchanged and
// still count as success.
bool GaussianBlurApprox5NEON(short threshold, NTSubImage<short>* image) {
  if (image == nullptr) return false;
  const int width = image->width;
  const int height = image->height;
  if (height < 5) return true;
  const int16x8_t vt = vdupq_n_s16(threshold);
  // Row r receives the vertical blur centred on row r + 2. Going downwards is essential: row r is
  // overwritten only after the windows above have used it, and rows r + 1 to r + 4 still hold
  // source pixels.
  for (int r = 0; r + 4 < height; ++r) {
    short* p0 = image->Row(r);
    const short* p1 = image->Row(r + 1);
    const short* p2 = image->Row(r + 2);
    const short* p3 = image->Row(r + 3);
    const short* p4 = image->Row(r + 4);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      vst1q_s16(p0 + x, BlurTap8(vld1q_s16(p0 + x), vld1q_s16(p1 + x), vld1q_s16(p2 + x),
                                 vld1q_s16(p3 + x), vld1q_s16(p4 + x), vt));
    }
    BlurColumnsRow(p0 + x, p1 + x, p2 + x, p3 + x, p4 + x, threshold, width - x);
  }
  // Reads the vertical result from row r and writes it to its true centre, two rows down and two
  // columns right. Going upwards is essential, because row r + 2 is itself an input and must be
  // consumed before it is overwritten.
  for (int r = height - 5; r >= 0; --r) {
    const short* q = image->Row(r);
    short* o = image->Row(r + 2) + 2;
    int x = 0;
    // A step reads columns x .. x+11.
    for (; x + 12 <= width; x += 8) {
      vst1q_s16(o + x, BlurTap8(vld1q_s16(q + x), vld1q_s16(q + x + 1), vld1q_s16(q + x + 2),
                                vld1q_s16(q + x + 3), vld1q_s16(q + x + 4), vt));
    }
    // A row yields width - 4 blurred values. At width 640 the vector loop ends with x = 632, which
    // leaves 4 for this call.
    BlurRow(q + x, threshold, o + x, width - 4 - x);
  }
  return true;
}

bool FillPixelsAboveThresholdNEON(short threshold, short value, NTSubImage<short>* image) {
  if (image == nullptr) return false;
  const int width = image->width;
  const int16x8_t vt = vdupq_n_s16(threshold);
  const int16x8_t vv = vdupq_n_s16(value);
  for (int y = 0; y < image->height; ++y) {
    short* p = image->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      const int16x8_t v = vld1q_s16(p + x);
      // The comparison is strict, so a pixel equal to threshold keeps its value.
      vst1q_s16(p + x, vbslq_s16(vcgtq_s16(v, vt), vv, v));
    }
    FillAboveThresholdRow(threshold, value, p + x, width - x);
  }
  return true;
}

bool ImageValueShiftRightNEON(unsigned int shift, NTSubImage<unsigned char>* image) {
  if (image == nullptr) return false;
  if (shift == 0) return true;
  const int width = image->width;
  // Large shifts must not reach the vector path, since the lane count is a signed byte: 200 would
  // be stored as -200, wrap to 56 and no longer mean a right shift.
  if (shift >= 8) {
    for (int y = 0; y < image->height; ++y) {
      unsigned char* p = image->Row(y);
      for (int x = 0; x < width; ++x) p[x] = 0;
    }
    return true;
  }
  const int s = static_cast<int>(shift);
  // NEON shifts by a per-lane variable count only to the left, and a negative count moves the bits
  // right; hence -s here but plain s in the scalar loop.
  const int8x16_t vs = vdupq_n_s8(static_cast<int8_t>(-s));
  for (int y = 0; y < image->height; ++y) {
    unsigned char* p = image->Row(y);
    int x = 0;
    for (; x + 16 <= width; x += 16) vst1q_u8(p + x, vshlq_u8(vld1q_u8(p + x), vs));
    for (; x < width; ++x) p[x] = static_cast<unsigned char>(p[x] >> s);
  }
  return true;
}

bool ImageValueShiftRightNEON(unsigned int shift, NTSubImage<short>* image) {
  if (image == nullptr) return false;
  if (shift == 0) return true;
  // An arithmetic shift by 15 already leaves only the sign.
  const int s = shift > 15u ? 15 : static_cast<int>(shift);
  const int16x8_t vs = vdupq_n_s16(static_cast<int16_t>(-s));
  const int width = image->width;
  for (int y = 0; y < image->height; ++y) {
    short* p = image->Row(y);
    int x = 0;
    // Signed lanes make this an arithmetic shift that rounds towards minus infinity, so -5 shifted
    // by 1 gives -3, as in the scalar loop.
    for (; x + 8 <= width; x += 8) vst1q_s16(p + x, vshlq_s16(vld1q_s16(p + x), vs));
    for (; x < width; ++x) p[x] = static_cast<short>(p[x] >> s);
  }
  return true;
}

bool SimpleCopyImageNEON(const NTSubImage<unsigned char>& src, NTSubImage<short>* dst) {
  // The null test has to come first, because SameSize is given *dst.
  if (dst == nullptr || !SameSize(src, *dst)) return false;
  const int width = src.width;
  for (int y = 0; y < src.height; ++y) {
    const unsigned char* s = src.Row(y);
    short* d = dst->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      // Zero extension keeps values at 0 to 255, so reading the unsigned lanes as signed changes
      // nothing.
      vst1q_s16(d + x, vreinterpretq_s16_u16(vmovl_u8(vld1_u8(s + x))));
    }
    for (; x < width; ++x) d[x] = s[x];
  }
  return true;
}

bool SimpleCopyImageNEON(const NTSubImage<short>& src, NTSubImage<unsigned char>* dst) {
  if (dst == nullptr || !SameSize(src, *dst)) return false;
  const int width = src.width;
  for (int y = 0; y < src.height; ++y) {
    const short* s = src.Row(y);
    unsigned char* d = dst->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      // The narrowing truncates rather than saturates: 300 becomes 44 and -1 becomes 255. A
      // saturating narrow would disagree with the cast in the remainder loop.
      vst1_u8(d + x, vmovn_u16(vreinterpretq_u16_s16(vld1q_s16(s + x))));
    }
    for (; x < width; ++x) d[x] = static_cast<unsigned char>(s[x]);
  }
  return true;
}

bool SimpleCopyImageNEON(const NTSubImage<unsigned char>& src,
                         NTSubImage<unsigned char>* dst) {
  if (dst == nullptr || !SameSize(src, *dst)) return false;
  const int width = src.width;
  for (int y = 0; y < src.height; ++y) {
    const unsigned char* s = src.Row(y);
    unsigned char* d = dst->Row(y);
    int x = 0;
    // No widening is needed between equal byte types, so a step can move a full register of 16
    // pixels.
    for (; x + 16 <= width; x += 16) vst1q_u8(d + x, vld1q_u8(s + x));
    for (; x < width; ++x) d[x] = s[x];
  }
  return true;
}

bool SimpleCopyImageNEON(const NTSubImage<short>& src, NTSubImage<short>* dst) {
  if (dst == nullptr || !SameSize(src, *dst)) return false;
  const int width = src.width;
  for (int y = 0; y < src.height; ++y) {
    const short* s = src.Row(y);
    short* d = dst->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) vst1q_s16(d + x, vld1q_s16(s + x));
    for (; x < width; ++x) d[x] = s[x];
  }
  return true;
}

// Takes central differences without halving them, so before the shift a value spans -255 to 255.
// Both outputs are checked before either is written.
bool ImageGradientNEON(const NTSubImage<unsigned char>& src, unsigned int shift,
                       NTSubImage<short>* gx, NTSubImage<short>* gy) {
  if (gx == nullptr || gy == nullptr) return false;
  if (!SameSize(*gx, *gy) || !SameSize(*gx, src)) return false;
  // Must precede the loops: the gx loop covers the top and bottom rows too and the gy loop the
  // outer columns, so clearing afterwards would erase valid gradients there.
  FillBordersWithValue<short>(0, gx);
  FillBordersWithValue<short>(0, gy);
  const int width = src.width;
  const int height = src.height;
  for (int y = 0; y < height; ++y) {
    const unsigned char* s = src.Row(y);
    short* d = gx->Row(y);
    int x = 1;
    // A step reads columns x-1 .. x+8.
    for (; x + 9 <= width; x += 8) {
      // The unsigned difference wraps and is then read as signed: 10 - 200 is stored as 65346,
      // which is -190.
      vst1q_s16(d + x, vreinterpretq_s16_u16(vsubl_u8(vld1_u8(s + x + 1), vld1_u8(s + x - 1))));
    }
    // Stops before the last column, which has no right neighbour. At width 20 the vector steps
    // start at 1 and 9, leaving columns 17 and 18.
    for (; x + 1 < width; ++x) d[x] = static_cast<short>(s[x + 1] - s[x - 1]);
  }
  // The first and last rows lack a neighbour above or below and keep the zeros from the border
  // fill; with fewer than 3 rows the loop does not run.
  for (int y = 1; y + 1 < height; ++y) {
    const unsigned char* up = src.Row(y - 1);
    const unsigned char* down = src.Row(y + 1);
    short* d = gy->Row(y);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      vst1q_s16(d + x, vreinterpretq_s16_u16(vsubl_u8(vld1_u8(down + x), vld1_u8(up + x))));
    }
    for (; x < width; ++x) d[x] = static_cast<short>(down[x] - up[x]);
  }
  // Shifting floors, so small gradients are not treated symmetrically: with shift 1, a value of 1
  // becomes 0 while -1 stays -1.
  if (shift != 0) {
    ImageValueShiftRightNEON(shift, gx);
    ImageValueShiftRightNEON(shift, gy);
  }
  return true;
}

}  // namespace client_vision
}  // namespace vistrel
