#include "barcode/datamatrix/dm_locator_edges.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon {
namespace datamatrix {

namespace {

const int kMaxScans = 160;
const int kMaxSteps = 96;
const int kPairSteps = 16;
// Steps a line is judged on, rounded up to a block of four.
const size_t kMaxJudged = 52;
// Below this share of its scans on its line a side cannot be solid.
const float kMinSolid = 0.5f;
// The coarse look: scans per side, and the share a solid side must reach.
const int kCoarseScans = 12;
const float kMinCoarseSolid = 0.6f;

struct Step {
  float t;  // along the side
  float s;  // across it, outwards positive
};

float InkValue(const Pix& grey, Vec2 p, bool dark_is_ink) {
  const float v = GreyAt(grey, p.x, p.y);
  return dark_is_ink ? v : 255 - v;
}

// Midway between the dark and light levels over a coarse lattice of
// samples across the side; false when the side has too little contrast.
bool SideThreshold(const Pix& grey, Vec2 p, Vec2 u, Vec2 n, float length, float outside,
                   float inside, bool dark_is_ink, float* threshold, float* range) {
  float v[64];
  int k = 0;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      v[k++] = InkValue(grey, p + u * (length * (i + 0.5f) / 8) + n * (outside - (outside + inside) * j / 7),
                        dark_is_ink);
  // The 7th darkest and the 7th lightest.
  std::nth_element(v, v + 6, v + 64);
  std::nth_element(v + 7, v + 57, v + 64);
  const float lo = v[6], hi = v[57];
  if (hi - lo < 12) return false;
  *threshold = (lo + hi) / 2;
  *range = hi - lo;
  return true;
}

// The first light-to-dark step walking inwards from s = outside to
// s = -inside on the scan through `base` along `normal`.
bool FindStep(const Pix& grey, Vec2 base, Vec2 normal, float outside, float inside,
              float threshold, bool dark_is_ink, float* s) {
  const float span = outside + inside;
  const float step = std::max(0.5f, span / kMaxSteps);
  const int n = std::min(kMaxSteps, static_cast<int>(span / step)) + 1;
  float previous = InkValue(grey, base + normal * outside, dark_is_ink);
  for (int i = 1; i < n; ++i) {
    const float v = InkValue(grey, base + normal * (outside - i * step), dark_is_ink);
    if (previous >= threshold && v < threshold) {
      const float f = (previous - threshold) / (previous - v);
      *s = outside - (i - 1 + f) * step;
      return true;
    }
    previous = v;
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
  // Lines through pairs of up to kPairSteps steps picked along the side at
  // golden-ratio spacing, which no timing pattern's period can alias.
  size_t pick[kPairSteps];
  size_t picked = 0;
  if (n <= static_cast<size_t>(kPairSteps)) {
    for (size_t i = 0; i < n; ++i) pick[picked++] = i;
  } else {
    for (int k = 0; k < kPairSteps; ++k) {
      const double f = k * 0.6180339887;
      pick[picked++] = static_cast<size_t>((f - static_cast<long>(f)) * n);
    }
  }
  // Lines are judged on every judge-th step (at most 48), and the share of
  // the best one counted on all. The judged steps are laid out apart, in
  // blocks of four, the spare places far inside every line, so that the
  // count runs without branches.
  const size_t judge = n > 48 ? (n + 47) / 48 : 1;
  float judgedT[kMaxJudged], judgedS[kMaxJudged];
  size_t judged = 0;
  for (size_t e = 0; e < n; e += judge) {
    judgedT[judged] = steps[e].t;
    judgedS[judged] = steps[e].s;
    ++judged;
  }
  for (; judged % 4 != 0; ++judged) {
    judgedT[judged] = 0;
    judgedS[judged] = -1e30f;
  }
  for (size_t pi = 0; pi < picked; ++pi) {
    for (size_t pj = pi + 1; pj < picked; ++pj) {
      const Step& si = steps[pick[pi]];
      const Step& sj = steps[pick[pj]];
      const float dt = sj.t - si.t;
      if (std::fabs(dt) < length / 5) continue;
      const float lb = (sj.s - si.s) / dt;
      if (std::fabs(lb) > 0.35f) continue;
      const float la = si.s - lb * si.t;
      // Steps beyond the line count against it: the symbol's side is the
      // outermost line, and on a timing side a line tilted from the
      // timing modules onto the data next to them leaves some outside.
      int count = 0, beyond = 0;
      for (size_t e = 0; e < judged; e += 4) {
        for (size_t q = e; q < e + 4; ++q) {
          const float r = judgedS[q] - (la + lb * judgedT[q]);
          count += std::fabs(r) <= tolerance;
          beyond += r > tolerance;
        }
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
  bestCount = 0;
  for (const Step& st : steps)
    if (std::fabs(st.s - (bestA + bestB * st.t)) <= tolerance) ++bestCount;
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

namespace {

// One side of the rough quadrilateral: where it starts, its direction and
// outward normal, the scan range and the step threshold.
struct Side {
  Vec2 p, u, n;
  float length = 0, outside = 0, inside = 0, threshold = 0, range = 0;
  bool contrast = false;
};

// Dark runs a timing side shows at least: a 10 x 10 symbol's timing row
// holds four dark modules between the corners, an 8-row symbol's timing
// column three.
const int kMinTimingRuns = 3;
// Lines along a side at which its runs are counted, at most.
const int kTimingDepths = 10;

// The fall and rise, as a share of the side's contrast, that start and end
// a dark run: blur leaves a lone timing module of a small symbol only a
// shallow dip, which may stay above the side's threshold, while noise on
// paper or on a stroke stays well within it.
const float kTimingSwing = 0.25f;

// The most dark runs along any of a few lines parallel to the side, from
// just inside the rough side to the depth its scans reach: a timing side
// alternates along the timing modules or, deeper or where the rough side
// runs askew, along the data; the sides of a letter's stroke or of a bar
// show one or two runs. Stops early once `enough` runs are seen.
int TimingRuns(const Pix& grey, const Side& side, bool dark_is_ink, int enough) {
  if (!side.contrast) return 0;
  const float swing = kTimingSwing * side.range;
  const float spacing = 0.7f;
  const int samples = std::max(2, static_cast<int>(0.88f * side.length / spacing));
  const float dt = 0.88f * side.length / samples;
  const float deepest = side.inside;
  const int depths = std::max(1, std::min(kTimingDepths, static_cast<int>(deepest)));
  int best = 0;
  for (int j = 0; j < depths; ++j) {
    const float d = 0.5f + (deepest - 0.5f) * j / std::max(1, depths - 1);
    const Vec2 start = side.p + side.u * (0.06f * side.length + dt / 2) - side.n * d;
    const Vec2 du = side.u * dt;
    // A run starts where the level falls `swing` below the lightest since
    // the last run, and ends where it rises `swing` above the darkest in it.
    int runs = 0;
    bool dark = false;
    float extreme = InkValue(grey, start, dark_is_ink);
    if (extreme < side.threshold) {
      dark = true;
      runs = 1;
    }
    for (int k = 1; k < samples; ++k) {
      const float v = InkValue(grey, start + du * static_cast<float>(k), dark_is_ink);
      if (dark) {
        if (v > extreme + swing) {
          dark = false;
          extreme = v;
        } else {
          extreme = std::min(extreme, v);
        }
      } else if (v < extreme - swing) {
        dark = true;
        ++runs;
        extreme = v;
      } else {
        extreme = std::max(extreme, v);
      }
    }
    best = std::max(best, runs);
    if (best >= enough) break;
  }
  return best;
}

// Scans the side at `scans` places and fits its line; returns the share of
// scans on the line (0 when none), with the line as s = a + b t.
float ScanSide(const Pix& grey, const Side& side, int scans, bool dark_is_ink,
               std::vector<Step>* steps, float* a, float* b) {
  steps->clear();
  if (!side.contrast) return 0;
  for (int k = 0; k < scans; ++k) {
    const float t = side.length * (0.06f + 0.88f * (k + 0.5f) / scans);
    float s = 0;
    if (FindStep(grey, side.p + side.u * t, side.n, side.outside, side.inside, side.threshold,
                 dark_is_ink, &s))
      steps->push_back({t, s});
  }
  return FitSide(*steps, scans, side.length, a, b);
}

bool HasSolidPair(const float solidity[4], float least) {
  for (int j = 0; j < 4; ++j)
    if (solidity[j] >= least && solidity[(j + 1) % 4] >= least) return true;
  return false;
}

}  // namespace

bool LocatorEdges::Fit(const Pix& grey, const Quad& rough, bool dark_is_ink, FittedQuad* out) {
  float shortest = 1e9f;
  for (int i = 0; i < 4; ++i)
    shortest = std::min(shortest, Length(rough.corner[(i + 1) % 4] - rough.corner[i]));
  if (!(shortest >= 4)) return false;
  Side sides[4];
  for (int i = 0; i < 4; ++i) {
    Side& side = sides[i];
    side.p = rough.corner[i];
    const Vec2 d = rough.corner[(i + 1) % 4] - side.p;
    side.length = Length(d);
    side.u = d * (1.f / side.length);
    side.n = {side.u.y, -side.u.x};  // outwards for a clockwise quad
    // The rough rectangle encloses the symbol's region, so its sides lie on
    // or outside the symbol's; in perspective a side may lie well inside
    // the rectangle at one end.
    side.outside = 1.5f + 0.02f * shortest;
    side.inside = 2 + 0.3f * shortest;
  }
  // A coarse look first: the solid sides of the L lie on their lines at
  // any spacing of the scans, so most regions end here. Every neighbouring
  // pair holds one of sides 0 and 2, so when both fail the others need no
  // look; otherwise sides are looked at until a pair passes.
  std::vector<Step> steps;
  float coarse[4] = {0, 0, 0, 0};
  bool looked[4] = {false, false, false, false};
  bool thresholded[4] = {false, false, false, false};
  auto threshold = [&](int i) {
    if (thresholded[i]) return;
    Side& side = sides[i];
    side.contrast = SideThreshold(grey, side.p, side.u, side.n, side.length, side.outside,
                                  side.inside, dark_is_ink, &side.threshold, &side.range);
    thresholded[i] = true;
  };
  auto solid = [&](int i) {
    if (!looked[i]) {
      threshold(i);
      float a = 0, b = 0;
      coarse[i] = ScanSide(grey, sides[i], kCoarseScans, dark_is_ink, &steps, &a, &b);
      looked[i] = true;
    }
    return coarse[i] >= kMinCoarseSolid;
  };
  if (!solid(0) && !solid(2)) return false;
  bool pair = false;
  for (int j = 0; j < 4 && !pair; ++j) pair = solid(j) && solid((j + 1) % 4);
  if (!pair) return false;
  // Before the fine fit, which costs most: some L that passed the coarse
  // look must face two timing sides that alternate. Most letters and
  // words of print end here.
  int runs[4] = {-1, -1, -1, -1};
  auto alternates = [&](int i) {
    if (runs[i] < 0) {
      threshold(i);
      runs[i] = TimingRuns(grey, sides[i], dark_is_ink, kMinTimingRuns);
    }
    return runs[i] >= kMinTimingRuns;
  };
  bool timing = false;
  for (int j = 0; j < 4 && !timing; ++j)
    timing = solid(j) && solid((j + 1) % 4) && alternates((j + 2) % 4) && alternates((j + 3) % 4);
  if (!timing) return false;
  for (int i = 0; i < 4; ++i) threshold(i);

  Line lines[4];
  for (int i = 0; i < 4; ++i) {
    const Side& side = sides[i];
    // Scans half a module apart on the smaller symbols' timing sides.
    const int scans = std::max(8, std::min(kMaxScans, static_cast<int>(side.length / 1.5f)));
    float a = 0, b = 0;
    out->solidity[i] = ScanSide(grey, side, scans, dark_is_ink, &steps, &a, &b);
    if (out->solidity[i] <= 0) return false;
    const Vec2 q0 = side.p + side.n * a;
    const Vec2 q1 = side.p + side.u * side.length + side.n * (a + b * side.length);
    const Vec2 dir = q1 - q0;
    const float len = Length(dir);
    if (len < 1e-3f) return false;
    lines[i].normal = {dir.y / len, -dir.x / len};
    lines[i].offset = Dot(lines[i].normal, q0);
  }
  if (!HasSolidPair(out->solidity, kMinSolid)) return false;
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
