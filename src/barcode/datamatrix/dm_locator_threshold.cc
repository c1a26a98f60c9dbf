/*
 * Turns a grey frame into 0/1 masks by comparing each pixel with the mean of the window around it.
 * The constructor copies or halves the frame and builds its integral image once; the mask calls
 * only read these, so one object serves many radii and offsets. Mask and Masks choose between a
 * 32-bit kernel for the near window and a 64-bit one that also handles the wide window and very
 * large radii. Both multiply the pixel by the window's area instead of dividing the sum, and clip
 * windows at the frame's edges, so they agree wherever both apply.
 */
#include "barcode/datamatrix/dm_locator_threshold.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "barcode/common/half_size.h"

namespace quillon {
namespace datamatrix {

namespace {

// Pixels per block of the loops written for vector code.
const int kBlock = 16;

}  // namespace

// A short side of 360 gives 10; below 180 the radius stays at 4 and from 576 on at 16.
int LocatorThreshold::FineRadius() const {
  return std::max(4, std::min(16, std::min(width_, height_) / 36));
}

// A short side of 360 gives 15 where FineRadius gives 10; the cap of 24 is reached at 576.
int LocatorThreshold::BroadRadius() const {
  return std::max(4, std::min(24, std::min(width_, height_) / 24));
}

LocatorThreshold::LocatorThreshold(const Pix& grey, bool half) {
  scale_ = half && grey.width >= 2 && grey.height >= 2 ? 2 : 1;
  if (scale_ == 2) {
    HalveFrame(grey, &pixels_, &width_, &height_);
  } else {
    width_ = grey.width;
    height_ = grey.height;
    // Rows are packed without the source's stride padding, since the kernels find row y at y *
    // width_.
    pixels_.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
      const unsigned char* row = grey.data + static_cast<size_t>(y) * grey.stride;
      std::copy(row, row + width_, &pixels_[static_cast<size_t>(y) * width_]);
    }
  }
  const int w = width_, h = height_;
  // Every sum is written: the first row and column are zero.
  const size_t stride = static_cast<size_t>(w) + 1;
  // Entry (x, y) holds the sum of the pixels in rows before y and columns before x, so four
  // entries give the sum of a half-open window.
  sums_.resize(stride * (static_cast<size_t>(h) + 1));
  std::fill(sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(stride), 0u);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &pixels_[static_cast<size_t>(y) * w];
    const uint32_t* above = &sums_[static_cast<size_t>(y) * stride];
    uint32_t* out = &sums_[static_cast<size_t>(y + 1) * stride];
    out[0] = 0;
    // The row's own sum so far, added to the entry above, completes the rectangle without a second
    // pass.
    uint32_t run = 0;
    for (int x = 0; x < w; ++x) {
      run += row[x];
      out[x + 1] = above[x + 1] + run;
    }
  }
}

template <bool kLight, bool kWide>
void LocatorThreshold::MaskRows(int radius, int offset, std::vector<uint8_t>* mask) const {
  const int w = width_, h = height_, r = std::max(1, radius), wide = 3 * r;
  const size_t stride = static_cast<size_t>(w) + 1;
  // Window ends depend on x alone, so they are clipped once here and reused for every row; the
  // ends x1 and u1 are exclusive.
  std::vector<int> x0(w), x1(w), u0(w), u1(w);
  for (int x = 0; x < w; ++x) {
    x0[x] = std::max(0, x - r);
    x1[x] = std::min(w, x + r + 1);
    u0[x] = std::max(0, x - wide);
    u1[x] = std::min(w, x + wide + 1);
  }
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
    const int v0 = std::max(0, y - wide), v1 = std::min(h, y + wide + 1);
    const uint32_t* top = &sums_[static_cast<size_t>(y0) * stride];
    const uint32_t* bottom = &sums_[static_cast<size_t>(y1) * stride];
    const uint32_t* wideTop = &sums_[static_cast<size_t>(v0) * stride];
    const uint32_t* wideBottom = &sums_[static_cast<size_t>(v1) * stride];
    const uint8_t* row = &pixels_[static_cast<size_t>(y) * w];
    uint8_t* out = mask->data() + static_cast<size_t>(y) * w;
    const int rows = y1 - y0, wideRows = v1 - v0;
    for (int x = 0; x < w; ++x) {
      // Unsigned wrap-around keeps the window sums exact on any frame size;
      // a window sum stays below 2^31 for frames up to 8192 pixels a side.
      const int64_t near = static_cast<uint32_t>(bottom[x1[x]] - bottom[x0[x]] - top[x1[x]] + top[x0[x]]);
      const int64_t far =
          static_cast<uint32_t>(wideBottom[u1[x]] - wideBottom[u0[x]] - wideTop[u1[x]] + wideTop[u0[x]]);
      // Clipped windows hold fewer pixels, so the area is counted per pixel: with r = 4 the corner
      // pixel's window is 5 x 5, not 9 x 9.
      const int64_t n = static_cast<int64_t>(rows) * (x1[x] - x0[x]);
      const int64_t m = static_cast<int64_t>(wideRows) * (u1[x] - u0[x]);
      if (kLight) {
        const int64_t v = row[x] - offset;
        out[x] = static_cast<uint8_t>((v * n > near) | (kWide && v * m > far));
      } else {
        const int64_t v = row[x] + offset;
        // With pixel 100, offset 10 and 81 window pixels summing to 9000, 110 * 81 = 8910 is below
        // 9000 and the pixel is set. The strict comparison leaves a flat area at 0 when the offset
        // is 0.
        out[x] = static_cast<uint8_t>((v * n < near) | (kWide && v * m < far));
      }
    }
  }
}

// Bounds the largest product, and with it the window sum, by a full unclipped window. At offset 0
// a radius of 1450 still fits and 1451 does not.
bool LocatorThreshold::NearFitsIn32Bits(int radius, int offset) {
  const int64_t side = 2 * static_cast<int64_t>(std::max(1, radius)) + 1;
  return side * side * (255 + std::abs(static_cast<int64_t>(offset))) < (int64_t{1} << 31);
}

template <bool kDark, bool kLight>
void LocatorThreshold::NearMasks(int radius, int offset, uint8_t* dark, uint8_t* light) const {
  const int w = width_, h = height_, r = std::max(1, radius);
  const int32_t side = 2 * r + 1;
  const size_t stride = static_cast<size_t>(w) + 1;
  // Columns whose window lies inside the frame: [inner0, inner1).
  const int inner0 = std::min(w, r), inner1 = std::max(inner0, w - r);
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
    const uint32_t* top = &sums_[static_cast<size_t>(y0) * stride];
    const uint32_t* bottom = &sums_[static_cast<size_t>(y1) * stride];
    const uint8_t* row = &pixels_[static_cast<size_t>(y) * w];
    uint8_t* outDark = kDark ? dark + static_cast<size_t>(y) * w : nullptr;
    uint8_t* outLight = kLight ? light + static_cast<size_t>(y) * w : nullptr;
    const int rows = y1 - y0;
    // The border version, taking clipped column ends; the subtraction is done unsigned so that
    // wrapped sums cancel before the cast.
    auto at = [&](int x, int x0, int x1) {
      const int32_t near = static_cast<int32_t>(bottom[x1] - bottom[x0] - top[x1] + top[x0]);
      const int32_t n = rows * (x1 - x0);
      if (kDark) outDark[x] = static_cast<uint8_t>((row[x] + offset) * n < near);
      if (kLight) outLight[x] = static_cast<uint8_t>((row[x] - offset) * n > near);
    };
    for (int x = 0; x < inner0; ++x) at(x, 0, std::min(w, x + r + 1));
    // Inside, blocks of a fixed width into buffers of their own, which the
    // compiler turns into vector code, then the rest one by one.
    const int32_t n = rows * side;
    int x = inner0;
    for (; x + kBlock <= inner1; x += kBlock) {
      // Both buffers are filled whichever masks were asked for; only the copies below depend on
      // the template flags, as the pointer of an unrequested mask is null.
      uint8_t blockDark[kBlock], blockLight[kBlock];
      for (int k = 0; k < kBlock; ++k) {
        const int32_t near = static_cast<int32_t>(bottom[x + k + r + 1] - bottom[x + k - r] -
                                                  top[x + k + r + 1] + top[x + k - r]);
        blockDark[k] = static_cast<uint8_t>((row[x + k] + offset) * n < near);
        blockLight[k] = static_cast<uint8_t>((row[x + k] - offset) * n > near);
      }
      if (kDark) std::memcpy(outDark + x, blockDark, kBlock);
      if (kLight) std::memcpy(outLight + x, blockLight, kBlock);
    }
    // Picks up where the blocks stopped: for w = 100 and r = 4 they end at 84, leaving twelve
    // inner columns and the four clipped ones.
    for (; x < w; ++x) at(x, std::max(0, x - r), std::min(w, x + r + 1));
  }
}

void LocatorThreshold::Mask(bool light_on_dark, bool wide, int radius, int offset,
                            std::vector<uint8_t>* mask) const {
  // Every pixel is written.
  mask->resize(static_cast<size_t>(width_) * height_);
  // The 32-bit check covers the near window only, so a wide mask goes to the 64-bit kernel
  // whatever its radius.
  if (!wide && NearFitsIn32Bits(radius, offset)) {
    if (light_on_dark)
      NearMasks<false, true>(radius, offset, nullptr, mask->data());
    else
      NearMasks<true, false>(radius, offset, mask->data(), nullptr);
  } else if (light_on_dark) {
    wide ? MaskRows<true, true>(radius, offset, mask) : MaskRows<true, false>(radius, offset, mask);
  } else {
    wide ? MaskRows<false, true>(radius, offset, mask)
         : MaskRows<false, false>(radius, offset, mask);
  }
}

// The two vectors must be distinct, or one mask overwrites the other. With an offset of 0 or more
// no pixel is set in both.
void LocatorThreshold::Masks(int radius, int offset, std::vector<uint8_t>* dark,
                             std::vector<uint8_t>* light) const {
  dark->resize(static_cast<size_t>(width_) * height_);
  light->resize(static_cast<size_t>(width_) * height_);
  if (NearFitsIn32Bits(radius, offset)) {
    NearMasks<true, true>(radius, offset, dark->data(), light->data());
  } else {
    MaskRows<false, false>(radius, offset, dark);
    MaskRows<true, false>(radius, offset, light);
  }
}

}  // namespace datamatrix
}  // namespace quillon
