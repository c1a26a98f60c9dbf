#include "barcode/sweep/run_snap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace quillon {
namespace {

// The snap in its plain form: each block's narrow bar and space from a full
// selection over the runs around it.
ImageRow PlainSnap(const ImageRow& in) {
  ImageRow out;
  out.Reset();
  out.index = in.index;
  const int n = static_cast<int>(in.runs.size());
  int narrow = 1, shift = 0, at = 0;
  for (int k = 0; k < n; ++k) {
    if (k == 0 || (k - 1) % 8 == 0) {
      std::vector<int> bars, spaces;
      for (int j = std::max(1, k - 12); j <= std::min(n - 2, k + 19); ++j) {
        (j % 2 == 1 ? bars : spaces).push_back(in.runs[j]);
      }
      if (!bars.empty() && !spaces.empty()) {
        std::nth_element(bars.begin(), bars.begin() + bars.size() / 4, bars.end());
        std::nth_element(spaces.begin(), spaces.begin() + spaces.size() / 4, spaces.end());
        const int bar = bars[bars.size() / 4], space = spaces[spaces.size() / 4];
        shift = (space - bar) / 2;
        narrow = std::max(1, (bar + space) / 2);
      }
    }
    int width = in.runs[k];
    if (k > 0 && k + 1 < n) {
      width += k % 2 == 1 ? shift : -shift;
      const int half = std::max(1, narrow / 2);
      width = std::max(1, (width + half / 2) / half) * half;
    }
    out.runs.push_back(width);
    out.starts.push_back(at);
    at += width;
  }
  return out;
}

// Lines of random runs, from a few runs to hundreds: narrow widths of a
// few units to wide bars beyond the widths the snap counts one by one,
// zero and negative widths, and lines that switch between the two.
TEST(RunSnapTest, GivesThePlainSelectionsResultOnEveryLine) {
  std::mt19937 rng(7);
  struct Kind {
    int narrow;  // narrowest width
    int wide;    // widest width
  } kinds[] = {{1, 6}, {8, 40}, {0, 3}, {-2, 4}, {200, 900}, {400, 700}, {1, 2000}};
  for (const Kind& kind : kinds) {
    for (int length : {1, 2, 3, 5, 9, 17, 26, 33, 64, 151, 480}) {
      for (int trial = 0; trial < 20; ++trial) {
        std::uniform_int_distribution<int> width(kind.narrow, kind.wide);
        std::uniform_int_distribution<int> coin(0, 9);
        ImageRow row;
        row.Reset();
        row.index = trial;
        int at = 0;
        bool switched = false;
        for (int k = 0; k < length; ++k) {
          if (coin(rng) == 0) switched = !switched;
          const int w = switched ? width(rng) * 5 : width(rng);
          row.starts.push_back(at);
          row.runs.push_back(w);
          at += w;
        }
        const ImageRow expected = PlainSnap(row);
        ImageRow snapped;
        SnapRuns(row, &snapped);
        ASSERT_EQ(snapped.runs, expected.runs) << "widths " << kind.narrow << "-" << kind.wide
                                               << ", " << length << " runs, trial " << trial;
        ASSERT_EQ(snapped.starts, expected.starts);
        EXPECT_EQ(snapped.index, row.index);
      }
    }
  }
}

}  // namespace
}  // namespace quillon
