/*
 * Paints red crosses into an RGB picture in place. MarkPoints validates the picture once and
 * rounds each point, then PaintRed clips pixel by pixel, so a cross near an edge loses just its
 * outer part.
 */
#include "point_marks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vistrel {
namespace tool {
namespace {

void PaintRed(RgbImage* image, long x, long y) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  unsigned char* p = &image->pixels[(static_cast<std::size_t>(y) * image->width + x) * 3];
  p[0] = 255;
  p[1] = 0;
  p[2] = 0;
}

}  // namespace

int MarkArmLength(int width, int height) {
  // A smaller side of 1000 gives 1000 / 160 = 6; below 480 the quotient is at most 2 and the floor
  // decides.
  return std::max(2, std::min(width, height) / 160);
}

void MarkPoints(const std::vector<quillon::ResultPoint>& points, RgbImage* image) {
  // PaintRed checks coordinates against width and height, not against the buffer, so the buffer
  // must hold exactly three bytes per pixel.
  if (image->width <= 0 || image->height <= 0 ||
      image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 3) {
    return;
  }
  const int arm = MarkArmLength(image->width, image->height);
  // Points far outside the image are dropped before they are rounded, so
  // that the conversion to an integer cannot overflow.
  const float limit = 4.0f * std::max(image->width, image->height);
  for (const quillon::ResultPoint& point : points) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) continue;
    if (std::fabs(point.x) > limit || std::fabs(point.y) > limit) continue;
    const long cx = std::lround(point.x);
    const long cy = std::lround(point.y);
    for (int d = -arm; d <= arm; ++d) {
      PaintRed(image, cx + d, cy);
      PaintRed(image, cx, cy + d);
    }
  }
}

}  // namespace tool
}  // namespace vistrel
