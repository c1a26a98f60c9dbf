#include "barcode/qrcode/alignment_grid.h"

#include <algorithm>
#include <cmath>

#include "barcode/common/perspective_transform.h"
#include "barcode/qrcode/alignment_pattern_detector.h"
#include "barcode/qrcode/version.h"

namespace quillon {
namespace qrcode {
namespace {

struct Point {
  float x;
  float y;
};

Point Map(const PerspectiveTransform& t, float x, float y) {
  const float w = t.a13 * x + t.a23 * y + t.a33;
  if (w == 0.0f) return {-1.0f, -1.0f};
  return {(t.a11 * x + t.a21 * y + t.a31) / w, (t.a12 * x + t.a22 * y + t.a32) / w};
}

}  // namespace

bool AlignmentGrid::Sample(Pix* image, const DetectorResult& first,
                           std::vector<unsigned char>* bits) {
  const int dimension = first.dimension;
  Version version;
  if (!Version::GetVersion(dimension, &version)) return false;
  const std::vector<int>& centres = version.alignmentCentres;
  const int n = static_cast<int>(centres.size());
  if (n < 3 || first.points.size() < 8) return false;

  // The first transform, as the detector built it: finder centres 3.5
  // modules in, and the alignment pattern next to the bottom-right corner
  // when it was found, else the parallelogram's fourth corner.
  const ResultPoint& bottomLeft = first.points[4];
  const ResultPoint& topLeft = first.points[5];
  const ResultPoint& topRight = first.points[6];
  const bool aligned = first.points.size() >= 9;
  const ResultPoint& corner = aligned ? first.points[8] : first.points[7];
  const float d = dimension - 3.5f;
  const float c = aligned ? d - 3.0f : d;
  PerspectiveTransform transform;
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
          3.5f, 3.5f, d, 3.5f, c, c, 3.5f, d, topLeft.x, topLeft.y, topRight.x, topRight.y,
          corner.x, corner.y, bottomLeft.x, bottomLeft.y, &transform)) {
    return false;
  }
  const float side = std::hypot(topRight.x - topLeft.x, topRight.y - topLeft.y);
  const float module = side / (dimension - 7);
  if (!(module >= 1.0f)) return false;

  // Alignment centres in raster order, each looked for around where the
  // first transform puts it, moved by how far its found neighbours above and
  // to the left lie from where that transform put them. The three places
  // the finder patterns take keep the first transform's point.
  std::vector<Point> found(static_cast<size_t>(n) * n);
  std::vector<Point> drift(static_cast<size_t>(n) * n, Point{0.0f, 0.0f});
  const int window = static_cast<int>(std::ceil(4.0f * module));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const size_t k = static_cast<size_t>(i) * n + j;
      const Point predicted = Map(transform, centres[j] + 0.5f, centres[i] + 0.5f);
      Point shift{0.0f, 0.0f};
      int neighbours = 0;
      if (i > 0) {
        shift.x += drift[k - n].x;
        shift.y += drift[k - n].y;
        ++neighbours;
      }
      if (j > 0) {
        shift.x += drift[k - 1].x;
        shift.y += drift[k - 1].y;
        ++neighbours;
      }
      if (neighbours > 0) {
        shift.x /= neighbours;
        shift.y /= neighbours;
      }
      Point at{predicted.x + shift.x, predicted.y + shift.y};
      const bool finder = (i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0);
      if (!finder) {
        const int cx = static_cast<int>(at.x);
        const int cy = static_cast<int>(at.y);
        AlignmentPattern pattern;
        if (AlignmentPatternDetector::Detect(image, cx - window, cy - window, 2 * window + 1,
                                             2 * window + 1, module, &pattern)) {
          at = {pattern.x, pattern.y};
        }
      } else {
        at = predicted;
      }
      found[k] = at;
      drift[k] = {at.x - predicted.x, at.y - predicted.y};
    }
  }

  // Every module through the cell of four centres around it (the outer
  // cells extended to the edges of the symbol), interpolated bilinearly.
  bits->assign(static_cast<size_t>(dimension) * dimension, 0);
  for (int y = 0; y < dimension; ++y) {
    const float my = y + 0.5f;
    int i = 0;
    while (i < n - 2 && my >= centres[i + 1] + 0.5f) ++i;
    const float v = (my - (centres[i] + 0.5f)) / (centres[i + 1] - centres[i]);
    for (int x = 0; x < dimension; ++x) {
      const float mx = x + 0.5f;
      int j = 0;
      while (j < n - 2 && mx >= centres[j + 1] + 0.5f) ++j;
      const float u = (mx - (centres[j] + 0.5f)) / (centres[j + 1] - centres[j]);
      const Point& p00 = found[static_cast<size_t>(i) * n + j];
      const Point& p01 = found[static_cast<size_t>(i) * n + j + 1];
      const Point& p10 = found[static_cast<size_t>(i + 1) * n + j];
      const Point& p11 = found[static_cast<size_t>(i + 1) * n + j + 1];
      const float px =
          (1 - u) * (1 - v) * p00.x + u * (1 - v) * p01.x + (1 - u) * v * p10.x + u * v * p11.x;
      const float py =
          (1 - u) * (1 - v) * p00.y + u * (1 - v) * p01.y + (1 - u) * v * p10.y + u * v * p11.y;
      (*bits)[static_cast<size_t>(y) * dimension + x] = BlackAtPoint(image, px, py) ? 1 : 0;
    }
  }
  return true;
}

}  // namespace qrcode
}  // namespace quillon
