/*
 * Turns the four corners from WhiteRectangleDetector into two sampled module grids. Detect()
 * counts colour changes along the sides, because a solid side shows few and a timing side many,
 * and names the corners A, B, C and D from the result. A first estimate of the module counts sizes
 * the step that corrects B; a second one, taken with the corrected B, fixes the grid size handed
 * to SampleSymbol().
 */
#include "barcode/datamatrix/detector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "barcode/common/grid_sampler.h"
#include "barcode/common/perspective_transform.h"

namespace quillon {
namespace datamatrix {

namespace {

inline bool IsBlack(const Pix* image, int x, int y) {
  return (image->data[y * image->stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// True when v truncated toward zero lies in 0 .. limit - 1; false for NaN.
inline bool TruncatesInto(float v, int limit) {
  // The test is made on the float because converting an out-of-range value to int is undefined in
  // C++. A v of -0.5 passes, as it truncates to 0.
  return v > -1.0f && v < static_cast<float>(limit);
}

inline int RoundUpToEven(int v) { return v % 2 != 0 ? v + 1 : v; }

// Maps the rectangle 0..width x 0..height corner by corner onto A, B, D, C
// and stores in `mapped` the images of the four points 0.2 inside its
// corners (x, y pairs, in the same order).
bool MapNearCorners(float width, float height, Point a, Point b, Point d, Point c,
                    std::vector<float>* mapped) {
  PerspectiveTransform transform;
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(0, 0, width, 0, width, height, 0, height,
                                                          a.x, a.y, b.x, b.y, d.x, d.y, c.x, c.y,
                                                          &transform)) {
    return false;
  }
  *mapped = {0.2f,         0.2f,          width - 0.2f, 0.2f,
             width - 0.2f, height - 0.2f, 0.2f,         height - 0.2f};
  return transform.TransformPoints(mapped);
}

// B moved by `length` pixels along the direction from `from` to B, which is
// `distance` pixels long; false when that direction is undefined.
bool Extend(Point b, Point from, float length, int distance, Point* out) {
  if (distance <= 0) return false;
  const float d = static_cast<float>(distance);
  out->x = b.x + length * (b.x - from.x) / d;
  out->y = b.y + length * (b.y - from.y) / d;
  return true;
}

}  // namespace

int Detector::RoundedDistance(Point p, Point q) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  const float rounded = std::round(std::sqrt(dx * dx + dy * dy));
  // The negated comparison also catches NaN, so the cast below sees only values an int can hold.
  if (!(rounded < static_cast<float>(INT_MAX / 2))) return INT_MAX / 2;
  return static_cast<int>(rounded);
}

bool Detector::InsideImage(Pix* image, Point p) {
  return p.x >= 0 && p.x < static_cast<float>(image->width) && p.y > 0 &&
         p.y < static_cast<float>(image->height);
}

int Detector::CountTransitions(Pix* image, Point from, Point to) {
  if (!TruncatesInto(from.x, image->width) || !TruncatesInto(to.x, image->width) ||
      !TruncatesInto(from.y, image->height) || !TruncatesInto(to.y, image->height)) {
    return -1;
  }
  int from_x = static_cast<int>(from.x);
  int from_y = static_cast<int>(from.y);
  int to_x = static_cast<int>(to.x);
  int to_y = static_cast<int>(to.y);
  const bool colour_at_start = IsBlack(image, from_x, from_y);

  // Steep lines are walked with x and y swapped, so the loop advances one pixel at a time along
  // the longer axis.
  const bool steep = std::abs(to_y - from_y) > std::abs(to_x - from_x);
  if (steep) {
    std::swap(from_x, from_y);
    std::swap(to_x, to_y);
  }
  const int dx = std::abs(to_x - from_x);
  const int dy = std::abs(to_y - from_y);
  // Starting half a run below zero centres the steps: from (0, 0) to (4, 2), error starts at -2
  // and the pixels read are (0, 0), (1, 0), (2, 1) and (3, 1). The end pixel itself is not read.
  int error = -dx >> 1;
  const int xstep = from_x < to_x ? 1 : -1;
  const int ystep = from_y < to_y ? 1 : -1;

  bool colour = colour_at_start;
  int count = 0;
  int y = from_y;
  for (int x = from_x; x != to_x; x += xstep) {
    const bool black = steep ? IsBlack(image, y, x) : IsBlack(image, x, y);
    if (black != colour) {
      ++count;
      colour = black;
    }
    error += dy;
    if (error > 0) {
      if (y == to_y) break;
      y += ystep;
      error -= dx;
    }
  }
  return count;
}

bool Detector::SampleSymbol(Pix* image, Point a, Point c, Point d, Point b, int columns, int rows,
                            DetectorResult* result) {
  const float w = static_cast<float>(columns);
  const float h = static_cast<float>(rows);
  PerspectiveTransform transform;
  // The corners are taken to lie 0.2 module inside the grid's outline. Both quadrilaterals must
  // list them in the same order: top left, top right, bottom right, bottom left.
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(0.2f, 0.2f, w - 0.2f, 0.2f, w - 0.2f,
                                                          h - 0.2f, 0.2f, h - 0.2f, a.x, a.y,
                                                          b.x, b.y, d.x, d.y, c.x, c.y,
                                                          &transform)) {
    return false;
  }
  return GridSampler::SampleGrid(image, columns, rows, transform, &result->roundedBits,
                                 &result->truncatedBits);
}

bool Detector::Detect(Pix* image, DetectorResult* result) {
  if (result == nullptr) return false;
  std::vector<Point> p;
  if (!WhiteRectangleDetector::Detect(image, &p) || p.size() != 4) return false;

  // Side k runs from corner k to corner k + 1.
  int t[4];
  for (int k = 0; k < 4; ++k) {
    t[k] = CountTransitions(image, p[k], p[(k + 1) % 4]);
    if (t[k] == -1) return false;
  }

  // The two sides with the fewest transitions form the solid L.
  int a = t[1] < t[0] ? 1 : 0;
  int b = 1 - a;
  // Keeps a as the side with the fewest transitions and b as the runner-up; on a tie the earlier
  // holder stays. Counts of 0, 9, 9, 1 end with a = 0 and b = 3.
  for (int k = 2; k < 4; ++k) {
    if (t[k] < t[a]) {
      b = a;
      a = k;
    } else if (t[k] < t[b]) {
      b = k;
    }
  }
  // Neighbouring sides k and k + 1 meet at corner k + 1, the larger index, so sides 1 and 2 give
  // corner 2. Sides 3 and 0 wrap round and meet at corner 0.
  const int c = (std::min(a, b) == 0 && std::max(a, b) == 3) ? 0 : std::max(a, b);
  const Point corner_c = p[c];
  const Point corner_a = p[(c + 1) % 4];
  Point corner_b = p[(c + 2) % 4];
  const Point corner_d = p[(c + 3) % 4];

  // First estimate of the module counts along the two timing sides.
  std::vector<float> q;
  if (!MapNearCorners(100, 100, corner_a, corner_b, corner_d, corner_c, &q)) return false;
  const int top = CountTransitions(image, {q[0], q[1]}, {q[2], q[3]});
  const int right = CountTransitions(image, {q[4], q[5]}, {q[2], q[3]});
  // 7 transitions give 8 + 2 = 10. A failed count of -1 gives 0 + 2 = 2, so the divisions by these
  // values below never meet zero.
  const int dim_top = RoundUpToEven(top) + 2;
  const int dim_right = RoundUpToEven(right) + 2;
  // One side is at most 4/7 of the other, tested in integers: 8 by 18 gives 56 <= 72, while 12 by
  // 16 gives 84 > 64 and counts as square.
  const bool rectangular = 7 * dim_right <= 4 * dim_top || 7 * dim_top <= 4 * dim_right;

  // The corner found near B may lie a module inside the symbol (its outer
  // module is light); try one module further along each timing side.
  const int ab = RoundedDistance(corner_a, corner_b);
  const int db = RoundedDistance(corner_d, corner_b);
  const float cd = static_cast<float>(RoundedDistance(corner_c, corner_d));
  Point c1, c2;
  bool in1, in2;
  // One module's length is a solid side's length divided by the module count of the timing side
  // opposite.
  if (rectangular) {
    const float ca = static_cast<float>(RoundedDistance(corner_c, corner_a));
    in1 = Extend(corner_b, corner_a, cd / static_cast<float>(dim_top), ab, &c1);
    in2 = Extend(corner_b, corner_d, ca / static_cast<float>(dim_right), db, &c2);
  } else {
    const float m = static_cast<float>(std::max(dim_top, dim_right));
    in1 = Extend(corner_b, corner_a, cd / m, ab, &c1);
    in2 = Extend(corner_b, corner_d, cd / m, db, &c2);
  }
  in1 = in1 && InsideImage(image, c1);
  in2 = in2 && InsideImage(image, c2);
  // A rectangle's candidates are scored against the first estimates, a square's by how far its two
  // timing counts differ, since they should be equal. The lower score wins and a tie takes c1. A
  // lone candidate inside the image is used unscored; with none, B stays.
  if (in1 && in2) {
    int l1, l2;
    if (rectangular) {
      l1 = std::abs(dim_top - CountTransitions(image, corner_a, c1)) +
           std::abs(dim_right - CountTransitions(image, corner_d, c1));
      l2 = std::abs(dim_top - CountTransitions(image, corner_a, c2)) +
           std::abs(dim_right - CountTransitions(image, corner_d, c2));
    } else {
      l1 = std::abs(CountTransitions(image, corner_a, c1) - CountTransitions(image, corner_d, c1));
      l2 = std::abs(CountTransitions(image, corner_a, c2) - CountTransitions(image, corner_d, c2));
    }
    corner_b = l1 <= l2 ? c1 : c2;
  } else if (in1) {
    corner_b = c1;
  } else if (in2) {
    corner_b = c2;
  }

  // Second estimate, with the corrected corner.
  if (!MapNearCorners(static_cast<float>(dim_top), static_cast<float>(dim_right), corner_a,
                      corner_b, corner_d, corner_c, &q)) {
    return false;
  }
  const int top2 = CountTransitions(image, {q[0], q[1]}, {q[2], q[3]});
  const int right2 = CountTransitions(image, {q[4], q[5]}, {q[2], q[3]});
  int columns, rows;
  // A row of n alternating modules changes colour n - 1 times, hence the + 1: 9 transitions give
  // 10. One missed change gives 8 + 1 = 9, which also rounds up to 10.
  if (rectangular) {
    columns = RoundUpToEven(top2 + 1);
    rows = RoundUpToEven(right2 + 1);
  } else {
    columns = rows = RoundUpToEven(std::max(top2, right2) + 1);
  }

  result->points.push_back(corner_d);
  result->points.push_back(corner_c);
  result->points.push_back(corner_a);
  result->points.push_back(corner_b);
  result->columns = columns;
  result->rows = rows;
  return SampleSymbol(image, corner_a, corner_c, corner_d, corner_b, columns, rows, result);
}

}  // namespace datamatrix
}  // namespace quillon
