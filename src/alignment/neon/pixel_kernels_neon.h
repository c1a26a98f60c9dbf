// Vector forms of the pixel kernels, and the kernels that only exist in
// vector form (value shifts, copies, the 8-bit gradient). A twin finishes
// the columns left over by its vector steps with the reference row of
// alignment/pixel_kernels.h, so results do not depend on the width; the
// vector-only kernels, which have no reference form, finish them with a
// plain loop of their own.
#ifndef VISTREL_ALIGNMENT_NEON_PIXEL_KERNELS_NEON_H_
#define VISTREL_ALIGNMENT_NEON_PIXEL_KERNELS_NEON_H_

#include "alignment/nt_image.h"
#include "alignment/pixel_kernels.h"

namespace vistrel {
namespace client_vision {

// ImageSubtract with shift 0, in 16-bit lanes (identical after the store).
bool ImageSubtractNEON(const NTSubImage<short>& a, const NTSubImage<unsigned char>& b,
                       short offset, NTSubImage<short>* out);
bool ImageSubtractNEON(const NTSubImage<short>& a, const NTSubImage<short>& b,
                       short offset, NTSubImage<short>* out);
bool ImageSubtractNEON(const NTSubImage<unsigned char>& a,
                       const NTSubImage<unsigned char>& b, unsigned char offset,
                       NTSubImage<short>* out);

// ImageMultiply, 4 pixels per step.
bool ImageMultiplyNEON(const NTSubImage<int>& a, const NTSubImage<int>& b,
                       NTSubImage<int>* out);
bool ImageMultiplyNEON(const NTSubImage<short>& a, const NTSubImage<short>& b,
                       NTSubImage<int>* out);

// GaussianBlurApprox5 with its sums formed in 16-bit lanes: identical to the
// scalar form while all values lie within +-10922.
bool GaussianBlurApprox5NEON(short threshold, NTSubImage<short>* image);

// FillPixelsAboveThreshold, 8 pixels per step.
bool FillPixelsAboveThresholdNEON(short threshold, short value, NTSubImage<short>* image);

// In place v = v >> shift: logical for 8-bit values (8 or more gives 0),
// arithmetic for 16-bit ones (16 or more gives 0 or -1). Null image: false.
bool ImageValueShiftRightNEON(unsigned int shift, NTSubImage<unsigned char>* image);
bool ImageValueShiftRightNEON(unsigned int shift, NTSubImage<short>* image);

// Element-wise copies: widening zero-extends, narrowing keeps the low 8
// bits. A size mismatch or a null dst gives false and writes nothing.
bool SimpleCopyImageNEON(const NTSubImage<unsigned char>& src, NTSubImage<short>* dst);
bool SimpleCopyImageNEON(const NTSubImage<short>& src, NTSubImage<unsigned char>* dst);
bool SimpleCopyImageNEON(const NTSubImage<unsigned char>& src,
                         NTSubImage<unsigned char>* dst);
bool SimpleCopyImageNEON(const NTSubImage<short>& src, NTSubImage<short>* dst);

// gx(x, y) = src(x+1, y) - src(x-1, y) for 1 <= x <= width-2 on every row,
// gy(x, y) = src(x, y+1) - src(x, y-1) for 1 <= y <= height-2 on every
// column, 0 elsewhere; then both are shifted right (arithmetic) by shift
// when it is non-zero. gx, gy and src must have equal sizes; otherwise (or
// with a null output) false, without a message.
bool ImageGradientNEON(const NTSubImage<unsigned char>& src, unsigned int shift,
                       NTSubImage<short>* gx, NTSubImage<short>* gy);

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_NEON_PIXEL_KERNELS_NEON_H_
