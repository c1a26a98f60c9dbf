/*
 * Paints one of five grey textures into a row-major buffer of doubles, then turns such a buffer
 * into camera-like bytes. RenderScene seeds a generator and hands it with the buffer to one
 * painter; CameraFrame applies light, blur, noise and rounding, in that order. The painters take
 * their parameters from the generator before looping over pixels, and fine variation inside the
 * loops comes from position hashes, not further draws. The order of the draws is therefore part of
 * the result: adding, dropping or moving one changes the picture that a seed gives.
 */
#include "reach_scenes.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "support/synth_frame.h"
#include "support/value_noise.h"

namespace vistrel_bench {
namespace {

constexpr double kPi = 3.14159265358979323846;

using vistrel_test::HashBits;

// In [0, 1): lattice values every cell pixels, blended with a smoothstep.
double Smooth(uint32_t seed, double x, double y, double cell) {
  // Floor rather than truncation keeps cells equally wide below zero. For x = 50 and cell = 40, u
  // = 1.25, so i = 1 and the weight sx becomes 0.0625 * 2.5 = 0.156.
  const double u = x / cell, v = y / cell;
  const double fu = std::floor(u), fv = std::floor(v);
  const int32_t i = static_cast<int32_t>(fu), j = static_cast<int32_t>(fv);
  double sx = u - fu, sy = v - fv;
  sx = sx * sx * (3 - 2 * sx);
  sy = sy * sy * (3 - 2 * sy);
  // The top 24 bits divided by 2^24 stay below 1, and the blend is a weighted mean, so it stays in
  // range too.
  auto at = [&](int32_t a, int32_t b) { return (HashBits(seed, a, b) >> 8) / double(1u << 24); };
  return (1 - sy) * ((1 - sx) * at(i, j) + sx * at(i + 1, j)) +
         sy * ((1 - sx) * at(i, j + 1) + sx * at(i + 1, j + 1));
}

void TextScene(std::vector<double>* f, int w, int h, std::mt19937* rng) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const double paper = 190 + 50 * uni(*rng), ink = 20 + 60 * uni(*rng);
  std::fill(f->begin(), f->end(), paper);
  // A slightly tilted page of lines; each "glyph" a few strokes in a cell.
  const double tilt = (uni(*rng) - 0.5) * 0.3;
  const double ct = std::cos(tilt), st = std::sin(tilt);
  const double glyph_h = 6 + 8 * uni(*rng), glyph_w = glyph_h * (0.5 + 0.2 * uni(*rng));
  const double line_h = glyph_h * (1.4 + 0.5 * uni(*rng));
  // Glyphs under about 8.3 pixels high would get strokes thinner than a pixel, which could fall
  // between pixel positions and vanish.
  const double stroke = std::max(1.0, glyph_h * 0.12);
  const uint32_t salt = (*rng)();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Page coordinates: u runs along the text line, v across the lines.
      const double u = ct * x + st * y, v = -st * x + ct * y + 1000;
      const int line = static_cast<int>(std::floor(v / line_h));
      const double lv = v - line * line_h;
      if (lv > glyph_h) continue;
      // Ragged line ends and word gaps.
      const int cell = static_cast<int>(std::floor(u / glyph_w));
      // One hash decides the whole glyph, so all its pixels agree: the low three bits blank one
      // cell in eight, and bits 4 to 9 each switch one stroke.
      const uint32_t g = HashBits(salt, cell, line);
      if ((g & 7) == 0 || (HashBits(salt, line, 7) % 400) < static_cast<uint32_t>(u) % 400 / 3) continue;
      const double lu = u - cell * glyph_w;
      bool dark = false;
      // Up to two verticals, a top, middle or bottom bar and a diagonal.
      if ((g & 0x10) && lu < stroke) dark = true;
      if ((g & 0x20) && std::abs(lu - glyph_w * 0.6) < stroke * 0.5) dark = true;
      if ((g & 0x40) && lv < stroke) dark = true;
      if ((g & 0x80) && std::abs(lv - glyph_h * 0.5) < stroke * 0.5) dark = true;
      if ((g & 0x100) && lv > glyph_h - stroke) dark = true;
      if ((g & 0x200) && std::abs(lu - lv * glyph_w * 0.6 / glyph_h) < stroke * 0.6) dark = true;
      // Must follow the stroke tests, since the horizontal bars run the full cell width and would
      // join neighbouring glyphs.
      if (lu > glyph_w * 0.75) dark = false;  // letter spacing
      if (dark) (*f)[size_t(y) * w + x] = ink;
    }
  }
}

// Works in thread units, so the whole parts of u and v number the threads and the fractions give
// the place across each. Levels stay within 20 to 240: at the low end 80 - 45 - 15.
void WeaveScene(std::vector<double>* f, int w, int h, std::mt19937* rng) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const double period = 3 + 7 * uni(*rng);
  const double angle = uni(*rng) * kPi;
  const double ca = std::cos(angle), sa = std::sin(angle);
  const double base = 80 + 100 * uni(*rng), depth = 30 + 60 * uni(*rng);
  const uint32_t salt = (*rng)();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = (ca * x + sa * y) / period, v = (-sa * x + ca * y) / period;
      const double fu = u - std::floor(u), fv = v - std::floor(v);
      // Plain weave: warp over weft on alternate crossings.
      const bool warp_up = (static_cast<int64_t>(std::floor(u)) + static_cast<int64_t>(std::floor(v))) & 1;
      // Brightness peaks along the middle of the upper thread and falls to zero at its edges,
      // which gives a rounded look.
      const double across = warp_up ? std::sin(kPi * fu) : std::sin(kPi * fv);
      const double slub = Smooth(salt, x, y, 40) - 0.5;
      (*f)[size_t(y) * w + x] = base + depth * (across - 0.5) + 30 * slub;
    }
  }
}

void NoiseScene(std::vector<double>* f, int w, int h, std::mt19937* rng) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const uint32_t salt = (*rng)();
  const double coarse = 40 + 120 * uni(*rng), gain = 0.5 + 0.2 * uni(*rng);
  const double contrast = 120 + 100 * uni(*rng);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      double sum = 0, amp = 1, norm = 0, cell = coarse;
      // Cells below 1.5 pixels are skipped as too fine for the grid: a coarse cell of 40 gives 40,
      // 20, 10, 5 and 2.5, so five octaves, not six.
      for (int octave = 0; octave < 6 && cell >= 1.5; ++octave) {
        sum += amp * Smooth(salt + octave, x, y, cell);
        // Dividing by the summed weights later keeps the mix in [0, 1) however many octaves ran.
        norm += amp;
        amp *= gain;
        cell *= 0.5;
      }
      (*f)[size_t(y) * w + x] = 128 + contrast * (sum / norm - 0.5);
    }
  }
}

void StripeScene(std::vector<double>* f, int w, int h, std::mt19937* rng) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::fill(f->begin(), f->end(), 100 + 80 * uni(*rng));
  // Patches of stripes: regular or with a drifting period, square or soft.
  const int patches = 3 + static_cast<int>(uni(*rng) * 4);
  for (int p = 0; p < patches; ++p) {
    const double cx = uni(*rng) * w, cy = uni(*rng) * h;
    const double rx = 60 + uni(*rng) * 200, ry = 40 + uni(*rng) * 150;
    const double angle = uni(*rng) * kPi;
    const double ca = std::cos(angle), sa = std::sin(angle);
    const double period = 2.5 + uni(*rng) * 14, chirp = (uni(*rng) - 0.5) * 0.02;
    // The dark share of a square stripe. It is drawn for soft stripes too, which ignore it, so
    // both kinds use up the same number of draws.
    const double duty = 0.3 + 0.4 * uni(*rng);
    const bool square = uni(*rng) < 0.6;
    const double dark = 20 + 60 * uni(*rng), light = 170 + 70 * uni(*rng);
    for (int y = std::max(0, int(cy - ry)); y < std::min(h, int(cy + ry)); ++y) {
      for (int x = std::max(0, int(cx - rx)); x < std::min(w, int(cx + rx)); ++x) {
        const double u = ca * (x - cx) + sa * (y - cy);
        const double phase = u / (period * (1 + chirp * u));
        const double fp = phase - std::floor(phase);
        const double level = square ? (fp < duty ? 0.0 : 1.0) : 0.5 + 0.5 * std::cos(2 * kPi * fp);
        (*f)[size_t(y) * w + x] = dark + (light - dark) * level;
      }
    }
  }
}

// Adds blobs onto a flat background, so overlaps accumulate and values may leave 0 to 255;
// CameraFrame clamps them.
void BlobScene(std::vector<double>* f, int w, int h, std::mt19937* rng) {
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  const double back = 60 + 120 * uni(*rng);
  std::fill(f->begin(), f->end(), back);
  const int blobs = 2 + static_cast<int>(uni(*rng) * 5);
  for (int b = 0; b < blobs; ++b) {
    const double cx = uni(*rng) * w, cy = uni(*rng) * h;
    const double sx = 30 + uni(*rng) * 90, sy = sx * (1.1 + 0.4 * uni(*rng));
    // From -42 to 98, so more blobs are brighter than the background than darker.
    const double level = (uni(*rng) - 0.3) * 140;
    // Two dark eye-like spots and a soft mouth line inside some blobs.
    const bool face = uni(*rng) < 0.6;
    // At three radii the blob has faded to exp(-9), about 0.01 grey levels at most, so the cut
    // leaves no visible edge.
    for (int y = std::max(0, int(cy - 3 * sy)); y < std::min(h, int(cy + 3 * sy)); ++y) {
      for (int x = std::max(0, int(cx - 3 * sx)); x < std::min(w, int(cx + 3 * sx)); ++x) {
        const double dx = (x - cx) / sx, dy = (y - cy) / sy;
        double v = level * std::exp(-0.5 * (dx * dx + dy * dy) * 2);
        if (face) {
          // Taking the absolute value of dx mirrors one spot into two, at 0.35 radii either side
          // and 0.25 above the centre.
          const double ex = std::abs(dx) - 0.35, ey = dy + 0.25;
          v -= 50 * std::exp(-(ex * ex + ey * ey) / 0.01);
          const double my = dy - 0.4;
          if (std::abs(dx) < 0.3) v -= 25 * std::exp(-(my * my) / 0.004);
        }
        (*f)[size_t(y) * w + x] += v;
      }
    }
  }
}

}  // namespace

const char* SceneName(Scene scene) {
  switch (scene) {
    case Scene::kText: return "text";
    case Scene::kWeave: return "weave";
    case Scene::kNoise: return "noise";
    case Scene::kStripes: return "stripes";
    case Scene::kBlobs: return "blobs";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

std::vector<double> RenderScene(Scene scene, int width, int height, uint32_t seed) {
  std::vector<double> f(size_t(width) * height, 128.0);
  // The product wraps modulo 2^32; as the multiplier is odd, different seeds still start the
  // generator differently.
  std::mt19937 rng(seed * 2246822519u + 3);
  switch (scene) {
    case Scene::kText: TextScene(&f, width, height, &rng); break;
    case Scene::kWeave: WeaveScene(&f, width, height, &rng); break;
    case Scene::kNoise: NoiseScene(&f, width, height, &rng); break;
    case Scene::kStripes: StripeScene(&f, width, height, &rng); break;
    case Scene::kBlobs: BlobScene(&f, width, height, &rng); break;
  }
  return f;
}

std::vector<uint8_t> CameraFrame(std::vector<double> f, int w, int h, double light_falloff,
                                 double blur_sigma, double noise_sigma, uint32_t seed) {
  if (light_falloff > 0) {
    // The loss grows linearly with distance from the top-left pixel. At 640 x 480 the diagonal is
    // 800, so a falloff of 0.5 scales pixel (320, 240) by 0.75.
    const double diag = std::sqrt(double(w) * w + double(h) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        f[size_t(y) * w + x] *= 1.0 - light_falloff * std::sqrt(double(x) * x + double(y) * y) / diag;
  }
  // Blur comes before the noise; the other way round it would average the noise away.
  vistrel_test::GaussianBlur(&f, w, h, blur_sigma);
  std::mt19937 rng(seed * 2654435761u + 29);
  // The distribution needs a positive deviation, so 1.0 fills in when noise is off, and is then
  // never sampled.
  std::normal_distribution<double> noise(0.0, noise_sigma > 0 ? noise_sigma : 1.0);
  std::vector<uint8_t> out(f.size());
  for (size_t i = 0; i < f.size(); ++i) {
    const double v = f[i] + (noise_sigma > 0 ? noise(rng) : 0.0);
    // Clamping precedes the cast, which would otherwise wrap 260 to 4.
    out[i] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  }
  return out;
}

}  // namespace vistrel_bench
