// Bilinear resampling of an 8-bit image onto the grid of a 16-bit image
// through an affine or a projective map, in 16.16 fixed point. Each
// destination pixel p is taken relative to a centre and mapped into the
// source; pixels whose sample would leave the source receive a chosen
// out-of-border value. When the whole destination maps inside the source a
// loop without per-pixel bounds tests runs.
#ifndef VISTREL_ALIGNMENT_IMAGE_WARP_H_
#define VISTREL_ALIGNMENT_IMAGE_WARP_H_

#include <cstdint>

#include <Eigen/Core>

#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {

// The 16.16 value of f, rounded half away from zero (the sum formed in
// float, then truncated). Values beyond the int32 range saturate and NaN
// gives 0.
int32_t ToFixed16(float f);

// The grey level at the 16.16 position (sx, sy): the integer part of the
// bilinear interpolation of the 2 x 2 block whose top-left pixel is
// (sx >> 16, sy >> 16). The caller keeps that block inside src.
inline int SampleBilinear16(const NTSubImage<unsigned char>& src, int32_t sx, int32_t sy) {
  const int ix = static_cast<short>(sx >> 16);
  const int iy = static_cast<short>(sy >> 16);
  const int32_t fx = sx & 0xFFFF;
  const int32_t fy = sy & 0xFFFF;
  const unsigned char* r0 = src.Row(iy) + ix;
  const unsigned char* r1 = r0 + src.stride;
  const int32_t top = r0[0] * (65536 - fx) + r0[1] * fx;
  const int32_t bottom = r1[0] * (65536 - fx) + r1[1] * fx;
  return static_cast<int>((static_cast<int64_t>(top) * (65536 - fy) +
                           static_cast<int64_t>(bottom) * fy + 0x8000) >> 32);
}

// Destination pixel p samples the source at A * (p - center) + t. Returns
// 0 for a null dst (nothing written) and when the whole destination mapped
// inside the source; otherwise the number of pixels that received
// out_of_border. Instantiated for <unsigned char, short>.
template <typename S, typename D>
int WarpImage(const NTSubImage<S>& src, const Eigen::Matrix<float, 2, 2, Eigen::RowMajor>& A,
              const Eigen::Matrix<float, 2, 1>& t, D out_of_border,
              const Eigen::Matrix<float, 2, 1>& center, NTSubImage<D>* dst);

// Destination pixel p samples the source at (X / Z, Y / Z) with
// (X, Y, Z) = H * (p.x - center.x, p.y - center.y, 1). Results as for
// WarpImage; a pixel with Z = 0 is out of border. Instantiated for
// <unsigned char, short>.
template <typename S, typename D>
int PerspectiveWarpImage(const NTSubImage<S>& src,
                         const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>& H, D out_of_border,
                         const Eigen::Matrix<float, 2, 1>& center, NTSubImage<D>* dst);

template <>
int WarpImage<unsigned char, short>(const NTSubImage<unsigned char>& src,
                                    const Eigen::Matrix<float, 2, 2, Eigen::RowMajor>& A,
                                    const Eigen::Matrix<float, 2, 1>& t, short out_of_border,
                                    const Eigen::Matrix<float, 2, 1>& center,
                                    NTSubImage<short>* dst);
template <>
int PerspectiveWarpImage<unsigned char, short>(
    const NTSubImage<unsigned char>& src, const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>& H,
    short out_of_border, const Eigen::Matrix<float, 2, 1>& center, NTSubImage<short>* dst);

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_IMAGE_WARP_H_
