// Small geometry and grey-sampling helpers shared by the stages of the
// Data Matrix locator.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_GEOMETRY_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_GEOMETRY_H_

#include <cmath>

#include "barcode/pix.h"

namespace quillon {
namespace datamatrix {

struct Vec2 {
  float x = 0;
  float y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline float Length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Four corners in clockwise order as seen on screen (y grows downwards).
struct Quad {
  Vec2 corner[4];
};

// A line n . p = d with |n| = 1.
struct Line {
  Vec2 normal;
  float offset = 0;
};

// False when the lines are (nearly) parallel.
inline bool Intersect(const Line& a, const Line& b, Vec2* at) {
  const float det = a.normal.x * b.normal.y - a.normal.y * b.normal.x;
  if (std::fabs(det) < 1e-4f) return false;
  at->x = (a.offset * b.normal.y - b.offset * a.normal.y) / det;
  at->y = (a.normal.x * b.offset - b.normal.x * a.offset) / det;
  return true;
}

// Bilinear grey value at (x, y), pixel centres at integer + 0.5; points
// outside the frame take the nearest edge pixel. The frame is 8-bit and
// at least 1 x 1.
inline float GreyAt(const Pix& grey, float x, float y) {
  float fx = x - 0.5f, fy = y - 0.5f;
  const float maxX = static_cast<float>(grey.width - 1);
  const float maxY = static_cast<float>(grey.height - 1);
  if (!(fx > 0)) fx = 0;  // also catches NaN
  if (!(fy > 0)) fy = 0;
  if (fx > maxX) fx = maxX;
  if (fy > maxY) fy = maxY;
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = x0 + 1 < grey.width ? x0 + 1 : x0;
  const int y1 = y0 + 1 < grey.height ? y0 + 1 : y0;
  const float ax = fx - x0, ay = fy - y0;
  const unsigned char* r0 = grey.data + static_cast<long>(y0) * grey.stride;
  const unsigned char* r1 = grey.data + static_cast<long>(y1) * grey.stride;
  const float top = r0[x0] + ax * (r0[x1] - r0[x0]);
  const float bottom = r1[x0] + ax * (r1[x1] - r1[x0]);
  return top + ay * (bottom - top);
}

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_GEOMETRY_H_
