/*
 * Both public scenes go through Render, which takes the background once per pixel and asks
 * LabelValue about several points inside it. LabelValue works backwards from a frame point,
 * undoing tilt, keystone, bend and wrap in that order to reach flat label coordinates, and then
 * picks paper or ink. The averaged samples are blurred before noise is added, so the noise itself
 * stays sharp.
 */
#include "support/label_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "support/synth_frame.h"

#include "support/value_noise.h"

namespace vistrel_test {
namespace {

const double kPi = 3.14159265358979323846;
// Samples per pixel side.
const int kSuper = 2;

double Background(const LabelParams& p, double x, double y) {
  double v = p.background;
  if (p.texture > 0) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    v += p.texture * (45.0 * ValueNoise(p.seed, fx, fy, 40.0f) +
                      30.0 * ValueNoise(p.seed + 7, fx, fy, 9.0f) +
                      20.0 * ValueNoise(p.seed + 13, fx, fy, 3.0f));
  }
  if (p.stripes) {
    const double a = 0.3 + 0.7 * ValueNoise(p.seed + 3, static_cast<float>(x),
                                            static_cast<float>(y), 60.0f);
    // The stripes run diagonally: the pattern repeats every 6.25 pixels along x, or about 5.7
    // pixels across the stripes.
    v += 25.0 * a * std::sin(2 * kPi * (x * 0.8 + y * 0.35) / 5.0);
  }
  return v;
}

// Paper and ink of the label at a frame point, or false when the point is
// off the label. text: rows of strokes stand in for the bars.
bool LabelValue(const std::string& modules, const LabelParams& p, bool text, double cos_t,
                double sin_t, double x, double y, double* value) {
  const double cx = p.center_x < 0 ? p.width / 2.0 : p.center_x;
  const double cy = p.center_y < 0 ? p.height / 2.0 : p.center_y;
  const double dx = x - cx, dy = y - cy;
  // a across the bars, b along them.
  double a = dx * cos_t - dy * sin_t;
  const double b = dx * sin_t + dy * cos_t;
  const double half_bar = p.bar_px / 2.0;
  const double half_label = half_bar + p.paper_margin;
  if (std::fabs(b) > half_label) return false;
  if (p.perspective != 0) {
    // The end at b = -half_label shrinks by the perspective fraction.
    const double k = 1.0 - p.perspective * (half_label - b) / (2 * half_label);
    a /= k;
  }
  // The shift grows with the square of b: a quarter of bend_px halfway to the paper's edge, all of
  // it at the edge.
  if (p.bend_px != 0) a -= p.bend_px * (b / half_label) * (b / half_label);
  const int count = static_cast<int>(modules.size());
  const double total = (count + 2.0 * p.quiet_modules) * p.module_px;
  double shade = 1.0;
  if (p.wrap > 0) {
    // The radius at which half the label's width covers an arc of wrap radians. A 230-pixel label
    // with wrap 1 gives r = 115, and its sides show about 97 pixels from the middle. The test
    // below also keeps the argument of asin within range.
    const double r = total / 2 / p.wrap;
    if (std::fabs(a) >= r * std::sin(p.wrap)) return false;
    const double angle = std::asin(a / r);
    a = r * angle;
    shade = 0.55 + 0.45 * std::cos(angle);
  }
  // Position in modules from the first one's leading edge; the centre of a 95-module symbol is
  // 47.5. Negative values fall in the leading quiet zone.
  const double m = a / p.module_px + count / 2.0;
  if (m < -p.quiet_modules || m >= count + p.quiet_modules) return false;
  bool ink = false;
  if (std::fabs(b) <= half_bar && m >= 0 && m < count) {
    if (text) {
      // Letters of 3-8 modules with gaps, in rows of 14 pixels.
      const int line = static_cast<int>(std::floor((b + half_bar) / 14.0));
      const double in_line = std::fmod(b + half_bar, 14.0);
      const int cell = static_cast<int>(m / 5);
      const float h = HashNoise(p.seed + line, cell, line);
      // Strokes fill 10 of each row's 14 pixels. The first hash sets one width for the whole cell,
      // the second breaks up the ink inside it.
      ink = in_line < 10 && std::fmod(m, 5.0) < 2.0 + 2.0 * (h + 1) &&
            HashNoise(p.seed, static_cast<int>(m * 2), static_cast<int>(in_line)) > -0.4f;
    } else {
      ink = modules[static_cast<int>(m)] == '1';
    }
  }
  double v = ink ? p.dark : p.light;
  if (p.glare > 0) {
    const double gx = (p.glare_x - 0.5) * total;
    const double gr = p.glare_radius * total;
    // Halving the b term stretches the spot along the bars. Distances are measured on the
    // flattened label, so the glare bends and wraps with it.
    const double d2 = (a - gx) * (a - gx) + b * b * 0.5;
    v += (255.0 - v) * p.glare * std::exp(-d2 / (2 * gr * gr));
  }
  *value = v * shade;
  return true;
}

std::vector<uint8_t> Render(const std::string& modules, const LabelParams& p, bool label,
                            bool text) {
  const int w = p.width, h = p.height;
  std::vector<double> f(static_cast<size_t>(w) * h);
  const double cos_t = std::cos(p.angle_deg * kPi / 180.0);
  const double sin_t = std::sin(p.angle_deg * kPi / 180.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The background once per pixel; the label, whose edges are sharp,
      // from kSuper x kSuper samples.
      const double back = Background(p, x, y);
      double sum = 0;
      for (int j = 0; j < kSuper; ++j) {
        for (int i = 0; i < kSuper; ++i) {
          // Samples sit at x - 0.25 and x + 0.25, centred on the integer point where the
          // background is taken.
          const double sx = x + (i + 0.5) / kSuper - 0.5;
          const double sy = y + (j + 0.5) / kSuper - 0.5;
          double v;
          if (!label || !LabelValue(modules, p, text, cos_t, sin_t, sx, sy, &v)) v = back;
          sum += v;
        }
      }
      f[static_cast<size_t>(y) * w + x] = sum / (kSuper * kSuper);
    }
  }
  GaussianBlur(&f, w, h, p.blur_sigma);
  std::mt19937 rng(p.seed * 2654435761u + 5);
  // The distribution needs a positive sigma, so 1.0 fills in when noise is off and nothing is
  // drawn from it.
  std::normal_distribution<double> noise(0.0, p.noise_sigma > 0 ? p.noise_sigma : 1.0);
  std::vector<uint8_t> out(f.size());
  for (size_t i = 0; i < f.size(); ++i) {
    const double v = f[i] + (p.noise_sigma > 0 ? noise(rng) : 0.0);
    out[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  }
  return out;
}

}  // namespace

std::vector<uint8_t> LabelScene(const std::string& modules, const LabelParams& params) {
  return Render(modules, params, true, false);
}

// The modules only set the label's width here, as text ink comes from the hashes; without text the
// label is skipped altogether.
std::vector<uint8_t> EmptyScene(const LabelParams& params, bool text) {
  // A text label as wide as a 95-module symbol.
  return Render(std::string(95, '0'), params, text, text);
}

}  // namespace vistrel_test
