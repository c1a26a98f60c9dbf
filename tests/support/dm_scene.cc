/*
 * Paints each frame as a plane of double grey levels, then blurs it, adds noise and rounds it to
 * bytes. The symbol frame works backwards: it maps the unit square onto the tilted symbol, inverts
 * that map, and looks up for each sample on the puck's face which module, if any, it falls in. The
 * textured frame fills square tiles instead. Generators are seeded from the caller's seed, so
 * adding, dropping or reordering a draw changes the pixels.
 */
#include "support/dm_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "support/synth_frame.h"

namespace vistrel_test {
namespace {

const double kPi = 3.14159265358979323846;

// A projective map given by its 3x3 matrix, (x, y, 1) as a column vector.
struct Homography {
  double m[9];
  void Map(double x, double y, double* ox, double* oy) const {
    const double w = m[6] * x + m[7] * y + m[8];
    *ox = (m[0] * x + m[1] * y + m[2]) / w;
    *oy = (m[3] * x + m[4] * y + m[5]) / w;
  }
};

// The unit square's corners (0,0), (1,0), (1,1), (0,1) onto q[0..3].
Homography SquareTo(const double q[4][2]) {
  // g and h are solved so that (1,1) lands on q[2]; the other corners then fix the remaining
  // terms. For a parallelogram sx and sy are 0, so g and h vanish and the map is affine. Corners
  // 1, 2 and 3 must not lie on one line, or den is 0.
  const double x0 = q[0][0], y0 = q[0][1], x1 = q[1][0], y1 = q[1][1];
  const double x2 = q[2][0], y2 = q[2][1], x3 = q[3][0], y3 = q[3][1];
  const double dx1 = x1 - x2, dx2 = x3 - x2, sx = x0 - x1 + x2 - x3;
  const double dy1 = y1 - y2, dy2 = y3 - y2, sy = y0 - y1 + y2 - y3;
  const double den = dx1 * dy2 - dx2 * dy1;
  const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
  return {{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h,
           1}};
}

// Returns the adjugate without dividing by the determinant: Map divides by its own w, so a common
// factor in the matrix cancels out.
Homography Inverse(const Homography& a) {
  const double* m = a.m;
  Homography r;
  r.m[0] = m[4] * m[8] - m[5] * m[7];
  r.m[1] = m[2] * m[7] - m[1] * m[8];
  r.m[2] = m[1] * m[5] - m[2] * m[4];
  r.m[3] = m[5] * m[6] - m[3] * m[8];
  r.m[4] = m[0] * m[8] - m[2] * m[6];
  r.m[5] = m[2] * m[3] - m[0] * m[5];
  r.m[6] = m[3] * m[7] - m[4] * m[6];
  r.m[7] = m[1] * m[6] - m[0] * m[7];
  r.m[8] = m[0] * m[4] - m[1] * m[3];
  return r;
}

void BlurNoise(std::vector<double>* frame, int w, int h, double sigma, double noise,
               uint32_t seed) {
  std::vector<double>& f = *frame;
  GaussianBlur(&f, w, h, sigma);
  if (noise > 0) {
    // A generator separate from the one that sizes the marks, so switching marks off leaves the
    // noise unchanged.
    std::mt19937 rng(seed * 2246822519u + 3);
    std::normal_distribution<double> n(0.0, noise);
    for (double& v : f) v += n(rng);
  }
}

std::vector<uint8_t> Quantize(const std::vector<double>& f) {
  std::vector<uint8_t> out(f.size());
  // Clamping comes before the narrowing cast, since 256 would otherwise wrap to 0.
  for (size_t i = 0; i < f.size(); ++i)
    out[i] = static_cast<uint8_t>(std::clamp(std::lround(f[i]), 0l, 255l));
  return out;
}

}  // namespace

std::vector<uint8_t> DmSceneFrame(const std::vector<std::string>& rows, const DmSceneParams& p) {
  const int w = p.width, h = p.height;
  const int R = static_cast<int>(rows.size()), C = R ? static_cast<int>(rows[0].size()) : 0;
  const double cx = p.center_x < 0 ? w / 2.0 : p.center_x;
  const double cy = p.center_y < 0 ? h / 2.0 : p.center_y;
  // The symbol's corners: top side shrunk by the keystone, then turned.
  const double sw = C * p.module_px, sh = R * p.module_px;
  // Half widths of the two sides: 10 modules of 5 pixels with perspective 0.2 give 20 at the top
  // and 25 at the bottom.
  const double top = sw * (1 - p.perspective) / 2, bottom = sw / 2;
  // This order must match SquareTo's corners, so that u runs along the columns and t down the
  // rows.
  const double local[4][2] = {{-top, -sh / 2}, {top, -sh / 2}, {bottom, sh / 2}, {-bottom, sh / 2}};
  // Negated because y grows downwards: at 90 degrees the symbol's rightward axis then points up
  // the screen.
  const double a = -p.angle_deg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
  double q[4][2];
  for (int i = 0; i < 4; ++i) {
    q[i][0] = cx + ca * local[i][0] - sa * local[i][1];
    q[i][1] = cy + sa * local[i][0] + ca * local[i][1];
  }
  const Homography toImage = SquareTo(q);
  const Homography toSymbol = Inverse(toImage);
  // The rim just clears the symbol's corners.
  const double half_diag = std::sqrt(sw * sw + sh * sh) / 2;
  const double radius = p.puck_radius > 0 ? p.puck_radius
                                          : half_diag + p.rim_gap_modules * p.module_px;
  const double groove = std::max(2.0, 0.06 * radius), bevel = std::max(2.0, 0.05 * radius);
  // Text-like marks on the face beside the symbol, left and right of it.
  std::mt19937 rng(p.seed * 747796405u + 11);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Mark {
    double x, y, mw, mh;
  };
  std::vector<Mark> marks;
  if (p.marks) {
    for (int side = -1; side <= 1; side += 2)
      for (int k = 0; k < 5; ++k) {
        const double along = (k - 2) * 1.3 * p.module_px;
        const double off = side * (sw / 2 + 1.6 * p.module_px);
        // The offsets are turned with the symbol, so the marks stay beside it at any angle. Braces
        // evaluate left to right, which fixes that the width is drawn before the height.
        marks.push_back({cx + ca * off - sa * along, cy + sa * off + ca * along,
                         (0.5 + 0.5 * unit(rng)) * p.module_px, (0.6 + 0.4 * unit(rng)) * p.module_px});
      }
  }
  std::vector<double> f(static_cast<size_t>(w) * h);
  const int ss = 3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double sum = 0;
      for (int j = 0; j < ss; ++j)
        for (int i = 0; i < ss; ++i) {
          const double px = x + (i + 0.5) / ss, py = y + (j + 0.5) / ss;
          const double r = std::hypot(px - cx, py - cy);
          double v;
          // The rings are tested from the outside in, so each branch needs just its inner limit.
          if (r > radius + groove + bevel) {
            v = p.tray;
          } else if (r > radius + groove) {
            v = std::min(255.0, p.face * 1.25 + 20);  // the bright bevel
          } else if (r > radius) {
            v = p.ink + 0.3 * (p.face - p.ink);  // the groove
          } else {
            // A face of 165 runs from about 185 at the puck's top edge to 145 at its bottom.
            v = p.face * (1.0 - 0.12 * (py - cy) / radius);  // light falls off over the face
            double u, t;
            toSymbol.Map(px, py, &u, &t);
            if (u >= 0 && u < 1 && t >= 0 && t < 1) {
              // With 10 columns u = 0.55 gives column 5; the min keeps a product that rounds up to
              // C inside the row.
              const int c = std::min(C - 1, static_cast<int>(u * C));
              const int rr = std::min(R - 1, static_cast<int>(t * R));
              if (rows[rr][c] == '1') v = p.ink;
            } else {
              for (const Mark& m : marks) {
                const double dx = px - m.x, dy = py - m.y;
                // The inverse of the turn applied to the corners, giving the sample's offset along
                // the mark's own sides.
                const double lx = ca * dx + sa * dy, ly = -sa * dx + ca * dy;
                if (std::fabs(lx) < m.mw / 2 && std::fabs(ly) < m.mh / 2) v = p.ink;
              }
            }
          }
          sum += v;
        }
      f[static_cast<size_t>(y) * w + x] = sum / (ss * ss);
    }
  BlurNoise(&f, w, h, p.blur_sigma, p.noise_sigma, p.seed);
  return Quantize(f);
}

std::vector<uint8_t> TexturedFrame(int width, int height, uint32_t seed) {
  const int w = width, h = height;
  std::mt19937 rng(seed * 1103515245u + 12345);
  std::uniform_int_distribution<int> pick(0, 3), grey(30, 220);
  std::vector<double> f(static_cast<size_t>(w) * h, 128);
  const int tile = 48;
  for (int ty = 0; ty < h; ty += tile)
    for (int tx = 0; tx < w; tx += tile) {
      const int kind = pick(rng), cell = 2 + pick(rng) * 2;
      // lo lies in 15..110 and hi in 143..238, so the two shades of a tile stay apart whatever is
      // drawn.
      const int lo = grey(rng) / 2, hi = 128 + grey(rng) / 2;
      std::vector<uint8_t> blocks(static_cast<size_t>(tile / cell + 1) * (tile / cell + 1));
      // Drawn for every kind of tile, so the number of draws depends on the cell size alone.
      for (uint8_t& b : blocks) b = static_cast<uint8_t>(rng() & 1);
      for (int y = ty; y < std::min(h, ty + tile); ++y)
        for (int x = tx; x < std::min(w, tx + tile); ++x) {
          const int i = (x - tx) / cell, j = (y - ty) / cell;
          bool dark;
          switch (kind) {
            case 0: dark = (i + j) % 2 == 0; break;                 // checkerboard
            case 1: dark = i % 2 == 0; break;                       // stripes
            case 2: dark = blocks[j * (tile / cell + 1) + i] != 0; break;  // random blocks
            default: dark = (x - tx) < 4 || (y - ty) < 4; break;    // an L of solid bars
          }
          f[static_cast<size_t>(y) * w + x] = dark ? lo : hi;
        }
    }
  BlurNoise(&f, w, h, 0.9, 3.0, seed);
  return Quantize(f);
}

}  // namespace vistrel_test
