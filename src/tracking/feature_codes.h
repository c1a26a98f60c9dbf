// The feature codes of the detector's scans, computed straight from the
// integral image: the general form for any square, and the fixed corner
// offsets of whole-pixel squares of one size. Internal to the detector.
#ifndef VISTREL_TRACKING_FEATURE_CODES_H_
#define VISTREL_TRACKING_FEATURE_CODES_H_

#include <cstdint>

#include "foundation/geometry.h"
#include "tracking/descriptor_set.h"
#include "tracking/feature_set.h"

namespace vistrel {
namespace client_vision {

// Element (x, y) of the integral image, 0 left of column 0 or above row 0.
inline unsigned int SumAt(const unsigned int* sums, int stride, int x, int y) {
  return (x < 0 || y < 0) ? 0u : sums[y * stride + x];
}

// Where a feature's halves end in the integral image, from its pixel box
// (x0, y0) - (x1, y1): the columns just left of it, at the end of its left
// half, just left of its right half and at its right edge; the rows just
// above it, at the end of its upper half, just above its lower half and at
// its bottom.
struct HalfBounds {
  int left_edge, left_end, right_edge, right;
  int top_edge, upper_end, lower_edge, bottom;
};

inline HalfBounds BoundsOf(int x0, int y0, int x1, int y1) {
  const int hx = (x1 - x0) / 2;
  const int hy = (y1 - y0) / 2;
  return HalfBounds{x0 - 1, x0 + hx, x1 - hx - 1, x1,
                    y0 - 1, y0 + hy, y1 - hy - 1, y1};
}

// The code from the twelve corners of the four half sums: the four rows of
// the bounds as pointers, the columns from b. Unsigned wrap-around leaves
// each complete sum exact.
inline uint8_t CodeFromRows(const unsigned int* top, const unsigned int* upper,
                            const unsigned int* lower,
                            const unsigned int* bottom, const HalfBounds& b) {
  const unsigned int a_top = top[b.left_edge];
  const unsigned int d_top = top[b.right];
  const unsigned int a_bottom = bottom[b.left_edge];
  const unsigned int d_bottom = bottom[b.right];
  const unsigned int upper_sum = upper[b.right] - upper[b.left_edge] - d_top + a_top;
  const unsigned int lower_sum =
      d_bottom - a_bottom - lower[b.right] + lower[b.left_edge];
  const unsigned int left_sum =
      bottom[b.left_end] - a_bottom - top[b.left_end] + a_top;
  const unsigned int right_sum =
      d_bottom - bottom[b.right_edge] - d_top + top[b.right_edge];
  return static_cast<uint8_t>((left_sum > right_sum ? 1 : 0) +
                              2 * (upper_sum > lower_sum ? 1 : 0));
}

// FeatureSet::ComputeCode of the feature box f at the square (x, y, size),
// with the four region sums taken from the twelve distinct corners they
// share; the scans compute tens of thousands of codes per frame.
inline uint8_t CodeAt(const unsigned int* sums, int stride,
                      const BoundingBox& f, float x, float y, float size) {
  const int x0 = static_cast<int>(x + size * f.left_);
  const int y0 = static_cast<int>(y + size * f.top_);
  const int x1 = static_cast<int>(x + size * f.right_);
  const int y1 = static_cast<int>(y + size * f.bottom_);
  const HalfBounds b = BoundsOf(x0, y0, x1, y1);
  if (x0 > 0 && y0 > 0) {
    // Every corner lies inside the image (right_edge >= x0 - 1 and
    // lower_edge >= y0 - 1).
    return CodeFromRows(sums + b.top_edge * stride, sums + b.upper_end * stride,
                        sums + b.lower_edge * stride, sums + b.bottom * stride, b);
  }
  const unsigned int a_top = SumAt(sums, stride, b.left_edge, b.top_edge);
  const unsigned int d_top = SumAt(sums, stride, b.right, b.top_edge);
  const unsigned int a_bottom = SumAt(sums, stride, b.left_edge, b.bottom);
  const unsigned int d_bottom = SumAt(sums, stride, b.right, b.bottom);
  const unsigned int upper = SumAt(sums, stride, b.right, b.upper_end) -
                             SumAt(sums, stride, b.left_edge, b.upper_end) - d_top + a_top;
  const unsigned int lower = d_bottom - a_bottom - SumAt(sums, stride, b.right, b.lower_edge) +
                             SumAt(sums, stride, b.left_edge, b.lower_edge);
  const unsigned int left = SumAt(sums, stride, b.left_end, b.bottom) - a_bottom -
                            SumAt(sums, stride, b.left_end, b.top_edge) + a_top;
  const unsigned int right = d_bottom - SumAt(sums, stride, b.right_edge, b.bottom) - d_top +
                             SumAt(sums, stride, b.right_edge, b.top_edge);
  return static_cast<uint8_t>((left > right ? 1 : 0) + 2 * (upper > lower ? 1 : 0));
}

// The codes of every feature at whole-pixel squares of one size, as the
// sliding windows test them. For such a square, (int)(x + size * left) is
// x + (int)(size * left) as long as the product's fraction keeps clear of
// the rounding of the sum, so all twelve corners of a feature sit at fixed
// offsets from the square's corner in the integral image. A feature whose
// product lies too close to a whole number, a frame too large for the
// argument, or a feature starting at column or row 0 go through CodeAt.
class LatticeCodes {
 public:
  LatticeCodes(const FeatureSet* feature_sets, float size, int width,
               int height, int stride);

  // Whether feature c = 10 k + j has fixed corner offsets.
  bool Fixed(int c) const { return entries_[c].fixed; }
  // The code of feature c at the square whose corner element is at s, for
  // a fixed feature and a square off column and row 0.
  uint8_t FixedCode(const unsigned int* s, int c) const {
    const HalfBounds& b = entries_[c].bounds;
    return CodeFromRows(s + b.top_edge, s + b.upper_end, s + b.lower_edge, s + b.bottom, b);
  }

 private:
  struct Entry {
    bool fixed;
    // The half bounds, with the rows as element offsets from the square's
    // corner.
    HalfBounds bounds;
  };
  Entry entries_[kNumDescriptorCodes];
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_FEATURE_CODES_H_
