// The 4 x 4 block average, written with NEON intrinsics only.
#include "foundation/image.h"
#include "platform/neon.h"

namespace vistrel {

template <>
void Image<unsigned char>::Downsample32ColumnsNeon(const unsigned char* src,
                                                   int src_stride, int column) {
  const unsigned char* block_row = src + 4 * column;
  for (int y = 0; y < height_; ++y) {
    const unsigned char* p = block_row + 4 * y * src_stride;
    // Pairwise sums of the 4 rows: lane k of `left` is the sum of source
    // columns 2k and 2k + 1 (of the first 16), `right` the same for the
    // second 16. At most 8 x 255 per lane.
    uint16x8_t left = vdupq_n_u16(0);
    uint16x8_t right = vdupq_n_u16(0);
    for (int r = 0; r < 4; ++r) {
      left = vpadalq_u8(left, vld1q_u8(p));
      right = vpadalq_u8(right, vld1q_u8(p + 16));
      p += src_stride;
    }
    // Adjacent pairs of pairs: the 16-pixel sums of 8 blocks, at most 4080.
    const uint16x4_t left_sums = vpadd_u16(vget_low_u16(left), vget_high_u16(left));
    const uint16x4_t right_sums =
        vpadd_u16(vget_low_u16(right), vget_high_u16(right));
    vst1_u8(image_data_ + y * stride_ + column,
            vshrn_n_u16(vcombine_u16(left_sums, right_sums), 4));
  }
}

template <>
void Image<unsigned char>::DownsampleAveragedNeon(const unsigned char* src,
                                                  int src_stride) {
  // A step writes 8 columns; a narrower image has no room for one.
  if (width_ < 8) return;
  int column = 0;
  for (; column + 8 <= width_; column += 8) {
    Downsample32ColumnsNeon(src, src_stride, column);
  }
  if (column < width_) Downsample32ColumnsNeon(src, src_stride, width_ - 8);
}

}  // namespace vistrel
