#include "barcode/neon/oned_binarizer_neon.h"

#include <cstdint>

#include "barcode/neon/column_extremes.h"
#include "platform/neon.h"

namespace quillon {
namespace {

const int kLanes = 16;

// The set bytes of t (each 0x00 or 0xFF), one transition each, as runs:
// byte k stands for pixel base + k.
inline void AppendTransitions(uint64_t t, int base, int* run_start, ImageRow* row) {
  t &= 0x0101010101010101ULL;
  while (t != 0) {
    const int x = base + (__builtin_ctzll(t) >> 3);
    row->runs.push_back(x - *run_start);
    row->starts.push_back(x);
    *run_start = x;
    t &= t - 1;
  }
}

// The bytes of v against those of v shifted down by kBits within each
// 64-bit half: their minimum (maximum).
template <int kBits>
uint64x2_t MinWithShifted(uint64x2_t v) {
  return vreinterpretq_u64_u8(
      vminq_u8(vreinterpretq_u8_u64(v), vreinterpretq_u8_u64(vshrq_n_u64(v, kBits))));
}
template <int kBits>
uint64x2_t MaxWithShifted(uint64x2_t v) {
  return vreinterpretq_u64_u8(
      vmaxq_u8(vreinterpretq_u8_u64(v), vreinterpretq_u8_u64(vshrq_n_u64(v, kBits))));
}

}  // namespace

void LineRangeNEON(const unsigned char* line, int n, int* lo, int* hi) {
  int x = 0;
  int a = 255;
  int b = 0;
  if (n >= kLanes) {
    uint8x16_t vlo = vld1q_u8(line);
    uint8x16_t vhi = vlo;
    for (x = kLanes; x + kLanes <= n; x += kLanes) {
      const uint8x16_t p = vld1q_u8(line + x);
      vlo = vminq_u8(vlo, p);
      vhi = vmaxq_u8(vhi, p);
    }
    // Fold each half into its first byte.
    uint64x2_t l = vreinterpretq_u64_u8(vlo);
    uint64x2_t h = vreinterpretq_u64_u8(vhi);
    l = MinWithShifted<32>(l);
    h = MaxWithShifted<32>(h);
    l = MinWithShifted<16>(l);
    h = MaxWithShifted<16>(h);
    l = MinWithShifted<8>(l);
    h = MaxWithShifted<8>(h);
    const int l0 = static_cast<int>(vgetq_lane_u64(l, 0) & 0xFF);
    const int l1 = static_cast<int>(vgetq_lane_u64(l, 1) & 0xFF);
    const int h0 = static_cast<int>(vgetq_lane_u64(h, 0) & 0xFF);
    const int h1 = static_cast<int>(vgetq_lane_u64(h, 1) & 0xFF);
    a = l0 < l1 ? l0 : l1;
    b = h0 > h1 ? h0 : h1;
  }
  for (; x < n; ++x) {
    a = line[x] < a ? line[x] : a;
    b = line[x] > b ? line[x] : b;
  }
  *lo = a;
  *hi = b;
}

void ColumnRangesNEON(const unsigned char* data, int width, int height, int stride,
                      unsigned char* lo, unsigned char* hi) {
  int x = 0;
  if (height > 0) {
    // Four groups of sixteen columns per pass down the frame.
    for (; x + 4 * kLanes <= width; x += 4 * kLanes) {
      static const int kOffset[4] = {0, 16, 32, 48};
      const ColumnExtremes e = ColumnMinMax4(data + x, stride, height, kOffset);
      for (int k = 0; k < 4; ++k) {
        vst1q_u8(lo + x + 16 * k, e.lo[k]);
        vst1q_u8(hi + x + 16 * k, e.hi[k]);
      }
    }
    for (; x + kLanes <= width; x += kLanes) {
      const unsigned char* p = data + x;
      uint8x16_t vlo = vld1q_u8(p);
      uint8x16_t vhi = vlo;
      for (int y = 1; y < height; ++y) {
        p += stride;
        const uint8x16_t v = vld1q_u8(p);
        vlo = vminq_u8(vlo, v);
        vhi = vmaxq_u8(vhi, v);
      }
      vst1q_u8(lo + x, vlo);
      vst1q_u8(hi + x, vhi);
    }
  }
  for (; x < width; ++x) {
    int a = 255;
    int b = 0;
    const unsigned char* p = data + x;
    for (int y = 0; y < height; ++y, p += stride) {
      a = *p < a ? *p : a;
      b = *p > b ? *p : b;
    }
    lo[x] = static_cast<unsigned char>(a);
    hi[x] = static_cast<unsigned char>(b);
  }
}

void AppendRunsNEON(const unsigned char* line, int n, int black_point, ImageRow* row) {
  row->starts.push_back(0);
  int run_start = 0;
  // Pixel x is black when (4 c - l - r) >> 1 < black_point, that is when
  // 4 c - l - r < 2 black_point, which holds exactly when
  // c < ceil((black_point + ceil((l + r) / 2)) / 2): two rounding halving
  // adds in 8 bits. The vectors hold white masks (0xFF for white); the
  // colour before pixel 1 is white (pixel 0).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  const bool vector_steps = false;  // the transition bytes assume little-endian lanes
#else
  const bool vector_steps = black_point >= 0 && black_point <= 255;
#endif
  uint64_t previous = ~0ULL;  // white masks of the last eight pixels, pixel 0 white
  int x = 1;
  if (vector_steps) {
    const uint8x16_t point = vdupq_n_u8(static_cast<uint8_t>(black_point));
    // Lanes x … x + 15 must all be at most n - 2.
    for (; x + kLanes <= n - 1; x += kLanes) {
      const uint8x16_t l = vld1q_u8(line + x - 1);
      const uint8x16_t c = vld1q_u8(line + x);
      const uint8x16_t r = vld1q_u8(line + x + 1);
      const uint8x16_t limit = vrhaddq_u8(point, vrhaddq_u8(l, r));
      const uint64x2_t white = vreinterpretq_u64_u8(vcgeq_u8(c, limit));
      const uint64_t w0 = vgetq_lane_u64(white, 0);
      const uint64_t w1 = vgetq_lane_u64(white, 1);
      const uint64_t same = (previous >> 63) != 0 ? ~0ULL : 0ULL;
      if (w0 == same && w1 == same) continue;
      // A byte differs from the one before it: previous's top byte comes
      // in at byte 0.
      AppendTransitions(w0 ^ ((w0 << 8) | (previous >> 56)), x, &run_start, row);
      AppendTransitions(w1 ^ ((w1 << 8) | (w0 >> 56)), x + 8, &run_start, row);
      previous = w1;
    }
  }
  bool black = (previous >> 63) == 0;
  for (; x < n - 1; ++x) {
    const int v = 4 * line[x] - line[x - 1] - line[x + 1];
    const bool is_black = (v >> 1) < black_point;
    if (is_black != black) {
      row->runs.push_back(x - run_start);
      row->starts.push_back(x);
      run_start = x;
      black = is_black;
    }
  }
  row->runs.push_back(n - 1 - run_start);
}

}  // namespace quillon
