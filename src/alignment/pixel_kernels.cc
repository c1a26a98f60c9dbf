/*
 * Runs the scalar pixel kernels in two layers: whole-image functions check for null and compare
 * sizes, then walk the rows and hand each one to a row function that does the arithmetic. Row
 * functions check nothing, so their callers must pass valid pointers and counts. The gradient and
 * the border fill work on the pixels directly. The blur overwrites its own input, so its result
 * depends on the order in which rows are visited.
 */
#include "alignment/pixel_kernels.h"

#include <cstddef>
#include <cstdint>

#include "foundation/android_log_stream.h"

namespace vistrel {
namespace client_vision {
namespace {

inline void SetGradient(GradientPixel* g, int gx, int gy) {
  g->data[0] = gx;
  g->data[1] = gy;
}

// The 5-tap blur of one window centred on p2, each tap group truncated on
// its own; the centre stays where the blurred value exceeds t.
inline short BlurTap(int p0, int p1, int p2, int p3, int p4, int t) {
  // The truncated groups can lose a little: five taps of 100 give 37 + 50 + 12 = 99, while five
  // taps of 16 give exactly 16. The weights sum to one, so s fits a short for any short taps.
  const int s = ((3 * p2) >> 3) + ((p1 + p3) >> 2) + ((p0 + p4) >> 4);
  return static_cast<short>(s > t ? p2 : s);
}

}  // namespace

// The shift rounds toward minus infinity: a = 10, b = 13, offset 0 and shift 1 give -3 >> 1 = -2.
// The cast to C does not saturate, so a difference beyond the range of C keeps only its low bits.
template <typename A, typename B, typename C>
void SubtractRow(const A* a, const B* b, int offset, int shift, C* out, int n) {
  for (int x = 0; x < n; ++x) {
    out[x] = static_cast<C>((static_cast<int>(a[x]) - (static_cast<int>(b[x]) + offset)) >> shift);
  }
}

// The template bodies are in this source file, so other files can link only to the type
// combinations instantiated here; a new combination needs its own line.
template void SubtractRow<short, unsigned char, short>(const short*, const unsigned char*, int,
                                                       int, short*, int);
template void SubtractRow<short, short, short>(const short*, const short*, int, int, short*,
                                               int);
template void SubtractRow<unsigned char, unsigned char, short>(const unsigned char*,
                                                               const unsigned char*, int, int,
                                                               short*, int);

// Operands are widened as signed values before they become unsigned, which keeps the sign right:
// -3 times 4 wraps to the bit pattern of -12.
template <typename A, typename B, typename C>
void MultiplyRow(const A* a, const B* b, C* out, int n) {
  for (int x = 0; x < n; ++x) {
    // Unsigned arithmetic wraps where the signed product would overflow.
    out[x] = static_cast<C>(static_cast<uint32_t>(static_cast<int32_t>(a[x])) *
                            static_cast<uint32_t>(static_cast<int32_t>(b[x])));
  }
}

template void MultiplyRow<int, int, int>(const int*, const int*, int*, int);
template void MultiplyRow<short, short, int>(const short*, const short*, int*, int);

void BlurColumnsRow(short* row0, const short* row1, const short* row2, const short* row3,
                    const short* row4, short threshold, int n) {
  for (int x = 0; x < n; ++x) {
    row0[x] = BlurTap(row0[x], row1[x], row2[x], row3[x], row4[x], threshold);
  }
}

// Reads n + 4 pixels to write n, so the caller passes a count four below the row width. A count of
// zero or less writes nothing.
void BlurRow(const short* in, short threshold, short* out, int n) {
  for (int x = 0; x < n; ++x) {
    out[x] = BlurTap(in[x], in[x + 1], in[x + 2], in[x + 3], in[x + 4], threshold);
  }
}

// The comparison is strict: a pixel equal to threshold stays as it is.
void FillAboveThresholdRow(short threshold, short value, short* p, int n) {
  for (int x = 0; x < n; ++x) p[x] = p[x] > threshold ? value : p[x];
}

// Two comparisons suffice, since a equal to both out and b makes b and out equal too.
bool SubtractionSizesMatch(const NTImageRef& a, const NTImageRef& b, const NTImageRef& out) {
  if (a == out && a == b) return true;
  aout << "wrong image sizes in image subtraction!" << aendl;
  return false;
}

bool MultiplicationSizesMatch(const NTImageRef& a, const NTImageRef& b,
                              const NTImageRef& out) {
  if (a == out && a == b) return true;
  aout << "wrong image sizes in image multiplication!" << aendl;
  return false;
}

template <typename T>
void ComputeFullGradient(const NTSubImage<T>& src, NTSubImage<GradientPixel>* grad) {
  if (grad == nullptr || !SameSize(src, *grad)) return;
  const int width = src.width;
  const int height = src.height;
  if (width <= 0 || height <= 0) return;
  if (width < 3 || height < 3) {
    // No neighbour on both sides along an axis shorter than 3 pixels: the
    // gradient along it is 0, the other one is formed as usual.
    for (int y = 0; y < height; ++y) {
      // On an axis shorter than 3 the clamped index can fall outside the image (height 1 gives yc
      // = 1). The conditions on width and height below keep it from being used to read a pixel.
      const int yc = y < 1 ? 1 : (y > height - 2 ? height - 2 : y);
      for (int x = 0; x < width; ++x) {
        const int xc = x < 1 ? 1 : (x > width - 2 ? width - 2 : x);
        const int gx = width < 3 ? 0
                                 : static_cast<int>(src.Row(y)[xc + 1]) -
                                       static_cast<int>(src.Row(y)[xc - 1]);
        const int gy = height < 3 ? 0
                                  : static_cast<int>(src.Row(yc + 1)[x]) -
                                        static_cast<int>(src.Row(yc - 1)[x]);
        SetGradient(&grad->Row(y)[x], gx, gy);
      }
    }
    return;
  }
  for (int y = 0; y < height; ++y) {
    // Rows 0 and height-1 take the vertical difference of their neighbour.
    const int yc = y < 1 ? 1 : (y > height - 2 ? height - 2 : y);
    const T* s = src.Row(y);
    // With height 5, row 0 gets yc = 1 and reads rows 0 and 2, while row 4 gets yc = 3 and reads
    // rows 2 and 4.
    const T* up = src.Row(yc - 1);
    const T* down = src.Row(yc + 1);
    GradientPixel* g = grad->Row(y);
    for (int x = 1; x < width - 1; ++x) {
      SetGradient(&g[x], static_cast<int>(s[x + 1]) - static_cast<int>(s[x - 1]),
                  static_cast<int>(down[x]) - static_cast<int>(up[x]));
    }
    // Must follow the loop, because both border columns copy a gx it has just written. Width is at
    // least 3 here, so column 1 exists; at width 3 both borders copy that column.
    SetGradient(&g[0], g[1].data[0], static_cast<int>(down[0]) - static_cast<int>(up[0]));
    SetGradient(&g[width - 1], g[width - 2].data[0],
                static_cast<int>(down[width - 1]) - static_cast<int>(up[width - 1]));
  }
}

template void ComputeFullGradient<unsigned char>(const NTSubImage<unsigned char>&,
                                                 NTSubImage<GradientPixel>*);
template void ComputeFullGradient<short>(const NTSubImage<short>&, NTSubImage<GradientPixel>*);

template <typename A, typename B, typename C>
bool ImageSubtract(const NTSubImage<A>& a, const NTSubImage<B>& b, short offset,
                   unsigned int shift, NTSubImage<C>* out) {
  // Tested first because the size check below dereferences out.
  if (out == nullptr) return false;
  if (!SubtractionSizesMatch(a.size(), b.size(), out->size())) return false;
  // An arithmetic shift of a 32-bit value by 31 already leaves only its sign.
  const int s = shift > 31u ? 31 : static_cast<int>(shift);
  for (int y = 0; y < a.height; ++y) {
    SubtractRow(a.Row(y), b.Row(y), offset, s, out->Row(y), a.width);
  }
  return true;
}

template bool ImageSubtract<short, unsigned char, short>(const NTSubImage<short>&,
                                                         const NTSubImage<unsigned char>&,
                                                         short, unsigned int,
                                                         NTSubImage<short>*);
template bool ImageSubtract<short, short, short>(const NTSubImage<short>&,
                                                 const NTSubImage<short>&, short,
                                                 unsigned int, NTSubImage<short>*);
template bool ImageSubtract<unsigned char, unsigned char, short>(
    const NTSubImage<unsigned char>&, const NTSubImage<unsigned char>&, short, unsigned int,
    NTSubImage<short>*);

// For int inputs out may be the same view as a or b, since each pixel is read before its own
// product is stored.
template <typename A, typename B, typename C>
bool ImageMultiply(const NTSubImage<A>& a, const NTSubImage<B>& b, NTSubImage<C>* out) {
  if (out == nullptr) return false;
  if (!MultiplicationSizesMatch(a.size(), b.size(), out->size())) return false;
  for (int y = 0; y < a.height; ++y) MultiplyRow(a.Row(y), b.Row(y), out->Row(y), a.width);
  return true;
}

template bool ImageMultiply<int, int, int>(const NTSubImage<int>&, const NTSubImage<int>&,
                                           NTSubImage<int>*);
template bool ImageMultiply<short, short, int>(const NTSubImage<short>&,
                                               const NTSubImage<short>&, NTSubImage<int>*);

// Each pass shifts the image by two, the vertical one up and the horizontal one back down, so the
// blur needs no second buffer and the result ends up where its windows are centred.
bool GaussianBlurApprox5(short threshold, NTSubImage<short>* image) {
  if (image == nullptr) return false;
  const int width = image->width;
  const int height = image->height;
  if (height < 5) return true;
  // Vertical pass, top down: row r receives the window centred on row r+2.
  // Row r is read before it is written, rows below it are still the input.
  for (int r = 0; r + 4 < height; ++r) {
    BlurColumnsRow(image->Row(r), image->Row(r + 1), image->Row(r + 2), image->Row(r + 3),
                   image->Row(r + 4), threshold, width);
  }
  // Horizontal pass, bottom up: row r is blurred into row r+2, which no
  // later step reads.
  for (int r = height - 5; r >= 0; --r) {
    // With height 7 this blurs row 2 into 4, 1 into 3, then 0 into 2. Going top down, row 0 would
    // overwrite row 2 before it was read. The column offset of 2 puts each result under the centre
    // of its window; below 5 columns the count is not positive and nothing is written.
    BlurRow(image->Row(r), threshold, image->Row(r + 2) + 2, width - 4);
  }
  return true;
}

bool FillPixelsAboveThreshold(short threshold, short value, NTSubImage<short>* image) {
  if (image == nullptr) return false;
  for (int y = 0; y < image->height; ++y) {
    FillAboveThresholdRow(threshold, value, image->Row(y), image->width);
  }
  return true;
}

template <typename T>
void FillBordersWithValue(T value, NTSubImage<T>* image) {
  if (image == nullptr || image->width <= 0 || image->height <= 0) return;
  const int width = image->width;
  const int height = image->height;
  T* top = image->Row(0);
  T* bottom = image->Row(height - 1);
  // The corners are written here, so the side loop below skips the first and last rows. For a
  // single-row image top and bottom are the same row and the side loop does not run.
  for (int x = 0; x < width; ++x) {
    top[x] = value;
    bottom[x] = value;
  }
  for (int y = 1; y < height - 1; ++y) {
    T* p = image->Row(y);
    p[0] = value;
    // In an image one pixel wide this is the same pixel as p[0].
    p[width - 1] = value;
  }
}

template void FillBordersWithValue<short>(short, NTSubImage<short>*);

}  // namespace client_vision
}  // namespace vistrel
