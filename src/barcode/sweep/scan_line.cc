#include "barcode/sweep/scan_line.h"

#include <algorithm>
#include <cmath>

namespace quillon {
namespace {

const int kMinSamples = 16;
// No symbol fits in fewer runs.
const int kMinRuns = 26;
// An edge must reach this share of the strongest edge near it …
const float kLocalShare = 0.16f;
// … and this share of the strongest edge of the line, and this many grey
// levels per sample pair.
const float kGlobalShare = 0.05f;
const float kMinStep = 5.0f;

// p samples in row units, halves rounded away from zero (as lround, without
// the library call): the fraction beside the truncated value is exact.
int RoundToUnits(float p) {
  const float x = p * kUnitsPerSample;
  const int whole = static_cast<int>(x);
  const float fraction = x - static_cast<float>(whole);
  return whole + static_cast<int>(fraction >= 0.5f) - static_cast<int>(fraction <= -0.5f);
}

}  // namespace

bool ScanLine::ClipToBox(float x0, float y0, float ux, float uy, float xmax, float ymax,
                         float* t0, float* t1) {
  auto clip = [&](float p, float d, float hi) {
    if (std::fabs(d) < 1e-6f) {
      if (p < 0 || p > hi) *t1 = *t0 - 1;
      return;
    }
    float a = (0 - p) / d;
    float b = (hi - p) / d;
    if (a > b) std::swap(a, b);
    *t0 = std::max(*t0, a);
    *t1 = std::min(*t1, b);
  };
  clip(x0, ux, xmax);
  clip(y0, uy, ymax);
  return *t1 > *t0;
}

bool ScanLine::Sample(const Pix& grey, float x0, float y0, float ux, float uy, float t0,
                      float t1, float step, int max_samples) {
  profile_.clear();
  edges_.clear();
  const int w = grey.width;
  const int h = grey.height;
  if (w < 2 || h < 2 || !(step > 0)) return false;
  // Keep t where the point stays inside [0, w - 1) x [0, h - 1), so that
  // both pixels of every interpolation exist.
  const float xmax = static_cast<float>(w - 1) - 1e-3f;
  const float ymax = static_cast<float>(h - 1) - 1e-3f;
  if (!ClipToBox(x0, y0, ux, uy, xmax, ymax, &t0, &t1)) return false;
  int n = static_cast<int>((t1 - t0) / step) + 1;
  if (n > max_samples) n = max_samples;
  if (n < kMinSamples) return false;
  // The start lies on the box where the clip moved it there, but only to
  // rounding: x0 + ux * t0 with t0 = -x0 / ux is the residual of a rounded
  // quotient, a few 1e-7 below zero when the compiler fuses the multiply
  // and the add (as GCC does on AArch64). Clamped, the first point is inside
  // in every arithmetic.
  px_ = std::min(std::max(x0 + ux * t0, 0.0f), xmax);
  py_ = std::min(std::max(y0 + uy * t0, 0.0f), ymax);
  dx_ = ux * step;
  dy_ = uy * step;
  step_ = step;
  profile_.resize(n);
  const unsigned char* data = grey.data;
  const int stride = grey.stride;
  for (int k = 0; k < n; ++k) {
    float x = px_ + dx_ * k;
    float y = py_ + dy_ * k;
    x = std::min(std::max(x, 0.0f), xmax);
    y = std::min(std::max(y, 0.0f), ymax);
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const float fx = x - ix;
    const float fy = y - iy;
    const unsigned char* p = data + static_cast<size_t>(iy) * stride + ix;
    const float top = p[0] + fx * (p[1] - p[0]);
    const float bottom = p[stride] + fx * (p[stride + 1] - p[stride]);
    profile_[k] = top + fy * (bottom - top);
  }
  return true;
}

void ScanLine::PointAt(int units, float* x, float* y) const {
  const float s = static_cast<float>(units) / kUnitsPerSample;
  *x = px_ + dx_ * s;
  *y = py_ + dy_ * s;
}

bool ScanLine::RowFromEdges(const std::vector<float>& positions, ImageRow* row) const {
  row->Reset();
  const int n = samples();
  int previous = 0;
  for (float p : positions) {
    int at = RoundToUnits(p);
    if (at <= previous) at = previous + 1;
    row->starts.push_back(previous);
    row->runs.push_back(at - previous);
    previous = at;
  }
  const int end = std::max(previous + 1, (n - 1) * kUnitsPerSample);
  row->starts.push_back(previous);
  row->runs.push_back(end - previous);
  return static_cast<int>(row->runs.size()) >= kMinRuns;
}

void ScanLine::LocalExtremes(int block, std::vector<float>* dark,
                             std::vector<float>* light) {
  const int n = samples();
  const std::vector<float>& f = profile_;
  const int blocks = (n + block - 1) / block;
  lo_.assign(blocks, 255.0f);
  hi_.assign(blocks, 0.0f);
  for (int b = 0; b < blocks; ++b) {
    const int end = std::min(n, (b + 1) * block);
    float l = lo_[b], u = hi_[b];
    for (int k = b * block; k < end; ++k) {
      l = std::min(l, f[k]);
      u = std::max(u, f[k]);
    }
    lo_[b] = l;
    hi_[b] = u;
  }
  dark->resize(blocks);
  light->resize(blocks);
  for (int b = 0; b < blocks; ++b) {
    float l = lo_[b], u = hi_[b];
    for (int c = std::max(0, b - 2); c <= std::min(blocks - 1, b + 2); ++c) {
      l = std::min(l, lo_[c]);
      u = std::max(u, hi_[c]);
    }
    (*dark)[b] = l;
    (*light)[b] = u;
  }
}

bool ScanLine::Binarize(ImageRow* row) {
  const int n = samples();
  if (n < kMinSamples) return false;
  const std::vector<float>& f = profile_;
  // Derivative over two samples (signed and its size), the largest size
  // per block, and from those the level an edge must reach in each block.
  d_.resize(n);
  size_.resize(n);
  float* d = d_.data();
  float* a = size_.data();
  d[0] = d[n - 1] = a[0] = a[n - 1] = 0.0f;
  for (int k = 1; k + 1 < n; ++k) {
    d[k] = f[k + 1] - f[k - 1];
    a[k] = std::fabs(d[k]);
  }
  const int block = std::max(8, n / 48);
  const int blocks = (n + block - 1) / block;
  block_.assign(blocks, 0.0f);
  float strongest = 0;
  for (int b = 0; b < blocks; ++b) {
    const int end = std::min(n, (b + 1) * block);
    float m = 0;
    for (int k = b * block; k < end; ++k) m = std::max(m, a[k]);
    block_[b] = m;
    strongest = std::max(strongest, m);
  }
  const float floor_level = std::max(kMinStep, kGlobalShare * strongest);
  level_.resize(blocks);
  for (int b = 0; b < blocks; ++b) {
    float local = block_[b];
    if (b > 0) local = std::max(local, block_[b - 1]);
    if (b + 1 < blocks) local = std::max(local, block_[b + 1]);
    level_[b] = std::max(floor_level, kLocalShare * local);
  }

  // Kept in edges_ for the ink measure.
  std::vector<float>& positions = edges_;
  std::vector<float>& strengths = strengths_;
  positions.clear();
  strengths.clear();
  // Edge candidates first, without a branch per sample: local extremes of
  // the derivative's size that reach their block's level and are not a
  // lone reversal between two slopes the other way.
  std::vector<int>& peaks = peaks_;
  peaks.resize(n);
  int count = 0;
  for (int b = 0; b < blocks; ++b) {
    const float level = level_[b];
    const int end = std::min(n - 2, (b + 1) * block);
    for (int k = std::max(2, b * block); k < end; ++k) {
      const float size = a[k];
      const bool up = d[k] > 0;
      const bool lone = (up & (d[k - 1] < 0) & (d[k + 1] < 0)) |
                        (!up & (d[k - 1] > 0) & (d[k + 1] > 0));
      peaks[count] = k;
      count += (size >= level) & (size >= a[k - 1]) & (size > a[k + 1]) & !lone;
    }
  }
  int last_sign = 1;  // the line starts in white: the first edge falls
  for (int i = 0; i < count; ++i) {
    const int k = peaks[i];
    const float size = a[k];
    const int sign = d[k] > 0 ? 1 : -1;
    // Sub-sample place of the extreme from a parabola through three values.
    const float l = a[k - 1];
    const float r = a[k + 1];
    const float denom = l - 2 * size + r;
    float offset = denom < 0 ? 0.5f * (l - r) / denom : 0.0f;
    offset = std::min(0.5f, std::max(-0.5f, offset));
    const float at = k + offset;
    if (sign == last_sign) {
      // Two edges the same way: keep the stronger (the first falling edge
      // may not be preceded by a rising one).
      if (!positions.empty() && size > strengths.back()) {
        positions.back() = at;
        strengths.back() = size;
      }
      continue;
    }
    positions.push_back(at);
    strengths.push_back(size);
    last_sign = sign;
  }
  return RowFromEdges(positions, row);
}

bool ScanLine::BinarizeByInk(ImageRow* row) {
  const int n = samples();
  const int edges = static_cast<int>(edges_.size());
  if (n < kMinSamples || edges < kMinRuns - 1) return false;
  const std::vector<float>& f = profile_;
  // The local darkest and lightest values, as the envelope threshold
  // takes them.
  const int block = std::max(8, n / 40);
  std::vector<float>& dark = level_;
  std::vector<float>& light = block_;
  LocalExtremes(block, &dark, &light);
  // Ink of the samples from `from` to `to` (sample units, the profile
  // taken as constant around each sample).
  auto ink = [&](float from, float to) {
    from = std::max(from, -0.5f);
    to = std::min(to, n - 0.5f);
    float sum = 0;
    for (int k = static_cast<int>(std::floor(from + 0.5f)); k <= static_cast<int>(to + 0.5f) && k < n;
         ++k) {
      const float cover =
          std::min(to, k + 0.5f) - std::max(from, k - 0.5f);
      if (cover <= 0) continue;
      const int b = k / block;
      const float spread = light[b] - dark[b];
      if (spread < 2.0f * kMinStep) continue;
      const float v = std::min(1.0f, std::max(0.0f, (light[b] - f[k]) / spread));
      sum += cover * v;
    }
    return sum;
  };
  // Bar j lies between edges 2j and 2j + 1; its ink is taken from the
  // middle of the space before it to the middle of the space after it.
  std::vector<float>& out = inked_;
  out.clear();
  const int bars = edges / 2;
  float previous_end = 0;
  for (int j = 0; j < bars; ++j) {
    const float a = edges_[2 * j], b = edges_[2 * j + 1];
    const float before = j > 0 ? 0.5f * (edges_[2 * j - 1] + a) : a - 0.5f * (b - a);
    const float after = 2 * j + 2 < edges ? 0.5f * (b + edges_[2 * j + 2]) : b + 0.5f * (b - a);
    const float centre = 0.5f * (a + b);
    const float limit = after - before - 0.5f;
    const float width = std::min(limit, std::max(0.5f, ink(before, after)));
    float start = centre - 0.5f * width;
    float end = centre + 0.5f * width;
    if (start < previous_end + 0.25f) start = previous_end + 0.25f;
    if (end < start + 0.25f) end = start + 0.25f;
    out.push_back(start);
    out.push_back(end);
    previous_end = end;
  }
  if (edges % 2 == 1) out.push_back(std::max(edges_.back(), previous_end + 0.25f));
  return RowFromEdges(out, row);
}

void ScanLine::CentrePlaces(int block, int n) {
  if (block != centre_block_) {
    centre_block_ = block;
    centre_below_.clear();
    centre_beyond_.clear();
  }
  for (int k = static_cast<int>(centre_below_.size()); k < n; ++k) {
    const float c = (k + 0.5f) / block - 0.5f;
    // Before the first centre (c < 0) the first block's threshold holds;
    // from there on truncation is the floor.
    int b0 = 0;
    float frac = 0;
    if (c >= 0) {
      b0 = static_cast<int>(c);
      frac = c - static_cast<float>(b0);
    }
    centre_below_.push_back(b0);
    centre_beyond_.push_back(frac);
  }
}

bool ScanLine::BinarizeByEnvelope(ImageRow* row) {
  const int n = samples();
  if (n < kMinSamples) return false;
  const std::vector<float>& f = profile_;
  const int block = std::max(8, n / 40);
  const int blocks = (n + block - 1) / block;
  std::vector<float>& dark = level_;
  std::vector<float>& light = block_;
  LocalExtremes(block, &dark, &light);
  float range = 0;
  for (int b = 0; b < blocks; ++b) range = std::max(range, hi_[b] - lo_[b]);
  // Thresholds at block centres from the blocks around them, interpolated
  // between centres (in place of the extremes they come from).
  std::vector<float>& mid = dark;
  std::vector<float>& spread = light;
  for (int b = 0; b < blocks; ++b) {
    const float l = dark[b], u = light[b];
    mid[b] = 0.5f * (l + u);
    spread[b] = u - l;
  }
  const float min_spread = std::max(2.0f * kMinStep, 0.1f * range);
  // The threshold at each sample and the samples where the colour changes
  // first, without a branch per sample; where the blocks around a sample
  // lack contrast, it keeps the colour before it.
  std::vector<float>& threshold = thresholds_;
  std::vector<int>& changes = peaks_;
  threshold.resize(n);
  changes.resize(n);
  int count = 0;
  bool black = false;
  CentrePlaces(block, n);
  const int* below = centre_below_.data();
  const float* beyond = centre_beyond_.data();
  for (int k = 0; k < n; ++k) {
    int b0 = below[k];
    const float frac = beyond[k];
    const int b1 = std::min(b0 + 1, blocks - 1);
    if (b0 > blocks - 1) b0 = blocks - 1;
    const float t = mid[b0] + frac * (mid[b1] - mid[b0]);
    threshold[k] = t;
    const bool contrast = std::max(spread[b0], spread[b1]) >= min_spread;
    const bool now_black = (contrast & (f[k] < t)) | (!contrast & black);
    changes[count] = k;
    count += now_black != black;
    black = now_black;
  }
  std::vector<float>& positions = positions_;
  positions.clear();
  for (int i = 0; i < count; ++i) {
    const int k = changes[i];
    if (k == 0) {
      positions.push_back(0.0f);  // black from the first sample on
      continue;
    }
    // Sub-sample crossing between the two samples.
    const float a = f[k - 1] - threshold[k - 1];
    const float z = f[k] - threshold[k];
    float t = (a - z) != 0 ? a / (a - z) : 0.5f;
    t = std::min(1.0f, std::max(0.0f, t));
    positions.push_back(k - 1 + t);
  }
  return RowFromEdges(positions, row);
}

}  // namespace quillon
