#include "barcode/datamatrix/dm_locator_components.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace quillon {
namespace datamatrix {

namespace {

const uint64_t kLowBits = 0x7f7f7f7f7f7f7f7full;
const uint64_t kHighBits = 0x8080808080808080ull;

// Up to eight mask bytes from `p` (`count` of them, the rest taken as
// background) as one bit per byte, at bit 8 k for byte k: set where the
// byte is non-zero.
inline uint64_t ForegroundBits(const uint8_t* p, int count) {
  uint64_t word = 0;
  if (count >= 8) {
    std::memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
  } else {
    for (int k = 0; k < count; ++k) word |= static_cast<uint64_t>(p[k]) << (8 * k);
  }
  return ((((word & kLowBits) + kLowBits) | word) & kHighBits) >> 7;
}

inline int LowestSetBit(uint64_t v) { return __builtin_ctzll(v); }

// Set bits of a word with bits only at 8 k: the bytes hold 0 or 1, and
// the top byte of the product sums them.
inline int CountByteBits(uint64_t v) { return static_cast<int>((v * 0x0101010101010101ull) >> 56); }

// Bits no change word holds (they lie past bit 56): with them, four
// lowest-bit picks from any change word find a set bit.
const uint64_t kPickStops = 0xf000000000000000ull;

// The places along a mask row where foreground starts or ends, in order:
// starts at even places, ends (one past a run's last pixel) at odd ones;
// returns their count, even. `edges` needs room for width + 8 places.
int RowEdges(const uint8_t* row, int width, int* edges) {
  int n = 0;
  uint64_t carry = 0;
  // Eight pixels at a time: the bytes where foreground starts or ends are
  // the set bits of the word against itself one byte later. The first
  // four are written whatever the count, past the end when fewer.
  for (int x = 0; x < width; x += 8) {
    const uint64_t bits = ForegroundBits(row + x, width - x);
    const uint64_t changes = bits ^ ((bits << 8) | carry);
    carry = bits >> 56;
    const int count = CountByteBits(changes);
    uint64_t picks = changes | kPickStops;
    for (int k = 0; k < 4; ++k) {
      edges[n + k] = x + (LowestSetBit(picks) >> 3);
      picks &= picks - 1;
    }
    if (count > 4) {
      for (int k = 4; k < count; ++k) {
        edges[n + k] = x + (LowestSetBit(picks) >> 3);
        picks &= picks - 1;
      }
    }
    n += count;
  }
  if (n & 1) edges[n++] = width;
  return n;
}

// A run of foreground pixels on one row and its provisional label.
struct Run {
  int x0;  // first pixel
  int x1;  // one past the last pixel
  int label;
};

// A label's region so far; only the labels that are roots hold their
// region's figures.
using Stats = RegionBox;

// Labels only ever point at smaller ones, so roots are the first label of
// their region in raster order.
int FindRoot(std::vector<int>* parent, int i) {
  std::vector<int>& p = *parent;
  while (p[i] != i) {
    p[i] = p[p[i]];
    i = p[i];
  }
  return i;
}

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

void LocatorComponents::LargestRegions(const std::vector<uint8_t>& mask, int width, int height,
                                       int max_regions, std::vector<MaskRegion>* out) {
  if (width <= 0 || height <= 0 || mask.size() < static_cast<size_t>(width) * height) return;
  std::vector<Run> runs;
  std::vector<int> rowStart(static_cast<size_t>(height) + 1, 0);
  std::vector<int> parent;
  std::vector<Stats> stats;
  // At most a run every second pixel, each with at most one new label;
  // reserved so that no copy is made while they grow.
  const size_t mostRuns = static_cast<size_t>(height) * ((static_cast<size_t>(width) + 1) / 2);
  runs.reserve(mostRuns);
  parent.reserve(mostRuns);
  stats.reserve(mostRuns);
  // This row's run ends and the row above's, each list closed by a run
  // far right, and the labels of the row above's runs.
  const int kFar = 1 << 30;
  std::vector<int> edges(static_cast<size_t>(width) + 10), aboveEdges(edges.size());
  std::vector<int> labels(edges.size() / 2), aboveLabels(edges.size() / 2);
  aboveEdges[0] = aboveEdges[1] = kFar;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = mask.data() + static_cast<size_t>(y) * width;
    rowStart[y] = static_cast<int>(runs.size());
    const int n = RowEdges(row, width, edges.data());
    const int* above = aboveEdges.data();
    int j = 0;
    for (int c = 0; c < n; c += 2) {
      const int x0 = edges[c], x1 = edges[c + 1];
      // Eight-connected joins with the row above, the lowest label of
      // those it touches for all of them, a new label when none.
      while (above[j + 1] < x0) j += 2;
      int label = -1;
      for (int k = j; above[k] <= x1; k += 2) {
        const int r = FindRoot(&parent, aboveLabels[k / 2]);
        if (label < 0) {
          label = r;
        } else if (r != label) {
          const int low = std::min(r, label), high = std::max(r, label);
          parent[high] = low;
          Stats& a = stats[low];
          const Stats& b = stats[high];
          a.pixels += b.pixels;
          a.min_x = std::min(a.min_x, b.min_x);
          a.max_x = std::max(a.max_x, b.max_x);
          a.min_y = std::min(a.min_y, b.min_y);
          a.max_y = std::max(a.max_y, b.max_y);
          label = low;
        }
      }
      if (label < 0) {
        label = static_cast<int>(parent.size());
        parent.push_back(label);
        Stats s;
        s.min_x = x0;
        s.max_x = x1 - 1;
        s.min_y = s.max_y = y;
        stats.push_back(s);
      } else {
        Stats& s = stats[label];
        s.min_x = std::min(s.min_x, x0);
        s.max_x = std::max(s.max_x, x1 - 1);
        s.max_y = y;
      }
      stats[label].pixels += x1 - x0;
      labels[c / 2] = label;
      runs.push_back({x0, x1, label});
    }
    edges[n] = edges[n + 1] = kFar;
    edges.swap(aboveEdges);
    labels.swap(aboveLabels);
  }
  rowStart[height] = static_cast<int>(runs.size());
  // Every label straight to its root: a label's parent is smaller and so
  // already resolved.
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = parent[parent[i]];

  // Regions big enough for the smallest symbol at about 1.5 pixels a module
  // and not solid blotches.
  std::vector<int> roots;
  for (size_t i = 0; i < parent.size(); ++i) {
    if (parent[i] != static_cast<int>(i)) continue;
    const Stats& s = stats[i];
    const int w = s.max_x - s.min_x + 1, h = s.max_y - s.min_y + 1;
    if (std::max(w, h) < 14 || std::min(w, h) < 6 || s.pixels < 40) continue;
    if (s.pixels > 0.85 * static_cast<double>(w) * h) continue;
    roots.push_back(static_cast<int>(i));
  }
  std::sort(roots.begin(), roots.end(), [&stats](int a, int b) {
    return stats[a].pixels > stats[b].pixels || (stats[a].pixels == stats[b].pixels && a < b);
  });
  if (roots.size() > static_cast<size_t>(std::max(0, max_regions)))
    roots.resize(std::max(0, max_regions));
  if (roots.empty()) return;

  const size_t first = out->size();
  std::vector<int> slot(parent.size(), -1);
  int top = height, bottom = -1;
  for (size_t i = 0; i < roots.size(); ++i) {
    const Stats& s = stats[roots[i]];
    slot[roots[i]] = static_cast<int>(i);
    MaskRegion region;
    region.box = s;
    region.left.assign(static_cast<size_t>(s.max_y - s.min_y) + 1, width);
    region.right.assign(static_cast<size_t>(s.max_y - s.min_y) + 1, 0);
    out->push_back(std::move(region));
    top = std::min(top, s.min_y);
    bottom = std::max(bottom, s.max_y);
  }
  // Each label's slot, -1 for regions not kept.
  for (size_t i = 0; i < parent.size(); ++i) slot[i] = slot[parent[i]];
  for (int y = top; y <= bottom; ++y) {
    for (int i = rowStart[y]; i < rowStart[y + 1]; ++i) {
      const Run& run = runs[i];
      const int s = slot[run.label];
      if (s < 0) continue;
      MaskRegion& region = (*out)[first + s];
      const size_t k = static_cast<size_t>(y - region.box.min_y);
      region.left[k] = std::min(region.left[k], run.x0);
      region.right[k] = std::max(region.right[k], run.x1);
    }
  }
}

void LocatorComponents::Find(const std::vector<uint8_t>& mask, int width, int height,
                             int max_candidates, std::vector<RegionCandidate>* out) {
  std::vector<MaskRegion> regions;
  LargestRegions(mask, width, height, 2 * max_candidates, &regions);
  int kept = 0;
  std::vector<Vec2> points;
  for (size_t i = 0; i < regions.size() && kept < max_candidates; ++i) {
    const MaskRegion& region = regions[i];
    // The hull only needs the ends of each row, at the row's middle, and
    // they come in (y, x) order.
    points.clear();
    for (size_t k = 0; k < region.left.size(); ++k) {
      const float y = static_cast<float>(region.box.min_y + static_cast<int>(k)) + 0.5f;
      points.push_back({static_cast<float>(region.left[k]), y});
      points.push_back({static_cast<float>(region.right[k]), y});
    }
    const std::vector<Vec2> hull = ConvexHull(points);
    RegionCandidate c;
    float area = 0;
    if (!MinimumRectangle(hull, &c.rectangle, &area)) continue;
    const float a = Length(c.rectangle.corner[1] - c.rectangle.corner[0]);
    const float b = Length(c.rectangle.corner[3] - c.rectangle.corner[0]);
    if (std::min(a, b) < 6 || std::max(a, b) > 7 * std::min(a, b)) continue;
    c.pixels = region.box.pixels;
    c.fill = c.pixels / area;
    if (c.fill < 0.2f || c.fill > 0.85f) continue;
    out->push_back(c);
    ++kept;
  }
}

}  // namespace datamatrix
}  // namespace quillon
