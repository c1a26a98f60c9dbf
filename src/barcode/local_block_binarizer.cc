#include "barcode/local_block_binarizer.h"

#include <cstring>
#include <vector>

namespace quillon {
namespace {

const int kMinSize = 40;
const int kBlock = 8;
// A block whose grey values spread by no more than this is treated as flat.
const int kFlatSpread = 24;
// Thresholds are the mean of a window of 5 x 5 blocks.
const int kWindow = 5;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

Pix* LocalBlockBinarizer::Binarize(Pix* grey) {
  if (grey == nullptr || grey->data == nullptr) return nullptr;
  const int width = grey->width;
  const int height = grey->height;
  if (width < kMinSize || height < kMinSize) return nullptr;
  const unsigned char* pixels = grey->data;
  const int bw = width / kBlock;
  const int bh = height / kBlock;

  // Block values of the whole 8 x 8 blocks.
  std::vector<unsigned char> values(static_cast<size_t>(bw) * bh);
  for (int by = 0; by < bh; ++by) {
    for (int bx = 0; bx < bw; ++bx) {
      int lo = 255;
      int hi = 0;
      int sum = 0;
      const unsigned char* block = pixels + static_cast<size_t>(by) * kBlock * width + bx * kBlock;
      for (int y = 0; y < kBlock; ++y, block += width) {
        for (int x = 0; x < kBlock; ++x) {
          const int p = block[x];
          sum += p;
          if (p < lo) lo = p;
          if (p > hi) hi = p;
        }
      }
      int value = sum >> 6;
      if (hi - lo <= kFlatSpread) {
        // No edge inside: assume a light background unless the neighbours
        // above and to the left say the area is darker than this block.
        value = lo >> 1;
        if (by > 0 && bx > 0) {
          const int above = values[static_cast<size_t>(by - 1) * bw + bx];
          const int left = values[static_cast<size_t>(by) * bw + bx - 1];
          const int diagonal = values[static_cast<size_t>(by - 1) * bw + bx - 1];
          const int neighbours = (above + 2 * left + diagonal) >> 2;
          if (lo < neighbours) value = neighbours;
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
  // borders. Block column bx fills output byte bx of its rows.
  const int block_columns = (width + kBlock - 1) / kBlock;
  for (int y = 0; y < height; ++y) {
    const int by = y / kBlock;
    const unsigned char* threshold_row =
        values.data() + static_cast<size_t>(Clamp(by - 2, 0, bh - kWindow)) * bw;
    const unsigned char* line = pixels + static_cast<size_t>(y) * width;
    unsigned char* bits = out->data + static_cast<size_t>(y) * out->stride;
    for (int bx = 0; bx < block_columns; ++bx) {
      const int threshold = threshold_row[Clamp(bx - 2, 0, bw - kWindow)];
      const int x0 = bx * kBlock;
      const int x1 = x0 + kBlock < width ? x0 + kBlock : width;
      unsigned char byte = 0;
      for (int x = x0; x < x1; ++x) {
        if (line[x] < threshold) byte |= static_cast<unsigned char>(0x80 >> (x - x0));
      }
      bits[bx] = byte;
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
