#include "barcode/oned/code39_reader.h"

#include <algorithm>

#include "barcode/oned/code39_tables.h"

namespace quillon {
namespace {

const int kMinLength = 4;

// Width in pixels of runs first … last.
int SpanWidth(const ImageRow& row, int first, int last) {
  return row.starts[last] + row.runs[last] - row.starts[first];
}

// The table index of a pattern, or -1.
int IndexOfPattern(int word) {
  for (int i = 0; kCode39Patterns[i] != 0; ++i) {
    if (kCode39Patterns[i] == word) return i;
  }
  return -1;
}

}  // namespace

int Code39Reader::ClassifyWideElements(const ImageRow& row, int p) {
  const int n = static_cast<int>(row.runs.size());
  if (p < 0 || p + 8 >= n) return -1;
  const int* w = row.runs.data() + p;
  int narrow_max = 0;
  int word = 0;
  int wide_total = 0;
  for (;;) {
    // The narrowest element wider than every width ruled narrow so far.
    int threshold = -1;
    for (int k = 0; k < 9; ++k) {
      if (w[k] > narrow_max && (threshold < 0 || w[k] < threshold)) threshold = w[k];
    }
    if (threshold < 0) return -1;
    word = 0;
    wide_total = 0;
    int wide_count = 0;
    for (int k = 0; k < 9; ++k) {
      if (w[k] > threshold) {
        word |= 1 << (8 - k);
        ++wide_count;
        wide_total += w[k];
      }
    }
    if (wide_count == 3) break;
    if (wide_count < 3) return -1;
    narrow_max = threshold;
  }
  // No wide element may take half of the three wide widths together.
  const int half = wide_total / 2;
  for (int k = 0; k < 9; ++k) {
    if ((word >> (8 - k)) & 1) {
      if (w[k] >= half) return -1;
    }
  }
  return word;
}

bool Code39Reader::IsStartStop(const ImageRow& row, int p) {
  const int n = static_cast<int>(row.runs.size());
  if (p < 0 || p + 8 >= n) return false;
  const int* w = row.runs.data() + p;
  // The start/stop character has its wide elements at 1, 4 and 6. The
  // classification finds exactly those three wide when each is wider than
  // every other element, and keeps them when none takes half of their
  // total.
  const int narrow = std::max({w[0], w[2], w[3], w[5], w[7], w[8]});
  if (w[1] <= narrow || w[4] <= narrow || w[6] <= narrow) return false;
  const int half = (w[1] + w[4] + w[6]) / 2;
  return w[1] < half && w[4] < half && w[6] < half;
}

void Code39Reader::DecodeRow(const ImageRow& row, Result* result) {
  result->Clear();
  const int n = static_cast<int>(row.runs.size());

  // Start character behind white of at least half its width with its gap.
  int p = 1;
  bool found = false;
  for (; p + 35 < n; p += 2) {
    if (p > 1 && row.runs[p - 1] < SpanWidth(row, p, p + 9) / 2) continue;
    if (IsStartStop(row, p)) {
      found = true;
      break;
    }
  }
  if (!found) return;

  // Nine elements per character, then a gap whose width is not read.
  std::string text;
  int q = p + 10;
  for (;;) {
    if (q + 8 >= n) return;
    const int index = IndexOfPattern(ClassifyWideElements(row, q));
    if (index < 0) return;
    const char c = kCode39Alphabet[index];
    text.push_back(c);
    if (c == '*') break;
    q += 10;
  }
  text.pop_back();

  // The white behind the stop must be at least twice as wide as the stop
  // character with the gap before it, unless the line ends there.
  const int after = q + 9;
  if (after < n - 1 && SpanWidth(row, q - 1, q + 8) > row.runs[after] / 2) return;

  if (static_cast<int>(text.size()) < kMinLength) return;
  UpdateResult(text, CODE_39, p, after, row, result);
}

}  // namespace quillon
