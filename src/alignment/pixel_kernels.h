// Whole-image pixel kernels on NT image views: gradients, subtraction,
// multiplication, an approximate 5 x 5 Gaussian blur, thresholded fills and
// border fills. Inputs and outputs of a kernel must have equal sizes unless
// stated otherwise; a size mismatch is logged to aout and gives false, a
// null output gives a silent false.
//
// The scalar kernels here are the reference; their vector twins live in
// alignment/neon/. Each kernel with a twin is built on a reference row
// (below): the scalar kernel runs it on every row, the twin runs its vector
// steps on the leading part of a row and the reference row on the columns
// that remain, so the scalar formula is written once. Callers choose a twin
// by the NEON flag of NTGlobals, read once per call.
#ifndef VISTREL_ALIGNMENT_PIXEL_KERNELS_H_
#define VISTREL_ALIGNMENT_PIXEL_KERNELS_H_

#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {

using GradientPixel = PlainOldMatrix<int, 2, 1>;

// The size rule of subtraction and multiplication, shared by their scalar
// and vector forms: a, b and out of one size; otherwise the kernel's message
// is logged and false returned.
bool SubtractionSizesMatch(const NTImageRef& a, const NTImageRef& b, const NTImageRef& out);
bool MultiplicationSizesMatch(const NTImageRef& a, const NTImageRef& b,
                              const NTImageRef& out);

// Central differences, not halved: gx(x, y) = src(x+1, y) - src(x-1, y) and
// gy(x, y) = src(x, y+1) - src(x, y-1); the border columns take the gx of
// their neighbour column, the border rows the gy of their neighbour row.
// Along an axis shorter than 3 pixels (no neighbour on both sides) the
// gradient is 0. A null grad or a size mismatch leaves grad unwritten.
// T = unsigned char or short.
template <typename T>
void ComputeFullGradient(const NTSubImage<T>& src, NTSubImage<GradientPixel>* grad);

// out = (short)((a - (b + offset)) >> shift), computed in 32-bit int with an
// arithmetic shift (shifts above 31 act as 31). (A, B, C) = (short,
// unsigned char, short), (short, short, short), (unsigned char, unsigned
// char, short).
template <typename A, typename B, typename C>
bool ImageSubtract(const NTSubImage<A>& a, const NTSubImage<B>& b, short offset,
                   unsigned int shift, NTSubImage<C>* out);

// out = a * b as a 32-bit product (wrapping). (A, B, C) = (int, int, int),
// (short, short, int).
template <typename A, typename B, typename C>
bool ImageMultiply(const NTSubImage<A>& a, const NTSubImage<B>& b, NTSubImage<C>* out);

// In place, a 5 x 5 binomial blur (1 4 6 4 1 / 16 per axis) in two passes,
// each tap group truncated on its own; a pass keeps the centre value where
// its blurred value exceeds threshold. The vertical pass stores the result
// of the window centred on row r + 2 in row r; the horizontal pass then
// blurs those rows into rows 2 .. height-3, columns 2 .. width-3, which hold
// the blurred image. The outer two rows and columns are not meaningful
// afterwards. Fewer than 5 rows: unchanged; fewer than 5 columns: the
// vertical pass only. A null image gives false.
bool GaussianBlurApprox5(short threshold, NTSubImage<short>* image);

// In place, every pixel above threshold becomes value. Null image: false.
bool FillPixelsAboveThreshold(short threshold, short value, NTSubImage<short>* image);

// Sets row 0, row height-1, column 0 and column width-1 to value.
template <typename T>
void FillBordersWithValue(T value, NTSubImage<T>* image);

// The reference rows, each over n pixels from the given pointers.

// out[x] = (C)((a[x] - (b[x] + offset)) >> shift), with shift in 0 .. 31.
template <typename A, typename B, typename C>
void SubtractRow(const A* a, const B* b, int offset, int shift, C* out, int n);

// out[x] = a[x] * b[x] as a wrapping 32-bit product.
template <typename A, typename B, typename C>
void MultiplyRow(const A* a, const B* b, C* out, int n);

// The blur's vertical pass: row0[x] becomes the 5-tap blur of
// row0[x] .. row4[x] (rows top to bottom), or row2[x] where the blurred
// value exceeds threshold. row0 is read before it is written.
void BlurColumnsRow(short* row0, const short* row1, const short* row2, const short* row3,
                    const short* row4, short threshold, int n);

// The blur's horizontal pass: out[x] becomes the 5-tap blur of
// in[x] .. in[x + 4], or in[x + 2] where the blurred value exceeds threshold.
void BlurRow(const short* in, short threshold, short* out, int n);

// p[x] becomes value where it exceeds threshold.
void FillAboveThresholdRow(short threshold, short value, short* p, int n);

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_PIXEL_KERNELS_H_
