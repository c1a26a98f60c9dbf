#include "barcode/local_block_binarizer.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "barcode/neon/local_block_binarizer_neon.h"
#include "barcode/neon/neon_kernels.h"

// The passes over the pixels are plain loops over rows; let the compiler
// vectorise them at -O2 too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize")
#endif

namespace quillon {
namespace {

const int kMinSize = 40;
const int kBlock = 8;
// A block whose grey values spread by no more than this is treated as flat.
const int kFlatSpread = 24;
// Thresholds are the mean of a window of 5 x 5 blocks.
const int kWindow = 5;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Eight bytes of 0 or 1, in memory order, as the bits of one byte with the
// first in the top bit. The product gathers byte i's bit into bit 63 - i;
// no partial sum reaches the next byte, so nothing carries.
unsigned char PackBits(uint64_t eight) {
  uint64_t in_order = eight;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  in_order = __builtin_bswap64(eight);
#endif
  return static_cast<unsigned char>((in_order * 0x8040201008040201ULL) >> 56);
}

}  // namespace

Pix* LocalBlockBinarizer::Binarize(Pix* grey) { return Binarize(grey, UseNeonKernels()); }

Pix* LocalBlockBinarizer::Binarize(Pix* grey, bool neon) {
  if (neon) return BinarizeNEON(grey);
  if (grey == nullptr || grey->data == nullptr) return nullptr;
  const int width = grey->width;
  const int height = grey->height;
  if (width < kMinSize || height < kMinSize) return nullptr;
  const unsigned char* pixels = grey->data;
  const int bw = width / kBlock;
  const int bh = height / kBlock;

  // Block values of the whole 8 x 8 blocks. The minimum, maximum and sum
  // of every pixel column over the block row's eight lines come first, in
  // plain loops over the row that the compiler vectorises; each block then
  // folds its eight columns.
  std::vector<unsigned char> values(static_cast<size_t>(bw) * bh);
  const int span = bw * kBlock;
  std::vector<unsigned char> column_lo(span), column_hi(span);
  std::vector<uint16_t> column_sum(span);
  for (int by = 0; by < bh; ++by) {
    const unsigned char* line = pixels + static_cast<size_t>(by) * kBlock * width;
    unsigned char* lo = column_lo.data();
    unsigned char* hi = column_hi.data();
    uint16_t* sum = column_sum.data();
    for (int x = 0; x < span; ++x) {
      lo[x] = line[x];
      hi[x] = line[x];
      sum[x] = line[x];
    }
    for (int y = 1; y < kBlock; ++y) {
      line += width;
      for (int x = 0; x < span; ++x) {
        const unsigned char p = line[x];
        lo[x] = p < lo[x] ? p : lo[x];
        hi[x] = p > hi[x] ? p : hi[x];
        sum[x] = static_cast<uint16_t>(sum[x] + p);
      }
    }
    for (int bx = 0; bx < bw; ++bx) {
      int block_lo = 255;
      int block_hi = 0;
      int block_sum = 0;
      for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
        block_lo = lo[x] < block_lo ? lo[x] : block_lo;
        block_hi = hi[x] > block_hi ? hi[x] : block_hi;
        block_sum += sum[x];
      }
      int value = block_sum >> 6;
      if (block_hi - block_lo <= kFlatSpread) {
        // No edge inside: assume a light background unless the neighbours
        // above and to the left say the area is darker than this block.
        value = block_lo >> 1;
        if (by > 0 && bx > 0) {
          const int above = values[static_cast<size_t>(by - 1) * bw + bx];
          const int left = values[static_cast<size_t>(by) * bw + bx - 1];
          const int diagonal = values[static_cast<size_t>(by - 1) * bw + bx - 1];
          const int neighbours = (above + 2 * left + diagonal) >> 2;
          if (block_lo < neighbours) value = neighbours;
        }
      }
      values[static_cast<size_t>(by) * bw + bx] = static_cast<unsigned char>(value);
    }
  }

  // 5 x 5 means, in place at each window's top-left corner. A window reads
  // only rows at or below its own, which are still block values: the column
  // sums of a row are taken before the row is overwritten.
  std::vector<int> column_sums(bw);
  for (int r = 0; r + kWindow <= bh; ++r) {
    for (int c = 0; c < bw; ++c) {
      int s = 0;
      for (int k = 0; k < kWindow; ++k) s += values[static_cast<size_t>(r + k) * bw + c];
      column_sums[c] = s;
    }
    int window = 0;
    for (int c = 0; c < kWindow; ++c) window += column_sums[c];
    unsigned char* row = values.data() + static_cast<size_t>(r) * bw;
    for (int c = 0; c + kWindow <= bw; ++c) {
      row[c] = static_cast<unsigned char>(window / (kWindow * kWindow));
      if (c + kWindow < bw) window += column_sums[c + kWindow] - column_sums[c];
    }
  }

  Pix* out = new Pix;
  out->depth = 1;
  out->width = width;
  out->height = height;
  out->stride = (width + 7) / 8;
  const size_t out_size = static_cast<size_t>(height) * out->stride;
  out->data = new unsigned char[out_size];
  std::memset(out->data, 0, out_size);

  // Every block, the partial ones at the right and bottom edges included,
  // is thresholded with the window centred on it, moved inwards at the
  // borders. Block column bx fills output byte bx of its rows. The eight
  // lines of a block row share one threshold per pixel column; a line is
  // compared in one vectorisable pass, and each 8 comparison bytes (0 or 1)
  // are packed into one output byte, first pixel in the top bit.
  const int block_columns = (width + kBlock - 1) / kBlock;
  const int padded = block_columns * kBlock;
  std::vector<unsigned char> thresholds(padded);
  std::vector<unsigned char> below(padded, 0);
  for (int by = 0; by * kBlock < height; ++by) {
    const unsigned char* threshold_row =
        values.data() + static_cast<size_t>(Clamp(by - 2, 0, bh - kWindow)) * bw;
    for (int bx = 0; bx < block_columns; ++bx) {
      std::memset(thresholds.data() + bx * kBlock, threshold_row[Clamp(bx - 2, 0, bw - kWindow)],
                  kBlock);
    }
    const int y_end = (by + 1) * kBlock < height ? (by + 1) * kBlock : height;
    for (int y = by * kBlock; y < y_end; ++y) {
      const unsigned char* line = pixels + static_cast<size_t>(y) * width;
      const unsigned char* t = thresholds.data();
      unsigned char* b = below.data();
      for (int x = 0; x < width; ++x) b[x] = line[x] < t[x] ? 1 : 0;
      unsigned char* bits = out->data + static_cast<size_t>(y) * out->stride;
      for (int bx = 0; bx < block_columns; ++bx) {
        uint64_t eight;
        std::memcpy(&eight, b + bx * kBlock, sizeof(eight));
        bits[bx] = PackBits(eight);
      }
    }
  }
  return out;
}

void LocalBlockBinarizer::FreePix(Pix* pix) {
  if (pix == nullptr) return;
  delete[] pix->data;
  delete pix;
}

}  // namespace quillon
