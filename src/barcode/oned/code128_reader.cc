#include "barcode/oned/code128_reader.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "barcode/oned/code128_tables.h"

namespace quillon {
namespace {

// Limits of PatternMatchVariance, scaled by 256 (one module).
const int kMaxIndividualVariance = 179;  // 0.7 module per element
const int kMaxAverageVariance = 64;      // a quarter module on average
// What FNC1 after data stands for: the end of a field in GS1 data.
const char kGroupSeparator = '\x1D';

// Code sets, held as the value that switches to them.
const int kSetA = kCode128CodeA;
const int kSetB = kCode128CodeB;
const int kSetC = kCode128CodeC;

// Width in pixels of runs first … first + count - 1.
int SpanWidth(const ImageRow& row, int first, int count) {
  const int last = first + count - 1;
  return row.starts[last] + row.runs[last] - row.starts[first];
}

// Whether runs p, p+1, p+2 pass the per-element variance test of the start
// characters (2 1 1 of 11 modules over the six runs from p), as the
// pattern match would judge them.
bool StartPrefixFits(const std::vector<int>& runs, int p) {
  if (p < 0 || static_cast<size_t>(p) + 6 > runs.size()) return false;
  const int* r = runs.data() + p;
  const int total = r[0] + r[1] + r[2] + r[3] + r[4] + r[5];
  if (total < 11) return false;
  const int unit = (total << 8) / 11;
  const int max_variance = (unit * kMaxIndividualVariance) >> 8;
  return std::abs(r[0] * 256 - 2 * unit) <= max_variance &&
         std::abs(r[1] * 256 - unit) <= max_variance && std::abs(r[2] * 256 - unit) <= max_variance;
}

// The value of each pattern of six module counts (1 … 4 each, the first
// the highest base-4 digit of the key, less one), -1 where none has it.
const std::vector<short>& ValuesByPattern() {
  static const std::vector<short> table = [] {
    std::vector<short> t(4096, -1);
    for (int value = 0; value <= kCode128Stop; ++value) {
      int key = 0;
      for (int k = 0; k < 6; ++k) key = 4 * key + kCode128Patterns[value][k] - 1;
      if (t[key] < 0) t[key] = static_cast<short>(value);
    }
    return t;
  }();
  return table;
}

}  // namespace

int Code128Reader::DecodeCode(const ImageRow& row, int run) {
  const int n = static_cast<int>(row.runs.size());
  if (run < 0 || run + 5 >= n) return -1;
  // Every pattern has 11 modules, so all share the pattern match's unit and
  // per-element bound: each run allows the module counts within the bound,
  // and only the patterns made of allowed counts are matched in full.
  int masks[6];
  if (!AllowedModuleCounts<6, 11>(row.runs.data() + run, kMaxIndividualVariance, masks)) {
    return -1;
  }
  int allowed[6][4];
  int counts[6];
  for (int k = 0; k < 6; ++k) {
    counts[k] = 0;
    for (int m = 1; m <= 4; ++m) {
      if ((masks[k] >> (m - 1)) & 1) allowed[k][counts[k]++] = m;
    }
    if (counts[k] == 0) return -1;
  }
  const std::vector<short>& byPattern = ValuesByPattern();
  int best_variance = kMaxAverageVariance;
  int best_value = -1;
  int pick[6] = {0, 0, 0, 0, 0, 0};
  for (;;) {
    int key = 0;
    for (int k = 0; k < 6; ++k) key = 4 * key + allowed[k][pick[k]] - 1;
    const int value = byPattern[key];
    if (value >= 0) {
      const int variance = PatternMatchVariance(row.runs, run, kCode128Patterns[value], 6,
                                                kMaxIndividualVariance);
      // The lowest value of those that match best, as trying them in order
      // would give.
      if (variance < best_variance ||
          (variance == best_variance && best_value >= 0 && value < best_value)) {
        best_variance = variance;
        best_value = value;
      }
    }
    int k = 5;
    while (k >= 0 && ++pick[k] == counts[k]) pick[k--] = 0;
    if (k < 0) break;
  }
  return best_value;
}

bool Code128Reader::StartAt(const ImageRow& row, int p, int* startCode) {
  if (p < 1 || p + 6 > static_cast<int>(row.runs.size())) return false;
  // The three start characters begin with the same 2 1 1 and have the
  // same module count, so where those three elements are out of bounds
  // none of them matches.
  if (!StartPrefixFits(row.runs, p)) return false;
  int best_variance = kMaxAverageVariance;
  int best_code = -1;
  for (int code = kCode128StartA; code <= kCode128StartC; ++code) {
    const int variance = PatternMatchVariance(row.runs, p, kCode128Patterns[code], 6,
                                              kMaxIndividualVariance);
    if (variance < best_variance) {
      best_variance = variance;
      best_code = code;
    }
  }
  if (best_code < 0) return false;
  *startCode = best_code;
  return true;
}

bool Code128Reader::FindStartPattern(const ImageRow& row, int* startRun, int* startCode) {
  const int n = static_cast<int>(row.runs.size());
  int p = *startRun;
  if (p < 1) p = 1;
  for (; p + 24 < n; p += 2) {
    // Behind a start character there must be white of at least half the
    // start character and the bar that follows it. The line's first white
    // run is taken as it is.
    if (p > 1 && row.runs[p - 1] < SpanWidth(row, p, 7) / 2) continue;
    if (StartAt(row, p, startCode)) {
      *startRun = p;
      return true;
    }
  }
  return false;
}

void Code128Reader::DecodeRow(const ImageRow& row, Result* result) {
  result->Clear();
  int start_run = 1;
  int start_code = 0;
  if (!FindStartPattern(row, &start_run, &start_code)) return;

  int set = start_code == kCode128StartA ? kSetA : start_code == kCode128StartB ? kSetB : kSetC;
  std::string text;
  int checksum = start_code;
  int multiplier = 0;
  int last_code = 0;
  int code = 0;
  bool printable = true;
  bool shifted = false;
  int run = start_run + 6;
  int stop_run = run;

  bool done = false;
  while (!done) {
    last_code = code;
    code = DecodeCode(row, run);
    if (code < 0) return;
    stop_run = run;
    run += 6;
    if (code != kCode128Stop) {
      multiplier += 1;
      checksum += multiplier * code;
      printable = true;
    }
    if (code >= kCode128StartA && code <= kCode128StartC) return;

    bool next_shift = false;
    if (code == kCode128Fnc1) {
      // In first place it marks GS1 data and gives nothing; after data it
      // ends a field of variable length, written as the group separator.
      printable = false;
      if (!text.empty()) text.push_back(kGroupSeparator);
    } else if (code == kCode128Stop) {
      done = true;
    } else if (set == kSetA) {
      if (code < 64) {
        text.push_back(static_cast<char>(' ' + code));
      } else if (code < 96) {
        text.push_back(static_cast<char>(code - 64));
      } else {
        printable = false;
        if (code == kCode128Shift) {
          next_shift = true;
          set = kSetB;
        } else if (code == kCode128CodeB) {
          set = kSetB;
        } else if (code == kCode128CodeC) {
          set = kSetC;
        }
        // FNC3, FNC2 and FNC4 produce nothing.
      }
    } else if (set == kSetB) {
      if (code < 96) {
        text.push_back(static_cast<char>(' ' + code));
      } else {
        printable = false;
        if (code == kCode128Shift) {
          next_shift = true;
          set = kSetA;
        } else if (code == kCode128CodeA) {
          set = kSetA;
        } else if (code == kCode128CodeC) {
          set = kSetC;
        }
      }
    } else {  // set C
      if (code < 100) {
        text.push_back(static_cast<char>('0' + code / 10));
        text.push_back(static_cast<char>('0' + code % 10));
      } else {
        printable = false;
        if (code == kCode128CodeA) {
          set = kSetA;
        } else if (code == kCode128CodeB) {
          set = kSetB;
        }
      }
    }
    if (shifted) set = set == kSetA ? kSetB : kSetA;
    shifted = next_shift;
  }

  // White behind the stop's final bar (run stop_run + 6): wider than half
  // the stop character, unless the line ends there.
  const int n = static_cast<int>(row.runs.size());
  const int after = stop_run + 7;
  if (after < n - 1 && row.runs[after] <= SpanWidth(row, stop_run, 7) / 2) return;

  if ((checksum - multiplier * last_code) % 103 != last_code) return;

  if (!text.empty() && printable) {
    const size_t drop = set == kSetC ? 2 : 1;
    text.resize(text.size() > drop ? text.size() - drop : 0);
  }
  // A check character of the FNC1 value is no field end.
  if (last_code == kCode128Fnc1 && !text.empty() && text.back() == kGroupSeparator) {
    text.pop_back();
  }
  if (text.size() < 2) return;
  UpdateResult(text, CODE_128, start_run, after, row, result);
}

}  // namespace quillon
