#include "preview/preview_frame.h"

#include <cstdint>
#include <new>
#include <vector>

#include "platform/cpu_features.h"
#include "preview/preview_rows.h"

#if defined(__GNUC__) && !defined(__clang__)
// For the reversed copies of the half turn, whose trip count is not known.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

namespace vistrel {
namespace preview {
namespace {

// Quarter turns go through a tile: a band of kBandRows source rows times
// kTileColumns columns is converted into it, then written out column by
// column, so that each destination row receives kBandRows pixels (two cache
// lines) at a time and the tile stays in the first-level cache. Half turns go
// through a strip of two rows, copied out backwards.
constexpr int kBandRows = 32;
constexpr int kTileColumns = 32;
constexpr int kStripColumns = 256;

using Nv21ToArgbKernel = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*,
                                  uint32_t*, int);
using ArgbToNv21Kernel = void (*)(const uint32_t*, const uint32_t*, uint8_t*, uint8_t*,
                                  uint8_t*, int);
using HalveKernel = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);
using AllZeroKernel = bool (*)(const uint8_t*, size_t);

// The row kernels this processor runs: the NEON twins where NEON exists, the
// AVX2 forms where AVX2 does, else the reference.
struct Kernels {
  Nv21ToArgbKernel nv21_to_argb;
  ArgbToNv21Kernel argb_to_nv21;
  HalveKernel halve_luma;
  HalveKernel halve_chroma;
  AllZeroKernel all_zero;
};

Kernels SelectKernels() {
  if (platform::HasNeon()) {
    return {Nv21ToArgbRowsNEON, ArgbToNv21RowsNEON, HalveLumaRowNEON, HalveChromaRowNEON,
            AllZeroNEON};
  }
#if VISTREL_PREVIEW_HAVE_AVX2
  if (platform::HasAvx2()) {
    return {Nv21ToArgbRowsAVX2, ArgbToNv21RowsAVX2, HalveLumaRowAVX2, HalveChromaRowAVX2,
            AllZeroAVX2};
  }
#endif
  return {Nv21ToArgbRows, ArgbToNv21Rows, HalveLumaRow, HalveChromaRow, AllZero};
}

// Number of pixels of a width x height image, or 0 when it is empty or does
// not fit the address space.
size_t PixelCount(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return 0;
  const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (n > SIZE_MAX / 2) return 0;  // leaves room for the chroma plane
  return static_cast<size_t>(n);
}

size_t Nv21Bytes(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return 0;
  const size_t pixels = PixelCount(width, height);
  return pixels == 0 ? 0 : pixels + pixels / 2;
}

void ConvertUnrotated(Nv21ToArgbKernel kernel, const uint8_t* luma, const uint8_t* chroma,
                      uint32_t* argb, size_t w, size_t h) {
  for (size_t y = 0; y < h; y += 2) {
    kernel(luma + y * w, luma + (y + 1) * w, chroma + (y / 2) * w, argb + y * w,
           argb + (y + 1) * w, static_cast<int>(w));
  }
}

// Destination index W * H - 1 - (y * W + x): row H - 1 - y, column W - 1 - x.
void ConvertHalfTurn(Nv21ToArgbKernel kernel, const uint8_t* luma, const uint8_t* chroma,
                     uint32_t* argb, size_t w, size_t h) {
  uint32_t strip[2][kStripColumns];
  for (size_t y = 0; y < h; y += 2) {
    uint32_t* const top = argb + (h - 1 - y) * w + (w - 1);  // end of source row y
    uint32_t* const bottom = top - w;                          // end of source row y + 1
    for (size_t x0 = 0; x0 < w; x0 += kStripColumns) {
      const size_t n = w - x0 < kStripColumns ? w - x0 : kStripColumns;
      kernel(luma + y * w + x0, luma + (y + 1) * w + x0, chroma + (y / 2) * w + x0, strip[0],
             strip[1], static_cast<int>(n));
      uint32_t* const t = top - x0;
      uint32_t* const b = bottom - x0;
      for (size_t i = 0; i < n; ++i) t[-static_cast<ptrdiff_t>(i)] = strip[0][i];
      for (size_t i = 0; i < n; ++i) b[-static_cast<ptrdiff_t>(i)] = strip[1][i];
    }
  }
}

// Writes a converted tile of rows x columns, whose top-left pixel is source
// (x0, y0), turned a quarter: counter-clockwise (destination index
// (W - 1 - x) H + y) or clockwise (x H + (H - 1 - y)).
template <bool kCounterClockwise, int kRows>
void StoreTurnedTile(const uint32_t (&tile)[kBandRows][kTileColumns], int rows, size_t columns,
                     uint32_t* argb, size_t w, size_t h, size_t x0, size_t y0) {
  const int n = kRows > 0 ? kRows : rows;
  for (size_t x = 0; x < columns; ++x) {
    if (kCounterClockwise) {
      uint32_t* const d = argb + (w - 1 - (x0 + x)) * h + y0;
      for (int j = 0; j < n; ++j) d[j] = tile[j][x];
    } else {
      uint32_t* const d = argb + (x0 + x) * h + (h - y0 - n);
      for (int j = 0; j < n; ++j) d[n - 1 - j] = tile[j][x];
    }
  }
}

template <bool kCounterClockwise>
void ConvertQuarterTurn(Nv21ToArgbKernel kernel, const uint8_t* luma, const uint8_t* chroma,
                        uint32_t* argb, size_t w, size_t h) {
  uint32_t tile[kBandRows][kTileColumns];
  for (size_t y0 = 0; y0 < h; y0 += kBandRows) {
    const int rows = h - y0 < kBandRows ? static_cast<int>(h - y0) : kBandRows;
    for (size_t x0 = 0; x0 < w; x0 += kTileColumns) {
      const size_t columns = w - x0 < kTileColumns ? w - x0 : kTileColumns;
      for (int j = 0; j < rows; j += 2) {
        const size_t y = y0 + j;
        kernel(luma + y * w + x0, luma + (y + 1) * w + x0, chroma + (y / 2) * w + x0, tile[j],
               tile[j + 1], static_cast<int>(columns));
      }
      if (rows == kBandRows) {
        StoreTurnedTile<kCounterClockwise, kBandRows>(tile, rows, columns, argb, w, h, x0, y0);
      } else {
        StoreTurnedTile<kCounterClockwise, 0>(tile, rows, columns, argb, w, h, x0, y0);
      }
    }
  }
}

}  // namespace

size_t Nv21FrameSize(int width, int height) { return Nv21Bytes(width, height); }

bool ConvertYuvToRotatedARGB8888(const uint8_t* yuv, size_t yuv_size, uint32_t* argb,
                                 size_t argb_size, int width, int height, int rotation) {
  const size_t frame = Nv21Bytes(width, height);
  if (yuv == nullptr || argb == nullptr || frame == 0) return false;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (yuv_size < frame || argb_size < w * h) return false;

  const Nv21ToArgbKernel kernel = SelectKernels().nv21_to_argb;
  const uint8_t* const chroma = yuv + w * h;
  switch (rotation) {
    case 90:
      ConvertQuarterTurn<true>(kernel, yuv, chroma, argb, w, h);
      break;
    case 180:
      ConvertHalfTurn(kernel, yuv, chroma, argb, w, h);
      break;
    case 270:
      ConvertQuarterTurn<false>(kernel, yuv, chroma, argb, w, h);
      break;
    default:
      ConvertUnrotated(kernel, yuv, chroma, argb, w, h);
      break;
  }
  return true;
}

bool ConvertARGB8888ToYuv(const uint32_t* argb, size_t argb_size, uint8_t* yuv,
                          size_t yuv_size, int width, int height) {
  const size_t frame = Nv21Bytes(width, height);
  if (argb == nullptr || yuv == nullptr || frame == 0) return false;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (argb_size < w * h || yuv_size < frame) return false;

  const ArgbToNv21Kernel kernel = SelectKernels().argb_to_nv21;
  uint8_t* const chroma = yuv + w * h;
  for (size_t y = 0; y < h; y += 2) {
    kernel(argb + y * w, argb + (y + 1) * w, yuv + y * w, yuv + (y + 1) * w,
           chroma + (y / 2) * w, width);
  }
  return true;
}

bool DownsampleYuvFrameByHalf(const uint8_t* source, size_t source_size, uint8_t* destination,
                              size_t destination_size, int width, int height) {
  const size_t frame = Nv21Bytes(width, height);
  const size_t source_frame = Nv21Bytes(2 * static_cast<int64_t>(width),
                                        2 * static_cast<int64_t>(height));
  if (source == nullptr || destination == nullptr || frame == 0 || source_frame == 0) {
    return false;
  }
  if (source_size < source_frame || destination_size < frame) return false;
  // A destination that overlaps the source (the same array handed over
  // twice) would overwrite source rows before they are read: the halving
  // then reads a copy.
  std::vector<uint8_t> copy;
  const uintptr_t from = reinterpret_cast<uintptr_t>(source);
  const uintptr_t to = reinterpret_cast<uintptr_t>(destination);
  if (from < to + frame && to < from + source_frame) {
    try {
      copy.assign(source, source + source_frame);
    } catch (const std::bad_alloc&) {
      return false;
    }
    source = copy.data();
  }

  const Kernels kernels = SelectKernels();
  const HalveKernel luma_kernel = kernels.halve_luma;
  const HalveKernel chroma_kernel = kernels.halve_chroma;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t sw = 2 * w;
  const uint8_t* const source_chroma = source + sw * 2 * h;
  uint8_t* const chroma = destination + w * h;
  for (size_t y = 0; y < h; y += 2) {
    // Two luminance rows, then the chroma row they share.
    luma_kernel(source + 2 * y * sw, source + (2 * y + 1) * sw, destination + y * w, width);
    luma_kernel(source + (2 * y + 2) * sw, source + (2 * y + 3) * sw, destination + (y + 1) * w,
                width);
    chroma_kernel(source_chroma + y * sw, source_chroma + (y + 1) * sw, chroma + (y / 2) * w,
                  width);
  }
  return true;
}

bool IsEmpty(const uint8_t* frame, size_t frame_size, int width, int height) {
  const size_t pixels = PixelCount(width, height);
  if (frame == nullptr || pixels == 0 || frame_size < pixels) return false;
  return SelectKernels().all_zero(frame, pixels);
}

}  // namespace preview
}  // namespace vistrel
