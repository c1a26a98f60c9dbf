#include "barcode/qrcode/second_look.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "barcode/local_block_binarizer.h"
#include "barcode/qrcode/decoder.h"
#include "barcode/qrcode/detector.h"
#include "barcode/qrcode/finder_pattern_detector.h"

namespace quillon {
namespace {

using qrcode::FinderCandidate;
using qrcode::FinderPatterns;

// Candidates weighed, triples tried per image, sizes tried per triple.
const size_t kMaxCandidates = 12;
const size_t kMaxTriples = 16;
// Frames whose shorter side is at least this long are also searched at
// half size.
const int kHalfSizeFrom = 480;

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
  triple->score = std::fabs(lp - lq) / std::max(lp, lq) + std::fabs(cosine) +
                  (largest - smallest) / largest;
  return true;
}

// Samples and decodes the symbol the triple outlines, at the estimated size
// and the sizes one version either side.
bool DecodeTriple(Pix* image, const Triple& triple, Result* result) {
  const int version = static_cast<int>(std::lround((triple.modules - 17.0f) / 4.0f));
  for (int shift : {0, -1, 1}) {
    const int v = version + shift;
    if (v < 1 || v > 40) continue;
    qrcode::DetectorResult detected;
    if (!qrcode::Detector::DetectWith(image, triple.patterns, 17 + 4 * v, &detected)) continue;
    if (!qrcode::Decoder::Decode(&detected.roundedBits, detected.dimension, result) &&
        !qrcode::Decoder::Decode(&detected.truncatedBits, detected.dimension, result)) {
      continue;
    }
    if (result->text.empty()) continue;
    result->points = detected.points;
    return true;
  }
  result->Clear();
  return false;
}

// Every plausible triple among the best-confirmed candidates of one image,
// most symbol-like first, until one decodes.
bool SearchImage(Pix* image, Result* result) {
  std::vector<FinderCandidate> candidates;
  qrcode::FinderPatternDetector::FindCandidates(image, &candidates);
  if (candidates.size() < 3) return false;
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
    if (DecodeTriple(image, t, result)) return true;
  }
  return false;
}

// The frame at half size, each pixel the mean of a 2 × 2 block.
std::vector<unsigned char> HalfSize(const Pix& grey, int* width, int* height) {
  *width = grey.width / 2;
  *height = grey.height / 2;
  std::vector<unsigned char> half(static_cast<size_t>(*width) * *height);
  for (int y = 0; y < *height; ++y) {
    const unsigned char* a = grey.data + static_cast<size_t>(2 * y) * grey.stride;
    const unsigned char* b = a + grey.stride;
    unsigned char* out = half.data() + static_cast<size_t>(y) * *width;
    for (int x = 0; x < *width; ++x) {
      out[x] = static_cast<unsigned char>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    }
  }
  return half;
}

struct PixDeleter {
  void operator()(Pix* pix) const { LocalBlockBinarizer::FreePix(pix); }
};

}  // namespace

void QrcodeSecondLook::Decode(const Pix& grey, const Pix* binary, Result* result) {
  result->Clear();
  if (binary != nullptr && SearchImage(const_cast<Pix*>(binary), result)) return;
  if (std::min(grey.width, grey.height) < kHalfSizeFrom) return;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> half = HalfSize(grey, &width, &height);
  Pix small{8, width, height, width, half.data()};
  std::unique_ptr<Pix, PixDeleter> halfBinary(LocalBlockBinarizer::Binarize(&small));
  if (halfBinary == nullptr || !SearchImage(halfBinary.get(), result)) return;
  // Back to the frame's pixels: a half-size pixel centre (x, y) is the
  // frame's point 2x + 0.5, 2y + 0.5.
  for (ResultPoint& p : result->points) {
    p.x = 2.0f * p.x + 0.5f;
    p.y = 2.0f * p.y + 0.5f;
  }
}

}  // namespace quillon
