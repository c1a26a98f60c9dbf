#include "barcode/sweep/run_snap.h"

#include <algorithm>
#include <vector>

namespace quillon {
namespace {

// Runs per block that share one narrow width, and the runs on each side of
// a block that are measured with it.
const int kBlock = 8;
const int kReach = 12;

// The k-th smallest of v[0 … n-1] (0 <= k < n): the k + 1 smallest kept in
// order as they come, which for the few widths of a block beats a general
// selection.
int KthSmallest(const int* v, int n, int k) {
  int kept[kBlock + 2 * kReach];
  int count = 0;
  for (int j = 0; j < n; ++j) {
    const int x = v[j];
    if (count == k + 1) {
      if (x >= kept[k]) continue;
      --count;
    }
    int at = count++;
    while (at > 0 && kept[at - 1] > x) {
      kept[at] = kept[at - 1];
      --at;
    }
    kept[at] = x;
  }
  return kept[k];
}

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
        const int bar = KthSmallest(bars, nb, nb / 4);
        const int space = KthSmallest(spaces, ns, ns / 4);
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
