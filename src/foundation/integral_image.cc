/*
 * Turns a grey image into a table of running sums in one pass, so that any rectangle's sum needs
 * at most four lookups.
 */
#include "foundation/integral_image.h"

namespace vistrel {

IntegralImage::IntegralImage(const Image<unsigned char>& src)
    : Image<unsigned int>(src.GetWidth(), src.GetHeight()) {
  Recompute(src);
}

void IntegralImage::Recompute(const Image<unsigned char>& src) {
  const int width = GetWidth();
  const int height = GetHeight();
  if (width <= 0 || height <= 0) return;
  {
    const unsigned char* in = src[0];
    unsigned int* out = (*this)[0];
    unsigned int sum = 0;
    for (int x = 0; x < width; ++x) {
      sum += in[x];
      out[x] = sum;
    }
  }
  // Each entry is the row's sum so far plus the entry above: for rows 1 2 and 3 4 the last is (3 +
  // 4) + 3 = 10.
  for (int y = 1; y < height; ++y) {
    const unsigned char* in = src[y];
    const unsigned int* above = (*this)[y - 1];
    unsigned int* out = (*this)[y];
    unsigned int sum = 0;
    for (int x = 0; x < width; ++x) {
      sum += in[x];
      out[x] = sum + above[x];
    }
  }
}

unsigned int IntegralImage::GetRegionSum(int x0, int y0, int x1, int y1) const {
  const Image<unsigned int>& s = *this;
  // Unsigned wrap-around makes the intermediate differences harmless.
  unsigned int sum = s(x1, y1);
  if (x0 > 0) sum -= s(x0 - 1, y1);
  if (y0 > 0) sum -= s(x1, y0 - 1);
  // Both subtractions took off the block above and left of the corner, so it is added back once.
  if (x0 > 0 && y0 > 0) sum += s(x0 - 1, y0 - 1);
  return sum;
}

}  // namespace vistrel
