/*
 * Renders module rows or random clutter into grey frames, working in doubles and rounding to bytes
 * only at the end. A symbol is sampled back from the pixels through rotation and keystone, then
 * gets light, blur and noise in that order. A run of frames reuses one rendered scene and varies
 * just the noise, while clutter passes through the same light, blur and noise. Generators are
 * built locally from the seed, so no state passes between calls.
 */
#include "support/synth_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

namespace vistrel_test {
namespace {

const double kPi = 3.14159265358979323846;

// The odd multiplier gives different seeds different generator seeds, modulo 2^32. A sigma of zero
// or less returns early because std::normal_distribution needs a positive one.
void AddNoise(std::vector<double>* frame, double sigma, uint32_t seed) {
  if (sigma <= 0) return;
  std::mt19937 rng(seed * 2654435761u + 17);
  std::normal_distribution<double> noise(0.0, sigma);
  for (double& v : *frame) v += noise(rng);
}

void ApplyLightBlur(std::vector<double>* frame, const SynthParams& p) {
  const int w = p.width, h = p.height;
  std::vector<double>& f = *frame;
  if (p.light_falloff > 0) {
    // Light comes from the top-left corner and falls off towards the other.
    const double diag = std::sqrt(double(w) * w + double(h) * h);
    // At 640 x 480 the diagonal is 800, so with a falloff of 0.5 the pixel (320, 240), 400 away
    // from the corner, keeps 0.75 of its value.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        f[y * w + x] *= 1.0 - p.light_falloff * std::sqrt(double(x) * x + double(y) * y) / diag;
  }
  GaussianBlur(&f, w, h, p.blur_sigma);
}

void ApplyLightBlurNoise(std::vector<double>* frame, const SynthParams& p) {
  ApplyLightBlur(frame, p);
  AddNoise(frame, p.noise_sigma, p.seed);
}

// Values that noise pushed below 0 or above 255 saturate here instead of wrapping in the cast to a
// byte.
std::vector<uint8_t> Quantize(const std::vector<double>& f) {
  std::vector<uint8_t> out(f.size());
  for (size_t i = 0; i < f.size(); ++i) out[i] = uint8_t(std::clamp(std::lround(f[i]), 0L, 255L));
  return out;
}

// Every row must be at least as long as rows[0], whose length sets the column count. With no rows
// the result is blank paper the size of the quiet zone.
std::vector<double> RenderScene(const std::vector<std::string>& rows, const SynthParams& p) {
  const int w = p.width, h = p.height;
  const bool one_row = rows.size() == 1;
  const double cols = rows.empty() ? 0 : double(rows[0].size());
  // Symbol extent in modules, quiet zone included; v runs down the bars.
  const double sym_h = one_row ? p.bar_height * h / p.module_px : double(rows.size());
  const double q = p.quiet_modules;
  const double total_u = cols + 2 * q, total_v = sym_h + 2 * q;
  const double cx = p.center_x < 0 ? w / 2.0 : p.center_x;
  const double cy = p.center_y < 0 ? h / 2.0 : p.center_y;
  const double a = p.angle_deg * kPi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);

  // The paper's bounding box on screen (with room for the keystone); pixels
  // outside it are background.
  const double half_diag = 0.5 * std::sqrt(total_u * total_u + total_v * total_v) * p.module_px *
                           (1.0 + std::abs(p.perspective)) + 2;
  const int x_lo = std::max(0, int(cx - half_diag)), x_hi = std::min(w, int(cx + half_diag) + 1);
  const int y_lo = std::max(0, int(cy - half_diag)), y_hi = std::min(h, int(cy + half_diag) + 1);
  std::vector<double> f(size_t(w) * h, double(p.background));
  const int ss = 4;  // supersampling per axis: each pixel averages 16 samples
  for (int y = y_lo; y < y_hi; ++y) {
    for (int x = x_lo; x < x_hi; ++x) {
      double acc = 0;
      for (int sy = 0; sy < ss; ++sy) {
        for (int sx = 0; sx < ss; ++sx) {
          // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel, so an upright edge through
          // its middle between 35 and 215 averages to 125.
          const double px = x + (sx + 0.5) / ss - cx;
          const double py = y + (sy + 0.5) / ss - cy;
          // Undo the rotation (counter-clockwise on screen, y down).
          double u = (ca * px - sa * py) / p.module_px;
          double v = (sa * px + ca * py) / p.module_px;
          if (p.perspective != 0) {
            // Keystone along v: rows further down are wider on screen, so
            // they cover fewer modules per pixel.
            const double t = v / (total_v / 2);
            u /= 1.0 + p.perspective * t / 2;
          }
          u += total_u / 2;
          v += total_v / 2;
          double value = p.background;
          // The upper limits are exclusive, which keeps the truncated mu and mv valid as indices
          // further down.
          if (u >= 0 && u < total_u && v >= 0 && v < total_v) {
            value = p.light;
            const double mu = u - q, mv = v - q;
            if (mu >= 0 && mu < cols && mv >= 0 && mv < sym_h) {
              const std::string& r = one_row ? rows[0] : rows[size_t(mv)];
              if (r[size_t(mu)] == '1') value = p.dark;
            }
          }
          acc += value;
        }
      }
      f[size_t(y) * w + x] = acc / (ss * ss);
    }
  }
  ApplyLightBlur(&f, p);
  return f;
}

}  // namespace

std::vector<uint8_t> SynthFrame(const std::vector<std::string>& rows, const SynthParams& p) {
  std::vector<double> f = RenderScene(rows, p);
  AddNoise(&f, p.noise_sigma, p.seed);
  return Quantize(f);
}

std::vector<std::vector<uint8_t>> SynthFrames(const std::vector<std::string>& rows,
                                              const SynthParams& p, int count) {
  // The seed matters only to the noise, so frame k equals SynthFrame called with seed + k. Each
  // pass starts from a fresh copy, otherwise noise would pile up.
  const std::vector<double> scene = RenderScene(rows, p);
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < count; ++k) {
    std::vector<double> f = scene;
    AddNoise(&f, p.noise_sigma, p.seed + k);
    frames.push_back(Quantize(f));
  }
  return frames;
}

std::vector<uint8_t> ClutterFrame(const SynthParams& p) {
  const int w = p.width, h = p.height;
  std::mt19937 rng(p.seed);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::vector<double> f(size_t(w) * h, p.light);
  // Soft blotches.
  for (int i = 0; i < 40; ++i) {
    const double bx = uni(rng) * w, by = uni(rng) * h, br = 10 + uni(rng) * 60;
    const double level = p.dark + uni(rng) * (p.light - p.dark);
    for (int y = std::max(0, int(by - br)); y < std::min(h, int(by + br)); ++y)
      for (int x = std::max(0, int(bx - br)); x < std::min(w, int(bx + br)); ++x)
        if ((x - bx) * (x - bx) + (y - by) * (y - by) < br * br) f[size_t(y) * w + x] = level;
  }
  // Text-like strokes: short dark dashes in lines.
  for (int line = 0; line < 25; ++line) {
    // A line of strokes is 10 pixels high, so subtracting 12 keeps it inside frames of height 12
    // or more.
    const int y0 = int(uni(rng) * (h - 12));
    int x = int(uni(rng) * w / 2);
    const int end = std::min(w, x + 100 + int(uni(rng) * 300));
    while (x < end) {
      const int len = 2 + int(uni(rng) * 9);
      for (int y = y0; y < y0 + 10; ++y)
        for (int xx = x; xx < std::min(end, x + len); ++xx)
          if (uni(rng) < 0.7) f[size_t(y) * w + xx] = p.dark;
      x += len + 2 + int(uni(rng) * 6);
    }
  }
  ApplyLightBlurNoise(&f, p);
  return Quantize(f);
}

// The second pass reads only tmp, so no pixel is computed from values already overwritten in f.
// The first test also turns away a NaN sigma.
void GaussianBlur(std::vector<double>* frame, int w, int h, double sigma) {
  if (!(sigma > 0)) return;
  std::vector<double>& f = *frame;
  // Three sigmas on each side: sigma 1 gives r = 3 and 7 weights.
  const int r = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> k(2 * r + 1);
  double sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
  // Weights that sum to 1 keep flat areas at their level, at the edges too, where clamping repeats
  // the border pixel.
  for (double& v : k) v /= sum;
  std::vector<double> tmp(f.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i) s += k[i + r] * f[size_t(y) * w + std::clamp(x + i, 0, w - 1)];
      tmp[size_t(y) * w + x] = s;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int i = -r; i <= r; ++i) s += k[i + r] * tmp[size_t(std::clamp(y + i, 0, h - 1)) * w + x];
      f[size_t(y) * w + x] = s;
    }
}

bool WritePgm(const std::string& path, const std::vector<uint8_t>& grey, int width, int height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::fprintf(out, "P5\n%d %d\n255\n", width, height);
  const bool ok = std::fwrite(grey.data(), 1, grey.size(), out) == grey.size();
  // fclose comes first in the expression, so the file is closed after a short write too, and an
  // error while flushing still returns false.
  return std::fclose(out) == 0 && ok;
}

}  // namespace vistrel_test
