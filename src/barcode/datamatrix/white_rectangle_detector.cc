/*
 * Grows a box from the image centre until its four edges are free of black, then searches inward
 * from each corner of the box for the first black pixel. The hits, moved by one pixel, are
 * appended to the caller's vector in the order of the box corners: upper left, upper right, lower
 * right, lower left. The module detector relies on that order, as it treats neighbours in the list
 * as the ends of one side. The search succeeds only if black crosses the initial box's border and
 * the box stops growing inside the image.
 */
#include "barcode/datamatrix/white_rectangle_detector.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quillon {
namespace datamatrix {

namespace {

// The initial box is this many pixels wide and high.
constexpr int kInitialBoxSize = 40;

// Pixels are packed eight to a byte with the leftmost in the highest bit: x = 10 is byte 1, mask
// 0x20.
inline bool IsBlack(const Pix* image, int x, int y) {
  return (image->data[y * image->stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

bool ColumnHasBlack(const Pix* image, int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    if (IsBlack(image, x, y)) return true;
  }
  return false;
}

bool RowHasBlack(const Pix* image, int y, int left, int right) {
  for (int x = left; x <= right; ++x) {
    if (IsBlack(image, x, y)) return true;
  }
  return false;
}

int RoundedLength(Point a, Point b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float rounded = std::round(std::sqrt(dx * dx + dy * dy));
  if (!(rounded < static_cast<float>(INT_MAX / 2))) return INT_MAX / 2;
  return static_cast<int>(rounded);
}

}  // namespace

bool WhiteRectangleDetector::FindBlackOnSegment(Pix* image, int left, int right, int up, int down,
                                                Point a, Point b, Point* found) {
  // The walk takes n steps of about one pixel from a towards b. The point b itself is not tested,
  // and coinciding points fail.
  const int n = RoundedLength(a, b);
  if (n <= 0) return false;
  const float step_x = (b.x - a.x) / static_cast<float>(n);
  const float step_y = (b.y - a.y) / static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    // Compared while still floats, so that no far-off value is converted.
    const float x = std::round(a.x + static_cast<float>(k) * step_x);
    const float y = std::round(a.y + static_cast<float>(k) * step_y);
    if (x >= static_cast<float>(left) && x <= static_cast<float>(right) &&
        y >= static_cast<float>(up) && y <= static_cast<float>(down)) {
      const int px = static_cast<int>(x);
      const int py = static_cast<int>(y);
      if (IsBlack(image, px, py)) {
        found->x = x;
        found->y = y;
        return true;
      }
    }
  }
  return false;
}

bool WhiteRectangleDetector::Detect(Pix* image, std::vector<Point>* corners) {
  if (image == nullptr || image->data == nullptr || corners == nullptr) return false;
  const int width = image->width;
  const int height = image->height;
  if (width <= kInitialBoxSize || height <= kInitialBoxSize) return false;
  if (image->stride < (width + 7) / 8) return false;

  // A width of 101 gives left = 30 and right = 70, so the box is centred on the image.
  int left = (width - kInitialBoxSize) >> 1;
  int right = (width + kInitialBoxSize) >> 1;
  int up = (height - kInitialBoxSize) >> 1;
  int down = (height + kInitialBoxSize) >> 1;
  if (left < 0 || right >= width || up < 0 || down >= height) return false;

  // Moving one side out lengthens its neighbours, which may then meet black, so passes repeat
  // until no side moves. A first pass without a move means that the border of the initial box
  // crosses no black.
  for (bool first_pass = true;; first_pass = false) {
    bool moved = false;
    while (ColumnHasBlack(image, right, up, down)) {
      moved = true;
      if (++right >= width) return false;
    }
    while (RowHasBlack(image, down, left, right)) {
      moved = true;
      if (++down >= height) return false;
    }
    while (ColumnHasBlack(image, left, up, down)) {
      moved = true;
      if (--left < 0) return false;
    }
    while (RowHasBlack(image, up, left, right)) {
      moved = true;
      if (--up < 0) return false;
    }
    if (!moved) {
      if (first_pass) return false;
      break;
    }
  }

  const int max_size = std::max(down - up, right - left);
  const float l = static_cast<float>(left);
  const float r = static_cast<float>(right);
  const float u = static_cast<float>(up);
  const float d = static_cast<float>(down);
  // Each search sweeps diagonals that cut off one corner of the box, moving
  // towards its centre: segment i runs from start + i * start_step to
  // end + i * end_step.
  auto search = [&](Point start, Point start_step, Point end, Point end_step, Point* found) {
    // Starts at 1 because segment 0 has no length. From the lower left corner, i = 3 runs from (l,
    // d - 3) to (l + 3, d).
    for (int i = 1; i < max_size; ++i) {
      const float fi = static_cast<float>(i);
      const Point a{start.x + fi * start_step.x, start.y + fi * start_step.y};
      const Point b{end.x + fi * end_step.x, end.y + fi * end_step.y};
      if (FindBlackOnSegment(image, left, right, up, down, a, b, found)) return true;
    }
    return false;
  };
  Point z, t, x, y;
  if (!search({l, d}, {0, -1}, {l, d}, {1, 0}, &z)) return false;
  if (!search({l, u}, {0, 1}, {l, u}, {1, 0}, &t)) return false;
  if (!search({r, u}, {0, 1}, {r, u}, {-1, 0}, &x)) return false;
  if (!search({r, d}, {0, -1}, {r, d}, {-1, 0}, &y)) return false;

  // The hit from the lower right corner lies in the right half of the image when the symbol stands
  // upright; all four points then move diagonally inward.
  if (y.x >= static_cast<float>(width / 2)) {
    corners->push_back(Point{t.x + 1, t.y + 1});
    corners->push_back(Point{x.x - 1, x.y + 1});
    corners->push_back(Point{y.x - 1, y.y - 1});
    corners->push_back(Point{z.x + 1, z.y - 1});
  } else {
    // The symbol stands at about 45 degrees.
    corners->push_back(Point{t.x - 1, t.y + 1});
    corners->push_back(Point{x.x - 1, x.y - 1});
    corners->push_back(Point{y.x + 1, y.y - 1});
    corners->push_back(Point{z.x + 1, z.y + 1});
  }
  return true;
}

}  // namespace datamatrix
}  // namespace quillon
