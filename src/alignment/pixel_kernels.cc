/*
 * Elementwise and small-neighbourhood loops over image views: gradients, differences, products, a
 * thresholded five-tap blur and fills. The routines keep no state between calls and write into
 * views the caller has already sized. Subtraction and multiplication compare sizes first and, on a
 * mismatch, log, return false and leave the output untouched, whereas the gradient and the border
 * fill return silently. The templates are defined here and instantiated explicitly, so using a
 * further pixel type from another source file needs a matching instantiation line.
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

}  // namespace

bool SubtractionSizesMatch(const NTImageRef& a, const NTImageRef& b, const NTImageRef& out) {
  // Two comparisons cover all three sizes, since b == out follows from them.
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
      // Clamping shifts a border pixel's centre inward so that both neighbours exist. On an axis
      // shorter than 3 the clamped index is unusable (height 2, y = 0 gives yc = 1, and row 2 does
      // not exist), so the height < 3 test below must come before the reads.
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
    // The horizontal difference always comes from the pixel's own row, even in the first and last
    // row, where up and down belong to the neighbouring centre.
    const T* s = src.Row(y);
    const T* up = src.Row(yc - 1);
    const T* down = src.Row(yc + 1);
    GradientPixel* g = grad->Row(y);
    for (int x = 1; x < width - 1; ++x) {
      SetGradient(&g[x], static_cast<int>(s[x + 1]) - static_cast<int>(s[x - 1]),
                  static_cast<int>(down[x]) - static_cast<int>(up[x]));
    }
    // Must follow the loop, because the end columns copy the horizontal difference just stored
    // beside them. For a row 10, 20, 40 all three pixels get 30. The width of at least 3 ensures
    // that g[1] and g[width - 2] are inner columns.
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
  if (out == nullptr) return false;
  if (!SubtractionSizesMatch(a.size(), b.size(), out->size())) return false;
  // An arithmetic shift of a 32-bit value by 31 already leaves only its sign.
  const int s = shift > 31u ? 31 : static_cast<int>(shift);
  const int width = a.width;
  const int off = offset;
  // The offset is subtracted along with b, and the shift rounds toward minus infinity: 10 - 13
  // with offset 0 and shift 1 gives -2. Each pixel depends only on its own position, so out may be
  // the same view as an input.
  for (int y = 0; y < a.height; ++y) {
    const A* pa = a.Row(y);
    const B* pb = b.Row(y);
    C* po = out->Row(y);
    for (int x = 0; x < width; ++x) {
      po[x] = static_cast<C>((static_cast<int>(pa[x]) - (static_cast<int>(pb[x]) + off)) >> s);
    }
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

template <typename A, typename B, typename C>
bool ImageMultiply(const NTSubImage<A>& a, const NTSubImage<B>& b, NTSubImage<C>* out) {
  if (out == nullptr) return false;
  if (!MultiplicationSizesMatch(a.size(), b.size(), out->size())) return false;
  const int width = a.width;
  // Two shorts multiply to at most 2^30, so wrapping concerns only the int instantiation.
  for (int y = 0; y < a.height; ++y) {
    const A* pa = a.Row(y);
    const B* pb = b.Row(y);
    C* po = out->Row(y);
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps where the signed product would overflow.
      po[x] = static_cast<C>(static_cast<uint32_t>(static_cast<int32_t>(pa[x])) *
                             static_cast<uint32_t>(static_cast<int32_t>(pb[x])));
    }
  }
  return true;
}

template bool ImageMultiply<int, int, int>(const NTSubImage<int>&, const NTSubImage<int>&,
                                           NTSubImage<int>*);
template bool ImageMultiply<short, short, int>(const NTSubImage<short>&,
                                               const NTSubImage<short>&, NTSubImage<int>*);

bool GaussianBlurApprox5(short threshold, NTSubImage<short>* image) {
  if (image == nullptr) return false;
  const int width = image->width;
  const int height = image->height;
  // Too few rows for one vertical window: the image stays as it is and the call still counts as a
  // success.
  if (height < 5) return true;
  const int t = threshold;
  // Vertical pass, top down: row r receives the window centred on row r+2.
  // Row r is read before it is written, rows below it are still the input.
  for (int r = 0; r + 4 < height; ++r) {
    short* p0 = image->Row(r);
    const short* p1 = image->Row(r + 1);
    const short* p2 = image->Row(r + 2);
    const short* p3 = image->Row(r + 3);
    const short* p4 = image->Row(r + 4);
    for (int x = 0; x < width; ++x) {
      const int c = p2[x];
      // The weights 3/8, 1/4 and 1/16 add up to 1 over the five taps, but each term is floored
      // separately, so a flat 16 stays 16 while a flat 10 becomes 3 + 5 + 1 = 9.
      const int s = ((3 * c) >> 3) + ((p1[x] + p3[x]) >> 2) + ((p0[x] + p4[x]) >> 4);
      // A sum above the threshold keeps the centre value, which stops large values from smearing:
      // with t = 100, a 10 among 10s with one outer tap of 2000 sums to 3 + 5 + 125 = 133 and
      // stays 10.
      p0[x] = static_cast<short>(s > t ? c : s);
    }
  }
  // Horizontal pass, bottom up: row r is blurred into row r+2, which no
  // later step reads.
  for (int r = height - 5; r >= 0; --r) {
    const short* q = image->Row(r);
    // The two-row shift undoes the upward shift of the vertical pass, and the two columns centre
    // the horizontal window. Finished values cover rows 2 to height - 3 and columns 2 to width -
    // 3; the frame around them holds input or intermediate values.
    short* o = image->Row(r + 2) + 2;
    for (int x = 0; x + 4 < width; ++x) {
      const int c = q[x + 2];
      const int s = ((3 * c) >> 3) + ((q[x + 1] + q[x + 3]) >> 2) + ((q[x] + q[x + 4]) >> 4);
      o[x] = static_cast<short>(s > t ? c : s);
    }
  }
  return true;
}

bool FillPixelsAboveThreshold(short threshold, short value, NTSubImage<short>* image) {
  if (image == nullptr) return false;
  const int width = image->width;
  for (int y = 0; y < image->height; ++y) {
    short* p = image->Row(y);
    for (int x = 0; x < width; ++x) {
      // The comparison is strict, so a pixel equal to the threshold keeps its value.
      p[x] = p[x] > threshold ? value : p[x];
    }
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
  for (int x = 0; x < width; ++x) {
    top[x] = value;
    bottom[x] = value;
  }
  // The corners are already written with the first and last row. A height of 1 or 2 leaves nothing
  // to do here, and at width 1 both writes hit the same pixel.
  for (int y = 1; y < height - 1; ++y) {
    T* p = image->Row(y);
    p[0] = value;
    p[width - 1] = value;
  }
}

template void FillBordersWithValue<short>(short, NTSubImage<short>*);

}  // namespace client_vision
}  // namespace vistrel
