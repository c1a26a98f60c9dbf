#include "barcode/datamatrix/dm_locator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "barcode/datamatrix/dm_locator_components.h"
#include "barcode/datamatrix/dm_locator_edges.h"
#include "barcode/datamatrix/dm_locator_geometry.h"
#include "barcode/datamatrix/dm_locator_grid.h"
#include "barcode/datamatrix/dm_locator_threshold.h"

namespace quillon {

namespace {

using datamatrix::FittedQuad;
using datamatrix::Quad;
using datamatrix::RegionCandidate;
using datamatrix::Vec2;

// Regions examined per polarity, largest first.
const int kMaxRegions = 24;
// Grey levels a pixel must lie beyond its window mean to be foreground.
const int kMaskOffset = 5;
// Share of the mask just inside a side for it to pass as solid.
const float kMinSolidMask = 0.7f;

// For each side of the rough rectangle, the share of places along it with
// foreground within a few pixels inside; true when two neighbouring sides
// are nearly all foreground, as the finder's L is. Cheap, and loose on
// purpose: the edge fit judges the sides properly.
bool HasSolidCorner(const std::vector<uint8_t>& mask, int width, int height, const Quad& q) {
  float shortest = 1e9f;
  for (int i = 0; i < 4; ++i)
    shortest = std::min(shortest, datamatrix::Length(q.corner[(i + 1) % 4] - q.corner[i]));
  // A stray blob on the region's outline may hold the rectangle off the L
  // by a module, and in perspective a side leans away from the rectangle.
  const float depth = std::max(1.5f, std::min(12.0f, 0.2f * shortest));
  float share[4];
  for (int i = 0; i < 4; ++i) {
    const Vec2 p = q.corner[i], d = q.corner[(i + 1) % 4] - p;
    const float length = datamatrix::Length(d);
    if (length < 1) return false;
    const Vec2 u = d * (1.f / length);
    const Vec2 inward = {-u.y, u.x};
    const int samples = 20;
    int hit = 0;
    for (int k = 0; k < samples; ++k) {
      const Vec2 base = p + u * (length * (0.1f + 0.8f * (k + 0.5f) / samples));
      for (float s = 0.5f; s <= depth; s += 0.5f) {
        const Vec2 at = base + inward * s;
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        if (x >= 0 && y >= 0 && x < width && y < height &&
            mask[static_cast<size_t>(y) * width + x]) {
          ++hit;
          break;
        }
      }
    }
    share[i] = static_cast<float>(hit) / samples;
  }
  for (int i = 0; i < 4; ++i)
    if (share[i] >= kMinSolidMask && share[(i + 1) % 4] >= kMinSolidMask) return true;
  return false;
}

}  // namespace

void DataMatrixLocator::Decode(const Pix& grey, const Pix* binary, Result* result) {
  (void)binary;
  result->Clear();
  if (grey.depth != 8 || grey.data == nullptr || grey.width < 14 || grey.height < 14 ||
      grey.stride < grey.width)
    return;
  const datamatrix::LocatorThreshold threshold(grey);
  std::vector<uint8_t> mask;
  std::vector<RegionCandidate> regions;
  for (int polarity = 0; polarity < 2; ++polarity) {
    const bool dark_is_ink = polarity == 0;
    threshold.Mask(!dark_is_ink, kMaskOffset, &mask);
    regions.clear();
    datamatrix::LocatorComponents::Find(mask, grey.width, grey.height, kMaxRegions, &regions);
    for (const RegionCandidate& region : regions) {
      if (!HasSolidCorner(mask, grey.width, grey.height, region.rectangle)) continue;
      FittedQuad fitted;
      if (!datamatrix::LocatorEdges::Fit(grey, region.rectangle, dark_is_ink, &fitted)) continue;
      Result found;
      if (datamatrix::LocatorGrid::Read(grey, fitted, dark_is_ink, &found)) {
        *result = found;
        return;
      }
    }
  }
}

}  // namespace quillon
