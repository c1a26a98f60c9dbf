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
  const int w = grey_.width, h = grey_.height, r = radius_, wide = 3 * radius_;
  const size_t stride = static_cast<size_t>(w) + 1;
  mask->assign(static_cast<size_t>(w) * h, 0);
  // A pixel is foreground against the mean of its window, or against the
  // mean of a window three times as wide: inside a cluster of dark modules
  // the near mean is dark too, the wide one still sees the light around.
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
    const int v0 = std::max(0, y - wide), v1 = std::min(h, y + wide + 1);
    const uint32_t* top = &sums_[static_cast<size_t>(y0) * stride];
    const uint32_t* bottom = &sums_[static_cast<size_t>(y1) * stride];
    const uint32_t* wideTop = &sums_[static_cast<size_t>(v0) * stride];
    const uint32_t* wideBottom = &sums_[static_cast<size_t>(v1) * stride];
    const unsigned char* row = grey_.data + static_cast<size_t>(y) * grey_.stride;
    uint8_t* out = mask->data() + static_cast<size_t>(y) * w;
    const int rows = y1 - y0, wideRows = v1 - v0;
    for (int x = 0; x < w; ++x) {
      const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
      const int u0 = std::max(0, x - wide), u1 = std::min(w, x + wide + 1);
      // Unsigned wrap-around keeps the window sums exact on any frame size.
      const uint32_t near = bottom[x1] - bottom[x0] - top[x1] + top[x0];
      const uint32_t far = wideBottom[u1] - wideBottom[u0] - wideTop[u1] + wideTop[u0];
      const int64_t n = static_cast<int64_t>(rows) * (x1 - x0);
      const int64_t m = static_cast<int64_t>(wideRows) * (u1 - u0);
      const int64_t v = row[x];
      if (light_on_dark)
        out[x] = (v - offset) * n > static_cast<int64_t>(near) ||
                 (v - offset) * m > static_cast<int64_t>(far);
      else
        out[x] = (v + offset) * n < static_cast<int64_t>(near) ||
                 (v + offset) * m < static_cast<int64_t>(far);
    }
  }
}

}  // namespace datamatrix
}  // namespace quillon
