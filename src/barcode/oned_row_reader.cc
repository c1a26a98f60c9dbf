/*
 * Rates how well a stretch of run lengths fits a bar pattern, in integers scaled by 256, and
 * enters a decoded symbol with its two end points into a result.
 */
#include "barcode/oned_row_reader.h"

#include <climits>
#include <cstdlib>

namespace quillon {

int OnedRowReader::PatternMatchVariance(const std::vector<int>& runs, int offset,
                                        const int* pattern, int length,
                                        int maxIndividualVariance) {
  if (offset < 0 || length < 0 || static_cast<size_t>(offset) + length > runs.size()) {
    return INT_MAX;
  }
  const int* r = runs.data() + offset;
  int total = 0;
  int pattern_total = 0;
  for (int k = 0; k < length; ++k) {
    total += r[k];
    pattern_total += pattern[k];
  }
  // Less than one pixel per module is no match, and a zero module total, as from length 0, must
  // not reach the division.
  if (total < pattern_total || pattern_total <= 0) return INT_MAX;
  const int unit = (total << 8) / pattern_total;
  // Both tests must pass; the per-element one is cheaper and fails first
  // on most places of a line.
  const int max_variance = (unit * maxIndividualVariance) >> 8;
  int sum = 0;
  for (int k = 0; k < length; ++k) {
    const int variance = std::abs(r[k] * 256 - pattern[k] * unit);
    if (variance > max_variance) return INT_MAX;
    sum += variance;
  }
  // Elements of one colour with equal module counts must also resemble each other: at two pixels a
  // module, unit is 512 and the limit 384, so runs one pixel apart (256) pass and two apart (512)
  // fail.
  const int like_limit = (3 * unit) >> 2;
  for (int i = 0; i < length; ++i) {
    for (int j = i + 2; j < length; j += 2) {
      if (pattern[i] == pattern[j] && like_limit <= std::abs(r[i] - r[j]) * 256) return INT_MAX;
    }
  }
  return sum / total;
}

void OnedRowReader::UpdateResult(const std::string& text, BarcodeFormat format, int startRun,
                                 int endRun, const ImageRow& row, Result* result) {
  const int n = static_cast<int>(row.runs.size());
  const int x0 = row.starts[startRun];
  const int x1 = endRun < n ? row.starts[endRun] : row.starts[n - 1] + row.runs[n - 1];
  result->text = text;
  result->format = format;
  result->confidence = 1;
  const float y = static_cast<float>(row.index);
  // Points are appended, so any left in result would stay in front of these.
  result->points.push_back(ResultPoint{static_cast<float>(x0), y});
  result->points.push_back(ResultPoint{static_cast<float>(x1), y});
}

}  // namespace quillon
