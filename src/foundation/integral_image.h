// Summed-area table of a grey image.
#ifndef VISTREL_FOUNDATION_INTEGRAL_IMAGE_H_
#define VISTREL_FOUNDATION_INTEGRAL_IMAGE_H_

#include "foundation/image.h"

namespace vistrel {

// Element (x, y) is the sum of every source pixel (i, j) with i <= x and
// j <= y, in unsigned 32-bit arithmetic.
class IntegralImage : public Image<unsigned int> {
 public:
  explicit IntegralImage(const Image<unsigned char>& src);

  // Recomputes the sums from src, which has this image's size.
  void Recompute(const Image<unsigned char>& src);

  // Sum of the source pixels in the rectangle with corners (x0, y0) and
  // (x1, y1), both included.
  unsigned int GetRegionSum(int x0, int y0, int x1, int y1) const;
};

}  // namespace vistrel

#endif  // VISTREL_FOUNDATION_INTEGRAL_IMAGE_H_
