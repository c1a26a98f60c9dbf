#include "barcode/datamatrix/dm_locator_prefilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quillon {
namespace datamatrix {

namespace {

// Share of a side's places on its line for the side to pass as solid.
const float kMinSolidMask = 0.5f;

}  // namespace

bool LocatorPrefilter::HasSolidCorner(const std::vector<uint8_t>& mask, int width, int height,
                                      const Quad& q, float* shares) {
  float shortest = 1e9f;
  for (int i = 0; i < 4; ++i)
    shortest = std::min(shortest, Length(q.corner[(i + 1) % 4] - q.corner[i]));
  // A stray blob on the region's outline may hold the rectangle off the L
  // by a module, and in perspective a side leans away from the rectangle.
  const float depth = std::max(1.5f, std::min(12.0f, 0.2f * shortest));
  const int kSamples = 20;
  float share[4];
  for (int i = 0; i < 4; ++i) {
    const Vec2 p = q.corner[i], d = q.corner[(i + 1) % 4] - p;
    const float length = Length(d);
    if (length < 1) return false;
    const Vec2 u = d * (1.f / length);
    const Vec2 inward = {-u.y, u.x};
    float first[kSamples];
    for (int k = 0; k < kSamples; ++k) {
      const Vec2 base = p + u * (length * (0.1f + 0.8f * (k + 0.5f) / kSamples));
      first[k] = -1;
      for (float s = 0.5f; s <= depth; s += 0.5f) {
        const Vec2 at = base + inward * s;
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        if (x >= 0 && y >= 0 && x < width && y < height &&
            mask[static_cast<size_t>(y) * width + x]) {
          first[k] = s;
          break;
        }
      }
    }
    float halves[2];
    for (int hh = 0; hh < 2; ++hh) {
      float v[kSamples / 2];
      for (int k = 0; k < kSamples / 2; ++k) {
        const float f = first[hh * kSamples / 2 + k];
        v[k] = f < 0 ? 1e6f : f;
      }
      std::nth_element(v, v + kSamples / 4, v + kSamples / 2);
      halves[hh] = v[kSamples / 4];
    }
    int on = 0;
    for (int k = 0; k < kSamples; ++k) {
      const float expected =
          halves[0] + (halves[1] - halves[0]) * (k - kSamples / 4 + 0.5f) / (kSamples / 2);
      if (first[k] >= 0 && std::fabs(first[k] - expected) <= 1.5f) ++on;
    }
    share[i] = static_cast<float>(on) / kSamples;
    if (shares != nullptr) shares[i] = share[i];
  }
  for (int i = 0; i < 4; ++i)
    if (share[i] >= kMinSolidMask && share[(i + 1) % 4] >= kMinSolidMask) return true;
  return false;
}

}  // namespace datamatrix
}  // namespace quillon
