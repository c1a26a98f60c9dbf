#include "barcode/oned/itf_reader.h"

#include "barcode/oned/itf_tables.h"

namespace quillon {
namespace {

// Per element 0.8 of a module, on average 0.42, both scaled by 256.
const int kMaxIndividualVariance = 204;
const int kMaxAverageVariance = 107;

bool IsAllowedLength(int length) {
  for (int k = 1; kItfAllowedLengths[k] != 0; ++k) {
    if (kItfAllowedLengths[k] == length) return true;
  }
  return false;
}

}  // namespace

bool ItfReader::FindItfPattern(const ImageRow& row, const int* pattern, int length, int step,
                               int* position) {
  const int n = static_cast<int>(row.runs.size());
  for (int p = *position; p >= 1 && p + length <= n; p += step) {
    if (PatternMatchVariance(row.runs, p, pattern, length, kMaxIndividualVariance) <
        kMaxAverageVariance) {
      *position = p;
      return true;
    }
    if (step == 0) break;
  }
  return false;
}

int ItfReader::DecodeItfDigit(const std::vector<int>& widths) {
  int best_variance = kMaxAverageVariance;
  int best_digit = -1;
  for (int digit = 0; digit < 10; ++digit) {
    const int variance =
        PatternMatchVariance(widths, 0, kItfDigitPatterns[digit], 5, kMaxIndividualVariance);
    if (variance < best_variance) {
      best_variance = variance;
      best_digit = digit;
    }
  }
  return best_digit;
}

void ItfReader::DecodeRow(const ImageRow& row, Result* result) {
  result->Clear();
  const std::vector<int>& runs = row.runs;
  const std::vector<int>& starts = row.starts;
  const int n = static_cast<int>(runs.size());

  int start = 1;
  if (!FindItfPattern(row, kItfStartPattern, 4, 2, &start)) return;
  if (start > 1) {
    const int width = starts[start + 3] + runs[start + 3] - starts[start];
    if (runs[start - 1] < 5 * (width / 4)) return;
  }

  // The end pattern, searched from the far end of the row backwards in
  // whole digit pairs (ten runs), so that it stays aligned with the digits.
  const int first = start + 4;
  int last = (n - 4) - (n - 4 - first) % 10;
  if (!FindItfPattern(row, kItfEndPattern, 3, -10, &last)) return;
  if (last + 3 < n - 1) {
    const int width = starts[last + 2] + runs[last + 2] - starts[last];
    if (runs[last + 3] < 5 * (width / 3)) return;
  }

  // Each pair: the five bars give one digit, the five spaces between them
  // the next.
  std::string text;
  std::vector<int> bars(5), spaces(5);
  for (int p = first; p < last - 1; p += 10) {
    for (int k = 0; k < 5; ++k) {
      bars[k] = runs[p + 2 * k];
      spaces[k] = runs[p + 2 * k + 1];
    }
    const int high = DecodeItfDigit(bars);
    if (high < 0) return;
    const int low = DecodeItfDigit(spaces);
    if (low < 0) return;
    text.push_back(static_cast<char>('0' + high));
    text.push_back(static_cast<char>('0' + low));
  }
  if (!IsAllowedLength(static_cast<int>(text.size()))) return;
  UpdateResult(text, ITF, start, last + 3, row, result);
}

}  // namespace quillon
