#include "barcode/oned_binarizer.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "barcode/neon/neon_kernels.h"
#include "barcode/neon/oned_binarizer_neon.h"

namespace quillon {
namespace {

const int kBucketShift = 3;
// Lines up to this length are gathered on the stack in the vector form.
const int kStackLine = 4096;

}  // namespace

void LineHistogram(const unsigned char* line, int n, int step, int* count) {
  // Several partial histograms, summed at the end: on an even line most
  // pixels fall into one bucket, and a single counter would make every
  // increment wait for the one before it.
  const int kBuckets = OnedBinarizer::kBuckets;
  int x = 0;
  if (step == 1) {
    // Eight pixels per load, one partial histogram for each.
    uint32_t partial[8][kBuckets] = {};
    for (; x + 8 <= n; x += 8) {
      uint64_t w;
      std::memcpy(&w, line + x, sizeof(w));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      w = __builtin_bswap64(w);
#endif
      ++partial[0][(w >> 3) & 31];
      ++partial[1][(w >> 11) & 31];
      ++partial[2][(w >> 19) & 31];
      ++partial[3][(w >> 27) & 31];
      ++partial[4][(w >> 35) & 31];
      ++partial[5][(w >> 43) & 31];
      ++partial[6][(w >> 51) & 31];
      ++partial[7][(w >> 59) & 31];
    }
    for (; x < n; ++x) ++partial[0][line[x] >> kBucketShift];
    for (int b = 0; b < kBuckets; ++b) {
      int sum = 0;
      for (int k = 0; k < 8; ++k) sum += static_cast<int>(partial[k][b]);
      count[b] = sum;
    }
    return;
  }
  int partial[4][kBuckets] = {};
  const long s4 = 4L * step;
  const unsigned char* p = line;
  for (; x + 4 <= n; x += 4, p += s4) {
    ++partial[0][p[0] >> kBucketShift];
    ++partial[1][p[step] >> kBucketShift];
    ++partial[2][p[2L * step] >> kBucketShift];
    ++partial[3][p[3L * step] >> kBucketShift];
  }
  for (; x < n; ++x, p += step) ++partial[0][*p >> kBucketShift];
  for (int b = 0; b < kBuckets; ++b) {
    count[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];
  }
}

void LineRange(const unsigned char* line, int n, int step, int* lo, int* hi) {
  int a = 255;
  int b = 0;
  const unsigned char* p = line;
  for (int x = 0; x < n; ++x, p += step) {
    a = *p < a ? *p : a;
    b = *p > b ? *p : b;
  }
  *lo = a;
  *hi = b;
}

void ColumnRanges(const unsigned char* data, int width, int height, int stride, unsigned char* lo,
                  unsigned char* hi) {
  for (int x = 0; x < width; ++x) {
    lo[x] = 255;
    hi[x] = 0;
  }
  for (int y = 0; y < height; ++y) {
    const unsigned char* p = data + static_cast<long>(stride) * y;
    for (int x = 0; x < width; ++x) {
      lo[x] = p[x] < lo[x] ? p[x] : lo[x];
      hi[x] = p[x] > hi[x] ? p[x] : hi[x];
    }
  }
}

void AppendRuns(const unsigned char* line, int n, int step, int black_point, ImageRow* row) {
  row->starts.push_back(0);
  bool black = false;
  int run = 1;
  const long s = step;
  for (int x = 1; x < n - 1; ++x) {
    const unsigned char* p = line + x * s;
    const int v = 4 * p[0] - p[-s] - p[s];
    const bool is_black = (v >> 1) < black_point;
    if (is_black != black) {
      row->runs.push_back(run);
      row->starts.push_back(x);
      black = is_black;
      run = 1;
    } else {
      ++run;
    }
  }
  row->runs.push_back(run);
}

void OnedBinarizer::ColumnRanges(int first, int count, unsigned char* lo, unsigned char* hi,
                                 bool neon) const {
  if (neon) {
    ColumnRangesNEON(pix->data + first, count, pix->height, pix->stride, lo, hi);
  } else {
    quillon::ColumnRanges(pix->data + first, count, pix->height, pix->stride, lo, hi);
  }
}

bool OnedBinarizer::TooLittleContrast(int lo, int hi) {
  // All pixels fall into two or three neighbouring buckets, the lowest and
  // the highest of which hold the darkest and the lightest pixel. Some
  // bucket other than the first peak then has pixels, so a positive score
  // exists, and the second peak is such a bucket, within 2 of the first.
  const int spread = (hi >> kBucketShift) - (lo >> kBucketShift);
  return spread >= 1 && spread <= kBuckets / 16;
}

bool OnedBinarizer::BlackPoint(const int* count, int* black_point) {
  // The maxima are taken with selects rather than branches: which bucket
  // wins is not predictable.
  int first_peak = 0;
  int max_count = 0;
  for (int x = 0; x < kBuckets; ++x) {
    const bool better = count[x] > max_count;
    max_count = better ? count[x] : max_count;
    first_peak = better ? x : first_peak;
  }
  int second_peak = 0;
  long best_score = 0;
  for (int x = 0; x < kBuckets; ++x) {
    const long d = x - first_peak;
    const long score = count[x] * d * d;
    const bool better = score > best_score;
    best_score = better ? score : best_score;
    second_peak = better ? x : second_peak;
  }
  if (first_peak > second_peak) {
    const int t = first_peak;
    first_peak = second_peak;
    second_peak = t;
  }
  if (second_peak - first_peak <= kBuckets / 16) return false;

  int best_valley = second_peak - 1;
  long best_valley_score = -1;
  for (int x = second_peak - 1; x > first_peak; --x) {
    const long from_first = x - first_peak;
    const long score = from_first * from_first * (second_peak - x) * (max_count - count[x]);
    const bool better = score > best_valley_score;
    best_valley_score = better ? score : best_valley_score;
    best_valley = better ? x : best_valley;
  }
  *black_point = best_valley << kBucketShift;
  return true;
}

bool OnedBinarizer::GetBlackRow(int index, bool column, ImageRow* row) const {
  return GetBlackRow(index, column, row, UseNeonKernels());
}

bool OnedBinarizer::GetBlackRow(int index, bool column, ImageRow* row, bool neon) const {
  const unsigned char* line;
  int n;
  int step;
  if (!column) {
    // Lines shorter than 3 pixels have no pixel with two neighbours.
    if (pix->width <= 2 || index < 0 || index >= pix->height) return false;
    line = pix->data + static_cast<long>(pix->stride) * index;
    n = pix->width;
    step = 1;
  } else {
    if (pix->height <= 2 || pix->width <= 2 || index < 0 || index >= pix->width) return false;
    line = pix->data + index;
    n = pix->height;
    step = pix->width;
  }

  if (!neon) {
    int count[kBuckets];
    LineHistogram(line, n, step, count);
    int black_point;
    if (!BlackPoint(count, &black_point)) return false;
    row->Reset();
    row->index = index;
    AppendRuns(line, n, step, black_point, row);
    return true;
  }
  if (step == 1) return BinarizeLine(line, n, index, row, true);

  // The vector kernels read consecutive pixels: a column is gathered first.
  unsigned char stack_line[kStackLine];
  std::vector<unsigned char> heap_line;
  unsigned char* gathered = stack_line;
  if (n > kStackLine) {
    heap_line.resize(n);
    gathered = heap_line.data();
  }
  const unsigned char* p = line;
  for (int y = 0; y < n; ++y, p += step) gathered[y] = *p;
  return BinarizeLine(gathered, n, index, row, true);
}

bool OnedBinarizer::BinarizeLine(const unsigned char* line, int n, int index, ImageRow* row,
                                 bool neon) {
  if (n <= 2) return false;
  int count[kBuckets];
  if (!neon) {
    LineHistogram(line, n, 1, count);
    int black_point;
    if (!BlackPoint(count, &black_point)) return false;
    row->Reset();
    row->index = index;
    AppendRuns(line, n, 1, black_point, row);
    return true;
  }
  // A line whose pixels all fall into one to three neighbouring buckets
  // needs no histogram: with two or three it is rejected, and with one that
  // bucket holds all n pixels.
  int lo;
  int hi;
  LineRangeNEON(line, n, &lo, &hi);
  if (TooLittleContrast(lo, hi)) return false;
  if ((lo >> kBucketShift) == (hi >> kBucketShift)) {
    for (int b = 0; b < kBuckets; ++b) count[b] = 0;
    count[lo >> kBucketShift] = n;
  } else {
    LineHistogram(line, n, 1, count);
  }
  int black_point;
  if (!BlackPoint(count, &black_point)) return false;
  row->Reset();
  row->index = index;
  AppendRunsNEON(line, n, black_point, row);
  return true;
}

}  // namespace quillon
