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
  int shift = 0;
  int bars[kBlock + 2 * kReach];
  int spaces[kBlock + 2 * kReach];
  int at = 0;
  for (int k = 0; k < n; ++k) {
    if ((k - 1) % kBlock == 0 || k == 0) {
      // Narrow bar and narrow space: the widths below which a quarter of
      // the nearby bars (spaces) lie, quiet zones at the ends left out.
      // Ink spread or blur makes one wider than the other; half of the
      // difference moves from the one to the other.
      int nb = 0, ns = 0;
      const int lo = std::max(1, k - kReach);
      const int hi = std::min(n - 2, k + kBlock + kReach - 1);
      for (int j = lo; j <= hi; ++j) {
        if (j % 2 == 1) {
          bars[nb++] = in.runs[j];
        } else {
          spaces[ns++] = in.runs[j];
        }
      }
      if (nb > 0 && ns > 0) {
        std::nth_element(bars, bars + nb / 4, bars + nb);
        std::nth_element(spaces, spaces + ns / 4, spaces + ns);
        const int bar = bars[nb / 4];
        const int space = spaces[ns / 4];
        shift = (space - bar) / 2;
        narrow = std::max(1, (bar + space) / 2);
      }
    }
    int width = in.runs[k];
    if (k > 0 && k + 1 < n) {
      width += k % 2 == 1 ? shift : -shift;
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
