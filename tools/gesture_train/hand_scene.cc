/*
 * Draws synthetic colour pictures of hands, and of faces, text and clutter, out of simple
 * geometric shapes. A seeded generator picks look, background and shapes; hands and faces are
 * built in local units and then placed into a box in frame pixels. The resulting figures collect
 * in a scene, and Render paints them pixel by pixel in the order they were added, so later ones
 * cover earlier ones. The look has to be drawn first, because figures take their outline blur from
 * the scene. Callers get one window-sized sample, or a full frame with the boxes of its hands.
 */
#include "gesture_train/hand_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace vistrel {
namespace gesture_train {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Sine from a Taylor polynomial after reduction to [-pi/2, pi/2]: only
// basic double operations, so every machine gets the same bits (the C
// library's sin is not required to).
double Sin(double x) {
  // k is the nearest whole number of turns, so x ends up within half a turn of zero. The folding
  // below uses sin(pi - x) = sin(x): for x = 3, k is 0 and x becomes 0.1416, where the short
  // polynomial is accurate.
  const double k = std::floor(x / (2.0 * kPi) + 0.5);
  x -= k * (2.0 * kPi);
  if (x > kPi / 2) {
    x = kPi - x;
  } else if (x < -kPi / 2) {
    x = -kPi - x;
  }
  const double x2 = x * x;
  return x * (1.0 + x2 * (-1.0 / 6 +
                          x2 * (1.0 / 120 +
                                x2 * (-1.0 / 5040 +
                                      x2 * (1.0 / 362880 +
                                            x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800.0)))))));
}
double Cos(double x) { return Sin(x + kPi / 2); }
float Radians(float degrees) { return static_cast<float>(degrees * (kPi / 180.0)); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }

// std::mt19937 is specified exactly; the conversions to floats and ranges
// are ours (the standard distributions are implementation-defined).
class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}

  uint32_t Bits() { return static_cast<uint32_t>(engine_()); }
  // [0, 1) in steps of 2^-24.
  float Uniform() { return static_cast<float>(Bits() >> 8) * (1.0f / 16777216.0f); }
  // Takes one draw whatever the range is, so changing lo or hi does not shift the numbers that
  // later calls get.
  float Uniform(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
  // lo ... hi inclusive.
  int Int(int lo, int hi) {
    // Scales 32 random bits to the range by a 64-bit product instead of a remainder. For Int(0, 3)
    // the span is 4, and bits 0xC0000000 give 3. The product's upper half stays below span, so hi
    // is not exceeded; lo must not be above hi.
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int>((static_cast<uint64_t>(Bits()) * span) >> 32);
  }
  bool Chance(float p) { return Uniform() < p; }
  float Sign() { return Chance(0.5f) ? 1.0f : -1.0f; }
  // Zero mean, unit variance (sum of twelve uniforms).
  float Normal() {
    float s = 0;
    for (int i = 0; i < 12; ++i) s += Uniform();
    return s - 6.0f;
  }
  // Zero mean, unit variance, cheaper: four 16-bit uniforms from two draws.
  float QuickNormal() {
    const uint32_t a = Bits();
    const uint32_t b = Bits();
    const float s = static_cast<float>((a & 0xffffu) + (a >> 16) + (b & 0xffffu) + (b >> 16));
    // The four parts add up to a mean of 2 and a variance of 4 / 12, so the factor sqrt(3) brings
    // the variance to 1. The result stays within about -3.46 ... 3.46, so the noise has no far
    // outliers.
    return (s * (1.0f / 65536.0f) - 2.0f) * 1.7320508f;
  }

 private:
  std::mt19937 engine_;
};

// Turns a lattice point and a seed into 32 mixed bits without a table. The casts to unsigned make
// negative coordinates wrap in a defined way, and a point gives the same value from whichever cell
// it is read.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
               seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

float Lattice(int32_t x, int32_t y, uint32_t seed) {
  return static_cast<float>(Hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// Smoothly interpolated lattice noise in [0, 1).
float ValueNoise(float x, float y, float cell, uint32_t seed) {
  const float fx = x / cell;
  const float fy = y / cell;
  // floor, not a cast, so that negative coordinates get cells of their own; a cast would fold the
  // cells on both sides of zero into one.
  const float flx = std::floor(fx);
  const float fly = std::floor(fy);
  const int32_t ix = static_cast<int32_t>(flx);
  const int32_t iy = static_cast<int32_t>(fly);
  float tx = fx - flx;
  float ty = fy - fly;
  // Smoothstep: the slope is zero at both ends, so no creases show along the lattice lines. A t of
  // 0.25 becomes 0.0625 * 2.5 = 0.156.
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  const float top = Mix(Lattice(ix, iy, seed), Lattice(ix + 1, iy, seed), tx);
  const float bottom = Mix(Lattice(ix, iy + 1, seed), Lattice(ix + 1, iy + 1, seed), tx);
  return Mix(top, bottom, ty);
}

// Octaves of value noise, each half the cell of the one before.
float Fractal(float x, float y, float cell, int octaves, uint32_t seed) {
  float sum = 0;
  float weight = 1;
  float total = 0;
  for (int o = 0; o < octaves; ++o) {
    // The seed changes with the octave, or the layers would repeat one pattern at different sizes.
    // Dividing by the total weight, 1.75 for three octaves, keeps the result in the range of a
    // single layer; at least one octave is needed.
    sum += weight * ValueNoise(x, y, cell, seed + 0x9e3779b9u * static_cast<uint32_t>(o));
    total += weight;
    weight *= 0.5f;
    cell *= 0.5f;
  }
  return sum / total;
}

struct Rgb {
  float r = 0;
  float g = 0;
  float b = 0;
};

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}
Rgb Scale(const Rgb& c, float f) { return {c.r * f, c.g * f, c.b * f}; }

// ---------------------------------------------------------------------------
// Shapes: signed distances (negative inside) with the outward direction.

struct Distance {
  float d;
  // A unit vector for a single shape, apart from a triangle's zero-length edge. Blending two
  // shapes in Figure::Paint can shorten it, so the shading there normalises it again.
  float gx;
  float gy;
  float relief;  // depth below the outline where the surface faces the camera
};

enum class PrimitiveKind { kCapsule, kEllipse, kBox, kTriangle };

struct Primitive {
  PrimitiveKind kind = PrimitiveKind::kCapsule;
  // Capsule: axis from (ax, ay) to (bx, by), radius ra at a and rb at b.
  // Ellipse and box: centre (ax, ay), half sizes ra, rb along the axes
  // (c, s) and (-s, c); the box's corners are rounded by `round`.
  float ax = 0, ay = 0, bx = 0, by = 0;
  float ra = 0, rb = 0;
  float c = 1, s = 0;
  float round = 0;
  // Triangle: three half-planes nx * x + ny * y <= off (unit normals).
  float nx[3] = {0, 0, 0}, ny[3] = {0, 0, 0}, off[3] = {0, 0, 0};
  float relief = 0;
  bool part_of_arm = false;  // not counted in the extent of a hand or fist
};

Primitive Capsule(float ax, float ay, float bx, float by, float ra, float rb) {
  Primitive p;
  p.kind = PrimitiveKind::kCapsule;
  p.ax = ax, p.ay = ay, p.bx = bx, p.by = by, p.ra = ra, p.rb = rb;
  p.relief = std::max(ra, rb);
  return p;
}

Primitive Ellipse(float cx, float cy, float rx, float ry, float angle) {
  Primitive p;
  p.kind = PrimitiveKind::kEllipse;
  p.ax = cx, p.ay = cy, p.ra = rx, p.rb = ry;
  p.c = static_cast<float>(Cos(angle));
  p.s = static_cast<float>(Sin(angle));
  p.relief = std::min(rx, ry);
  return p;
}

Primitive RoundBox(float cx, float cy, float hx, float hy, float round, float angle) {
  Primitive p;
  p.kind = PrimitiveKind::kBox;
  p.ax = cx, p.ay = cy, p.ra = hx, p.rb = hy;
  // Capped so that the inner rectangle, half sizes minus round, does not turn negative.
  p.round = std::min(round, std::min(hx, hy));
  p.c = static_cast<float>(Cos(angle));
  p.s = static_cast<float>(Sin(angle));
  // Less than the half thickness, so shading leaves a flat middle: the sides bend over the outer
  // 60 % and the rest faces the camera.
  p.relief = std::min(hx, hy) * 0.6f;
  return p;
}

Primitive Triangle(const float* x, const float* y) {
  Primitive p;
  p.kind = PrimitiveKind::kTriangle;
  // Twice the signed area; its sign tells the winding. orient flips the edge normals accordingly,
  // so that they point outwards for corners in either order: (0, 0), (1, 0), (0, 1) gives area 1
  // and (0, -1) as the first normal.
  const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
  const float orient = area >= 0 ? 1.0f : -1.0f;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const float ex = x[j] - x[i];
    const float ey = y[j] - y[i];
    const float len = std::sqrt(ex * ex + ey * ey);
    const float nx = len > 0 ? orient * ey / len : 0.0f;
    const float ny = len > 0 ? -orient * ex / len : 0.0f;
    p.nx[i] = nx;
    p.ny[i] = ny;
    p.off[i] = nx * x[i] + ny * y[i];
  }
  p.ax = (x[0] + x[1] + x[2]) / 3;
  p.ay = (y[0] + y[1] + y[2]) / 3;
  float r = 0;
  for (int i = 0; i < 3; ++i) {
    r = std::max(r, std::max(std::fabs(x[i] - p.ax), std::fabs(y[i] - p.ay)));
  }
  p.ra = p.rb = r;
  p.relief = r * 0.3f;
  return p;
}

Distance Evaluate(const Primitive& p, float x, float y) {
  switch (p.kind) {
    case PrimitiveKind::kCapsule: {
      const float pax = x - p.ax, pay = y - p.ay;
      const float bax = p.bx - p.ax, bay = p.by - p.ay;
      const float len2 = bax * bax + bay * bay;
      // The position of the nearest point on the axis, 0 at a and 1 at b. An axis of zero length
      // leaves h at 0, and the capsule becomes a circle of radius ra.
      const float h = len2 > 0 ? Clamp01((pax * bax + pay * bay) / len2) : 0.0f;
      const float qx = pax - bax * h, qy = pay - bay * h;
      const float dist = std::sqrt(qx * qx + qy * qy);
      const float r = p.ra + (p.rb - p.ra) * h;
      // On the axis itself no direction exists, so an arbitrary one, upwards, stands in. The
      // radius at this point is returned as relief, so a tapering finger is rounded by its own
      // thickness along its length.
      if (dist > 1e-6f) return {dist - r, qx / dist, qy / dist, r};
      return {-r, 0.0f, -1.0f, r};
    }
    case PrimitiveKind::kEllipse: {
      const float dx = x - p.ax, dy = y - p.ay;
      const float lx = p.c * dx + p.s * dy;
      const float ly = -p.s * dx + p.c * dy;
      const float ux = lx / p.ra, uy = ly / p.rb;
      const float vx = ux / p.ra, vy = uy / p.rb;
      const float k0 = std::sqrt(ux * ux + uy * uy);
      const float k1 = std::sqrt(vx * vx + vy * vy);
      // At the centre the gradient vanishes and the quotient below would be 0 / 0.
      if (k1 < 1e-9f) return {-std::min(p.ra, p.rb), 0.0f, -1.0f, p.relief};
      const float gx = vx / k1, gy = vy / k1;
      // An approximation that is exact on the outline and for circles: with both radii 2 and a
      // point 3 away, k0 = 1.5 and k1 = 0.75, giving 1.5 * 0.5 / 0.75 = 1. It is cheaper than the
      // true distance to an ellipse.
      return {k0 * (k0 - 1.0f) / k1, p.c * gx - p.s * gy, p.s * gx + p.c * gy, p.relief};
    }
    case PrimitiveKind::kBox: {
      const float dx = x - p.ax, dy = y - p.ay;
      const float lx = p.c * dx + p.s * dy;
      const float ly = -p.s * dx + p.c * dy;
      const float sx = lx < 0 ? -1.0f : 1.0f, sy = ly < 0 ? -1.0f : 1.0f;
      const float qx = std::fabs(lx) - (p.ra - p.round);
      const float qy = std::fabs(ly) - (p.rb - p.round);
      const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
      const float outside = std::sqrt(ox * ox + oy * oy);
      // Distance to the inner rectangle, less round. With half width 0.5, round 0.2 and a point
      // 0.6 from the centre along the axis, qx is 0.3 and d is 0.1. Inside, the larger of the
      // negative qx and qy counts.
      const float d = outside + std::min(std::max(qx, qy), 0.0f) - p.round;
      float gx, gy;
      if (outside > 1e-6f) {
        gx = sx * ox / outside;
        gy = sy * oy / outside;
      } else if (qx > qy) {
        gx = sx, gy = 0;
      } else {
        gx = 0, gy = sy;
      }
      return {d, p.c * gx - p.s * gy, p.s * gx + p.c * gy, p.relief};
    }
    case PrimitiveKind::kTriangle: {
      int best = 0;
      // Inside, the nearest edge is the one with the largest signed distance. Beyond a corner this
      // is less than the true distance, which keeps corners sharp instead of rounding them.
      float d = p.nx[0] * x + p.ny[0] * y - p.off[0];
      for (int i = 1; i < 3; ++i) {
        const float di = p.nx[i] * x + p.ny[i] * y - p.off[i];
        if (di > d) d = di, best = i;
      }
      return {d, p.nx[best], p.ny[best], p.relief};
    }
  }
  return {1e9f, 0.0f, 0.0f, 0.0f};
}

// The axis-aligned extent of a primitive.
void Extent(const Primitive& p, float* x0, float* y0, float* x1, float* y1) {
  switch (p.kind) {
    case PrimitiveKind::kCapsule: {
      const float r = std::max(p.ra, p.rb);
      *x0 = std::min(p.ax, p.bx) - r, *x1 = std::max(p.ax, p.bx) + r;
      *y0 = std::min(p.ay, p.by) - r, *y1 = std::max(p.ay, p.by) + r;
      return;
    }
    case PrimitiveKind::kEllipse:
    case PrimitiveKind::kBox: {
      // Exact for a sharp-cornered box and generous for an ellipse: a circle of radius 1 turned by
      // 45 degrees gets 1.41. Too large costs time or some room in a placement; too small would
      // cut the shape off.
      const float ex = std::fabs(p.c) * p.ra + std::fabs(p.s) * p.rb;
      const float ey = std::fabs(p.s) * p.ra + std::fabs(p.c) * p.rb;
      *x0 = p.ax - ex, *x1 = p.ax + ex, *y0 = p.ay - ey, *y1 = p.ay + ey;
      return;
    }
    case PrimitiveKind::kTriangle:
      *x0 = p.ax - p.ra, *x1 = p.ax + p.ra, *y0 = p.ay - p.rb, *y1 = p.ay + p.rb;
      return;
  }
}

// A solid drawn in one colour: the (smooth) union of its primitives, flat
// or shaded as a rounded surface under a directional light.
struct Figure {
  std::vector<Primitive> prims;
  float smooth = 0;  // width of the smooth blend between primitives
  Rgb color;
  float texture = 0;  // relative amplitude of a value-noise texture
  float texture_cell = 8;
  uint32_t texture_seed = 0;
  float shading = 0;             // 0 flat ... 1 fully shaded
  float lx = 0, ly = 0, lz = 1;  // unit vector towards the light
  float ambient = 0.45f;
  float rim = 0;  // tint towards rim_color at the outline
  Rgb rim_color;
  float softness = 1;  // width of the outline's ramp
  float opacity = 1;
  bool shadow = false;                   // darkens what lies below by opacity
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds, ramp included

  // Has to run after the last change to prims, softness or smooth, since Paint skips points
  // outside these bounds. The padding makes room for the outline ramp and for the bulge of the
  // smooth blend.
  void Finish() {
    x0 = y0 = 1e30f;
    x1 = y1 = -1e30f;
    for (const Primitive& p : prims) {
      float a, b, c, d;
      Extent(p, &a, &b, &c, &d);
      x0 = std::min(x0, a), y0 = std::min(y0, b), x1 = std::max(x1, c), y1 = std::max(y1, d);
    }
    const float pad = softness + smooth + 1.0f;
    x0 -= pad, y0 -= pad, x1 += pad, y1 += pad;
  }

  // Composites the figure over *c at (x, y).
  void Paint(float x, float y, Rgb* c) const {
    if (x < x0 || x > x1 || y < y0 || y > y1) return;
    Distance u = Evaluate(prims[0], x, y);
    for (size_t i = 1; i < prims.size(); ++i) {
      const Distance v = Evaluate(prims[i], x, y);
      if (smooth > 0) {
        // h is 1 where u is clearly nearer and 0 where v is. At equal distances it is 0.5 and
        // smooth / 4 is subtracted, which fills the notch where two shapes meet; with both
        // distances 1 and smooth 2, d becomes 0.5.
        const float h = Clamp01(0.5f + 0.5f * (v.d - u.d) / smooth);
        const float d = Mix(v.d, u.d, h) - smooth * h * (1.0f - h);
        u = {d, Mix(v.gx, u.gx, h), Mix(v.gy, u.gy, h), Mix(v.relief, u.relief, h)};
      } else if (v.d < u.d) {
        u = v;
      }
    }
    // The ramp lies centred on the outline: with softness 2, d = -1 is fully covered, d = 0 half
    // and d = 1 not at all. softness must be above zero.
    const float coverage = Clamp01(0.5f - u.d / softness) * opacity;
    if (coverage <= 0) return;
    if (shadow) {
      *c = Scale(*c, 1.0f - coverage);
      return;
    }
    Rgb col = color;
    if (texture > 0) {
      const float t = 1.0f + texture * (2.0f * Fractal(x, y, texture_cell, 2, texture_seed) - 1.0f);
      col = Scale(col, t);
    }
    if (shading > 0 || rim > 0) {
      const float depth = std::max(0.0f, -u.d);
      // 1 at the outline, falling to 0 at the depth of relief and beyond. It is the sideways part
      // of the surface normal, so edges face outwards and the middle faces the camera.
      const float t = u.relief > 0 ? Clamp01(1.0f - depth / u.relief) : 0.0f;
      if (shading > 0) {
        const float glen = std::sqrt(u.gx * u.gx + u.gy * u.gy);
        const float nx = glen > 0 ? u.gx / glen * t : 0.0f;
        const float ny = glen > 0 ? u.gy / glen * t : 0.0f;
        const float nz = std::sqrt(std::max(0.0f, 1.0f - t * t));
        const float lambert = std::max(0.0f, nx * lx + ny * ly + nz * lz);
        // The factor 1.1 lets a surface turned to the light get a little brighter than its colour:
        // with ambient 0.45 the maximum is 0.45 + 0.55 * 1.1 = 1.055. Levels above 255 are cut in
        // Render.
        const float light = ambient + (1.0f - ambient) * lambert * 1.1f;
        col = Scale(col, Mix(1.0f, light, shading));
      }
      if (rim > 0) col = Mix(col, rim_color, rim * t * t);
    }
    *c = Mix(*c, col, coverage);
  }
};

struct Background {
  Rgb c0, c1;
  float gx = 1, gy = 0, g0 = 0, g1 = 1;  // t = ((x, y) . g - g0) / (g1 - g0)
  float noise_amount = 0;
  Rgb noise_color;
  float noise_cell = 16;
  int noise_octaves = 1;
  uint32_t noise_seed = 0;
  float stripe_amount = 0;
  Rgb stripe_color;
  float sx = 1, sy = 0;  // across the stripes
  float period = 10, duty = 0.5f, stripe_soft = 1, phase = 0;

  Rgb At(float x, float y) const {
    // Clamped, so beyond g0 and g1 the end colours continue flat. g0 and g1 have to differ.
    Rgb c = Mix(c0, c1, Clamp01((x * gx + y * gy - g0) / (g1 - g0)));
    if (noise_amount > 0) {
      c = Mix(c, noise_color, noise_amount * Fractal(x, y, noise_cell, noise_octaves, noise_seed));
    }
    if (stripe_amount > 0) {
      // u counts periods; w is the position within one, in pixels. The stripe covers 0 to duty *
      // period, so its centre lies at half. Taking the shorter way round to that centre lets the
      // soft edge at w = 0 continue from the period before: with period 10 and duty 0.5, w = 9 is
      // 3.5 from the centre at 2.5.
      const float u = (x * sx + y * sy) / period + phase;
      const float w = (u - std::floor(u)) * period;
      const float half = duty * period * 0.5f;
      float dc = std::fabs(w - half);
      dc = std::min(dc, period - dc);
      const float cover = Clamp01(0.5f - (dc - half) / stripe_soft);
      c = Mix(c, stripe_color, stripe_amount * cover);
    }
    return c;
  }
};

struct Scene {
  Background background;
  std::vector<Figure> figures;
  // Goes into a figure's softness when it is built, so a later change would not reach figures
  // already added.
  float blur = 1;  // outline ramp of every figure, frame pixels
  float gain = 1;
  float offset = 0;
  Rgb cast{1, 1, 1};
  float noise = 0;  // per-pixel noise, standard deviation in levels
  uint32_t noise_seed = 0;
};

// Samples the scene at (ox + step * i, oy + step * j) for pixel (i, j).
SceneImage Render(const Scene& scene, float ox, float oy, float step, int width, int height) {
  SceneImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height * 3);
  // The pixel noise has a generator of its own, so it depends on noise_seed and the pixel order
  // and uses no draws of the scene's generator.
  Rng noise(scene.noise_seed);
  std::vector<const Figure*> row_figures;
  for (int j = 0; j < height; ++j) {
    const float y = oy + step * static_cast<float>(j);
    row_figures.clear();
    for (const Figure& f : scene.figures) {
      // Rows that miss a figure skip it for the whole width. The list keeps the scene's order,
      // which is the order of painting.
      if (y >= f.y0 && y <= f.y1) row_figures.push_back(&f);
    }
    unsigned char* out = &image.pixels[static_cast<size_t>(j) * width * 3];
    for (int i = 0; i < width; ++i) {
      const float x = ox + step * static_cast<float>(i);
      Rgb c = scene.background.At(x, y);
      for (const Figure* f : row_figures) f->Paint(x, y, &c);
      const float v[3] = {c.r * scene.cast.r, c.g * scene.cast.g, c.b * scene.cast.b};
      for (int k = 0; k < 3; ++k) {
        float level = v[k] * scene.gain + scene.offset;
        if (scene.noise > 0) level += scene.noise * noise.QuickNormal();
        // Clamped before rounding, so the largest value is 255.5 cut to 255 and the conversion to
        // a byte cannot wrap. Gain, offset and noise come after compositing, as they act on the
        // picture as a whole.
        level = Clamp(level, 0.0f, 255.0f);
        out[3 * i + k] = static_cast<unsigned char>(static_cast<int>(level + 0.5f));
      }
    }
  }
  return image;
}

// ---------------------------------------------------------------------------
// Colours, looks and backgrounds.

Rgb RandomColor(Rng& rng) {
  return {rng.Uniform(0, 255), rng.Uniform(0, 255), rng.Uniform(0, 255)};
}

// Muted colours of walls, furniture and cloth.
Rgb RandomDullColor(Rng& rng) {
  const float v = rng.Uniform(20, 235);
  const float sat = rng.Uniform(0, 0.5f);
  const Rgb hue = RandomColor(rng);
  return Mix(Rgb{v, v, v}, hue, sat);
}

Rgb RandomSkin(Rng& rng) {
  const Rgb dark{88, 56, 40}, mid{192, 138, 106}, light{242, 208, 186};
  const float t = rng.Uniform();
  // Two straight pieces through mid: t = 0.25 lies half way between dark and mid, t = 0.75 half
  // way between mid and light.
  Rgb c = t < 0.5f ? Mix(dark, mid, 2 * t) : Mix(mid, light, 2 * t - 1);
  c.r += rng.Uniform(-12, 12);
  c.g += rng.Uniform(-10, 10);
  c.b += rng.Uniform(-10, 10);
  // The separate jitter of the channels could turn the tone greenish or bluish; these limits keep
  // green at least 4 below red and blue at most 4 above green.
  c.g = std::min(c.g, c.r - 4);
  c.b = std::min(c.b, c.g + 4);
  return c;
}

void RandomLight(Rng& rng, Figure* f) {
  const double a = rng.Uniform(0, static_cast<float>(2 * kPi));
  const float lz = rng.Uniform(0.45f, 0.95f);
  // Completes the unit vector: lz = 0.6 leaves 0.8 for x and y. lz stays positive, so the light
  // comes from the camera's side.
  const float lxy = std::sqrt(1.0f - lz * lz);
  f->lx = lxy * static_cast<float>(Cos(a));
  f->ly = lxy * static_cast<float>(Sin(a));
  f->lz = lz;
}

// Blur, exposure, colour cast and sensor noise of a scene.
void RandomLook(Rng& rng, Scene* scene) {
  scene->blur = rng.Uniform(0.6f, 2.4f);
  scene->gain = rng.Uniform(0.65f, 1.25f);
  scene->offset = rng.Uniform(-25, 20);
  scene->cast = {rng.Uniform(0.88f, 1.12f), 1.0f, rng.Uniform(0.85f, 1.15f)};
  scene->noise = rng.Chance(0.2f) ? 0.0f : rng.Uniform(1, 7);
  scene->noise_seed = rng.Bits();
}

// unit: frame pixels per reduced pixel, so that textures come at the sizes
// the detector sees.
Background RandomBackground(Rng& rng, float unit, float width, float height) {
  Background bg;
  bg.c0 = RandomDullColor(rng);
  bg.c1 = rng.Chance(0.3f) ? bg.c0 : RandomDullColor(rng);
  const double a = rng.Uniform(0, static_cast<float>(2 * kPi));
  bg.gx = static_cast<float>(Cos(a));
  bg.gy = static_cast<float>(Sin(a));
  // The frame's length along the gradient; start is the smallest projection of a corner. For a
  // direction of (-1, 0) and width 640 the span is 640 and the start -640, so the gradient is
  // fitted to the frame at whatever angle.
  const float span = std::fabs(bg.gx) * width + std::fabs(bg.gy) * height;
  const float start = std::min(0.0f, bg.gx * width) + std::min(0.0f, bg.gy * height);
  bg.g0 = start + rng.Uniform(-0.3f, 0.3f) * span;
  // The gradient's length is at least 0.4 of the span, so the division in At is by a positive
  // number.
  bg.g1 = bg.g0 + span * rng.Uniform(0.4f, 1.6f);
  if (rng.Chance(0.6f)) {
    bg.noise_amount = rng.Uniform(0.15f, 0.9f);
    bg.noise_color = RandomDullColor(rng);
    bg.noise_cell = unit * rng.Uniform(1.5f, 40.0f);
    bg.noise_octaves = rng.Int(1, 3);
    bg.noise_seed = rng.Bits();
  }
  if (rng.Chance(0.3f)) {
    bg.stripe_amount = rng.Uniform(0.25f, 1.0f);
    bg.stripe_color = RandomDullColor(rng);
    const double s = rng.Chance(0.5f) ? rng.Uniform(0, static_cast<float>(2 * kPi))
                                      : (rng.Chance(0.5f) ? 0.0 : kPi / 2);
    bg.sx = static_cast<float>(Cos(s));
    bg.sy = static_cast<float>(Sin(s));
    bg.period = unit * rng.Uniform(3, 24);
    bg.duty = rng.Uniform(0.15f, 0.6f);
    bg.stripe_soft = std::max(0.8f, bg.period * rng.Uniform(0.01f, 0.25f));
    bg.phase = rng.Uniform();
  }
  return bg;
}

// ---------------------------------------------------------------------------
// Figures placed by a similarity: built in local units, then scaled,
// mirrored, tilted and moved into the frame.

struct Placement {
  float scale = 1;
  float mirror = 1;
  float cos_t = 1, sin_t = 0;
  float lcx = 0, lcy = 0;  // local point that lands on (fcx, fcy)
  float fcx = 0, fcy = 0;

  void Map(float x, float y, float* fx, float* fy) const {
    // The order matters: mirror, move the local centre to the origin, scale, turn, then move to
    // the target. lcx is subtracted after the mirroring, so it has to be given in mirrored
    // coordinates, as Fit does.
    const float lx = (x * mirror - lcx) * scale;
    const float ly = (y - lcy) * scale;
    *fx = fcx + cos_t * lx - sin_t * ly;
    *fy = fcy + sin_t * lx + cos_t * ly;
  }

  Primitive Apply(const Primitive& p) const {
    Primitive q = p;
    switch (p.kind) {
      case PrimitiveKind::kCapsule:
        Map(p.ax, p.ay, &q.ax, &q.ay);
        Map(p.bx, p.by, &q.bx, &q.by);
        q.ra = p.ra * scale, q.rb = p.rb * scale;
        break;
      case PrimitiveKind::kEllipse:
      case PrimitiveKind::kBox: {
        Map(p.ax, p.ay, &q.ax, &q.ay);
        q.ra = p.ra * scale, q.rb = p.rb * scale, q.round = p.round * scale;
        // Local axis (c, s) mirrored, then rotated by the tilt.
        const float c = p.c * mirror, s = p.s;
        q.c = cos_t * c - sin_t * s;
        q.s = sin_t * c + cos_t * s;
        break;
      }
      case PrimitiveKind::kTriangle:
        break;  // triangles are built in frame pixels
    }
    q.relief = p.relief * scale;
    return q;
  }
};

// Places local extent (x0, y0)-(x1, y1) into box: scaled by the smaller of
// fill_w * box width / extent width and fill_h * box height / extent height,
// its centre on the box centre shifted by (dx, dy) box sizes.
Placement Fit(float x0, float y0, float x1, float y1, const Box& box, float fill_w, float fill_h,
              float dx, float dy, float mirror, float tilt) {
  Placement pl;
  pl.mirror = mirror;
  // The tighter side decides. An extent of 1.4 x 2.5 in a box of 240 x 320 with fills 1.1 and 0.9
  // gives 188.6 and 115.2, so the height sets the scale and the figure keeps its proportions. The
  // extent must not be zero in either direction.
  pl.scale = std::min(fill_w * box.width / (x1 - x0), fill_h * box.height / (y1 - y0));
  pl.cos_t = static_cast<float>(Cos(tilt));
  pl.sin_t = static_cast<float>(Sin(tilt));
  const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
  // The extent is mirrored with the figure.
  pl.lcx = mirror > 0 ? cx : -cx;
  pl.lcy = cy;
  pl.fcx = box.x + box.width * (0.5f + dx);
  pl.fcy = box.y + box.height * (0.5f + dy);
  return pl;
}

// Without a shape that counts, the result stays inside out, so callers need at least one, such as
// the palm.
void LocalExtent(const std::vector<Primitive>& prims, float* x0, float* y0, float* x1, float* y1) {
  *x0 = *y0 = 1e30f;
  *x1 = *y1 = -1e30f;
  for (const Primitive& p : prims) {
    if (p.part_of_arm) continue;
    float a, b, c, d;
    Extent(p, &a, &b, &c, &d);
    *x0 = std::min(*x0, a), *y0 = std::min(*y0, b), *x1 = std::max(*x1, c), *y1 = std::max(*y1, d);
  }
}

Figure SkinFigure(Rng& rng, const Rgb& skin, float blur, float scale) {
  Figure f;
  f.color = skin;
  f.softness = blur;
  f.shading = rng.Uniform(0.45f, 1.0f);
  f.ambient = rng.Uniform(0.35f, 0.65f);
  RandomLight(rng, &f);
  f.rim = rng.Uniform(0.05f, 0.35f);
  f.rim_color = {skin.r * 0.7f, skin.g * 0.52f, skin.b * 0.5f};
  if (rng.Chance(0.7f)) {
    f.texture = rng.Uniform(0.01f, 0.07f);
    f.texture_cell = scale * rng.Uniform(0.04f, 0.15f);
    f.texture_seed = rng.Bits();
  }
  return f;
}

Figure ClothFigure(Rng& rng, float blur) {
  Figure f;
  f.color = RandomDullColor(rng);
  f.softness = blur;
  f.shading = rng.Uniform(0.2f, 0.8f);
  f.ambient = rng.Uniform(0.4f, 0.7f);
  RandomLight(rng, &f);
  return f;
}

Figure FlatFigure(const Rgb& color, float blur) {
  Figure f;
  f.color = color;
  f.softness = blur;
  return f;
}

void AddFigure(Scene* scene, Figure f) {
  // Paint reads the first primitive unchecked, so an empty figure must not get in. A line of text
  // made of spaces alone is one such case.
  if (f.prims.empty()) return;
  f.Finish();
  scene->figures.push_back(std::move(f));
}

// A soft shadow of the primitives on what lies behind them.
void AddShadow(Rng& rng, Scene* scene, const std::vector<Primitive>& prims, float size) {
  Figure f;
  f.shadow = true;
  f.opacity = rng.Uniform(0.12f, 0.4f);
  f.softness = scene->blur + size * rng.Uniform(0.02f, 0.1f);
  const float dx = size * rng.Uniform(-0.08f, 0.08f), dy = size * rng.Uniform(-0.02f, 0.1f);
  for (Primitive p : prims) {
    // Moving the two points is enough for capsules, ellipses and boxes. A triangle keeps its place
    // in off, so it could not be shifted this way.
    p.ax += dx, p.ay += dy, p.bx += dx, p.by += dy;
    f.prims.push_back(p);
  }
  AddFigure(scene, std::move(f));
}

// Wrist and forearm below a palm of half height hh, optionally in a sleeve.
void AddArm(Rng& rng, float hh, std::vector<Primitive>* skin, std::vector<Primitive>* sleeve) {
  const float r = rng.Uniform(0.34f, 0.42f);
  // The arm begins 0.15 inside the palm so that no gap opens at the wrist, and runs on for five
  // palm widths, far more than the hand's own height.
  Primitive wrist = Capsule(0, hh - 0.15f, rng.Uniform(-0.15f, 0.15f), hh + 5.0f, r, r * 1.2f);
  wrist.part_of_arm = true;
  skin->push_back(wrist);
  if (rng.Chance(0.5f)) {
    const float top = hh + rng.Uniform(0.3f, 1.2f);
    // Centre offset and half height are both 2.5, so the cuff's upper edge lies at top. It is
    // wider than the arm and is painted after the skin, so it covers it.
    Primitive cuff = RoundBox(0, top + 2.5f, r * rng.Uniform(1.25f, 1.6f), 2.5f, 0.1f, 0);
    cuff.part_of_arm = true;
    sleeve->push_back(cuff);
  }
}

enum class HandShape { kOpen, kClosed };

// A palm with four jointed fingers and a thumb, local units (palm width 1),
// fingers up, the thumb on the -x side.
void BuildHandLocal(Rng& rng, HandShape shape, std::vector<Primitive>* prims, float* palm_hh) {
  const bool open = shape == HandShape::kOpen;
  const float hh = rng.Uniform(0.45f, 0.55f);
  *palm_hh = hh;
  prims->push_back(RoundBox(0, 0, 0.5f, hh, rng.Uniform(0.16f, 0.3f), 0));
  // The heel of the thumb.
  prims->push_back(Ellipse(-0.26f, hh * rng.Uniform(0.1f, 0.35f), rng.Uniform(0.22f, 0.28f),
                           rng.Uniform(0.3f, 0.38f), Radians(rng.Uniform(-25, -5))));

  const float middle_len = rng.Uniform(0.92f, 1.15f);
  // Index, middle, ring and little finger, as fractions of the middle one, so their proportions
  // hold whatever its length.
  const float lengths[4] = {middle_len * rng.Uniform(0.85f, 0.94f), middle_len,
                            middle_len * rng.Uniform(0.88f, 0.97f),
                            middle_len * rng.Uniform(0.66f, 0.78f)};
  const float rf = open ? rng.Uniform(0.095f, 0.12f) : rng.Uniform(0.115f, 0.13f);
  const float widths[4] = {1.0f, 1.03f, 0.96f, 0.84f};
  const float base_drop[4] = {0.03f, -0.02f, 0.02f, 0.1f};
  const float spread = open ? Radians(rng.Uniform(8, 16)) : Radians(rng.Uniform(0, 2));
  const float little_extra = open ? Radians(rng.Uniform(0, 7)) : 0.0f;
  // Factors of spread, so the fingers open like a fan around the nearly upright middle one: a
  // spread of 10 degrees gives -11, -0.5, 9.5 and 19 before the jitter.
  const float fan[4] = {-1.1f, -0.05f, 0.95f, 1.9f};
  // Closed fingers stand 0.96 of two basic radii apart, so they touch or nearly do and hardly any
  // background shows between them; open ones get a fixed spacing.
  const float spacing = open ? 0.245f : 2.0f * rf * 0.96f;
  for (int i = 0; i < 4; ++i) {
    const float r = rf * widths[i];
    float x = (static_cast<float>(i) - 1.5f) * spacing;
    // The first part starts 0.1 inside the palm, so no gap shows at the knuckle, and len below is
    // 0.1 longer to make up for it.
    float y = -hh + base_drop[i] + 0.1f;
    float a = fan[i] * spread + (i == 3 ? little_extra : 0.0f) +
              Radians(open ? rng.Uniform(-2.5f, 2.5f) : rng.Uniform(-0.7f, 0.7f));
    const float parts[3] = {0.47f, 0.29f, 0.24f};
    const float len = lengths[i] * rng.Uniform(0.92f, 1.0f) + 0.1f;
    float rr = r;
    for (int s = 0; s < 3; ++s) {
      const float l = len * parts[s];
      // The angle is measured from straight up, and y grows downwards, hence the minus on the
      // cosine. Positive angles lean to +x, away from the thumb.
      const float nx = x + l * static_cast<float>(Sin(a));
      const float ny = y - l * static_cast<float>(Cos(a));
      const float r_end = rr * (s == 2 ? 0.86f : 0.95f);
      prims->push_back(Capsule(x, y, nx, ny, rr, r_end));
      // The next part starts at this one's end with the same radius, so the outline has no step at
      // the joint.
      x = nx, y = ny, rr = r_end;
      a += Radians(open ? rng.Uniform(-5, 5) : rng.Uniform(-1.5f, 1.5f));
    }
  }
  // The thumb, from the lower side of the palm, outwards and up.
  const float rt = rf * rng.Uniform(1.1f, 1.25f);
  const float tlen = rng.Uniform(0.72f, 0.92f);
  float x = -0.4f, y = hh * rng.Uniform(0.0f, 0.3f);
  // Negative angles point to the thumb's side. The open thumb stands off by 32 to 58 degrees, the
  // closed one lies almost along the palm.
  float a = open ? -Radians(rng.Uniform(32, 58)) : -Radians(rng.Uniform(4, 18));
  if (!open) x = -0.44f, y = hh * rng.Uniform(-0.2f, 0.1f);
  const float tparts[2] = {0.55f, 0.45f};
  for (int s = 0; s < 2; ++s) {
    const float l = tlen * tparts[s];
    const float nx = x + l * static_cast<float>(Sin(a));
    const float ny = y - l * static_cast<float>(Cos(a));
    const float r_end = rt * (s == 1 ? 0.85f : 0.97f);
    prims->push_back(Capsule(x, y, nx, ny, s == 0 ? rt * 1.08f : rt * 0.97f, r_end));
    x = nx, y = ny;
    a += open ? Radians(rng.Uniform(8, 25)) : Radians(rng.Uniform(0, 6));
  }
}

// A fist seen from the front, fingers curled; with `raised` one finger
// (usually the index) points up.
void BuildFistLocal(Rng& rng, bool raised, std::vector<Primitive>* prims,
                    std::vector<Primitive>* creases, std::vector<Primitive>* thumb,
                    float* palm_hh) {
  const float hh = rng.Uniform(0.4f, 0.5f);
  *palm_hh = hh;
  prims->push_back(RoundBox(0, 0, 0.5f, hh, rng.Uniform(0.22f, 0.34f), 0));
  const float rr = rng.Uniform(0.11f, 0.135f);
  for (int i = 0; i < 4; ++i) {
    const float x = (static_cast<float>(i) - 1.5f) * 0.25f;
    const float y = -hh + rng.Uniform(0.1f, 0.2f);
    prims->push_back(Ellipse(x, y, rr, rr * rng.Uniform(1.2f, 1.6f), 0));
    if (i > 0) {
      // Half way to the finger before, so the creases fall on the three gaps between the four
      // fingers.
      const float cx = x - 0.125f;
      creases->push_back(
          Capsule(cx, -hh + 0.05f, cx, -hh + rng.Uniform(0.35f, 0.6f), 0.018f, 0.012f));
    }
  }
  const float fold = -hh + rng.Uniform(0.4f, 0.55f);
  creases->push_back(Capsule(-0.45f, fold, 0.45f, fold + rng.Uniform(-0.05f, 0.05f), 0.02f, 0.02f));
  // The thumb across the front of the curled fingers.
  const float ty = fold + rng.Uniform(0.02f, 0.15f);
  // Kept apart from prims because AddHandLike paints the thumb later, over the body; in one figure
  // it would melt into the fist.
  thumb->push_back(Capsule(-0.52f, ty + 0.12f, rng.Uniform(-0.05f, 0.2f), ty, 0.14f, 0.12f));
  if (raised) {
    const int which = rng.Chance(0.8f) ? 0 : rng.Int(1, 3);
    float x = (static_cast<float>(which) - 1.5f) * 0.25f, y = -hh + 0.1f;
    float a = Radians(rng.Uniform(-8, 8));
    const float len = rng.Uniform(0.85f, 1.1f);
    const float parts[3] = {0.47f, 0.29f, 0.24f};
    float r = rng.Uniform(0.095f, 0.12f);
    for (int s = 0; s < 3; ++s) {
      const float nx = x + len * parts[s] * static_cast<float>(Sin(a));
      const float ny = y - len * parts[s] * static_cast<float>(Cos(a));
      prims->push_back(Capsule(x, y, nx, ny, r, r * 0.93f));
      x = nx, y = ny, r *= 0.93f;
      a += Radians(rng.Uniform(-4, 4));
    }
  }
}

std::vector<Primitive> Placed(const Placement& pl, const std::vector<Primitive>& local) {
  std::vector<Primitive> out;
  out.reserve(local.size());
  for (const Primitive& p : local) out.push_back(pl.Apply(p));
  return out;
}

// A hand (open or closed), a fist or a single raised finger filling box.
void AddHandLike(Rng& rng, Scene* scene, WindowContent kind, const Box& box) {
  std::vector<Primitive> skin, creases, thumb, sleeve;
  float hh = 0.5f;
  // A misplaced hand is drawn exactly like an open one; what sets it apart is the box the caller
  // passes.
  if (kind == WindowContent::kOpenHand || kind == WindowContent::kMisplacedHand) {
    BuildHandLocal(rng, HandShape::kOpen, &skin, &hh);
  } else if (kind == WindowContent::kClosedHand) {
    BuildHandLocal(rng, HandShape::kClosed, &skin, &hh);
  } else {
    BuildFistLocal(rng, kind == WindowContent::kSingleFinger, &skin, &creases, &thumb, &hh);
  }
  float x0, y0, x1, y1;
  // Measured before the arm is added: the box then frames the hand, and the arm may run out of it.
  LocalExtent(skin, &x0, &y0, &x1, &y1);
  AddArm(rng, hh, &skin, &sleeve);

  // A hand is framed by its height, fingertips to wrist, as the window
  // frames it; a wide one may reach the sides. Fists and fingers sit inside.
  const bool hand = kind != WindowContent::kFist && kind != WindowContent::kSingleFinger;
  const float fill_w = hand ? 1.1f : rng.Uniform(0.6f, 0.95f);
  const float fill_h = hand ? rng.Uniform(0.86f, 0.96f) : rng.Uniform(0.6f, 0.95f);
  const float dy = hand ? rng.Uniform(-0.01f, 0.03f) : rng.Uniform(-0.1f, 0.15f);
  // The random sign gives left and right hands. The scale is chosen from the upright extent and
  // the tilt applied afterwards, so a tilted hand can reach slightly past the planned fill.
  const Placement pl = Fit(x0, y0, x1, y1, box, fill_w, fill_h, rng.Uniform(-0.02f, 0.02f), dy,
                           rng.Sign(), Radians(rng.Uniform(-8, 8)));

  Rgb skin_color = RandomSkin(rng);
  std::vector<Primitive> placed = Placed(pl, skin);
  // Added ahead of the body, so that it darkens the background and not the hand itself.
  if (rng.Chance(0.4f)) AddShadow(rng, scene, placed, box.height);
  Figure body = SkinFigure(rng, skin_color, scene->blur, pl.scale);
  body.smooth = 0.04f * pl.scale;
  body.prims = placed;
  // The copy is taken before body is moved away: the thumb then gets the same light, texture and
  // rim and does not look pasted on.
  const Figure style = body;
  AddFigure(scene, std::move(body));
  if (!sleeve.empty()) {
    Figure f = ClothFigure(rng, scene->blur);
    f.prims = Placed(pl, sleeve);
    AddFigure(scene, std::move(f));
  }
  if (!thumb.empty()) {
    Figure f = style;
    f.prims = Placed(pl, thumb);
    f.smooth = 0;
    f.color = Scale(skin_color, rng.Uniform(0.95f, 1.08f));
    AddFigure(scene, std::move(f));
  }
  if (!creases.empty()) {
    Figure f = FlatFigure(Scale(skin_color, rng.Uniform(0.35f, 0.7f)), scene->blur);
    f.opacity = rng.Uniform(0.4f, 0.9f);
    f.prims = Placed(pl, creases);
    AddFigure(scene, std::move(f));
  }
  if (hand && rng.Chance(0.5f)) {
    // Palm lines.
    Figure f = FlatFigure(Scale(skin_color, rng.Uniform(0.5f, 0.8f)), scene->blur);
    f.opacity = rng.Uniform(0.15f, 0.45f);
    const float w = rng.Uniform(0.01f, 0.02f);
    std::vector<Primitive> lines = {
        Capsule(0.45f, -hh * 0.55f, -0.1f, -hh * rng.Uniform(0.5f, 0.75f), w, w),
        Capsule(-0.4f, -hh * 0.3f, 0.3f, -hh * rng.Uniform(-0.1f, 0.2f), w, w),
        Capsule(-0.15f, -hh * 0.25f, -0.05f, hh * 0.8f, w, w)};
    f.prims = Placed(pl, lines);
    AddFigure(scene, std::move(f));
  }
}

// A head with hair, ears, eyes, brows, nose and mouth filling box.
void AddFace(Rng& rng, Scene* scene, const Box& box) {
  const float ry = rng.Uniform(0.6f, 0.72f);
  // The extent reaches 0.1 above the head and 0.55 below the chin, so the box holds the neck and
  // the top of the shoulders besides the head.
  const Placement pl = Fit(-0.62f, -ry - 0.1f, 0.62f, ry + 0.55f, box, rng.Uniform(0.7f, 1.0f),
                           rng.Uniform(0.7f, 1.0f), rng.Uniform(-0.05f, 0.05f),
                           rng.Uniform(-0.08f, 0.08f), 1.0f, Radians(rng.Uniform(-10, 10)));
  const Rgb skin_color = RandomSkin(rng);
  const float blur = scene->blur;
  // Shoulders and neck.
  {
    Figure f = ClothFigure(rng, blur);
    f.prims = Placed(pl, {RoundBox(0, ry + 1.0f, rng.Uniform(0.8f, 1.2f), 0.5f, 0.35f, 0)});
    AddFigure(scene, std::move(f));
    Figure n = SkinFigure(rng, Scale(skin_color, 0.85f), blur, pl.scale);
    n.prims = Placed(pl, {RoundBox(0, ry + 0.2f, 0.22f, 0.35f, 0.05f, 0)});
    AddFigure(scene, std::move(n));
  }
  const bool hair = rng.Chance(0.8f);
  // Chosen even without hair, since the brows are coloured from it.
  const Rgb hair_color = Scale(RandomDullColor(rng), rng.Uniform(0.2f, 0.8f));
  if (hair) {
    Figure f = FlatFigure(hair_color, blur);
    f.texture = rng.Uniform(0, 0.15f);
    f.texture_cell = pl.scale * 0.05f;
    f.texture_seed = rng.Bits();
    f.prims = Placed(
        pl, {Ellipse(0, -ry * 0.2f, rng.Uniform(0.52f, 0.62f), ry * rng.Uniform(0.85f, 1.1f), 0)});
    AddFigure(scene, std::move(f));
  }
  Figure head = SkinFigure(rng, skin_color, blur, pl.scale);
  head.smooth = 0.03f * pl.scale;
  // Head and ears form one figure, so that the smooth blend joins them without an outline between.
  head.prims = Placed(pl, {Ellipse(0, 0, 0.5f, ry, 0), Ellipse(-0.5f, -0.02f, 0.08f, 0.15f, 0),
                           Ellipse(0.5f, -0.02f, 0.08f, 0.15f, 0)});
  AddFigure(scene, std::move(head));
  if (hair && rng.Chance(0.8f)) {
    Figure f = FlatFigure(hair_color, blur);
    f.prims = Placed(
        pl, {Ellipse(0, -ry * rng.Uniform(0.75f, 0.95f), 0.5f, ry * rng.Uniform(0.25f, 0.45f), 0)});
    AddFigure(scene, std::move(f));
  }
  const float ey = -rng.Uniform(0.02f, 0.15f), ex = rng.Uniform(0.17f, 0.23f);
  Figure white =
      FlatFigure({rng.Uniform(200, 245), rng.Uniform(195, 235), rng.Uniform(190, 230)}, blur);
  white.prims = Placed(pl, {Ellipse(-ex, ey, 0.1f, 0.05f, 0), Ellipse(ex, ey, 0.1f, 0.05f, 0)});
  AddFigure(scene, std::move(white));
  Figure iris = FlatFigure(Scale(RandomDullColor(rng), 0.35f), blur);
  const float ir = rng.Uniform(0.035f, 0.05f);
  iris.prims = Placed(pl, {Ellipse(-ex, ey, ir, ir, 0), Ellipse(ex, ey, ir, ir, 0)});
  AddFigure(scene, std::move(iris));
  Figure brows = FlatFigure(Scale(hair_color, 0.8f), blur);
  const float by = ey - rng.Uniform(0.09f, 0.14f), bw = rng.Uniform(0.018f, 0.035f);
  brows.prims = Placed(pl, {Capsule(-ex - 0.1f, by + 0.02f, -ex + 0.09f, by, bw, bw),
                            Capsule(ex - 0.09f, by, ex + 0.1f, by + 0.02f, bw, bw)});
  AddFigure(scene, std::move(brows));
  Figure nose = FlatFigure(Scale(skin_color, 0.7f), blur);
  nose.opacity = rng.Uniform(0.3f, 0.7f);
  nose.prims = Placed(pl, {Capsule(0.02f, ey + 0.05f, 0.04f, 0.2f, 0.015f, 0.025f),
                           Capsule(-0.05f, 0.22f, 0.06f, 0.22f, 0.02f, 0.02f)});
  AddFigure(scene, std::move(nose));
  Figure mouth = FlatFigure(
      {skin_color.r * rng.Uniform(0.45f, 0.8f), skin_color.g * 0.35f, skin_color.b * 0.4f}, blur);
  mouth.prims = Placed(pl, {Ellipse(0, rng.Uniform(0.33f, 0.42f), rng.Uniform(0.1f, 0.2f),
                                    rng.Uniform(0.02f, 0.06f), 0)});
  AddFigure(scene, std::move(mouth));
}

// Lines of letter-like strokes over a sheet, filling part of box.
void AddText(Rng& rng, Scene* scene, const Box& box) {
  const bool sheet = rng.Chance(0.6f);
  Rgb paper = {rng.Uniform(200, 250), rng.Uniform(195, 248), rng.Uniform(185, 245)};
  Rgb ink = Scale(RandomDullColor(rng), rng.Uniform(0.1f, 0.5f));
  if (rng.Chance(0.25f)) std::swap(paper, ink);
  // The edges may lie outside box or inside it, so text is cut off in some samples and leaves a
  // border in others.
  const float x0 = box.x + box.width * rng.Uniform(-0.2f, 0.15f);
  const float y0 = box.y + box.height * rng.Uniform(-0.2f, 0.2f);
  const float x1 = box.x + box.width * rng.Uniform(0.85f, 1.2f);
  const float y1 = box.y + box.height * rng.Uniform(0.8f, 1.2f);
  if (sheet) {
    Figure f = FlatFigure(paper, scene->blur);
    f.prims = {RoundBox(0.5f * (x0 + x1), 0.5f * (y0 + y1), 0.5f * (x1 - x0) + box.width * 0.05f,
                        0.5f * (y1 - y0) + box.height * 0.05f, 0, Radians(rng.Uniform(-4, 4)))};
    AddFigure(scene, std::move(f));
  }
  const float ch = box.height * rng.Uniform(0.05f, 0.25f);
  const float cw = ch * rng.Uniform(0.5f, 0.8f);
  const float lead = ch * rng.Uniform(1.25f, 1.9f);
  const float pen = std::max(0.8f, ch * rng.Uniform(0.07f, 0.16f));
  const float slant = rng.Uniform(-0.2f, 0.2f);
  // ly is the baseline, so the first line sits one letter height below y0 and no baseline passes
  // y1: with y0 = 0, y1 = 320, ch = 32 and lead = 48 the baselines are 32, 80 ... 320, seven
  // lines.
  for (float ly = y0 + ch; ly <= y1; ly += lead) {
    Figure line = FlatFigure(ink, scene->blur);
    for (float lx = x0; lx + cw <= x1; lx += cw * 1.25f) {
      if (rng.Chance(0.15f)) continue;  // a space
      const int strokes = rng.Int(1, 3);
      for (int s = 0; s < strokes; ++s) {
        // Tall strokes reach the full letter height, the others 0.6 of it, like capitals and small
        // letters.
        const float top = rng.Chance(0.4f) ? ly - ch : ly - ch * 0.6f;
        float ax, ay, bx, by;
        switch (rng.Int(0, 3)) {
          case 0:  // vertical
            ax = bx = lx + cw * rng.Uniform(0.1f, 0.9f), ay = top, by = ly;
            break;
          case 1:  // horizontal
            ax = lx, bx = lx + cw, ay = by = rng.Uniform(top, ly);
            break;
          case 2:  // diagonal
            ax = lx, ay = ly, bx = lx + cw, by = top;
            if (rng.Chance(0.5f)) std::swap(ay, by);
            break;
          default:  // short
            ax = lx + cw * rng.Uniform(0, 1), ay = ly - ch * 0.6f;
            bx = lx + cw * rng.Uniform(0, 1), by = ly - ch * rng.Uniform(0, 0.4f);
            break;
        }
        // Shears the stroke about the baseline: a point 10 above it moves by 2 at slant 0.2, one
        // on the line stays. The whole text shares slant, so it looks like one italic type.
        ax += slant * (ly - ay), bx += slant * (ly - by);
        line.prims.push_back(Capsule(ax, ay, bx, by, pen * 0.5f, pen * 0.5f));
      }
    }
    AddFigure(scene, std::move(line));
  }
}

Figure RandomSolid(Rng& rng, float blur, float scale) {
  Figure f;
  if (rng.Chance(0.2f)) {
    f = SkinFigure(rng, RandomSkin(rng), blur, scale);
  } else {
    f.color = rng.Chance(0.5f) ? RandomColor(rng) : RandomDullColor(rng);
    f.softness = blur;
    if (rng.Chance(0.5f)) {
      f.shading = rng.Uniform(0.3f, 1.0f);
      f.ambient = rng.Uniform(0.3f, 0.7f);
      RandomLight(rng, &f);
    }
    if (rng.Chance(0.3f)) {
      f.texture = rng.Uniform(0.05f, 0.3f);
      f.texture_cell = scale * rng.Uniform(0.05f, 0.5f);
      f.texture_seed = rng.Bits();
    }
  }
  return f;
}

// One clutter shape of about `size` pixels centred near (cx, cy).
void AddClutterShape(Rng& rng, Scene* scene, float cx, float cy, float size) {
  Figure f = RandomSolid(rng, scene->blur, size);
  const float angle = rng.Uniform(0, static_cast<float>(kPi));
  const float a = size * rng.Uniform(0.2f, 0.5f), b = size * rng.Uniform(0.1f, 0.5f);
  switch (rng.Int(0, 4)) {
    case 0:
      f.prims.push_back(Ellipse(cx, cy, a, b, angle));
      break;
    case 1:
      f.prims.push_back(RoundBox(cx, cy, a, b, b * rng.Uniform(0, 0.5f), angle));
      break;
    case 2: {
      const float ca = static_cast<float>(Cos(angle)), sa = static_cast<float>(Sin(angle));
      const float r = std::max(0.8f, b * rng.Uniform(0.1f, 0.4f));
      f.prims.push_back(Capsule(cx - a * ca, cy - a * sa, cx + a * ca, cy + a * sa, r, r));
      break;
    }
    case 3: {
      float x[3], y[3];
      for (int i = 0; i < 3; ++i) {
        x[i] = cx + size * rng.Uniform(-0.5f, 0.5f);
        y[i] = cy + size * rng.Uniform(-0.5f, 0.5f);
      }
      f.prims.push_back(Triangle(x, y));
      break;
    }
    default: {
      // A few parallel bars or sticks (pens, bottles, a fence).
      const int n = rng.Int(2, 6);
      const float w = size * rng.Uniform(0.04f, 0.12f);
      const float gap = w * rng.Uniform(2.2f, 4.0f);
      const float tilt = Radians(rng.Uniform(-12, 12));
      const float ca = static_cast<float>(Cos(tilt)), sa = static_cast<float>(Sin(tilt));
      for (int i = 0; i < n; ++i) {
        // Centres the row on cx: four bars lie at -1.5, -0.5, 0.5 and 1.5 gaps.
        const float off = (static_cast<float>(i) - 0.5f * (n - 1)) * gap;
        const float len = size * rng.Uniform(0.3f, 0.6f);
        const float bx = cx + off * ca, by = cy + off * sa + size * rng.Uniform(-0.1f, 0.1f);
        f.prims.push_back(
            Capsule(bx + len * sa, by - len * ca, bx - len * sa, by + len * ca, w, w));
      }
      break;
    }
  }
  AddFigure(scene, std::move(f));
}

void AddClutter(Rng& rng, Scene* scene, int count, float x0, float y0, float x1, float y1,
                float min_size, float max_size) {
  for (int i = 0; i < count; ++i) {
    AddClutterShape(rng, scene, rng.Uniform(x0, x1), rng.Uniform(y0, y1),
                    rng.Uniform(min_size, max_size));
  }
}

Box Jitter(Rng& rng, const Box& box, float min_scale, float max_scale, float shift) {
  const float s = rng.Uniform(min_scale, max_scale);
  const float w = box.width * s, h = box.height * s;
  // shift counts in sixths of the width. The windows of DetectorWindows are 48 wide at steps of 8
  // in the reduced frame, so for them one unit is one step of the detector.
  const float cell = box.width / 6.0f;
  const float cx = box.x + 0.5f * box.width + rng.Uniform(-shift, shift) * cell;
  const float cy = box.y + 0.5f * box.height + rng.Uniform(-shift, shift) * cell;
  Box out;
  // Adding 0.5 and taking the floor rounds to nearest also for positions left of or above the
  // frame, where a cast would round towards zero; sizes are positive and do without.
  out.x = static_cast<int>(std::floor(cx - 0.5f * w + 0.5f));
  out.y = static_cast<int>(std::floor(cy - 0.5f * h + 0.5f));
  out.width = static_cast<int>(w + 0.5f);
  out.height = static_cast<int>(h + 0.5f);
  return out;
}

void AddContent(Rng& rng, Scene* scene, WindowContent kind, const Box& box) {
  switch (kind) {
    case WindowContent::kOpenHand:
    case WindowContent::kMisplacedHand:
    case WindowContent::kFist:
    case WindowContent::kClosedHand:
    case WindowContent::kSingleFinger:
      AddHandLike(rng, scene, kind, box);
      break;
    case WindowContent::kFace:
      AddFace(rng, scene, box);
      break;
    case WindowContent::kText:
      AddText(rng, scene, box);
      break;
    case WindowContent::kClutter:
      AddClutter(rng, scene, rng.Int(2, 7), box.x, box.y, box.x + box.width, box.y + box.height,
                 box.width * 0.2f, box.width * 1.2f);
      break;
    case WindowContent::kBackground:
      break;
  }
}

bool Separated(const Box& a, const Box& b, int gap) {
  return a.x + a.width + gap <= b.x || b.x + b.width + gap <= a.x || a.y + a.height + gap <= b.y ||
         b.y + b.height + gap <= a.y;
}

}  // namespace

double IntersectionOverUnion(const Box& a, const Box& b) {
  const int ix = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int iy = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  // Lengths are zero or negative when the boxes do not meet; returning here also keeps two
  // negative lengths from multiplying to a positive area.
  if (ix <= 0 || iy <= 0) return 0.0;
  const double inter = static_cast<double>(ix) * iy;
  const double uni =
      static_cast<double>(a.width) * a.height + static_cast<double>(b.width) * b.height - inter;
  return uni > 0 ? inter / uni : 0.0;
}

std::vector<Box> DetectorWindows(int width, int height, int reduction) {
  std::vector<Box> windows;
  // Window widths 180 to 420 stand for reductions 3 to 7, since 60 * reduction is the width here.
  // Reduction 0 takes all five, and a value outside the range gives an empty list.
  for (int w = 180; w <= 420; w += 60) {
    if (reduction != 0 && w != 60 * reduction) continue;
    // For a 640 x 480 frame and w = 180 the factor is 1/3: sw = 213 and sh = 160 make 27 columns
    // and 20 rows of 8 pixels. x then runs from 1 to 19 and y from 1 to 10, which gives 190
    // windows of 144 x 192.
    const float factor = 60.0f / static_cast<float>(w);
    const int sw = static_cast<int>(factor * static_cast<float>(width));
    const int sh = static_cast<int>(factor * static_cast<float>(height));
    const int cols = (sw + 7) / 8, rows = (sh + 7) / 8;
    // A window takes 6 columns and 8 rows; it starts at least one cell inside the frame and leaves
    // two or more cells free at the far side. A frame too small for that adds no windows.
    for (int x = 1; x <= cols - 8; ++x) {
      for (int y = 1; y <= rows - 10; ++y) {
        Box b;
        b.x = static_cast<int>(8.0f * static_cast<float>(x) / factor);
        b.y = static_cast<int>(8.0f * static_cast<float>(y) / factor);
        b.width = static_cast<int>(48.0f / factor);
        b.height = static_cast<int>(64.0f / factor);
        windows.push_back(b);
      }
    }
  }
  return windows;
}

const char* WindowContentName(WindowContent content) {
  switch (content) {
    case WindowContent::kOpenHand:
      return "open_hand";
    case WindowContent::kBackground:
      return "background";
    case WindowContent::kClutter:
      return "clutter";
    case WindowContent::kText:
      return "text";
    case WindowContent::kFace:
      return "face";
    case WindowContent::kFist:
      return "fist";
    case WindowContent::kClosedHand:
      return "closed_hand";
    case WindowContent::kSingleFinger:
      return "single_finger";
    case WindowContent::kMisplacedHand:
      return "misplaced_hand";
  }
  return "?";
}

uint32_t MixSeed(uint32_t a, uint32_t b) {
  // The two inputs get different multipliers, so swapping them generally gives another seed, and
  // the offset keeps b = 0 from dropping out.
  uint32_t h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u) * 0x85ebca6bu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

SceneImage RenderWindowSample(uint32_t seed, WindowContent content, const WindowMargins& margins) {
  Rng rng(MixSeed(seed, static_cast<uint32_t>(content)));
  const int width = kWindowWidth + margins.left + margins.right;
  const int height = kWindowHeight + margins.top + margins.bottom;
  // Frame pixels per pixel of the result, in the range of the detector's reductions. The scene is
  // built at frame size and Render samples it at this step, without averaging.
  const float unit = rng.Uniform(3, 7);
  const float fw = width * unit, fh = height * unit;
  Scene scene;
  RandomLook(rng, &scene);
  scene.background = RandomBackground(rng, unit, fw, fh);
  AddClutter(rng, &scene, rng.Int(0, 3), 0, 0, fw, fh, 3 * unit, 30 * unit);

  Box window;
  window.x = static_cast<int>(margins.left * unit);
  window.y = static_cast<int>(margins.top * unit);
  window.width = static_cast<int>(kWindowWidth * unit);
  window.height = static_cast<int>(kWindowHeight * unit);
  Box target = window;
  switch (content) {
    case WindowContent::kOpenHand:
      target = Jitter(rng, window, 0.87f, 1.15f, 0.5f);
      break;
    case WindowContent::kMisplacedHand:
      // Draws again until the hand overlaps the window by less than 0.3. At equal size and shifted
      // sideways by half a width, the ratio is 0.5 / 1.5 = 0.33 and is refused; at four sixths it
      // is 2 / 10 and passes. A hand of 0.6 the size about the same centre has 0.36 and is refused
      // as well.
      do {
        if (rng.Chance(0.4f)) {
          const bool smaller = rng.Chance(0.5f);
          target = Jitter(rng, window, smaller ? 0.35f : 1.6f, smaller ? 0.6f : 2.4f, 1.0f);
        } else {
          target = Jitter(rng, window, 0.8f, 1.25f, 4.0f);
        }
      } while (IntersectionOverUnion(target, window) >= 0.3);
      break;
    case WindowContent::kBackground:
    case WindowContent::kClutter:
    case WindowContent::kText:
      break;
    default:
      target = Jitter(rng, window, 0.75f, 1.3f, 0.8f);
      break;
  }
  AddContent(rng, &scene, content, target);
  return Render(scene, 0, 0, unit, width, height);
}

SceneFrame RenderFrame(uint32_t seed, const FrameOptions& options) {
  Rng rng(seed);
  SceneFrame frame;
  const float fw = static_cast<float>(options.width), fh = static_cast<float>(options.height);
  const float unit = rng.Uniform(3, 7);
  Scene scene;
  RandomLook(rng, &scene);
  scene.background = RandomBackground(rng, unit, fw, fh);
  AddClutter(rng, &scene, rng.Int(1, 8), 0, 0, fw, fh, 3 * unit, 40 * unit);

  // The windows of each reduction that has any.
  std::vector<std::vector<Box>> reductions;
  for (int r = 3; r <= 7; ++r) {
    if (options.reduction != 0 && r != options.reduction) continue;
    std::vector<Box> w = DetectorWindows(options.width, options.height, r);
    // Empty lists are left out, so that random_window finds something to pick from in whichever
    // entry it takes.
    if (!w.empty()) reductions.push_back(std::move(w));
  }
  auto random_window = [&]() {
    // The reduction is picked first and a window in it second, so the reductions are equally
    // likely although the large windows are fewer.
    const std::vector<Box>& w = reductions[rng.Int(0, static_cast<int>(reductions.size()) - 1)];
    return w[rng.Int(0, static_cast<int>(w.size()) - 1)];
  };
  auto fits = [&](const Box& b, const std::vector<Box>& others) {
    if (b.x < 0 || b.y < 0 || b.x + b.width > options.width || b.y + b.height > options.height) {
      return false;
    }
    for (const Box& o : others) {
      // The gap is a sixth of the wider box, about one detector step at that size.
      if (!Separated(b, o, std::max(b.width, o.width) / 6)) return false;
    }
    return true;
  };
  if (!reductions.empty()) {
    // The max keeps Int's range from being empty when max_hands is below min_hands.
    const int hands = rng.Int(options.min_hands, std::max(options.min_hands, options.max_hands));
    for (int h = 0; h < hands; ++h) {
      // Gives up after 40 tries, so a crowded or small frame can end with fewer hands than drawn,
      // while frame.hands lists just those that found a place.
      for (int attempt = 0; attempt < 40; ++attempt) {
        const Box b = Jitter(rng, random_window(), 0.9f, 1.1f, 0.4f);
        if (fits(b, frame.hands)) {
          frame.hands.push_back(b);
          break;
        }
      }
    }
    const int distractors = rng.Int(options.min_distractors,
                                    std::max(options.min_distractors, options.max_distractors));
    static const WindowContent kDistractors[] = {
        WindowContent::kFace,         WindowContent::kFist, WindowContent::kClosedHand,
        WindowContent::kSingleFinger, WindowContent::kText, WindowContent::kClutter};
    for (int d = 0; d < distractors; ++d) {
      for (int attempt = 0; attempt < 40; ++attempt) {
        const Box b = Jitter(rng, random_window(), 0.7f, 1.3f, 1.0f);
        // Tested against the hands alone, so distractors may overlap one another but keep clear of
        // the hands' boxes. They are added right away, which puts them beneath the hands.
        if (fits(b, frame.hands)) {
          AddContent(rng, &scene, kDistractors[rng.Int(0, 5)], b);
          break;
        }
      }
    }
  }
  // Top to bottom, so that no forearm covers a hand below it.
  std::vector<Box> order = frame.hands;
  // Sorts a copy, so frame.hands stays in the order of placement; hands of equal y keep that order
  // too.
  std::stable_sort(order.begin(), order.end(),
                   [](const Box& a, const Box& b) { return a.y < b.y; });
  for (const Box& b : order) AddContent(rng, &scene, WindowContent::kOpenHand, b);
  // Step 1 is full frame resolution, so the boxes in frame.hands hold for the image's pixels as
  // they are.
  frame.image = Render(scene, 0, 0, 1, options.width, options.height);
  return frame;
}

}  // namespace gesture_train
}  // namespace vistrel
