/*
 * Turns three finder-pattern centres in a 1-bit image into a sampled grid of modules. Locate
 * measures the module size across the patterns, derives the dimension unless the caller gave one,
 * looks for the alignment pattern near the fourth corner and solves the perspective transform.
 * Sample then reads the modules through that transform and appends the reference points.
 * SymbolLocation carries the outcome from one to the other, so Sample needs a location that Locate
 * has filled.
 */
#include "barcode/qrcode/detector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "barcode/common/grid_sampler.h"
#include "barcode/common/perspective_transform.h"
#include "barcode/qrcode/alignment_pattern_detector.h"
#include "barcode/qrcode/finder_pattern_detector.h"
#include "barcode/qrcode/version.h"

namespace quillon {
namespace qrcode {

namespace detail {

bool EstimateDimension(float topRightDistance, float bottomLeftDistance, float moduleSize,
                       int* dimension) {
  // Written as a negation so that a NaN is refused too, before the divisions.
  if (!(moduleSize >= 1.0f)) return false;
  const long a = std::lround(static_cast<double>(topRightDistance / moduleSize));
  const long b = std::lround(static_cast<double>(bottomLeftDistance / moduleSize));
  // Centre to centre spans all but 7 modules of a side.
  long d = (a + b) / 2 + 7;
  // Sizes are 1 modulo 4, so a neighbour is moved by one. Distances of 88 and 90 at 4 pixels a
  // module give 22 and 23, a mean of 22 and d = 29, which stays; 28 and 30 also become 29, while
  // 31 is as far from 29 as from 33.
  switch (d & 3) {
    case 0: ++d; break;
    case 2: --d; break;
    case 3: return false;
    default: break;
  }
  if (d < 21 || d > 177) return false;
  *dimension = static_cast<int>(d);
  return true;
}

}  // namespace detail

namespace {

bool BlackAt(const Pix* image, int x, int y) {
  // An end pulled back to the width or height lies one past the last pixel, so a walk can step
  // there.
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return false;
  return (image->data[y * image->stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// Distance from the centre of a finder pattern at (x0, y0) towards (x1, y1)
// until the line has crossed the centre's black, the white ring and the
// black ring and reached white again. Pixels outside the image read white.
float MeasureAlong(const Pix* image, int x0, int y0, int x1, int y1) {
  // The walk is a Bresenham line along x; steep lines swap the axes, and the pixel lookup swaps
  // them back.
  const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
  if (steep) {
    std::swap(x0, y0);
    std::swap(x1, y1);
  }
  const int dx = std::abs(x1 - x0);
  const int dy = std::abs(y1 - y0);
  int error = (-dx) >> 1;
  const int xstep = x0 < x1 ? 1 : -1;
  const int ystep = y0 < y1 ? 1 : -1;
  // 0 is the centre's black, 1 the white ring, 2 the black ring and 3 the white outside; only
  // state 1 is left on a black pixel.
  int state = 0;
  int y = y0;
  for (int x = x0; x != x1; x += xstep) {
    const bool black = steep ? BlackAt(image, y, x) : BlackAt(image, x, y);
    if (state == 1) {
      if (black) ++state;
    } else if (!black) {
      ++state;
    }
    if (state == 3) {
      // Two opposite walks share the start pixel, so the one going backwards counts one less.
      // Across a 7-pixel pattern white comes at +4 and -4, giving 4 + 3 = 7.
      const float ex = static_cast<float>(x - x0 + (xstep < 0 ? 1 : 0));
      const float ey = static_cast<float>(y - y0);
      return std::sqrt(ex * ex + ey * ey);
    }
    error += dy;
    if (error > 0) {
      if (y == y1) break;
      y += ystep;
      error -= dx;
    }
  }
  // The line ended before the outer white, for instance at the image edge: its full length stands
  // in for the distance.
  return std::sqrt(static_cast<float>(dx) * dx + static_cast<float>(dy) * dy);
}

// Moves `end` of a run from `start` back to 0 or `limit` when it lies
// beyond; returns the fraction of the run that is left (1 when it was inside).
float PullBack(int start, int limit, int* end) {
  // From 30 to -10 the end becomes 0 and 30 / 40 = 0.75 of the run is left. A start inside the
  // image keeps both divisors positive.
  if (*end < 0) {
    const float scale = static_cast<float>(start) / (start - *end);
    *end = 0;
    return scale;
  }
  if (*end > limit) {
    const float scale = static_cast<float>(limit - start) / (*end - start);
    *end = limit;
    return scale;
  }
  return 1.0f;
}

// MeasureAlong towards (x1, y1) plus the same away from it, the mirrored end
// pulled back to the image edge.
float MeasureBothWays(const Pix* image, int x0, int y0, int x1, int y1) {
  const float a = MeasureAlong(image, x0, y0, x1, y1);
  const int width = image->width;
  const int height = image->height;
  // Cutting one axis must shorten the other by the same fraction, or the line would change
  // direction. From (30, 50) towards (70, 90) the mirrored end (-10, 10) becomes (0, 20).
  int ox = x0 - (x1 - x0);
  float scale = PullBack(x0, width, &ox);
  int oy = static_cast<int>(std::lround(y0 - (y1 - y0) * scale));
  scale = PullBack(y0, height, &oy);
  ox = static_cast<int>(std::lround(x0 + (ox - x0) * scale));
  return a + MeasureAlong(image, x0, y0, ox, oy);
}

float ModuleSizeAlong(const Pix* image, const FinderPatterns::Centre& p,
                      const FinderPatterns::Centre& q) {
  const int px = static_cast<int>(p.x);
  const int py = static_cast<int>(p.y);
  const int qx = static_cast<int>(q.x);
  const int qy = static_cast<int>(q.y);
  // Each two-way measure spans a whole pattern of seven modules, so the mean of both patterns is
  // divided by 7.
  return (MeasureBothWays(image, px, py, qx, qy) + MeasureBothWays(image, qx, qy, px, py)) /
         2.0f / 7.0f;
}

float Distance(const FinderPatterns::Centre& p, const FinderPatterns::Centre& q) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

float Detector::ModuleSize(Pix* image, const FinderPatterns& patterns) {
  return (ModuleSizeAlong(image, patterns.topLeft, patterns.topRight) +
          ModuleSizeAlong(image, patterns.topLeft, patterns.bottomLeft)) /
         2.0f;
}

bool Detector::Detect(Pix* image, DetectorResult* result) {
  FinderPatterns patterns;
  if (!FinderPatternDetector::Detect(image, &patterns)) return false;
  return DetectWith(image, patterns, 0, result);
}

bool Detector::DetectWith(Pix* image, const FinderPatterns& patterns, int dimension,
                          DetectorResult* result) {
  SymbolLocation location;
  return Locate(image, patterns, dimension, &location) &&
         Sample(image, patterns, location, result);
}

bool Detector::Locate(Pix* image, const FinderPatterns& patterns, int dimension,
                      SymbolLocation* location) {
  const FinderPatterns::Centre& topLeft = patterns.topLeft;
  const FinderPatterns::Centre& topRight = patterns.topRight;
  const FinderPatterns::Centre& bottomLeft = patterns.bottomLeft;
  FinderPatterns::Point bottomRight = patterns.bottomRight;

  const float moduleSize = ModuleSize(image, patterns);
  if (dimension == 0 &&
      !detail::EstimateDimension(Distance(topLeft, topRight), Distance(topLeft, bottomLeft),
                                 moduleSize, &dimension)) {
    return false;
  }
  // EstimateDimension makes this test as well, but it is not called when the caller gives the
  // dimension.
  if (!(moduleSize >= 1.0f)) return false;
  Version version;
  if (!Version::GetVersion(dimension, &version)) return false;

  // A module size of -1 marks the pattern as not found; the tests below rely on it.
  AlignmentPattern alignment = {-1.0f, -1.0f, -1.0f};
  if (!version.alignmentCentres.empty()) {
    // The bottom-right alignment pattern sits three modules in from the
    // finder-pattern centre line, of 4v + 10 modules between centres.
    const float f = 1.0f - 3.0f / (4 * version.number + 10);
    // In version 7 the centres are 38 modules apart and f is 35 / 38, so the estimate falls three
    // modules short of bottomRight on both axes.
    const int estX = static_cast<int>(topLeft.x + f * (bottomRight.x - topLeft.x));
    const int estY = static_cast<int>(topLeft.y + f * (bottomRight.y - topLeft.y));
    // The window reaches 4, then 8, then 16 modules each way, so a pattern close to the estimate
    // is taken before a farther one is looked for. A window cut too narrow by the image edge is
    // skipped, as a larger one may still fit.
    for (int factor = 4; factor <= 16; factor <<= 1) {
      const int allowance = static_cast<int>(factor * moduleSize);
      const int left = std::max(0, estX - allowance);
      const int right = std::min(image->width - 1, estX + allowance);
      if (right - left < 3 * moduleSize) continue;
      const int top = std::max(0, estY - allowance);
      const int bottom = std::min(image->height - 1, estY + allowance);
      if (bottom - top < 3 * moduleSize) continue;
      AlignmentPattern found;
      if (AlignmentPatternDetector::Detect(image, left, top, right - left, bottom - top,
                                           moduleSize, &found)) {
        alignment = found;
        // The fourth corner moves by as much as the estimate was off. This is a local copy that is
        // only reported; the transform does not use it.
        bottomRight.x += found.x - estX;
        bottomRight.y += found.y - estY;
        break;
      }
    }
  }

  const float d = dimension - 3.5f;
  float c = d;
  float cornerX = topRight.x - topLeft.x + bottomLeft.x;
  float cornerY = topRight.y - topLeft.y + bottomLeft.y;
  if (alignment.moduleSize > 0.0f) {
    // The grid point and the image point must change together: with 25 modules a side, c goes from
    // 21.5 to 18.5 as the alignment centre replaces the parallelogram's corner.
    c = d - 3.0f;
    cornerX = alignment.x;
    cornerY = alignment.y;
  }
  PerspectiveTransform transform;
  if (!PerspectiveTransform::QuadrilateralToQuadrilateral(
          3.5f, 3.5f, d, 3.5f, c, c, 3.5f, d, topLeft.x, topLeft.y, topRight.x, topRight.y,
          cornerX, cornerY, bottomLeft.x, bottomLeft.y, &transform)) {
    return false;
  }
  // Written only once nothing can fail any more, so a failed call leaves location as it was.
  location->dimension = dimension;
  location->transform = transform;
  location->bottomRight = bottomRight;
  location->aligned = alignment.moduleSize > 0.0f;
  location->alignment = {alignment.x, alignment.y};
  return true;
}

bool Detector::Sample(Pix* image, const FinderPatterns& patterns, const SymbolLocation& location,
                      DetectorResult* result) {
  const int dimension = location.dimension;
  const PerspectiveTransform& transform = location.transform;
  std::vector<unsigned char> rounded;
  std::vector<unsigned char> truncated;
  if (!GridSampler::SampleGrid(image, dimension, dimension, transform, &rounded, &truncated)) {
    return false;
  }

  // The bits replace what result held, while the points are added behind any already there.
  result->dimension = dimension;
  result->roundedBits.swap(rounded);
  result->truncatedBits.swap(truncated);
  const float n = static_cast<float>(dimension);
  // The x, y pairs of the four grid corners, mapped to image positions in place.
  std::vector<float> corners = {0.0f, n, 0.0f, 0.0f, n, 0.0f, n, n};
  transform.TransformPoints(&corners);
  for (size_t i = 0; i < corners.size(); i += 2) {
    result->points.push_back({corners[i], corners[i + 1]});
  }
  // AlignmentGrid::Sample picks these out by index, bottom-left being points[4], so the order must
  // stay.
  result->points.push_back({patterns.bottomLeft.x, patterns.bottomLeft.y});
  result->points.push_back({patterns.topLeft.x, patterns.topLeft.y});
  result->points.push_back({patterns.topRight.x, patterns.topRight.y});
  result->points.push_back({location.bottomRight.x, location.bottomRight.y});
  // It comes last because its presence is told from the count: nine points with it, eight without.
  if (location.aligned) result->points.push_back({location.alignment.x, location.alignment.y});
  return true;
}

}  // namespace qrcode
}  // namespace quillon
