#include "barcode/sweep/run_snap.h"

#include <algorithm>
#include <vector>

namespace quillon {
namespace {

// Runs per block that share one narrow width, and the runs on each side of
// a block that are measured with it.
const int kBlock = 8;
const int kReach = 12;

}  // namespace

void SnapRuns(const ImageRow& in, ImageRow* out) {
  out->Reset();
  out->index = in.index;
  const int n = static_cast<int>(in.runs.size());
  if (n == 0) return;
  int narrow = 1;
  int w[kBlock + 2 * kReach];
  int at = 0;
  for (int k = 0; k < n; ++k) {
    if ((k - 1) % kBlock == 0 || k == 0) {
      // The narrow width: the width below which a quarter of the nearby
      // runs lie (quiet zones at the ends left out).
      int count = 0;
      const int lo = std::max(1, k - kReach);
      const int hi = std::min(n - 2, k + kBlock + kReach - 1);
      for (int j = lo; j <= hi; ++j) w[count++] = in.runs[j];
      if (count > 0) {
        std::nth_element(w, w + count / 4, w + count);
        narrow = std::max(1, w[count / 4]);
      }
    }
    int width = in.runs[k];
    if (k > 0 && k + 1 < n) {
      const int half = std::max(1, narrow / 2);
      int units = (width + half / 2) / half;
      if (units < 1) units = 1;
      width = units * half;
    }
    out->runs.push_back(width);
    out->starts.push_back(at);
    at += width;
  }
}

}  // namespace quillon
