#include "barcode/common/half_size.h"

#include <cstddef>
#include <cstring>

namespace quillon {
namespace {

// Pixels per block of the loop written for vector code.
const int kBlock = 16;

}  // namespace

void HalveFrame(const Pix& grey, std::vector<uint8_t>* half, int* width, int* height) {
  const int w = grey.width / 2, h = grey.height / 2;
  *width = w;
  *height = h;
  half->resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const unsigned char* r0 = grey.data + static_cast<size_t>(2 * y) * grey.stride;
    const unsigned char* r1 = r0 + grey.stride;
    uint8_t* out = half->data() + static_cast<size_t>(y) * w;
    auto mean = [&](int x) {
      return static_cast<uint8_t>((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2) >> 2);
    };
    // Blocks into a buffer of their own, which the compiler turns into
    // vector code, then the rest one by one.
    int x = 0;
    for (; x + kBlock <= w; x += kBlock) {
      uint8_t block[kBlock];
      for (int k = 0; k < kBlock; ++k) block[k] = mean(x + k);
      std::memcpy(out + x, block, kBlock);
    }
    for (; x < w; ++x) out[x] = mean(x);
  }
}

}  // namespace quillon
