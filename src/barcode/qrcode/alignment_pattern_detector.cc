/*
 * Scans a rectangle row by row for white, black, white runs of about one module, then checks a hit
 * by walking up and down through its centre column. A centre that passes is remembered, and a
 * second sighting that agrees with it ends the search at once. If no centre is seen twice, the
 * first remembered one is the answer. The candidate list belongs to one search object, which lives
 * for a single Detect call.
 */
#include "barcode/qrcode/alignment_pattern_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quillon {
namespace qrcode {

bool AlignmentPattern::AboutEqual(float px, float py, float size) const {
  // The centre may be off by one module of this pattern on either axis. The sizes may differ by
  // one pixel or by up to this pattern's own size: 4 matches 8 but not 9.
  if (std::fabs(py - y) > moduleSize || std::fabs(px - x) > moduleSize) return false;
  const float d = std::fabs(moduleSize - size);
  return d <= 1.0f || d / moduleSize <= 1.0f;
}

namespace detail {

bool IsAlignmentRatio(const int counts[3], float moduleSize) {
  const float tolerance = moduleSize / 2.0f;
  bool each = true;
  for (int i = 0; i < 3; ++i) {
    if (!(std::fabs(moduleSize - counts[i]) < tolerance)) {
      each = false;
      break;
    }
  }
  // Uneven thresholding can widen black at the cost of white. With moduleSize 4, runs 2, 7, 2 fail
  // the single test, as 2 is not within 2 of 4, but pass here: their total 11 is near 12 and the
  // white runs are equal.
  if (each) return true;
  const int total = counts[0] + counts[1] + counts[2];
  return std::fabs(3.0f * moduleSize - total) < tolerance &&
         std::abs(counts[0] - counts[2]) < tolerance;
}

}  // namespace detail

namespace {

class AlignmentSearch {
 public:
  AlignmentSearch(Pix* image, float moduleSize) : image_(image), moduleSize_(moduleSize) {}

  bool Run(int left, int top, int width, int height, AlignmentPattern* pattern);

 private:
  // There is no range check here, so callers must keep x and y inside the image.
  bool Black(int x, int y) const {
    return (image_->data[y * image_->stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
  }
  bool ConfirmVertically(int startRow, int column, int maxRun, int scanTotal,
                         float* centre) const;
  bool ConfirmAlignmentCandidate(const int c[3], int row, int end, AlignmentPattern* pattern);

  Pix* image_;
  float moduleSize_;
  std::vector<AlignmentPattern> candidates_;
};

bool AlignmentSearch::ConfirmVertically(int startRow, int column, int maxRun, int scanTotal,
                                        float* centre) const {
  const int height = image_->height;
  int c[3] = {0, 0, 0};
  int row = startRow;
  while (row >= 0 && Black(column, row) && c[1] <= maxRun) {
    ++c[1];
    --row;
  }
  // Black that reaches the image edge has no white ring and fails; a white run may end at the edge
  // and still count.
  if (row < 0 || c[1] > maxRun) return false;
  while (row >= 0 && !Black(column, row) && c[0] <= maxRun) {
    ++c[0];
    --row;
  }
  if (c[0] > maxRun) return false;

  row = startRow + 1;
  while (row < height && Black(column, row) && c[1] <= maxRun) {
    ++c[1];
    ++row;
  }
  if (row >= height || c[1] > maxRun) return false;
  while (row < height && !Black(column, row) && c[2] <= maxRun) {
    ++c[2];
    ++row;
  }
  if (c[2] > maxRun) return false;

  const int total = c[0] + c[1] + c[2];
  // The vertical total must be within 40% of the horizontal one: for 12 pixels across, a
  // difference of 4 passes (20 < 24) and 5 fails (25 >= 24).
  if (5 * std::abs(total - scanTotal) >= 2 * scanTotal) return false;
  if (!detail::IsAlignmentRatio(c, moduleSize_)) return false;
  *centre = static_cast<float>(row - c[2]) - c[1] / 2.0f;
  return true;
}

bool AlignmentSearch::ConfirmAlignmentCandidate(const int c[3], int row, int end,
                                                AlignmentPattern* pattern) {
  const int total = c[0] + c[1] + c[2];
  const float cx = static_cast<float>(end - c[2]) - c[1] / 2.0f;
  const int maxRun = (2 * total) / 3;
  float cy;
  if (!ConfirmVertically(row, static_cast<int>(cx), maxRun, total, &cy) || cy < 0.0f) {
    return false;
  }
  const float size = total / 3.0f;
  // The first sighting is stored and reported as not yet confirmed. A later agreeing one is
  // returned with its own measures, not averaged with the stored ones.
  for (const AlignmentPattern& cand : candidates_) {
    if (cand.AboutEqual(cx, cy, size)) {
      *pattern = {cx, cy, size};
      return true;
    }
  }
  candidates_.push_back({cx, cy, size});
  return false;
}

bool AlignmentSearch::Run(int left, int top, int width, int height, AlignmentPattern* pattern) {
  // Only pixels of the image are read, whatever rectangle is asked for.
  const int end = std::min(left + width, image_->width);
  left = std::max(left, 0);
  const int middle = top + height / 2;
  // Offsets run 0, -1, +1, -2, +2 and so on, which visits each of the height rows once, starting
  // nearest the expected centre.
  for (int g = 0; g < height; ++g) {
    const int step = (g + 1) >> 1;
    const int row = middle + ((g & 1) == 0 ? step : -step);
    if (row < 0 || row >= image_->height) continue;
    int c[3] = {0, 0, 0};
    // White before the first black pixel is skipped uncounted, since the rectangle's left edge may
    // cut it short; the first black run therefore starts with c[0] = 0.
    int j = left;
    while (j < end && !Black(j, row)) ++j;
    int state = 0;
    for (; j < end; ++j) {
      if (Black(j, row)) {
        if (state == 1) {
          ++c[1];
        } else if (state == 2) {
          if (detail::IsAlignmentRatio(c, moduleSize_) &&
              ConfirmAlignmentCandidate(c, row, j, pattern)) {
            return true;
          }
          // The white run just ended also leads the next triple, so the counts slide by two runs:
          // 4, 9, 4 becomes 4, 1, 0, the 1 being the current pixel.
          c[0] = c[2];
          c[1] = 1;
          c[2] = 0;
          state = 1;
        } else {
          state = 1;
          ++c[1];
        }
      } else {
        if (state == 1) state = 2;
        ++c[state];
      }
    }
    // The last triple has no black pixel after it to trigger the test, so it is tested here with
    // end as its right edge.
    if (detail::IsAlignmentRatio(c, moduleSize_) &&
        ConfirmAlignmentCandidate(c, row, end, pattern)) {
      return true;
    }
  }
  if (candidates_.empty()) return false;
  *pattern = candidates_.front();
  return true;
}

}  // namespace

bool AlignmentPatternDetector::Detect(Pix* image, int left, int top, int width, int height,
                                      float moduleSize, AlignmentPattern* pattern) {
  AlignmentSearch search(image, moduleSize);
  return search.Run(left, top, width, height, pattern);
}

}  // namespace qrcode
}  // namespace quillon
