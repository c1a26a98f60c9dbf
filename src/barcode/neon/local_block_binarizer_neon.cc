#include "barcode/neon/local_block_binarizer_neon.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "barcode/neon/column_extremes.h"
#include "platform/neon.h"

namespace quillon {
namespace {

const int kMinSize = 40;
const int kBlock = 8;
// A block whose grey values spread by no more than this is flat.
const int kFlatSpread = 24;
// Thresholds are the mean of a window of 5 x 5 blocks.
const int kWindow = 5;
const int kLanes = 16;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

uint8x16_t Evens(uint8x16_t a, uint8x16_t b) { return vuzpq_u8(a, b).val[0]; }

// In every 16-bit lane the low byte becomes the minimum (maximum) of the
// lane's two bytes.
uint8x16_t PairMin(uint8x16_t v) {
  return vminq_u8(v, vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(v), 8)));
}
uint8x16_t PairMax(uint8x16_t v) {
  return vmaxq_u8(v, vreinterpretq_u8_u16(vshrq_n_u16(vreinterpretq_u16_u8(v), 8)));
}

// The minima and maxima of the eight 8-column groups of four 16-column
// vectors, in the low halves of the results.
uint8x16_t GroupMin(uint8x16_t c0, uint8x16_t c1, uint8x16_t c2, uint8x16_t c3) {
  const uint8x16_t quads = Evens(PairMin(Evens(PairMin(c0), PairMin(c1))),
                                 PairMin(Evens(PairMin(c2), PairMin(c3))));
  const uint8x16_t eights = PairMin(quads);
  return Evens(eights, eights);
}
uint8x16_t GroupMax(uint8x16_t c0, uint8x16_t c1, uint8x16_t c2, uint8x16_t c3) {
  const uint8x16_t quads = Evens(PairMax(Evens(PairMax(c0), PairMax(c1))),
                                 PairMax(Evens(PairMax(c2), PairMax(c3))));
  const uint8x16_t eights = PairMax(quads);
  return Evens(eights, eights);
}

// The darkest and lightest pixel of each of the blocks 8 x 8 blocks whose
// top-left pixels are top, top + 8, ...
void BlockRowRanges(const uint8_t* top, int stride, int blocks, uint8_t* lo, uint8_t* hi) {
  int b = 0;
  // Eight blocks (four vectors of columns) per step; the last step may
  // hold fewer than eight whole blocks in pairs, its missing vectors
  // repeating the last present one.
  while (b + 2 <= blocks) {
    const int pairs = (blocks - b) / 2 < 4 ? (blocks - b) / 2 : 4;
    const uint8_t* p = top + b * kBlock;
    const int o1 = pairs > 1 ? 16 : 0;
    const int o2 = pairs > 2 ? 32 : o1;
    const int o3 = pairs > 3 ? 48 : o2;
    const int offset[4] = {0, o1, o2, o3};
    const ColumnExtremes e = ColumnMinMax4(p, stride, kBlock, offset);
    const uint8x16_t group_lo = GroupMin(e.lo[0], e.lo[1], e.lo[2], e.lo[3]);
    const uint8x16_t group_hi = GroupMax(e.hi[0], e.hi[1], e.hi[2], e.hi[3]);
    if (pairs == 4) {
      vst1_u8(lo + b, vget_low_u8(group_lo));
      vst1_u8(hi + b, vget_low_u8(group_hi));
    } else {
      uint8_t lanes_lo[kLanes];
      uint8_t lanes_hi[kLanes];
      vst1q_u8(lanes_lo, group_lo);
      vst1q_u8(lanes_hi, group_hi);
      std::memcpy(lo + b, lanes_lo, 2 * pairs);
      std::memcpy(hi + b, lanes_hi, 2 * pairs);
    }
    b += 2 * pairs;
  }
  if (b < blocks) {
    // An odd last block.
    int a = 255;
    int z = 0;
    const uint8_t* p = top + b * kBlock;
    for (int y = 0; y < kBlock; ++y, p += stride) {
      for (int x = 0; x < kBlock; ++x) {
        a = p[x] < a ? p[x] : a;
        z = p[x] > z ? p[x] : z;
      }
    }
    lo[b] = static_cast<uint8_t>(a);
    hi[b] = static_cast<uint8_t>(z);
  }
}

bool Flat(int lo, int hi) { return hi - lo <= kFlatSpread; }

// The sum of the 64 pixels of every block that is not flat; the entries of
// flat blocks are left alone.
void BlockRowSums(const uint8_t* top, int stride, int blocks, const uint8_t* lo,
                  const uint8_t* hi, uint16_t* sums) {
  int b = 0;
  for (; b + 2 <= blocks; b += 2) {
    if (Flat(lo[b], hi[b]) && Flat(lo[b + 1], hi[b + 1])) continue;
    const uint8_t* p = top + b * kBlock;
    // Pairs of columns summed down the block: lanes 0-3 belong to the first
    // block, lanes 4-7 to the second.
    uint16x8_t pairs = vpaddlq_u8(vld1q_u8(p));
    for (int y = 1; y < kBlock; ++y) {
      p += stride;
      pairs = vpadalq_u8(pairs, vld1q_u8(p));
    }
    const uint64x2_t two = vpaddlq_u32(vpaddlq_u16(pairs));
    sums[b] = static_cast<uint16_t>(vgetq_lane_u64(two, 0));
    sums[b + 1] = static_cast<uint16_t>(vgetq_lane_u64(two, 1));
  }
  if (b < blocks && !Flat(lo[b], hi[b])) {
    int s = 0;
    const uint8_t* p = top + b * kBlock;
    for (int y = 0; y < kBlock; ++y, p += stride) {
      for (int x = 0; x < kBlock; ++x) s += p[x];
    }
    sums[b] = static_cast<uint16_t>(s);
  }
}

// floor((a + b) / 2) from the rounding average.
uint8x16_t HalvingAdd(uint8x16_t a, uint8x16_t b) {
  return vsubq_u8(vrhaddq_u8(a, b), vandq_u8(veorq_u8(a, b), vdupq_n_u8(1)));
}

// The block values of a row from its ranges and sums; above holds the row
// above (null for the first row). A flat block takes the average of its
// upper and left neighbours when that is above its darkest pixel, so the
// values depend on each other from left to right. Sixteen at a time, each
// value is first worked out as if its left neighbour had its own value
// (the mean, or half the darkest pixel): right as long as no block before
// it took the average. Where one did, the values are recomputed in order.
void ResolveRow(const uint8_t* lo, const uint8_t* hi, const uint16_t* sums, const uint8_t* above,
                int bw, uint8_t* guess, uint8_t* row) {
  int bx = 0;
  for (; bx + kLanes <= bw; bx += kLanes) {
    const uint8x16_t l = vld1q_u8(lo + bx);
    const uint8x16_t flat = vcgeq_u8(vdupq_n_u8(kFlatSpread), vsubq_u8(vld1q_u8(hi + bx), l));
    // The means of the flat blocks are not formed; their lanes are not
    // selected.
    const uint8x16_t mean = Evens(vreinterpretq_u8_u16(vshrq_n_u16(vld1q_u16(sums + bx), 6)),
                                  vreinterpretq_u8_u16(vshrq_n_u16(vld1q_u16(sums + bx + 8), 6)));
    vst1q_u8(guess + bx, vbslq_u8(flat, vshrq_n_u8(l, 1), mean));
  }
  for (; bx < bw; ++bx) {
    guess[bx] = static_cast<uint8_t>(Flat(lo[bx], hi[bx]) ? lo[bx] >> 1 : sums[bx] >> 6);
  }
  if (above == nullptr) {
    std::memcpy(row, guess, bw);
    return;
  }
  row[0] = guess[0];
  bool in_step = true;  // the value before bx is its guess
  for (bx = 1; bx + kLanes <= bw; bx += kLanes) {
    if (in_step) {
      const uint8x16_t l = vld1q_u8(lo + bx);
      const uint8x16_t g = vld1q_u8(guess + bx);
      const uint8x16_t flat = vcgeq_u8(vdupq_n_u8(kFlatSpread), vsubq_u8(vld1q_u8(hi + bx), l));
      const uint8x16_t n = HalvingAdd(HalvingAdd(vld1q_u8(above + bx), vld1q_u8(above + bx - 1)),
                                      vld1q_u8(guess + bx - 1));
      const uint8x16_t average = vbicq_u8(flat, vcgeq_u8(l, n));
      const uint64x2_t any = vreinterpretq_u64_u8(average);
      if ((vgetq_lane_u64(any, 0) | vgetq_lane_u64(any, 1)) == 0) {
        vst1q_u8(row + bx, g);
        continue;
      }
    }
    const int end = bx + kLanes;
    for (int x = bx; x < end; ++x) {
      int value = guess[x];
      if (Flat(lo[x], hi[x])) {
        const int neighbours = (above[x] + 2 * row[x - 1] + above[x - 1]) >> 2;
        if (lo[x] < neighbours) value = neighbours;
      }
      row[x] = static_cast<uint8_t>(value);
    }
    in_step = row[end - 1] == guess[end - 1];
  }
  for (; bx < bw; ++bx) {
    int value = guess[bx];
    if (Flat(lo[bx], hi[bx])) {
      const int neighbours = (above[bx] + 2 * row[bx - 1] + above[bx - 1]) >> 2;
      if (lo[bx] < neighbours) value = neighbours;
    }
    row[bx] = static_cast<uint8_t>(value);
  }
}

// sums[c] = values[c] + values[c + stride] + … (five values down), for
// c = 0 … count - 1.
void WindowColumnSums(const uint8_t* values, int stride, int count, uint16_t* sums) {
  int c = 0;
  const uint8x16_t zero = vdupq_n_u8(0);
  for (; c + kLanes <= count; c += kLanes) {
    uint16x8_t low = vdupq_n_u16(0);
    uint16x8_t high = vdupq_n_u16(0);
    for (int k = 0; k < kWindow; ++k) {
      // Interleaving with zero widens to 16 bits (little-endian lanes).
      const uint8x16x2_t wide = vzipq_u8(vld1q_u8(values + c + k * stride), zero);
      low = vaddq_u16(low, vreinterpretq_u16_u8(wide.val[0]));
      high = vaddq_u16(high, vreinterpretq_u16_u8(wide.val[1]));
    }
    vst1q_u16(sums + c, low);
    vst1q_u16(sums + c + 8, high);
  }
  for (; c < count; ++c) {
    int s = 0;
    for (int k = 0; k < kWindow; ++k) s += values[c + k * stride];
    sums[c] = static_cast<uint16_t>(s);
  }
}

// sums[c] = columns[c] + … + columns[c + 4] for c = 0 … count - 1.
void WindowRowSums(const uint16_t* columns, int count, uint16_t* sums) {
  int c = 0;
  for (; c + 8 <= count; c += 8) {
    uint16x8_t s = vld1q_u16(columns + c);
    for (int k = 1; k < kWindow; ++k) s = vaddq_u16(s, vld1q_u16(columns + c + k));
    vst1q_u16(sums + c, s);
  }
  for (; c < count; ++c) {
    int s = 0;
    for (int k = 0; k < kWindow; ++k) s += columns[c + k];
    sums[c] = static_cast<uint16_t>(s);
  }
}

// The mean of a 5 x 5 window from its sum (at most 25 * 255).
int Mean(int sum) { return (sum * 5243) >> 17; }

// The bits of a whole block whose threshold lies between its darkest and
// lightest pixel: two rows per vector, each pixel below t contributing its
// bit (first pixel in the top bit), the eight bits of a row folded into
// its first byte.
void ThresholdBlock(const uint8_t* p, int stride, uint8_t t, uint8_t* out, int out_stride) {
  static const uint8_t kBits[kLanes] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                                        0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
  const uint8x16_t bits = vld1q_u8(kBits);
  const uint8x16_t threshold = vdupq_n_u8(t);
  for (int y = 0; y < kBlock; y += 2) {
    const uint8x16_t px = vcombine_u8(vld1_u8(p), vld1_u8(p + stride));
    const uint8x16_t below = vbicq_u8(bits, vcgeq_u8(px, threshold));
    // The bits are disjoint, so the sums of the folds carry nothing.
    uint16x8_t h = vreinterpretq_u16_u8(below);
    h = vsraq_n_u16(h, h, 8);
    uint32x4_t w = vreinterpretq_u32_u16(h);
    w = vsraq_n_u32(w, w, 16);
    uint64x2_t d = vreinterpretq_u64_u32(w);
    d = vsraq_n_u64(d, d, 32);
    out[0] = static_cast<uint8_t>(vgetq_lane_u64(d, 0));
    out[out_stride] = static_cast<uint8_t>(vgetq_lane_u64(d, 1));
    p += 2 * stride;
    out += 2 * out_stride;
  }
}

// The bits of pixels x0 … x1 - 1 of rows y0 … y1 - 1 against threshold t,
// one pixel at a time (the partial blocks at the right and bottom edges).
void ThresholdPixels(const uint8_t* pixels, int width, int x0, int x1, int y0, int y1, int t,
                     uint8_t* out, int out_stride) {
  for (int y = y0; y < y1; ++y) {
    const uint8_t* line = pixels + static_cast<size_t>(y) * width;
    uint8_t* bits = out + static_cast<size_t>(y) * out_stride;
    for (int x = x0; x < x1; ++x) {
      if (line[x] < t) bits[x >> 3] = static_cast<uint8_t>(bits[x >> 3] | (0x80 >> (x & 7)));
    }
  }
}

}  // namespace

Pix* BinarizeNEON(Pix* grey) {
  if (grey == nullptr || grey->data == nullptr) return nullptr;
  const int width = grey->width;
  const int height = grey->height;
  if (width < kMinSize || height < kMinSize) return nullptr;
  const uint8_t* pixels = grey->data;
  const int bw = width / kBlock;
  const int bh = height / kBlock;
  const size_t blocks = static_cast<size_t>(bw) * bh;

  // Block values, row by row: ranges and (non-flat) sums with the vector
  // kernels, then the values in order, since a flat block may take the
  // average of its upper and left neighbours.
  std::vector<uint8_t> lo(blocks), hi(blocks), values(blocks);
  std::vector<uint16_t> sums(bw + kLanes);
  std::vector<uint8_t> guess(bw + kLanes);
  for (int by = 0; by < bh; ++by) {
    const uint8_t* top = pixels + static_cast<size_t>(by) * kBlock * width;
    uint8_t* row_lo = lo.data() + static_cast<size_t>(by) * bw;
    uint8_t* row_hi = hi.data() + static_cast<size_t>(by) * bw;
    BlockRowRanges(top, width, bw, row_lo, row_hi);
    BlockRowSums(top, width, bw, row_lo, row_hi, sums.data());
    uint8_t* row = values.data() + static_cast<size_t>(by) * bw;
    ResolveRow(row_lo, row_hi, sums.data(), by > 0 ? row - bw : nullptr, bw, guess.data(), row);
  }

  // The sums of the 5 x 5 windows, kept whole: a window's mean is
  // sum / 25, and the tests below compare sums with multiples of 25, so
  // only the blocks whose pixels are compared one by one need the
  // division. They are kept apart from the block values, which the
  // windows below still read.
  const int window_rows = bh - kWindow + 1;
  const int window_columns = bw - kWindow + 1;
  std::vector<uint16_t> windows(static_cast<size_t>(window_rows) * window_columns + kLanes);
  std::vector<uint16_t> column_sums(bw + kLanes);
  for (int r = 0; r < window_rows; ++r) {
    WindowColumnSums(values.data() + static_cast<size_t>(r) * bw, bw, bw, column_sums.data());
    WindowRowSums(column_sums.data(), window_columns,
                  windows.data() + static_cast<size_t>(r) * window_columns);
  }

  Pix* out = new Pix;
  out->depth = 1;
  out->width = width;
  out->height = height;
  out->stride = (width + 7) / 8;
  const int stride = out->stride;
  const size_t out_size = static_cast<size_t>(height) * stride;
  out->data = new unsigned char[out_size];
  std::memset(out->data, 0, out_size);

  // The window of each block column of a block row: the window centred on
  // the block, moved inwards at the borders (the partial column at the
  // right edge uses the last one). A pixel p is black when p < sum / 25,
  // that is when 25 (p + 1) <= sum: a whole block stays white when
  // sum < 25 (lo + 1) and turns black when sum >= 25 (hi + 1).
  const int block_columns = (width + kBlock - 1) / kBlock;
  std::vector<uint16_t> row_windows(block_columns + kLanes);
  const uint8x16_t zero = vdupq_n_u8(0);
  for (int by = 0; by * kBlock < height; ++by) {
    const uint16_t* window_row =
        windows.data() + static_cast<size_t>(Clamp(by - 2, 0, bh - kWindow)) * window_columns;
    // Block column bx takes window bx - 2, clamped to 0 … bw - 5.
    row_windows[0] = row_windows[1] = window_row[0];
    std::memcpy(row_windows.data() + 2, window_row, sizeof(uint16_t) * (bw - 4));
    for (int bx = bw - 2; bx < block_columns; ++bx) row_windows[bx] = window_row[bw - kWindow];
    const int y0 = by * kBlock;
    if (by >= bh) {
      // The partial block row at the bottom edge.
      for (int bx = 0; bx < block_columns; ++bx) {
        const int x1 = (bx + 1) * kBlock < width ? (bx + 1) * kBlock : width;
        ThresholdPixels(pixels, width, bx * kBlock, x1, y0, height, Mean(row_windows[bx]),
                        out->data, stride);
      }
      continue;
    }
    const uint8_t* row_lo = lo.data() + static_cast<size_t>(by) * bw;
    const uint8_t* row_hi = hi.data() + static_cast<size_t>(by) * bw;
    const uint8_t* top = pixels + static_cast<size_t>(y0) * width;
    uint8_t* out_top = out->data + static_cast<size_t>(y0) * stride;
    for (int bx0 = 0; bx0 < bw; bx0 += kLanes) {
      if (bx0 + kLanes <= bw) {
        // Sixteen blocks at once: all white?
        const uint8x16x2_t lo16 = vzipq_u8(vld1q_u8(row_lo + bx0), zero);
        const uint16x8_t one = vdupq_n_u16(1);
        const int16x8_t limit0 = vreinterpretq_s16_u16(
            vmulq_n_u16(vaddq_u16(vreinterpretq_u16_u8(lo16.val[0]), one), 25));
        const int16x8_t limit1 = vreinterpretq_s16_u16(
            vmulq_n_u16(vaddq_u16(vreinterpretq_u16_u8(lo16.val[1]), one), 25));
        const int16x8_t sum0 = vreinterpretq_s16_u16(vld1q_u16(row_windows.data() + bx0));
        const int16x8_t sum1 = vreinterpretq_s16_u16(vld1q_u16(row_windows.data() + bx0 + 8));
        const uint64x2_t white = vreinterpretq_u64_u16(
            vandq_u16(vcltq_s16(sum0, limit0), vcltq_s16(sum1, limit1)));
        if ((vgetq_lane_u64(white, 0) & vgetq_lane_u64(white, 1)) == ~0ULL) continue;
      }
      const int bx1 = bx0 + kLanes < bw ? bx0 + kLanes : bw;
      for (int bx = bx0; bx < bx1; ++bx) {
        const int sum = row_windows[bx];
        if (sum < 25 * (row_lo[bx] + 1)) continue;
        uint8_t* bits = out_top + bx;
        if (sum >= 25 * (row_hi[bx] + 1)) {
          for (int y = 0; y < kBlock; ++y) bits[y * stride] = 0xFF;
        } else {
          ThresholdBlock(top + bx * kBlock, width, static_cast<uint8_t>(Mean(sum)), bits, stride);
        }
      }
    }
    if (block_columns > bw) {
      // The partial block at the right edge.
      ThresholdPixels(pixels, width, bw * kBlock, width, y0, y0 + kBlock, Mean(row_windows[bw]),
                      out->data, stride);
    }
  }
  return out;
}

}  // namespace quillon
