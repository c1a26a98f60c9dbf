/*
 * Shrinks images by two or four in each direction and splits interleaved byte pairs into two
 * planes, with NEON doing the bulk of the work. Each entry point tests its pointers and sizes
 * before it writes a pixel; a null destination returns false silently, a wrong size also logs. The
 * vector loops then take 8 destination pixels per step (16 pairs for the split) and stop at the
 * last full block. What remains goes to the scalar kernels, so no vector load or store runs past
 * the columns a block covers.
 */
#include "alignment/neon/image_sampler_neon.h"

#include <cstddef>
#include <cstdint>

#include "alignment/image_sampler.h"
#include "foundation/android_log_stream.h"
#include "platform/neon.h"

namespace vistrel {
namespace client_vision {
namespace image_sampler {
namespace {

// The checks shared by both HalfSampleSIMD forms; false when logged.
template <typename T>
bool HalfSampleSizesOk(const NTSubImage<T>& src, const NTSubImage<T>& dst,
                       bool print_size) {
  // Rows are consumed in pairs, so an odd last row would have no partner. Width is not tested
  // here: the shift below drops an odd column, so a source 17 wide needs a destination 8 wide.
  if ((src.height & 1) != 0) {
    aout << "Can't downsample. ";
    if (print_size) aout << "[" << src.width << " " << src.height << "] ";
    aout << "Y size has to be a multiple of 2!" << aendl;
    return false;
  }
  if (dst.width != (src.width >> 1) || dst.height != (src.height >> 1)) {
    aout << "Can't downsample. " << "Destination size has to be half the source size."
         << aendl;
    return false;
  }
  return true;
}

// The destination columns from first on, left over by the vector steps,
// by the reference kernel on the views of those columns.
template <typename T>
void HalfSampleRemainingColumns(const NTSubImage<T>& src, int first, NTSubImage<T>* dst) {
  if (first >= dst->width) return;
  // Destination column x reads source columns 2x and 2x + 1, so both views must start at matching
  // places. With a destination 13 wide, first is 8: the source view starts at column 16 and is 10
  // wide, giving the last 5 columns.
  const NTSubImage<T> rest_src = src.SubView(2 * first, 0, 2 * (dst->width - first), src.height);
  NTSubImage<T> rest_dst = dst->SubView(first, 0, dst->width - first, dst->height);
  HalfSample<T, T>(rest_src, &rest_dst);
}

}  // namespace

bool HalfSampleSIMD(const NTSubImage<unsigned char>& src, NTSubImage<unsigned char>* dst) {
  if (dst == nullptr) return false;
  if (!HalfSampleSizesOk(src, *dst, true)) return false;
  // Rounded down to a multiple of 8, so 13 gives 8 and widths below 8 skip the vector loop
  // entirely.
  const int vector_width = dst->width & ~7;
  for (int y = 0; y < dst->height; ++y) {
    const unsigned char* top = src.data + static_cast<std::ptrdiff_t>(2 * y) * src.stride;
    const unsigned char* bottom = top + src.stride;
    unsigned char* out = dst->data + static_cast<std::ptrdiff_t>(y) * dst->stride;
    for (int x = 0; x < vector_width; x += 8) {
      // Pairwise sums of 16 source columns in each row, at most 4 x 255.
      uint16x8_t sum = vpaddlq_u8(vld1q_u8(top + 2 * x));
      sum = vpadalq_u8(sum, vld1q_u8(bottom + 2 * x));
      // The narrowing shift truncates instead of rounding: a block summing to 1019 gives 254.
      vst1_u8(out + x, vshrn_n_u16(sum, 2));
    }
  }
  HalfSampleRemainingColumns(src, vector_width, dst);
  return true;
}

bool HalfSampleSIMD(const NTSubImage<short>& src, NTSubImage<short>* dst) {
  if (dst == nullptr) return false;
  if (!HalfSampleSizesOk(src, *dst, false)) return false;
  const int vector_width = dst->width & ~7;
  for (int y = 0; y < dst->height; ++y) {
    const short* top = src.data + static_cast<std::ptrdiff_t>(2 * y) * src.stride;
    const short* bottom = top + src.stride;
    short* out = dst->data + static_cast<std::ptrdiff_t>(y) * dst->stride;
    for (int x = 0; x < vector_width; x += 8) {
      const int16_t* t = top + 2 * x;
      const int16_t* b = bottom + 2 * x;
      // Widened to 32 bits because four 16-bit values can sum to 131068. The later shift rounds
      // towards minus infinity, so a sum of -5 gives -2.
      int32x4_t low = vpaddlq_s16(vld1q_s16(t));
      low = vpadalq_s16(low, vld1q_s16(b));
      int32x4_t high = vpaddlq_s16(vld1q_s16(t + 8));
      high = vpadalq_s16(high, vld1q_s16(b + 8));
      // The mean of four 16-bit values fits 16 bits.
      vst1q_s16(out + x, vcombine_s16(vshrn_n_s32(low, 2), vshrn_n_s32(high, 2)));
    }
  }
  HalfSampleRemainingColumns(src, vector_width, dst);
  return true;
}

bool QuadSampleSIMD(const NTBasicImage<unsigned char>& src, NTBasicImage<unsigned char>* dst) {
  if (dst == nullptr) return false;
  if ((src.width & 3) != 0) {
    aout << "Can't downsample. " << "X size has to be a multiple of 4!" << aendl;
    return false;
  }
  if ((src.height & 3) != 0) {
    aout << "Can't downsample. " << "Y size has to be a multiple of 4!" << aendl;
    return false;
  }
  if (dst->width != (src.width >> 2) || dst->height != (src.height >> 2)) {
    aout << "Can't downsample. " << "Destination size has to be the source size / 4."
         << aendl;
    return false;
  }
  const int width = dst->width;
  const std::ptrdiff_t stride = src.stride;
  int x = 0;
  // Works down the full height in strips 8 destination columns wide; x ends at the first column
  // not covered.
  for (; x + 8 <= width; x += 8) {
    for (int y = 0; y < dst->height; ++y) {
      const unsigned char* p = src.data + static_cast<std::ptrdiff_t>(4 * y) * stride + 4 * x;
      // Lane k of `left` sums columns 2k and 2k + 1 of the first 16 over
      // the four rows, `right` the same for the second 16; at most 8 x 255.
      uint16x8_t left = vdupq_n_u16(0);
      uint16x8_t right = vdupq_n_u16(0);
      for (int r = 0; r < 4; ++r) {
        left = vpadalq_u8(left, vld1q_u8(p));
        right = vpadalq_u8(right, vld1q_u8(p + 16));
        p += stride;
      }
      // Adding neighbouring lanes turns two-column sums into full 4 x 4 block sums. These reach at
      // most 16 x 255 = 4080, which fits 16 bits, and the shift by 4 brings them back to 0..255.
      const uint16x4_t left_sums = vpadd_u16(vget_low_u16(left), vget_high_u16(left));
      const uint16x4_t right_sums = vpadd_u16(vget_low_u16(right), vget_high_u16(right));
      vst1_u8(dst->data + static_cast<std::ptrdiff_t>(y) * dst->stride + x,
              vshrn_n_u16(vcombine_u16(left_sums, right_sums), 4));
    }
  }
  if (x < width) {
    const NTSubImage<unsigned char> rest_src = src.SubView(4 * x, 0, 4 * (width - x), src.height);
    NTSubImage<unsigned char> rest_dst = dst->SubView(x, 0, width - x, dst->height);
    QuadSample<unsigned char, unsigned char>(rest_src, &rest_dst);
  }
  return true;
}

bool SeparateInterleavedSIMD(const NTBasicImage<unsigned char>& src,
                             NTBasicImage<unsigned char>* first,
                             NTBasicImage<unsigned char>* second) {
  if (first == nullptr || second == nullptr) return false;
  // Only pixel totals are compared, in 64 bits, so the shapes may differ. The buffers are then
  // walked as single runs from data, which requires rows without gaps between them.
  const int64_t n = static_cast<int64_t>(first->width) * first->height;
  if (static_cast<int64_t>(src.width) * src.height != 2 * n ||
      static_cast<int64_t>(second->width) * second->height != n) {
    aout << "separateInterleavedSIMD(): wrong image sizes!" << aendl;
    return false;
  }
  const unsigned char* in = src.data;
  unsigned char* a = first->data;
  unsigned char* b = second->data;
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8x16x2_t pair = vld2q_u8(in + 2 * i);
    vst1q_u8(a + i, pair.val[0]);
    vst1q_u8(b + i, pair.val[1]);
  }
  // At most 15 pairs remain: for n = 20, i is 16 and 4 pairs are read from byte 32 on.
  SeparateInterleavedRow(in + 2 * i, a + i, b + i, n - i);
  return true;
}

}  // namespace image_sampler
}  // namespace client_vision
}  // namespace vistrel
