#include "barcode/sweep/run_snap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quillon {
namespace {

// Runs per block that share one narrow width, and the runs on each side of
// a block that are measured with it.
const int kBlock = 8;
const int kReach = 12;
const int kWindow = kBlock + 2 * kReach;
// Widths below this are counted one by one (a window holds at most kWindow
// runs, so a byte per width suffices).
const int kCounted = 512;

// The k-th smallest of v[0 … n-1] (0 <= k < n): the k + 1 smallest kept in
// order as they come.
int KthSmallest(const int* v, int n, int k) {
  int kept[kWindow];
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

// The widths of the bars (or spaces) of a window that slides along the
// line, counted by width. The k-th smallest is found by walking from the
// one found before, which the next window rarely moves far.
class SlidingRank {
 public:
  void Add(int w) {
    ++size_;
    if (w < 0) {
      ++negative_;
    } else if (w < kCounted) {
      ++count_[w];
      if (w < at_) ++below_;
    }
  }
  void Remove(int w) {
    --size_;
    if (w < 0) {
      --negative_;
    } else if (w < kCounted) {
      --count_[w];
      if (w < at_) --below_;
    }
  }
  int size() const { return size_; }
  // The k-th smallest width (0 <= k < size()), or -1 where the counts
  // cannot tell it (a width of kCounted or more, or below 0).
  int Kth(int k) {
    if (negative_ > 0) return -1;
    while (below_ > k) {
      --at_;
      below_ -= count_[at_];
    }
    while (at_ < kCounted && below_ + count_[at_] <= k) {
      below_ += count_[at_];
      ++at_;
    }
    return at_ < kCounted ? at_ : -1;
  }

 private:
  uint8_t count_[kCounted] = {};
  int size_ = 0;
  int negative_ = 0;
  int at_ = 0;     // where the last walk ended
  int below_ = 0;  // counted widths below at_
};

// The k-th smallest of the bars (parity 1) or spaces (parity 0) among runs
// lo … hi, where the counts cannot tell it.
int KthOfParity(const std::vector<int>& runs, int lo, int hi, int parity, int k) {
  int v[kWindow];
  int n = 0;
  for (int j = lo; j <= hi; ++j) {
    if (j % 2 == parity) v[n++] = runs[j];
  }
  return KthSmallest(v, n, k);
}

}  // namespace

void SnapRuns(const ImageRow& in, ImageRow* out) {
  out->Reset();
  out->index = in.index;
  const int n = static_cast<int>(in.runs.size());
  if (n == 0) return;
  const std::vector<int>& runs = in.runs;
  out->runs.reserve(n);
  out->starts.reserve(n);
  int narrow = 1;
  int shift = 0;
  int at = 0;
  // Runs lo … hi of the window so far, bars and spaces counted apart.
  SlidingRank bars, spaces;
  int lo = 1, hi = 0;
  for (int k = 0; k < n; ++k) {
    if ((k - 1) % kBlock == 0 || k == 0) {
      // Narrow bar and narrow space: the widths below which a quarter of
      // the nearby bars (spaces) lie, quiet zones at the ends left out.
      // Ink spread or blur makes one wider than the other; half of the
      // difference moves from the one to the other.
      const int new_lo = std::max(1, k - kReach);
      const int new_hi = std::min(n - 2, k + kBlock + kReach - 1);
      for (int j = hi + 1; j <= new_hi; ++j) (j % 2 == 1 ? bars : spaces).Add(runs[j]);
      for (int j = lo; j < new_lo && j <= new_hi; ++j) (j % 2 == 1 ? bars : spaces).Remove(runs[j]);
      lo = new_lo;
      hi = std::max(hi, new_hi);
      const int nb = bars.size(), ns = spaces.size();
      if (nb > 0 && ns > 0) {
        int bar = bars.Kth(nb / 4);
        if (bar < 0) bar = KthOfParity(runs, lo, new_hi, 1, nb / 4);
        int space = spaces.Kth(ns / 4);
        if (space < 0) space = KthOfParity(runs, lo, new_hi, 0, ns / 4);
        shift = (space - bar) / 2;
        narrow = std::max(1, (bar + space) / 2);
      }
    }
    int width = runs[k];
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
