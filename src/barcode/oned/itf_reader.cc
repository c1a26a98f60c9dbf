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

// Module total of pattern[0 … length - 1].
int PatternTotal(const int* pattern, int length) {
  int total = 0;
  for (int k = 0; k < length; ++k) total += pattern[k];
  return total;
}

// The pattern match at r, of a pattern of kLength elements and kTotal
// modules.
template <int kLength, int kTotal>
int FixedMatch(const int* r, const int* pattern) {
  return OnedRowReader::MatchVariance<kLength, kTotal>(r, pattern, kMaxIndividualVariance);
}

// FindItfPattern, with the match of the start pattern (1 1 1 1) or the
// end pattern (3 1 1) fixed in length and module total, or (when both are
// 0) of any other.
template <int kLength, int kTotal>
bool Search(const ImageRow& row, const int* pattern, int length, int step, int* position) {
  const int n = static_cast<int>(row.runs.size());
  for (int p = *position; p >= 1 && p + length <= n; p += step) {
    int variance;
    if constexpr (kLength > 0) {
      variance = FixedMatch<kLength, kTotal>(row.runs.data() + p, pattern);
    } else {
      variance =
          OnedRowReader::PatternMatchVariance(row.runs, p, pattern, length, kMaxIndividualVariance);
    }
    if (variance < kMaxAverageVariance) {
      *position = p;
      return true;
    }
    if (step == 0) break;
  }
  return false;
}

}  // namespace

bool ItfReader::FindItfPattern(const ImageRow& row, const int* pattern, int length, int step,
                               int* position) {
  const int pattern_total = length > 0 ? PatternTotal(pattern, length) : 0;
  if (length == 4 && pattern_total == 4) return Search<4, 4>(row, pattern, length, step, position);
  if (length == 3 && pattern_total == 5) return Search<3, 5>(row, pattern, length, step, position);
  return Search<0, 0>(row, pattern, length, step, position);
}

int ItfReader::DecodeItfDigit(const std::vector<int>& widths) {
  if (widths.size() < 5) return -1;
  // Every digit has two wide (3) and three narrow (1) elements, 9 modules
  // in all, so all share the match's unit and per-element bound: a digit is
  // matched in full only where each element allows its module count.
  const int* r = widths.data();
  int allowed[5];
  if (!OnedRowReader::AllowedModuleCounts<5, 9>(r, kMaxIndividualVariance, allowed)) return -1;
  int best_variance = kMaxAverageVariance;
  int best_digit = -1;
  for (int digit = 0; digit < 10; ++digit) {
    const int* pattern = kItfDigitPatterns[digit];
    bool fits = true;
    for (int k = 0; k < 5 && fits; ++k) fits = ((allowed[k] >> (pattern[k] - 1)) & 1) != 0;
    if (!fits) continue;
    const int variance = FixedMatch<5, 9>(r, pattern);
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
