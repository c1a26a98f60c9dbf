/*
 * Draws lines, box outlines and square dots into an RGB picture in place. Boxes are built from
 * DrawLine, which clips a segment and then walks it pixel by pixel; dots are filled directly. Both
 * ways end in Paint, which drops pixels outside the picture but relies on its callers having
 * checked the buffer with Usable.
 */
#include "track_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace vistrel {
namespace tool {
namespace {

bool Usable(const RgbImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<std::size_t>(image.width) * image.height * 3;
}

void Paint(long x, long y, Colour colour, RgbImage* image) {
  if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
  unsigned char* p = &image->pixels[(static_cast<std::size_t>(y) * image->width + x) * 3];
  p[0] = colour.red;
  p[1] = colour.green;
  p[2] = colour.blue;
}

// Clips the segment to [low_x, high_x] x [low_y, high_y] (Liang-Barsky);
// false when nothing of it is inside.
bool Clip(double low_x, double low_y, double high_x, double high_y, double* x0, double* y0,
          double* x1, double* y1) {
  const double dx = *x1 - *x0, dy = *y1 - *y0;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*x0 - low_x, high_x - *x0, *y0 - low_y, high_y - *y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, or is a single point: it is either wholly outside or
    // not limited by the edge. Skipping it also avoids a division by zero.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    // The position along the segment where it crosses the edge. Negative p means entering, which
    // raises t0; positive p means leaving, which lowers t1. From x = -10 to 10 with low_x = 0, p
    // is -20 and q is -10, so t0 becomes 0.5 and the start moves to x = 0.
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  // Kept aside because the start is overwritten before the end is computed from it.
  const double sx = *x0, sy = *y0;
  *x0 = sx + t0 * dx;
  *y0 = sy + t0 * dy;
  *x1 = sx + t1 * dx;
  *y1 = sy + t1 * dy;
  return true;
}

}  // namespace

Colour TargetColour(int index) {
  static const Colour kPalette[8] = {
      {255, 220, 0},  {0, 200, 255}, {255, 0, 220},   {255, 140, 0},
      {80, 110, 255}, {255, 255, 255}, {160, 80, 255}, {0, 255, 200},
  };
  // The remainder of a negative number is negative or zero in C++, so 8 is added before the second
  // remainder: index -1 gives 7.
  return kPalette[((index % 8) + 8) % 8];
}

void DrawLine(float x0, float y0, float x1, float y1, Colour colour, int dash, RgbImage* image) {
  if (!Usable(*image)) return;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Clipped to the pixel centres' range (half a pixel of slack for the
  // rounding), so that the walk below never leaves the picture by more
  // than a pixel whatever the coordinates.
  double ax = x0, ay = y0, bx = x1, by = y1;
  if (!Clip(-0.5, -0.5, image->width - 0.5, image->height - 0.5, &ax, &ay, &bx, &by)) return;
  // lround takes halves away from zero, so a clipped end at -0.5 becomes -1 and one at width - 0.5
  // becomes width; Paint drops both.
  long x = std::lround(ax), y = std::lround(ay);
  const long end_x = std::lround(bx), end_y = std::lround(by);
  // Bresenham's walk for all directions, with dy held negative. From (0, 0) to (4, 2), dx is 4, dy
  // is -2 and error starts at 2; the pixels are (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
  const long dx = std::labs(end_x - x), dy = -std::labs(end_y - y);
  const long step_x = x < end_x ? 1 : -1, step_y = y < end_y ? 1 : -1;
  long error = dx + dy;
  for (long step = 0;; ++step) {
    // With dash 6, steps 0 to 5 are painted and 6 to 11 skipped. The count starts anew at the
    // visible start of each line.
    if (dash <= 0 || (step / dash) % 2 == 0) Paint(x, y, colour, image);
    if (x == end_x && y == end_y) break;
    // Taken once, before error changes, so both tests judge the same value and one step may move
    // diagonally.
    const long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += step_x;
    }
    if (twice <= dx) {
      error += dx;
      y += step_y;
    }
  }
}

void DrawBox(const BoundingBox& box, Colour colour, int thickness, bool dashed, RgbImage* image) {
  // Right and bottom are exclusive edges: a box from 10 to 20 covers the columns 10 to 19.
  const float l = box.left_, t = box.top_, r = box.right_ - 1, b = box.bottom_ - 1;
  const int dash = dashed ? 6 : 0;
  for (int k = 0; k < std::max(thickness, 1); ++k) {
    const float inset = static_cast<float>(k);
    // Stops once the opposite sides would cross. A box from 10 to 13 has outlines at 10 to 12 and
    // 11 to 11, then nothing is left to fill.
    if (l + inset > r - inset || t + inset > b - inset) break;
    DrawLine(l + inset, t + inset, r - inset, t + inset, colour, dash, image);
    DrawLine(r - inset, t + inset, r - inset, b - inset, colour, dash, image);
    DrawLine(r - inset, b - inset, l + inset, b - inset, colour, dash, image);
    DrawLine(l + inset, b - inset, l + inset, t + inset, colour, dash, image);
  }
}

void DrawDot(float x, float y, int radius, Colour colour, RgbImage* image) {
  if (!Usable(*image) || !std::isfinite(x) || !std::isfinite(y)) return;
  // The limit includes the radius, so a dot beyond it cannot reach the picture. Dropping it here
  // keeps huge values away from lround.
  const float limit = 4.0f * std::max(image->width, image->height) + radius;
  if (std::fabs(x) > limit || std::fabs(y) > limit) return;
  const long cx = std::lround(x), cy = std::lround(y);
  for (long dy = -radius; dy <= radius; ++dy) {
    for (long dx = -radius; dx <= radius; ++dx) Paint(cx + dx, cy + dy, colour, image);
  }
}

}  // namespace tool
}  // namespace vistrel
