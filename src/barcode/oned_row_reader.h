// Base of the one-dimensional symbology readers, with the width measure they
// share and the routine that records their result.
#ifndef VISTREL_BARCODE_ONED_ROW_READER_H_
#define VISTREL_BARCODE_ONED_ROW_READER_H_

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/image_row.h"
#include "barcode/result.h"

namespace quillon {

class OnedRowReader {
 public:
  virtual ~OnedRowReader() {}
  // Clears result, then fills it through UpdateResult when the row holds a
  // symbol. Only reads the row.
  virtual void DecodeRow(const ImageRow& row, Result* result) = 0;

  // Mean deviation, scaled by 256 (one module), of runs[offset …
  // offset + length - 1] from pattern[0 … length - 1]; INT_MAX when they
  // cannot match.
  static int PatternMatchVariance(const std::vector<int>& runs, int offset, const int* pattern,
                                  int length, int maxIndividualVariance);
  // The same measure of r[0 … kLength - 1] against a pattern of kTotal > 0
  // modules (the caller has checked the runs are there), with the length
  // and module total fixed so that the division is a multiplication and
  // the elements are judged without a branch on each.
  template <int kLength, int kTotal>
  static int MatchVariance(const int* r, const int* pattern, int maxIndividualVariance);
  // Which module counts (1 … 4) each of r[0 … kLength - 1] may stand for in
  // a pattern of kTotal modules: bit m - 1 of allowed[k] where run k passes
  // the match's per-element test for m modules. Every pattern of a
  // symbology with one module total shares that test, so only those made
  // of allowed counts need matching in full. False, with allowed untouched,
  // where the runs are too short for any such pattern.
  template <int kLength, int kTotal>
  static bool AllowedModuleCounts(const int* r, int maxIndividualVariance, int* allowed);
  // Records a symbol spanning runs startRun … endRun of row: text, format,
  // confidence 1, and the two end points on the row.
  static void UpdateResult(const std::string& text, BarcodeFormat format, int startRun,
                           int endRun, const ImageRow& row, Result* result);
};

template <int kLength, int kTotal>
int OnedRowReader::MatchVariance(const int* r, const int* pattern, int maxIndividualVariance) {
  static_assert(kLength > 0 && kTotal > 0, "a pattern of some modules");
  int total = 0;
  for (int k = 0; k < kLength; ++k) total += r[k];
  if (total < kTotal) return INT_MAX;
  const int unit = (total << 8) / kTotal;
  const int max_variance = (unit * maxIndividualVariance) >> 8;
  bool out = false;
  for (int k = 0; k < kLength; ++k) out |= std::abs(r[k] * 256 - pattern[k] * unit) > max_variance;
  if (out) return INT_MAX;
  int sum = 0;
  for (int k = 0; k < kLength; ++k) sum += std::abs(r[k] * 256 - pattern[k] * unit);
  const int like_limit = (3 * unit) >> 2;
  bool unlike = false;
  for (int i = 0; i < kLength; ++i) {
    for (int j = i + 2; j < kLength; j += 2) {
      unlike |= pattern[i] == pattern[j] && like_limit <= std::abs(r[i] - r[j]) * 256;
    }
  }
  return unlike ? INT_MAX : sum / total;
}

template <int kLength, int kTotal>
bool OnedRowReader::AllowedModuleCounts(const int* r, int maxIndividualVariance, int* allowed) {
  static_assert(kLength > 0 && kTotal > 0, "a pattern of some modules");
  int total = 0;
  for (int k = 0; k < kLength; ++k) total += r[k];
  if (total < kTotal) return false;
  const int unit = (total << 8) / kTotal;
  const int max_variance = (unit * maxIndividualVariance) >> 8;
  for (int k = 0; k < kLength; ++k) {
    allowed[k] = 0;
    for (int m = 1; m <= 4; ++m) {
      if (std::abs(r[k] * 256 - m * unit) <= max_variance) allowed[k] |= 1 << (m - 1);
    }
  }
  return true;
}

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_ROW_READER_H_
