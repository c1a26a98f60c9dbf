#include "barcode/datamatrix/dm_locator_threshold.h"

#include <algorithm>
#include <cstddef>

namespace quillon {
namespace datamatrix {

namespace {

// The window spans a few modules of the smallest symbols the locator looks
// for and grows with the frame, so that the solid sides of larger symbols
// stay dark.
int WindowRadius(int width, int height) {
  const int side = std::min(width, height);
  return std::max(4, std::min(24, side / 24));
}

}  // namespace

LocatorThreshold::LocatorThreshold(const Pix& grey)
    : grey_(grey), radius_(WindowRadius(grey.width, grey.height)) {
  const int w = grey.width, h = grey.height;
  const size_t stride = static_cast<size_t>(w) + 1;
  sums_.assign(stride * (static_cast<size_t>(h) + 1), 0);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = grey.data + static_cast<size_t>(y) * grey.stride;
    const uint32_t* above = &sums_[static_cast<size_t>(y) * stride];
    uint32_t* out = &sums_[static_cast<size_t>(y + 1) * stride];
    uint32_t run = 0;
    for (int x = 0; x < w; ++x) {
      run += row[x];
      out[x + 1] = above[x + 1] + run;
    }
  }
}

void LocatorThreshold::Mask(bool light_on_dark, int offset, std::vector<uint8_t>* mask) const {
  const int w = grey_.width, h = grey_.height, r = radius_;
  const size_t stride = static_cast<size_t>(w) + 1;
  mask->assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
    const uint32_t* top = &sums_[static_cast<size_t>(y0) * stride];
    const uint32_t* bottom = &sums_[static_cast<size_t>(y1) * stride];
    const unsigned char* row = grey_.data + static_cast<size_t>(y) * grey_.stride;
    uint8_t* out = mask->data() + static_cast<size_t>(y) * w;
    const int rows = y1 - y0;
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
      // Unsigned wrap-around keeps the window sum exact on any frame size.
      const uint32_t window = bottom[x1] - bottom[x0] - top[x1] + top[x0];
      const int64_t sum = window;
      const int64_t count = static_cast<int64_t>(rows) * (x1 - x0);
      const int64_t v = static_cast<int64_t>(row[x]) * count;
      out[x] = light_on_dark ? (v > sum + offset * count) : (v + offset * count < sum);
    }
  }
}

}  // namespace datamatrix
}  // namespace quillon
