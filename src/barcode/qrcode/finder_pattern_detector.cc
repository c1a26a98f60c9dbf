#include "barcode/qrcode/finder_pattern_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quillon {
namespace qrcode {

namespace detail {

// A module is taken as a seventh of the total. The middle run must be within 0.7 module of three
// modules, and the two outer black runs, like the two white ones, must differ from one another by
// less than 0.7 module. For 1, 1, 3, 1, 2 the unit is 292 and the tolerance 204.4, so the ends,
// 256 apart, fail; for 2, 2, 6, 2, 3 the tolerance is 383.6 and the same one-pixel difference
// passes.
bool IsFinderRatio(const int counts[5]) {
  int total = 0;
  for (int i = 0; i < 5; ++i) {
    // A zero run means that the window is not filled yet or that the row began with white.
    if (counts[i] <= 0) return false;
    total += counts[i];
  }
  if (total < 7) return false;
  // Integer arithmetic in 1/256 pixel.
  const int unit = (total << 8) / 7;
  const float tolerance = 0.7f * unit;
  return std::abs(3 * unit - (counts[2] << 8)) < tolerance &&
         (std::abs(counts[0] - counts[4]) << 8) < tolerance &&
         (std::abs(counts[1] - counts[3]) << 8) < tolerance;
}

namespace {

float Distance(const FinderCandidate& a, const FinderCandidate& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

bool SelectFinderPatterns(std::vector<FinderCandidate>* candidates, FinderPatterns* patterns) {
  std::vector<FinderCandidate>& list = *candidates;
  const size_t n = list.size();
  if (n < 3) return false;

  if (n > 3) {
    // Drop the candidates whose module size strays furthest from the mean.
    float sum = 0.0f;
    float squares = 0.0f;
    for (const FinderCandidate& c : list) {
      sum += c.moduleSize;
      squares += c.moduleSize * c.moduleSize;
    }
    const float average = sum / n;
    // Rounding can push the difference slightly below zero when the sizes are nearly equal, and
    // the square root would then be NaN.
    const float variance = std::max(0.0f, squares / n - average * average);
    const float deviation = std::sqrt(variance);
    std::sort(list.begin(), list.end(),
              [average](const FinderCandidate& a, const FinderCandidate& b) {
                return std::fabs(a.moduleSize - average) > std::fabs(b.moduleSize - average);
              });
    const float limit = std::max(deviation, 0.2f * average);
    // The worst outlier is at the front, so erasing stops at the first candidate within the limit
    // or when three are left. Sizes 4, 4, 4, 8 give an average of 5 and a limit of about 1.73, so
    // the 8, which is 3 away, is dropped.
    for (size_t i = 0; i < list.size() && list.size() > 3;) {
      if (std::fabs(list[i].moduleSize - average) > limit) {
        list.erase(list.begin() + i);
      } else {
        ++i;
      }
    }
  }

  if (list.size() > 3) {
    // Keep the three seen most often, the closest in size breaking ties.
    float sum = 0.0f;
    for (const FinderCandidate& c : list) sum += c.moduleSize;
    // The average is taken again because the outliers removed above no longer count.
    const float average = sum / list.size();
    std::sort(list.begin(), list.end(),
              [average](const FinderCandidate& a, const FinderCandidate& b) {
                if (a.confirmations != b.confirmations) return a.confirmations > b.confirmations;
                return std::fabs(a.moduleSize - average) < std::fabs(b.moduleSize - average);
              });
    list.resize(3);
  }

  FinderCandidate p0 = list[0];
  FinderCandidate p1 = list[1];
  FinderCandidate p2 = list[2];
  // The pattern opposite the longest side is the top-left one.
  const float d01 = Distance(p0, p1);
  const float d12 = Distance(p1, p2);
  const float d02 = Distance(p0, p2);
  // Both swaps move the corner pattern into p1. If d02 is the longest side, p1 is already that
  // corner and nothing moves.
  if (d12 >= d01 && d12 >= d02) {
    std::swap(p0, p1);
  } else if (d01 >= d12 && d01 >= d02) {
    std::swap(p1, p2);
  }
  // Top-right lies clockwise of bottom-left as seen from top-left (image
  // rows grow downwards).
  if ((p2.x - p1.x) * (p0.y - p1.y) - (p2.y - p1.y) * (p0.x - p1.x) < 0.0f) std::swap(p0, p2);

  patterns->bottomLeft = {p0.x, p0.y, p0.moduleSize};
  patterns->topLeft = {p1.x, p1.y, p1.moduleSize};
  patterns->topRight = {p2.x, p2.y, p2.moduleSize};
  // With p0 at (0, 10), p1 at (0, 0) and p2 at (10, 0) the product above is 100, so p0 and p2 stay
  // in place and this corner becomes (10, 10). It is computed from the other three, not seen in
  // the image.
  patterns->bottomRight = {p2.x - p1.x + p0.x, p2.y - p1.y + p0.y};
  return true;
}

}  // namespace detail

namespace {

// Centre of the middle run of five counts that end before position `end`.
float RunCentre(const int c[5], int end) {
  // Pixels count as intervals, so a run over pixels 10 to 15 has its centre at 13. Runs 2, 2, 6,
  // 2, 2 with end 20 give 20 - 2 - 2 - 3 = 13.
  return static_cast<float>(end - c[4] - c[3]) - c[2] / 2.0f;
}

// A necessary condition of detail::IsFinderRatio for the five runs that
// begin at the columns start[0] to start[4] and end at start[5], cheap enough
// to turn most of a row's five runs away before the full test: the middle run
// is more than a quarter of the total, and the outer black runs, as the two
// white ones, differ by less than an eighth of it. Exact: where IsFinderRatio
// holds, total >= 7, its unit u = floor(256 total / 7) lies in
// (256 total / 7 - 1, 256 total / 7], and its tolerance 0.7f * u, a float,
// passes an int (turned into a float) only below 0.72 u. So
// |3 u - 256 c[2]| < 0.72 u gives c[2] > 2.28 u / 256 > 2.28 total / 7 - 0.009,
// more than total / 4; and 256 |c[0] - c[4]| < 0.72 u gives
// |c[0] - c[4]| < 0.103 total, less than total / 8 (the same for c[1], c[3]).
inline bool MayBeFinderRatio(const int start[6]) {
  const int total = start[5] - start[0];
  return 4 * (start[3] - start[2]) > total &&
         8 * std::abs((start[1] - start[0]) - (start[5] - start[4])) < total &&
         8 * std::abs((start[2] - start[1]) - (start[4] - start[3])) < total;
}

// The word with the bits of each of its bytes in reverse order.
uint64_t ReverseBitsOfBytes(uint64_t word) {
  word = ((word >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((word & 0x0F0F0F0F0F0F0F0Full) << 4);
  word = ((word >> 2) & 0x3333333333333333ull) | ((word & 0x3333333333333333ull) << 2);
  return ((word >> 1) & 0x5555555555555555ull) | ((word & 0x5555555555555555ull) << 1);
}

// The 64 pixels of the eight bytes from p, the k-th of them in bit k (the
// order in which the lowest set bit comes first).
uint64_t Pixels(const unsigned char* p) {
  uint64_t word;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&word, p, sizeof(word));
#else
  word = 0;
  for (int k = 7; k >= 0; --k) word = (word << 8) | p[k];
#endif
  return ReverseBitsOfBytes(word);
}

// The pixels of the count (< 8) bytes from p the same way, white after them.
uint64_t PartialPixels(const unsigned char* p, int count) {
  uint64_t word = 0;
  for (int k = count - 1; k >= 0; --k) word = (word << 8) | p[k];
  return ReverseBitsOfBytes(word);
}

// One search over one image; holds the candidates found so far.
class FinderSearch {
 public:
  // exhaustive: scan every second row to the bottom, without ending early or
  // jumping over the rows between two patterns found side by side.
  FinderSearch(Pix* image, bool exhaustive) : image_(image), exhaustive_(exhaustive) {}

  bool Run(FinderPatterns* patterns);
  void Scan();
  std::vector<FinderCandidate>* candidates() { return &candidates_; }

 private:
  bool Black(int x, int y) const {
    return (image_->data[y * image_->stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
  }
  // Writes to runStarts_ the first column of each run of row y (width > 0):
  // 0, then every column whose pixel differs from the one before it, then
  // the width, where a run would start after the last. Returns the number
  // of runs. The changes of 64 pixels at a time are the set bits of a word
  // of the row's pixels against itself shifted by one pixel, taken lowest
  // first by counting trailing zeros.
  int RowRuns(int y);
  bool ConfirmVertically(int startRow, int column, int maxRun, int scanTotal, float* centre) const;
  bool ConfirmHorizontally(int startColumn, int row, int maxRun, int scanTotal,
                           float* centre) const;
  bool ConfirmFinderCandidate(const int c[5], int row, int end);
  bool HaveThreeConfirmed() const;

  Pix* image_;
  bool exhaustive_;
  std::vector<FinderCandidate> candidates_;
  std::vector<int> runStarts_;  // RowRuns' output, up to width + 1 columns
};

int FinderSearch::RowRuns(int y) {
  const unsigned char* line = image_->data + y * image_->stride;
  const int width = image_->width;
  const int bytes = image_->stride;
  int* starts = runStarts_.data();
  int runs = 0;
  starts[runs++] = 0;
  // The pixel before the first of a word's pixels, in bit 0: for the first
  // word pixel 0 itself, which thus starts no second run.
  uint64_t before = line[0] >> 7;
  for (int x = 0; x < width; x += 64) {
    const int first = x >> 3;
    const int count = std::min(8, bytes - first);
    const uint64_t pixels = count == 8 ? Pixels(line + first) : PartialPixels(line + first, count);
    uint64_t changes = pixels ^ ((pixels << 1) | before);
    // Bits past the row's last pixel are no pixels.
    if (width - x < 64) changes &= (uint64_t{1} << (width - x)) - 1;
    for (; changes != 0; changes &= changes - 1) starts[runs++] = x + __builtin_ctzll(changes);
    before = pixels >> 63;
  }
  starts[runs] = width;
  return runs;
}

// Counts outwards from startRow, which should lie in the middle run: up through c[2], c[1] and
// c[0], then down through the rest of c[2], c[3] and c[4]. maxRun is the length of the scanned
// middle run and stops the walk early in large areas of one colour. *centre is set only on
// success.
bool FinderSearch::ConfirmVertically(int startRow, int column, int maxRun, int scanTotal,
                                     float* centre) const {
  const int height = image_->height;
  int c[5] = {0, 0, 0, 0, 0};
  int row = startRow;
  while (row >= 0 && Black(column, row)) {
    ++c[2];
    --row;
  }
  // A middle or white run that reaches the image edge leaves the pattern incomplete. The outer
  // black runs may touch the edge.
  if (row < 0) return false;
  while (row >= 0 && !Black(column, row) && c[1] <= maxRun) {
    ++c[1];
    --row;
  }
  if (row < 0 || c[1] > maxRun) return false;
  while (row >= 0 && Black(column, row) && c[0] <= maxRun) {
    ++c[0];
    --row;
  }
  if (c[0] > maxRun) return false;

  row = startRow + 1;
  while (row < height && Black(column, row)) {
    ++c[2];
    ++row;
  }
  if (row >= height) return false;
  while (row < height && !Black(column, row) && c[3] < maxRun) {
    ++c[3];
    ++row;
  }
  if (row >= height || c[3] >= maxRun) return false;
  while (row < height && Black(column, row) && c[4] < maxRun) {
    ++c[4];
    ++row;
  }
  if (c[4] >= maxRun) return false;

  const int total = c[0] + c[1] + c[2] + c[3] + c[4];
  // Rejects a height that differs from the scanned width by 40 percent or more: for a width of 14,
  // a difference of 5 passes and 6 fails. At this point row is just past the last black run, which
  // is the end that RunCentre expects.
  if (5 * std::abs(total - scanTotal) >= 2 * scanTotal) return false;
  if (!detail::IsFinderRatio(c)) return false;
  *centre = RunCentre(c, row);
  return true;
}

// The same walk as ConfirmVertically, along the row found there, to get a column centre measured
// through the middle of the pattern.
bool FinderSearch::ConfirmHorizontally(int startColumn, int row, int maxRun, int scanTotal,
                                       float* centre) const {
  const int width = image_->width;
  int c[5] = {0, 0, 0, 0, 0};
  int column = startColumn;
  while (column >= 0 && Black(column, row)) {
    ++c[2];
    --column;
  }
  if (column < 0) return false;
  while (column >= 0 && !Black(column, row) && c[1] <= maxRun) {
    ++c[1];
    --column;
  }
  if (column < 0 || c[1] > maxRun) return false;
  while (column >= 0 && Black(column, row) && c[0] <= maxRun) {
    ++c[0];
    --column;
  }
  if (c[0] > maxRun) return false;

  column = startColumn + 1;
  while (column < width && Black(column, row)) {
    ++c[2];
    ++column;
  }
  if (column >= width) return false;
  while (column < width && !Black(column, row) && c[3] < maxRun) {
    ++c[3];
    ++column;
  }
  if (column >= width || c[3] >= maxRun) return false;
  while (column < width && Black(column, row) && c[4] < maxRun) {
    ++c[4];
    ++column;
  }
  if (c[4] >= maxRun) return false;

  const int total = c[0] + c[1] + c[2] + c[3] + c[4];
  // Both totals are widths here, so the limit is 20 percent: for 14, a difference of 2 passes and
  // 3 fails.
  if (5 * std::abs(total - scanTotal) >= scanTotal) return false;
  if (!detail::IsFinderRatio(c)) return false;
  *centre = RunCentre(c, column);
  return true;
}

// True means that the pattern was confirmed, whether it is new or already listed. The vertical
// check must come first, because the horizontal one runs along the row it finds and replaces cx.
bool FinderSearch::ConfirmFinderCandidate(const int c[5], int row, int end) {
  const int total = c[0] + c[1] + c[2] + c[3] + c[4];
  float cx = RunCentre(c, end);
  // The centre of the middle run lies inside the scanned row, so both
  // truncated coordinates below are pixels of the image.
  float cy;
  if (!ConfirmVertically(row, static_cast<int>(cx), c[2], total, &cy)) return false;
  if (!ConfirmHorizontally(static_cast<int>(cx), static_cast<int>(cy), c[2], total, &cx)) {
    return false;
  }
  const float size = total / 7.0f;
  for (FinderCandidate& cand : candidates_) {
    // A repeat sighting raises the count but leaves the stored centre and size as first measured.
    // A candidate of size 4 at (50, 50) absorbs a sighting of size 5 at (52, 51).
    if (std::fabs(cx - cand.x) <= cand.moduleSize && std::fabs(cy - cand.y) <= size) {
      const float d = std::fabs(size - cand.moduleSize);
      if (d <= cand.moduleSize || d <= 1.0f) {
        cand.confirmations += 1.0f;
        return true;
      }
    }
  }
  candidates_.push_back({cx, cy, size, 1.0f});
  return true;
}

bool FinderSearch::HaveThreeConfirmed() const {
  int confirmed = 0;
  float sum = 0.0f;
  for (const FinderCandidate& c : candidates_) {
    if (c.confirmations >= 2.0f) {
      ++confirmed;
      sum += c.moduleSize;
    }
  }
  // Returning here also keeps the division below away from an empty list.
  if (confirmed < 3) return false;
  const float average = sum / candidates_.size();
  float spread = 0.0f;
  for (const FinderCandidate& c : candidates_) spread += std::fabs(c.moduleSize - average);
  return spread <= 0.05f * sum;
}

bool FinderSearch::Run(FinderPatterns* patterns) {
  Scan();
  return detail::SelectFinderPatterns(&candidates_, patterns);
}

// Each row is taken as its runs of one colour. Pixel by pixel, the search
// would count a row's runs in five counts: a white run after the fifth count
// tests the five; unless they are a confirmed pattern, it drops the first two
// and counts on from the third (the white run being the fourth count). A
// row's leading white run, and the white run after a confirmed pattern but
// for the pixel that ended the pattern, would be counted as the second of
// five whose first is empty, which never pass. So the five runs tested are
// exactly every five consecutive runs that begin with a black one, from left
// to right, save those that begin before the end of the white run after the
// row's last confirmed pattern. Each is tested at the column where its last
// run ends: where the next run, white, begins, or the width.
void FinderSearch::Scan() {
  const int width = image_->width;
  const int height = image_->height;
  if (width <= 0) return;  // no row has a run
  runStarts_.resize(width + 1);
  int skip = 3;
  bool jumped = false;
  bool done = false;
  for (int row = 2; row < height && !done; row += skip) {
    const int runs = RowRuns(row);
    const int* start = runStarts_.data();
    for (int r = Black(0, row) ? 0 : 1; r + 5 <= runs; r += 2) {
      const int* x = start + r;
      if (!MayBeFinderRatio(x)) continue;
      const int c[5] = {x[1] - x[0], x[2] - x[1], x[3] - x[2], x[4] - x[3], x[5] - x[4]};
      if (!detail::IsFinderRatio(c) || !ConfirmFinderCandidate(c, row, x[5])) continue;
      if (r + 5 == runs) {
        // The last five runs of the row, ending at its right edge.
        skip = c[0];
        if (jumped) done = HaveThreeConfirmed();
        break;
      }
      skip = 2;
      if (exhaustive_) {
        // Every row to the bottom.
      } else if (jumped) {
        done = HaveThreeConfirmed();
      } else if (candidates_.size() >= 2) {
        const FinderCandidate* first = nullptr;
        const FinderCandidate* second = nullptr;
        for (const FinderCandidate& cand : candidates_) {
          if (cand.confirmations < 2.0f) continue;
          if (first == nullptr) {
            first = &cand;
          } else {
            second = &cand;
            break;
          }
        }
        if (second != nullptr) {
          jumped = true;
          // Skip the rows between two confirmed patterns that lie side by
          // side; a third one can only be below or above them.
          const int span = static_cast<int>(std::fabs(first->x - second->x) -
                                            std::fabs(first->y - second->y));
          const int jump = span >> 1;
          if (jump > c[2]) {
            row += jump - c[2] - 2;
            break;  // the rest of this row is left unscanned
          }
        }
      }
      // The next five runs begin after the white run that follows these.
      r += 4;
    }
    if (exhaustive_) skip = 2;
  }
}

}  // namespace

bool FinderPatternDetector::Detect(Pix* image, FinderPatterns* patterns) {
  FinderSearch search(image, false);
  return search.Run(patterns);
}

void FinderPatternDetector::FindCandidates(Pix* image, std::vector<FinderCandidate>* candidates) {
  FinderSearch search(image, true);
  search.Scan();
  candidates->swap(*search.candidates());
}

}  // namespace qrcode
}  // namespace quillon
