#include "barcode/sweep/bar_region_finder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillon {
namespace {

// Gradient samples per cell side.
const int kSamplesPerSide = 8;
// Mean squared gradient (grey levels per pixel) a cell needs.
const int kMinEnergy = 320;  // four times 80: the 2x2 differences add two pixel pairs
// Share of the gradient energy that must lie along the dominant direction.
const float kMinCoherence = 0.6f;
// Neighbouring cells join when their directions differ by less than this.
const float kMaxAngleStep = 0.35f;  // radians, about 20 degrees
const int kMinCells = 3;
// Regions that may merge: the best this many, directions within this angle,
// across-ranges at most this many cells apart.
const int kMaxMerged = 32;
const float kMaxMergeAngle = 0.1f;  // radians, about 6 degrees
const float kMaxMergeGap = 3.0f;
// … and along-ranges that overlap by this share of the longer.
const float kMinMergeOverlap = 0.7f;
const float kPi = 3.14159265f;

struct Cell {
  float angle;  // gradient direction, 0 … pi
  float coherence;
  float xx, yy, xy;
  bool bar;
};

float AngleGap(float a, float b) {
  float d = std::fabs(a - b);
  if (d > kPi / 2) d = kPi - d;
  return d;
}

// A symbol whose middle gives weak cells (a wide element, a smudge, glare)
// falls apart into regions side by side across its bars: regions of like
// direction and like height whose along-ranges overlap and whose
// across-ranges nearly meet become one, in the frame of the better.
void MergeInLine(std::vector<BarRegion>* regions, float cell) {
  const float min_dot = std::cos(kMaxMergeAngle);
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < regions->size() && !merged; ++i) {
      for (size_t j = i + 1; j < regions->size() && !merged; ++j) {
        BarRegion& a = (*regions)[i];
        const BarRegion& b = (*regions)[j];
        if (std::fabs(a.ux * b.ux + a.uy * b.uy) < min_dot) continue;
        const float dx = b.cx - a.cx, dy = b.cy - a.cy;
        const float across = dx * a.ux + dy * a.uy;
        const float along = -dx * a.uy + dy * a.ux;
        const float b_lo = along + b.along_min, b_hi = along + b.along_max;
        const float overlap = std::min(a.along_max, b_hi) - std::max(a.along_min, b_lo);
        const float larger = std::max(a.along_max - a.along_min, b.along_max - b.along_min);
        if (overlap < kMinMergeOverlap * larger) continue;
        const float c_lo = across + b.across_min, c_hi = across + b.across_max;
        const float gap = std::max(a.across_min, c_lo) - std::min(a.across_max, c_hi);
        if (gap > kMaxMergeGap * cell) continue;
        a.across_min = std::min(a.across_min, c_lo);
        a.across_max = std::max(a.across_max, c_hi);
        a.along_min = std::min(a.along_min, b_lo);
        a.along_max = std::max(a.along_max, b_hi);
        a.cells += b.cells;
        a.score += b.score;
        regions->erase(regions->begin() + j);
        merged = true;
      }
    }
  }
  std::sort(regions->begin(), regions->end(),
            [](const BarRegion& a, const BarRegion& b) { return a.score > b.score; });
}

}  // namespace

int BarRegionFinder::CellSize(int width, int height) {
  const int side = std::max(width, height);
  // Cells of 16 pixels up to about 800 pixels a side, then coarser, so that
  // a large frame costs about as much as a small one.
  int factor = (side + 799) / 800;
  if (factor < 1) factor = 1;
  return 16 * factor;
}

std::vector<BarRegion> BarRegionFinder::Find(const Pix& grey, int max_regions) {
  std::vector<BarRegion> regions;
  const int w = grey.width;
  const int h = grey.height;
  if (w < 2 || h < 2 || grey.data == nullptr || max_regions <= 0) return regions;
  const int cell = CellSize(w, h);
  const int step = cell / kSamplesPerSide;
  const int cols = (w - 1) / cell;
  const int rows = (h - 1) / cell;
  if (cols < 1 || rows < 1) return regions;

  // Structure tensor sums per cell from 2x2 differences (which still see
  // bars of one pixel, where central differences would not).
  std::vector<Cell> cells(static_cast<size_t>(cols) * rows);
  std::vector<int32_t> sxx(cols), syy(cols), sxy(cols);
  const unsigned char* data = grey.data;
  const int stride = grey.stride;
  for (int cy = 0; cy < rows; ++cy) {
    std::fill(sxx.begin(), sxx.end(), 0);
    std::fill(syy.begin(), syy.end(), 0);
    std::fill(sxy.begin(), sxy.end(), 0);
    for (int k = 0; k < kSamplesPerSide; ++k) {
      const int y = cy * cell + k * step;
      const unsigned char* p = data + static_cast<size_t>(y) * stride;
      const unsigned char* q = p + stride;
      for (int cx = 0; cx < cols; ++cx) {
        int32_t a = 0, b = 0, c = 0;
        const int x0 = cx * cell;
        for (int j = 0; j < kSamplesPerSide; ++j) {
          const int x = x0 + j * step;
          // Differences over a 2x2 block, both centred on its middle.
          const int gx = p[x + 1] + q[x + 1] - p[x] - q[x];
          const int gy = q[x] + q[x + 1] - p[x] - p[x + 1];
          a += gx * gx;
          b += gy * gy;
          c += gx * gy;
        }
        sxx[cx] += a;
        syy[cx] += b;
        sxy[cx] += c;
      }
    }
    for (int cx = 0; cx < cols; ++cx) {
      Cell& e = cells[static_cast<size_t>(cy) * cols + cx];
      e.xx = static_cast<float>(sxx[cx]);
      e.yy = static_cast<float>(syy[cx]);
      e.xy = static_cast<float>(sxy[cx]);
      const float trace = e.xx + e.yy;
      const float n = static_cast<float>(kSamplesPerSide * kSamplesPerSide);
      const float diff = e.xx - e.yy;
      const float lambda = std::sqrt(diff * diff + 4.0f * e.xy * e.xy);
      e.coherence = trace > 0 ? lambda / trace : 0.0f;
      float angle = 0.5f * std::atan2(2.0f * e.xy, diff);
      if (angle < 0) angle += kPi;
      e.angle = angle;
      e.bar = trace >= kMinEnergy * n && e.coherence >= kMinCoherence;
    }
  }

  // Groups of neighbouring bar cells of like direction.
  std::vector<int> label(cells.size(), -1);
  std::vector<int> stack;
  std::vector<int> members;
  int next_label = 0;
  for (size_t seed = 0; seed < cells.size(); ++seed) {
    if (!cells[seed].bar || label[seed] >= 0) continue;
    members.clear();
    stack.clear();
    stack.push_back(static_cast<int>(seed));
    label[seed] = next_label;
    float txx = 0, tyy = 0, txy = 0;
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      members.push_back(i);
      const Cell& c = cells[i];
      txx += c.xx;
      tyy += c.yy;
      txy += c.xy;
      const int x = i % cols;
      const int y = i / cols;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= cols || ny >= rows) continue;
          const int j = ny * cols + nx;
          if (!cells[j].bar || label[j] >= 0) continue;
          if (AngleGap(cells[j].angle, c.angle) > kMaxAngleStep) continue;
          label[j] = next_label;
          stack.push_back(j);
        }
      }
    }
    ++next_label;
    if (static_cast<int>(members.size()) < kMinCells) continue;

    float angle = 0.5f * std::atan2(2.0f * txy, txx - tyy);
    const float trace = txx + tyy;
    const float diff = txx - tyy;
    const float coherence = trace > 0 ? std::sqrt(diff * diff + 4 * txy * txy) / trace : 0;
    BarRegion r;
    r.ux = std::cos(angle);
    r.uy = std::sin(angle);
    float sx = 0, sy = 0;
    for (int i : members) {
      sx += (i % cols + 0.5f) * cell;
      sy += (i / cols + 0.5f) * cell;
    }
    r.cx = sx / members.size();
    r.cy = sy / members.size();
    r.across_min = r.along_min = 1e9f;
    r.across_max = r.along_max = -1e9f;
    for (int i : members) {
      const float dx = (i % cols + 0.5f) * cell - r.cx;
      const float dy = (i / cols + 0.5f) * cell - r.cy;
      const float a = dx * r.ux + dy * r.uy;
      const float b = -dx * r.uy + dy * r.ux;
      r.across_min = std::min(r.across_min, a);
      r.across_max = std::max(r.across_max, a);
      r.along_min = std::min(r.along_min, b);
      r.along_max = std::max(r.along_max, b);
    }
    const float half = 0.5f * cell;
    r.across_min -= half;
    r.across_max += half;
    r.along_min -= half;
    r.along_max += half;
    r.cells = static_cast<int>(members.size());
    r.score = r.cells * coherence;
    regions.push_back(r);
  }
  std::sort(regions.begin(), regions.end(),
            [](const BarRegion& a, const BarRegion& b) { return a.score > b.score; });
  if (static_cast<int>(regions.size()) > kMaxMerged) regions.resize(kMaxMerged);
  MergeInLine(&regions, static_cast<float>(cell));
  if (static_cast<int>(regions.size()) > max_regions) regions.resize(max_regions);
  return regions;
}

}  // namespace quillon
