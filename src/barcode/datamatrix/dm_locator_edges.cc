#include "barcode/datamatrix/dm_locator_edges.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon {
namespace datamatrix {

namespace {

const int kMaxScans = 48;
const int kMaxSteps = 96;

struct Step {
  float t;  // along the side
  float s;  // across it, outwards positive
};

// The first light-to-dark step walking inwards from s = outside to
// s = -inside on the scan through `base` along `normal`; false when the
// scan has too little contrast or no step.
bool FindStep(const Pix& grey, Vec2 base, Vec2 normal, float outside, float inside,
              bool dark_is_ink, float* s) {
  float values[kMaxSteps + 1];
  const float span = outside + inside;
  const float step = std::max(0.5f, span / kMaxSteps);
  const int n = std::min(kMaxSteps, static_cast<int>(span / step)) + 1;
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < n; ++i) {
    const Vec2 p = base + normal * (outside - i * step);
    float v = GreyAt(grey, p.x, p.y);
    if (!dark_is_ink) v = 255 - v;
    values[i] = v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (hi - lo < 12) return false;
  const float threshold = (hi + lo) / 2;
  for (int i = 1; i < n; ++i) {
    if (!(values[i - 1] >= threshold && values[i] < threshold)) continue;
    const float f = (values[i - 1] - threshold) / (values[i - 1] - values[i]);
    *s = outside - (i - 1 + f) * step;
    return true;
  }
  return false;
}

// Least squares s = a + b t over the steps within `tolerance` of the line
// through the best pair; returns the share of `scans` on it.
float FitSide(const std::vector<Step>& steps, int scans, float length, float* a, float* b) {
  const size_t n = steps.size();
  const float tolerance = 0.6f + 0.01f * length;
  int bestCount = 0, bestScore = -1000000;
  float bestOuter = -1e9f, bestA = 0, bestB = 0;
  // About 300 pairs at most, spread over the side.
  const size_t stride = n > 24 ? (n + 23) / 24 : 1;
  for (size_t i = 0; i < n; i += stride) {
    for (size_t j = i + 1; j < n; j += stride) {
      const float dt = steps[j].t - steps[i].t;
      if (std::fabs(dt) < length / 5) continue;
      const float lb = (steps[j].s - steps[i].s) / dt;
      if (std::fabs(lb) > 0.35f) continue;
      const float la = steps[i].s - lb * steps[i].t;
      // Steps beyond the line count against it: the symbol's side is the
      // outermost line, and on a timing side a line tilted from the
      // timing modules onto the data next to them leaves some outside.
      int count = 0, beyond = 0;
      for (const Step& st : steps) {
        const float r = st.s - (la + lb * st.t);
        if (std::fabs(r) <= tolerance)
          ++count;
        else if (r > tolerance)
          ++beyond;
      }
      const int score = count - beyond;
      const float outer = la + lb * length / 2;
      if (score > bestScore || (score == bestScore && outer > bestOuter)) {
        bestScore = score;
        bestCount = count;
        bestOuter = outer;
        bestA = la;
        bestB = lb;
      }
    }
  }
  if (bestCount < 3) return 0;
  double st = 0, ss = 0, stt = 0, sts = 0;
  int m = 0;
  for (const Step& p : steps) {
    if (std::fabs(p.s - (bestA + bestB * p.t)) > tolerance) continue;
    st += p.t;
    ss += p.s;
    stt += static_cast<double>(p.t) * p.t;
    sts += static_cast<double>(p.t) * p.s;
    ++m;
  }
  const double det = m * stt - st * st;
  if (m >= 3 && std::fabs(det) > 1e-6) {
    *b = static_cast<float>((m * sts - st * ss) / det);
    *a = static_cast<float>((ss - *b * st) / m);
  } else {
    *a = bestA;
    *b = bestB;
  }
  return static_cast<float>(bestCount) / scans;
}

}  // namespace

bool LocatorEdges::Fit(const Pix& grey, const Quad& rough, bool dark_is_ink, FittedQuad* out) {
  Line lines[4];
  float shortest = 1e9f;
  for (int i = 0; i < 4; ++i)
    shortest = std::min(shortest, Length(rough.corner[(i + 1) % 4] - rough.corner[i]));
  if (!(shortest >= 4)) return false;
  std::vector<Step> steps;
  for (int i = 0; i < 4; ++i) {
    const Vec2 p = rough.corner[i];
    const Vec2 d = rough.corner[(i + 1) % 4] - p;
    const float length = Length(d);
    const Vec2 u = d * (1.f / length);
    const Vec2 n = {u.y, -u.x};  // outwards for a clockwise quad
    // The rough rectangle encloses the symbol's region, so its sides lie on
    // or outside the symbol's; in perspective a side may lie well inside
    // the rectangle at one end.
    const float outside = 1.5f + 0.02f * shortest, inside = 2 + 0.3f * shortest;
    const int scans = std::max(8, std::min(kMaxScans, static_cast<int>(length / 1.5f)));
    steps.clear();
    for (int k = 0; k < scans; ++k) {
      const float t = length * (0.06f + 0.88f * (k + 0.5f) / scans);
      float s = 0;
      if (FindStep(grey, p + u * t, n, outside, inside, dark_is_ink, &s)) steps.push_back({t, s});
    }
    float a = 0, b = 0;
    out->solidity[i] = FitSide(steps, scans, length, &a, &b);
    if (out->solidity[i] <= 0) return false;
    const Vec2 q0 = p + n * a;
    const Vec2 q1 = p + u * length + n * (a + b * length);
    const Vec2 dir = q1 - q0;
    const float len = Length(dir);
    if (len < 1e-3f) return false;
    lines[i].normal = {dir.y / len, -dir.x / len};
    lines[i].offset = Dot(lines[i].normal, q0);
  }
  for (int i = 0; i < 4; ++i) {
    Vec2 c;
    if (!Intersect(lines[(i + 3) % 4], lines[i], &c)) return false;
    if (Length(c - rough.corner[i]) > 0.35f * shortest + 4) return false;
    out->quad.corner[i] = c;
  }
  return true;
}

}  // namespace datamatrix
}  // namespace quillon
