#include "barcode/oned_binarizer.h"

namespace quillon {
namespace {
const int kBuckets = 32;
const int kBucketShift = 3;
}  // namespace

bool OnedBinarizer::GetBlackRow(int index, bool column, ImageRow* row) const {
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

  // Four partial histograms, summed at the end: on an even line most
  // pixels fall into one bucket, and a single counter would make every
  // increment wait for the one before it.
  int partial[4][kBuckets] = {};
  const long s4 = 4L * step;
  const unsigned char* p = line;
  int x = 0;
  for (; x + 4 <= n; x += 4, p += s4) {
    ++partial[0][p[0] >> kBucketShift];
    ++partial[1][p[step] >> kBucketShift];
    ++partial[2][p[2L * step] >> kBucketShift];
    ++partial[3][p[3L * step] >> kBucketShift];
  }
  for (; x < n; ++x, p += step) ++partial[0][*p >> kBucketShift];
  int count[kBuckets];
  for (int b = 0; b < kBuckets; ++b) {
    count[b] = partial[0][b] + partial[1][b] + partial[2][b] + partial[3][b];
  }

  int first_peak = 0;
  int max_count = 0;
  for (int x = 0; x < kBuckets; ++x) {
    if (count[x] > max_count) {
      max_count = count[x];
      first_peak = x;
    }
  }
  int second_peak = 0;
  long best_score = 0;
  for (int x = 0; x < kBuckets; ++x) {
    const long d = x - first_peak;
    const long score = count[x] * d * d;
    if (score > best_score) {
      best_score = score;
      second_peak = x;
    }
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
    if (score > best_valley_score) {
      best_valley = x;
      best_valley_score = score;
    }
  }
  const int black_point = best_valley << kBucketShift;

  row->Reset();
  row->index = index;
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
  return true;
}

}  // namespace quillon
