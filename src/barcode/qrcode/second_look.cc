#include "barcode/qrcode/second_look.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "barcode/common/half_size.h"
#include "barcode/common/perspective_transform.h"
#include "barcode/local_block_binarizer.h"
#include "barcode/qrcode/alignment_grid.h"
#include "barcode/qrcode/decoder.h"
#include "barcode/qrcode/detector.h"
#include "barcode/qrcode/finder_pattern_detector.h"
#include "barcode/qrcode/format_information.h"
#include "barcode/qrcode/qr_version_tables.h"
#include "barcode/qrcode/version.h"

namespace quillon {
namespace {

using qrcode::FinderCandidate;
using qrcode::FinderPatterns;

// Candidates weighed, triples tried per image, sizes tried per triple.
const size_t kMaxCandidates = 12;
const size_t kMaxTriples = 16;
// Candidates paired when a third finder pattern is looked for.
const size_t kMaxPairCandidates = 5;
// Modules sampled per frame at most, over every triple and size tried:
// about forty tries at version 10, six at version 40.
const long kModuleReads = 360000;
// Frames whose shorter side is at least this long are also searched at
// half size.
const int kHalfSizeFrom = 720;

struct Triple {
  FinderPatterns patterns;
  float modules;  // centre-to-centre modules plus 7: the estimated side
  float score;    // lower is more like a symbol's three corners
};

float Length(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// The three candidates as a symbol's corners: the one facing the longest
// side is the top-left; the turn from top-right to bottom-left is clockwise
// on the image (y down). False when they cannot be: module sizes too far
// apart, sides unequal or the corner far from square, or too close together.
bool AsCorners(const FinderCandidate& a, const FinderCandidate& b, const FinderCandidate& c,
               Triple* triple) {
  const float smallest = std::min({a.moduleSize, b.moduleSize, c.moduleSize});
  const float largest = std::max({a.moduleSize, b.moduleSize, c.moduleSize});
  if (!(smallest > 0.0f) || largest > 1.8f * smallest) return false;
  const float ab = Length(a.x - b.x, a.y - b.y);
  const float bc = Length(b.x - c.x, b.y - c.y);
  const float ca = Length(c.x - a.x, c.y - a.y);
  const FinderCandidate* corner = &c;
  const FinderCandidate* p = &a;
  const FinderCandidate* q = &b;
  if (bc >= ab && bc >= ca) {
    corner = &a;
    p = &b;
    q = &c;
  } else if (ca >= ab && ca >= bc) {
    corner = &b;
    p = &c;
    q = &a;
  }
  const float px = p->x - corner->x, py = p->y - corner->y;
  const float qx = q->x - corner->x, qy = q->y - corner->y;
  const float lp = Length(px, py);
  const float lq = Length(qx, qy);
  const float module = (a.moduleSize + b.moduleSize + c.moduleSize) / 3.0f;
  // At least version 1: 14 modules between centres.
  if (std::min(lp, lq) < 12.0f * module) return false;
  if (std::max(lp, lq) > 1.6f * std::min(lp, lq)) return false;
  const float cosine = (px * qx + py * qy) / (lp * lq);
  if (std::fabs(cosine) > 0.45f) return false;
  const bool clockwise = px * qy - py * qx > 0.0f;
  const FinderCandidate& topRight = clockwise ? *p : *q;
  const FinderCandidate& bottomLeft = clockwise ? *q : *p;
  FinderPatterns& f = triple->patterns;
  f.topLeft = {corner->x, corner->y, corner->moduleSize};
  f.topRight = {topRight.x, topRight.y, topRight.moduleSize};
  f.bottomLeft = {bottomLeft.x, bottomLeft.y, bottomLeft.moduleSize};
  f.bottomRight = {topRight.x - corner->x + bottomLeft.x, topRight.y - corner->y + bottomLeft.y};
  triple->modules = (lp + lq) / 2.0f / module + 7.0f;
  triple->score =
      std::fabs(lp - lq) / std::max(lp, lq) + std::fabs(cosine) + (largest - smallest) / largest;
  return true;
}

// For each version from 7 on, how many bits the version-information blocks
// beside the top-right and the bottom-left finder pattern differ from its
// word at best: each block read in module steps from the nearest finder
// centre along the triple's sides (its places from that centre are the same
// at every version), at the triple's mean module size and an eighth smaller
// and larger (perspective changes the module size across a symbol), at the
// points and half a pixel on. A few hundred pixels read, where sampling a
// symbol of those versions reads thousands.
void VersionDistances(const Pix* image, const Triple& triple, int distances[41]) {
  std::fill(distances, distances + 41, 18);
  const FinderPatterns& f = triple.patterns;
  const float span = triple.modules - 7.0f;
  const float ux = (f.topRight.x - f.topLeft.x) / span;
  const float uy = (f.topRight.y - f.topLeft.y) / span;
  const float vx = (f.bottomLeft.x - f.topLeft.x) / span;
  const float vy = (f.bottomLeft.y - f.topLeft.y) / span;
  for (int block = 0; block < 2; ++block) {
    // The top-right block is columns d - 11 … d - 9 of rows 0 … 5, the
    // bottom-left one the same turned over the diagonal; both read from the
    // sixth line along the block and from its inner column on.
    const FinderPatterns::Centre& c = block == 0 ? f.topRight : f.bottomLeft;
    const float ax = block == 0 ? ux : vx, ay = block == 0 ? uy : vy;  // across, away from it
    const float bx = block == 0 ? vx : ux, by = block == 0 ? vy : uy;  // along
    for (float scale : {1.0f, 0.88f, 1.12f}) {
      for (float shift : {0.0f, 0.5f}) {
        int bits = 0;
        for (int along = 2; along >= -3; --along) {
          for (int across = -5; across >= -7; --across) {
            const float x = c.x + scale * (across * ax + along * bx) + shift;
            const float y = c.y + scale * (across * ay + along * by) + shift;
            bits = (bits << 1) | (BlackAtPoint(image, x, y) ? 1 : 0);
          }
        }
        for (int v = 7; v <= 40; ++v) {
          distances[v] = std::min(
              distances[v], qrcode::FormatInformation::NumBitsDiffering(
                                bits, qrcode::kVersionInformation[v - 7]));
        }
      }
    }
  }
}

// The least share of the fixed modules that a grid must read as every
// symbol has them before the whole grid is sampled and decoded: of the
// finder patterns and their separators, read through the three centres
// alone, and below version 7 also of the timing patterns, read through the
// located grid. Symbols that decode read nearly all of them, a triple of
// finder-like marks in a texture about half. From version 7 on the timing
// patterns are left out: a large symbol that only the sampling in pieces
// reads may be bent away from the single transform in its middle.
const float kFinderAgreement = 0.65f;
const float kFixedAgreement = 0.7f;

// The mean over the finder patterns, their separators and, with `timing`,
// the timing patterns of the share of their modules that the grid of n
// modules a side mapped by `t` reads as they must be, each module read at
// its centre and half a pixel on, the better of the two for each kind.
float FixedPatternAgreement(const Pix* image, const PerspectiveTransform& t, int n, bool timing) {
  const int kinds = timing ? 3 : 2;
  float mean = 0.0f;
  for (int kind = 0; kind < kinds; ++kind) {
    int agree[2] = {0, 0};
    int total = 0;
    auto read = [&](int x, int y, bool black) {
      const float mx = x + 0.5f, my = y + 0.5f;
      const float w = t.a13 * mx + t.a23 * my + t.a33;
      if (w == 0.0f) return;
      const float px = (t.a11 * mx + t.a21 * my + t.a31) / w;
      const float py = (t.a12 * mx + t.a22 * my + t.a32) / w;
      agree[0] += BlackAtPoint(image, px, py) == black;
      agree[1] += BlackAtPoint(image, px + 0.5f, py + 0.5f) == black;
      ++total;
    };
    if (kind == 0) {
      // The finder patterns: dark but for the light ring two modules out.
      const int left[3] = {0, n - 7, 0};
      const int top[3] = {0, 0, n - 7};
      for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < 7; ++y) {
          for (int x = 0; x < 7; ++x) {
            read(left[k] + x, top[k] + y, std::max(std::abs(x - 3), std::abs(y - 3)) != 2);
          }
        }
      }
    } else if (kind == 1) {
      // The light separators on the inner sides of the finder patterns.
      for (int i = 0; i < 8; ++i) {
        read(i, 7, false);
        read(7, i, false);
        read(n - 1 - i, 7, false);
        read(n - 8, i, false);
        read(i, n - 8, false);
        read(7, n - 1 - i, false);
      }
    } else {
      // The timing patterns, dark on even modules.
      for (int i = 8; i < n - 8; ++i) {
        read(i, 6, (i & 1) == 0);
        read(6, i, (i & 1) == 0);
      }
    }
    if (total > 0) mean += static_cast<float>(std::max(agree[0], agree[1])) / total / kinds;
  }
  return mean;
}

// The grid of n modules a side through the three finder centres, the
// fourth corner completing the parallelogram: what the detector builds when
// it finds no alignment pattern.
bool ThroughCentres(const FinderPatterns& f, int n, PerspectiveTransform* t) {
  const float d = n - 3.5f;
  return PerspectiveTransform::QuadrilateralToQuadrilateral(
      3.5f, 3.5f, d, 3.5f, d, d, 3.5f, d, f.topLeft.x, f.topLeft.y, f.topRight.x, f.topRight.y,
      f.topRight.x - f.topLeft.x + f.bottomLeft.x, f.topRight.y - f.topLeft.y + f.bottomLeft.y,
      f.bottomLeft.x, f.bottomLeft.y, t);
}

// The n × n grid with rows and columns swapped: a symbol seen in a mirror
// (printed on the back of a clear label, or in a front camera's mirrored
// picture), whose finder patterns look the same as the symbol's, reads
// right this way.
std::vector<unsigned char> Transposed(const std::vector<unsigned char>& bits, int n) {
  std::vector<unsigned char> out(bits.size());
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      out[static_cast<size_t>(x) * n + y] = bits[static_cast<size_t>(y) * n + x];
    }
  }
  return out;
}

// Samples and decodes the symbol the triple outlines, at the estimated size
// and the sizes one version either side, while the frame's budget of module
// reads lasts (three grids of a size: rounded, truncated, in pieces, then
// the three as in a mirror). A size
// from version 7 on is tried only when one of its version-information
// blocks reads as the decoder would accept, a smaller one only when its
// located grid shows the fixed patterns: a triple of finder-like marks in a
// texture passes either seldom, and costs no sampling then.
bool DecodeTriple(Pix* image, const Triple& triple, long* budget, Result* result) {
  const int version = static_cast<int>(std::lround((triple.modules - 17.0f) / 4.0f));
  int distances[41] = {};
  if (version + 1 >= 7) VersionDistances(image, triple, distances);
  for (int shift : {0, -1, 1}) {
    const int v = version + shift;
    if (v < 1 || v > 40) continue;
    if (v >= 7 && distances[v] > qrcode::Version::kMaxCorrectableBits) continue;
    const long cost = 3L * (17 + 4 * v) * (17 + 4 * v);
    if (cost > *budget) continue;
    *budget -= cost;
    const int n = 17 + 4 * v;
    PerspectiveTransform affine;
    if (!ThroughCentres(triple.patterns, n, &affine) ||
        FixedPatternAgreement(image, affine, n, false) < kFinderAgreement) {
      continue;
    }
    qrcode::SymbolLocation location;
    if (!qrcode::Detector::Locate(image, triple.patterns, n, &location)) continue;
    if (v < 7 && FixedPatternAgreement(image, location.transform, n, true) < kFixedAgreement) {
      continue;
    }
    qrcode::DetectorResult detected;
    if (!qrcode::Detector::Sample(image, triple.patterns, location, &detected)) continue;
    // The decoder unmasks the grid it reads in place: the mirror images are
    // taken first.
    std::vector<std::vector<unsigned char>> mirrored = {Transposed(detected.roundedBits, n),
                                                        Transposed(detected.truncatedBits, n)};
    std::vector<unsigned char> pieces;
    bool read = qrcode::Decoder::Decode(&detected.roundedBits, n, result) ||
                qrcode::Decoder::Decode(&detected.truncatedBits, n, result);
    if (!read && qrcode::AlignmentGrid::Sample(image, detected, &pieces)) {
      mirrored.push_back(Transposed(pieces, n));
      read = qrcode::Decoder::Decode(&pieces, n, result);
    }
    for (size_t i = 0; i < mirrored.size() && !read; ++i) {
      read = qrcode::Decoder::Decode(&mirrored[i], n, result);
    }
    if (!read || result->text.empty()) continue;
    result->points = detected.points;
    return true;
  }
  result->Clear();
  return false;
}

// A finder pattern where two found ones say a third must be: moved onto the
// centre of the dark core near (x, y) (the mean of the dark pixels within
// one and a half modules, three times), then accepted when, in the four
// directions of the symbol's sides (dx, dy one of them), two modules out is
// light and somewhere from two and a half to three and a half modules out
// is dark: the white ring and the black ring around the core.
bool PlaceThird(const Pix* image, float dx, float dy, float module, FinderCandidate* c) {
  const float radius = 1.5f * module;
  for (int pass = 0; pass < 3; ++pass) {
    float sx = 0.0f, sy = 0.0f;
    int count = 0;
    const int r = static_cast<int>(std::ceil(radius));
    for (int oy = -r; oy <= r; ++oy) {
      for (int ox = -r; ox <= r; ++ox) {
        if (ox * ox + oy * oy > radius * radius) continue;
        if (BlackAtPoint(image, c->x + ox, c->y + oy)) {
          sx += static_cast<float>(ox);
          sy += static_cast<float>(oy);
          ++count;
        }
      }
    }
    if (count < 4) return false;
    c->x += sx / count;
    c->y += sy / count;
  }
  // Unit vectors along the sides.
  const float length = Length(dx, dy);
  const float ux = dx / length, uy = dy / length;
  const float directions[4][2] = {{ux, uy}, {-ux, -uy}, {-uy, ux}, {uy, -ux}};
  if (!BlackAtPoint(image, c->x, c->y)) return false;
  for (const auto& d : directions) {
    if (BlackAtPoint(image, c->x + 2.0f * module * d[0], c->y + 2.0f * module * d[1])) return false;
    // The black ring may come out thin where the light changes beside it.
    bool ring = false;
    for (float r = 2.5f; r <= 3.55f && !ring; r += 0.25f) {
      ring = BlackAtPoint(image, c->x + r * module * d[0], c->y + r * module * d[1]);
    }
    if (!ring) return false;
  }
  return true;
}

// Triples made of two candidates and a third finder pattern placed where the
// pair says: the pair a side (the third a quarter turn from either end,
// either way) or the diagonal (the third a quarter turn about its middle).
void TriplesFromPairs(const Pix* image, const std::vector<FinderCandidate>& candidates,
                      std::vector<Triple>* triples) {
  const size_t n = std::min(candidates.size(), kMaxPairCandidates);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const FinderCandidate& a = candidates[i];
      const FinderCandidate& b = candidates[j];
      const float module = (a.moduleSize + b.moduleSize) / 2.0f;
      if (std::max(a.moduleSize, b.moduleSize) > 1.5f * std::min(a.moduleSize, b.moduleSize)) {
        continue;
      }
      const float dx = b.x - a.x, dy = b.y - a.y;
      if (Length(dx, dy) < 12.0f * module) continue;
      const float places[6][2] = {{a.x - dy, a.y + dx},
                                  {a.x + dy, a.y - dx},
                                  {b.x - dy, b.y + dx},
                                  {b.x + dy, b.y - dx},
                                  {(a.x + b.x - dy) / 2, (a.y + b.y + dx) / 2},
                                  {(a.x + b.x + dy) / 2, (a.y + b.y - dx) / 2}};
      for (int k = 0; k < 6; ++k) {
        FinderCandidate third{places[k][0], places[k][1], module, 1.0f};
        // The symbol's sides run along a side pair, and at an eighth of a
        // turn from a diagonal one.
        const bool diagonal = k >= 4;
        const float ax = diagonal ? dx - dy : dx;
        const float ay = diagonal ? dy + dx : dy;
        if (!PlaceThird(image, ax, ay, module, &third)) continue;
        Triple t;
        if (AsCorners(a, b, third, &t)) triples->push_back(t);
      }
    }
  }
}

// Every plausible triple among the best-confirmed candidates of one image,
// most symbol-like first, until one decodes; then triples completed from
// pairs, for a symbol whose third finder pattern the search missed.
bool SearchImage(Pix* image, long* budget, Result* result) {
  std::vector<FinderCandidate> candidates;
  qrcode::FinderPatternDetector::FindCandidates(image, &candidates);
  if (candidates.size() < 2) return false;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const FinderCandidate& a, const FinderCandidate& b) {
                     return a.confirmations > b.confirmations;
                   });
  if (candidates.size() > kMaxCandidates) candidates.resize(kMaxCandidates);
  std::vector<Triple> triples;
  const size_t n = candidates.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      for (size_t k = j + 1; k < n; ++k) {
        Triple t;
        if (AsCorners(candidates[i], candidates[j], candidates[k], &t)) triples.push_back(t);
      }
    }
  }
  std::stable_sort(triples.begin(), triples.end(),
                   [](const Triple& a, const Triple& b) { return a.score < b.score; });
  if (triples.size() > kMaxTriples) triples.resize(kMaxTriples);
  for (const Triple& t : triples) {
    if (DecodeTriple(image, t, budget, result)) return true;
  }
  triples.clear();
  TriplesFromPairs(image, candidates, &triples);
  if (triples.size() > kMaxTriples) triples.resize(kMaxTriples);
  for (const Triple& t : triples) {
    if (DecodeTriple(image, t, budget, result)) return true;
  }
  return false;
}

struct PixDeleter {
  void operator()(Pix* pix) const { LocalBlockBinarizer::FreePix(pix); }
};

}  // namespace

void QrcodeSecondLook::Decode(const Pix& grey, const Pix* binary, Result* result) {
  result->Clear();
  long budget = kModuleReads;
  if (binary != nullptr && SearchImage(const_cast<Pix*>(binary), &budget, result)) return;
  if (std::min(grey.width, grey.height) < kHalfSizeFrom) return;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> half;
  HalveFrame(grey, &half, &width, &height);
  Pix small{8, width, height, width, half.data()};
  std::unique_ptr<Pix, PixDeleter> halfBinary(LocalBlockBinarizer::Binarize(&small));
  if (halfBinary == nullptr || !SearchImage(halfBinary.get(), &budget, result)) return;
  // Back to the frame's pixels: a half-size pixel centre (x, y) is the
  // frame's point 2x + 0.5, 2y + 0.5.
  for (ResultPoint& p : result->points) {
    p.x = 2.0f * p.x + 0.5f;
    p.y = 2.0f * p.y + 0.5f;
  }
}

}  // namespace quillon
