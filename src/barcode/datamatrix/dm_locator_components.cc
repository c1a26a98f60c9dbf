#include "barcode/datamatrix/dm_locator_components.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quillon {
namespace datamatrix {

namespace {

// Eight mask bytes of 1.
const uint64_t kFullWord = 0x0101010101010101ull;

struct Run {
  int y;
  int x0;  // first pixel
  int x1;  // one past the last pixel
};

int FindRoot(std::vector<int>* parent, int i) {
  std::vector<int>& p = *parent;
  while (p[i] != i) {
    p[i] = p[p[i]];
    i = p[i];
  }
  return i;
}

void Unite(std::vector<int>* parent, int a, int b) {
  a = FindRoot(parent, a);
  b = FindRoot(parent, b);
  if (a == b) return;
  if (a < b)
    (*parent)[b] = a;
  else
    (*parent)[a] = b;
}

struct Stats {
  int pixels = 0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// Andrew's monotone chain over points already in (y, x) order; the hull is
// clockwise on screen.
std::vector<Vec2> ConvexHull(const std::vector<Vec2>& p) {
  const size_t n = p.size();
  std::vector<Vec2> hull(2 * n + 1);
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    while (k >= 2 && Cross(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (size_t i = n - 1, t = k + 1; i-- > 0;) {
    while (k >= t && Cross(hull[k - 1] - hull[k - 2], p[i] - hull[k - 2]) <= 0) --k;
    hull[k++] = p[i];
  }
  hull.resize(k > 1 ? k - 1 : k);
  return hull;
}

// The smallest-area rectangle around a convex polygon: one of its sides
// lies on a polygon edge.
bool MinimumRectangle(const std::vector<Vec2>& hull, Quad* quad, float* area) {
  const size_t n = hull.size();
  if (n < 3) return false;
  float best = -1;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 e = hull[(i + 1) % n] - hull[i];
    const float len = Length(e);
    if (len < 1e-3f) continue;
    const Vec2 u = e * (1.f / len);
    const Vec2 v = {-u.y, u.x};
    float u0 = 1e30f, u1 = -1e30f, v0 = 1e30f, v1 = -1e30f;
    for (const Vec2& p : hull) {
      const float a = Dot(p, u), b = Dot(p, v);
      u0 = std::min(u0, a);
      u1 = std::max(u1, a);
      v0 = std::min(v0, b);
      v1 = std::max(v1, b);
    }
    const float a = (u1 - u0) * (v1 - v0);
    if (best >= 0 && a >= best) continue;
    best = a;
    quad->corner[0] = u * u0 + v * v0;
    quad->corner[1] = u * u1 + v * v0;
    quad->corner[2] = u * u1 + v * v1;
    quad->corner[3] = u * u0 + v * v1;
  }
  if (best <= 0) return false;
  // Clockwise on screen: positive shoelace sum with y pointing down.
  float s = 0;
  for (int i = 0; i < 4; ++i) s += Cross(quad->corner[i], quad->corner[(i + 1) % 4]);
  if (s < 0) std::swap(quad->corner[1], quad->corner[3]);
  *area = best;
  return true;
}

}  // namespace

void LocatorComponents::Find(const std::vector<uint8_t>& mask, int width, int height,
                             int max_candidates, std::vector<RegionCandidate>* out) {
  if (width <= 0 || height <= 0 || mask.size() < static_cast<size_t>(width) * height) return;
  std::vector<Run> runs;
  std::vector<int> parent;
  size_t previous_begin = 0, previous_end = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = mask.data() + static_cast<size_t>(y) * width;
    const size_t begin = runs.size();
    for (int x = 0; x < width;) {
      // Eight mask bytes at a time over empty and full stretches.
      uint64_t word = 0;
      if (x + 8 <= width && (std::memcpy(&word, row + x, 8), word == 0)) {
        x += 8;
        continue;
      }
      if (!row[x]) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x + 8 <= width && (std::memcpy(&word, row + x, 8), word == kFullWord)) x += 8;
      while (x < width && row[x]) ++x;
      runs.push_back({y, x0, x});
      parent.push_back(static_cast<int>(runs.size() - 1));
    }
    // Eight-connected joins with the row above.
    size_t j = previous_begin;
    for (size_t i = begin; i < runs.size(); ++i) {
      while (j < previous_end && runs[j].x1 < runs[i].x0) ++j;
      for (size_t k = j; k < previous_end && runs[k].x0 <= runs[i].x1; ++k)
        Unite(&parent, static_cast<int>(i), static_cast<int>(k));
    }
    previous_begin = begin;
    previous_end = runs.size();
  }

  std::vector<Stats> stats(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const int r = FindRoot(&parent, static_cast<int>(i));
    parent[i] = r;  // every run now points straight at its root
    Stats& s = stats[r];
    const Run& run = runs[i];
    if (s.pixels == 0) {
      s.minX = run.x0;
      s.maxX = run.x1 - 1;
      s.minY = s.maxY = run.y;
    } else {
      s.minX = std::min(s.minX, run.x0);
      s.maxX = std::max(s.maxX, run.x1 - 1);
      s.minY = std::min(s.minY, run.y);
      s.maxY = std::max(s.maxY, run.y);
    }
    s.pixels += run.x1 - run.x0;
  }

  // Regions big enough for the smallest symbol at about 1.5 pixels a module
  // and not solid blotches.
  std::vector<int> roots;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (parent[i] != static_cast<int>(i)) continue;
    const Stats& s = stats[i];
    const int w = s.maxX - s.minX + 1, h = s.maxY - s.minY + 1;
    if (std::max(w, h) < 14 || std::min(w, h) < 6 || s.pixels < 40) continue;
    if (s.pixels > 0.85 * static_cast<double>(w) * h) continue;
    roots.push_back(static_cast<int>(i));
  }
  std::sort(roots.begin(), roots.end(), [&stats](int a, int b) {
    return stats[a].pixels > stats[b].pixels || (stats[a].pixels == stats[b].pixels && a < b);
  });
  if (roots.size() > static_cast<size_t>(2 * max_candidates)) roots.resize(2 * max_candidates);

  std::vector<int> slot(runs.size(), -1);
  for (size_t i = 0; i < roots.size(); ++i) slot[roots[i]] = static_cast<int>(i);
  // The hull only needs the ends of each row of a region.
  std::vector<std::vector<Vec2>> points(roots.size());
  std::vector<int> rowOf(roots.size(), -1), rowMin(roots.size()), rowMax(roots.size());
  // Each row of a region gives its two ends, at the row's middle, so the
  // points come in (y, x) order without sorting.
  auto flush = [&](int s) {
    if (rowOf[s] < 0) return;
    const float y = static_cast<float>(rowOf[s]) + 0.5f;
    points[s].push_back({static_cast<float>(rowMin[s]), y});
    points[s].push_back({static_cast<float>(rowMax[s]), y});
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    const int s = slot[parent[i]];
    if (s < 0) continue;
    const Run& run = runs[i];
    if (rowOf[s] != run.y) {
      flush(s);
      rowOf[s] = run.y;
      rowMin[s] = run.x0;
      rowMax[s] = run.x1;
    } else {
      rowMin[s] = std::min(rowMin[s], run.x0);
      rowMax[s] = std::max(rowMax[s], run.x1);
    }
  }
  for (size_t s = 0; s < roots.size(); ++s) flush(static_cast<int>(s));

  int kept = 0;
  for (size_t i = 0; i < roots.size() && kept < max_candidates; ++i) {
    const std::vector<Vec2> hull = ConvexHull(points[i]);
    RegionCandidate c;
    float area = 0;
    if (!MinimumRectangle(hull, &c.rectangle, &area)) continue;
    const float a = Length(c.rectangle.corner[1] - c.rectangle.corner[0]);
    const float b = Length(c.rectangle.corner[3] - c.rectangle.corner[0]);
    if (std::min(a, b) < 6 || std::max(a, b) > 7 * std::min(a, b)) continue;
    c.pixels = stats[roots[i]].pixels;
    c.fill = c.pixels / area;
    if (c.fill < 0.2f || c.fill > 0.85f) continue;
    out->push_back(c);
    ++kept;
  }
}

}  // namespace datamatrix
}  // namespace quillon
