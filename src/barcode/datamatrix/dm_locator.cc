#include "barcode/datamatrix/dm_locator.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "barcode/datamatrix/dm_locator_components.h"
#include "barcode/datamatrix/dm_locator_edges.h"
#include "barcode/datamatrix/dm_locator_geometry.h"
#include "barcode/datamatrix/dm_locator_grid.h"
#include "barcode/datamatrix/dm_locator_prefilter.h"
#include "barcode/datamatrix/dm_locator_threshold.h"

namespace quillon {

namespace {

using datamatrix::FittedQuad;
using datamatrix::Quad;
using datamatrix::RegionCandidate;
using datamatrix::Vec2;

// Regions examined per pass, largest first; fewer for light ink, which is
// rarer.
const int kMaxRegions = 16;
const int kMaxLightRegions = 10;
const int kMaxCloserRegions = 6;
// Grey levels a pixel must lie beyond its window mean to be foreground.
const int kMaskOffset = 5;
// Frames at least this many pixels a side are searched at half size.
const int kHalfSizeFrom = 400;
// Closer looks at full size after a half-size search, and the largest
// region (frame pixels) that gets one: beyond it modules keep enough
// pixels at half size.
const int kMaxZooms = 1;
const float kMaxZoomSide = 160;
// … and the share of its scans that two neighbouring sides of the fitted L
// must both have on their lines. A symbol's solid L stays unbroken at half
// size however small its modules (only the modules inside blur together);
// an L pieced together from a texture is broken along its sides.
const float kMinZoomSolid = 0.85f;

// Whether two neighbouring sides of the fitted quad both have `least` of
// their scans on their lines.
bool HasUnbrokenL(const FittedQuad& fitted, float least) {
  for (int j = 0; j < 4; ++j) {
    if (fitted.solidity[j] >= least && fitted.solidity[(j + 1) % 4] >= least) return true;
  }
  return false;
}

// One search of `grey`; true with `result` filled. On a half-size search,
// `zooms` collects the frame boxes (x0, y0, x1, y1) of small regions whose
// sides fitted as an L but did not read, for a closer look.
bool Search(const Pix& grey, bool closer, std::vector<int>* zooms, Result* result) {
  // Large frames are searched on their half-size copy: the smallest
  // symbols worth finding there still keep two pixels a module.
  const bool half = std::min(grey.width, grey.height) >= kHalfSizeFrom;
  const datamatrix::LocatorThreshold threshold(grey, half);
  const int w = threshold.width(), h = threshold.height();
  const float scale = static_cast<float>(threshold.scale());
  std::vector<uint8_t> mask, light;
  bool haveLight = false;
  std::vector<RegionCandidate> regions;
  // The passes, cheapest and likeliest first. Small frames (crops around
  // one symbol) are cheap, so they get more looks: the broad window, then
  // the wide-window mask that keeps clusters of dark modules whole, then
  // the fine window, which keeps a symbol apart from a rim close by.
  struct Pass {
    bool dark_is_ink;
    bool wide;
    int radius;
  };
  const int fine = threshold.FineRadius(), broad = threshold.BroadRadius();
  const Pass halfPasses[] = {{true, false, fine}, {false, false, fine}};
  const Pass smallPasses[] = {
      {true, false, broad}, {false, false, broad}, {true, true, broad}, {true, false, fine}};
  // A closer look around a region of a large frame: dark ink only.
  const Pass closerPasses[] = {{true, false, broad}, {true, false, fine}};
  const Pass* passes = closer ? closerPasses : half ? halfPasses : smallPasses;
  const int count = closer ? (fine != broad ? 2 : 1) : half ? 2 : (fine != broad ? 4 : 3);
  const int maxRegions = closer ? kMaxCloserRegions : kMaxRegions;
  for (int i = 0; i < count; ++i) {
    const Pass& pass = passes[i];
    const bool dark_is_ink = pass.dark_is_ink;
    // A dark pass followed by the light pass of the same window makes both
    // masks at once.
    const Pass* next = i + 1 < count ? &passes[i + 1] : nullptr;
    if (!dark_is_ink && haveLight) {
      mask.swap(light);
      haveLight = false;
    } else if (dark_is_ink && !pass.wide && next != nullptr && !next->dark_is_ink && !next->wide &&
               next->radius == pass.radius) {
      threshold.Masks(pass.radius, kMaskOffset, &mask, &light);
      haveLight = true;
    } else {
      threshold.Mask(!dark_is_ink, pass.wide, pass.radius, kMaskOffset, &mask);
    }
    regions.clear();
    datamatrix::LocatorComponents::Find(mask, w, h, dark_is_ink ? maxRegions : kMaxLightRegions,
                                        &regions);
    for (const RegionCandidate& region : regions) {
      if (!datamatrix::LocatorPrefilter::HasSolidCorner(mask, w, h, region.rectangle)) continue;
      // To frame pixels; from the half-size mask, a mask pixel wider all
      // round, as the halving may have shaved the outline.
      Quad rough = region.rectangle;
      if (half) {
        Vec2 centre;
        for (const Vec2& c : rough.corner) centre = centre + c * 0.25f;
        for (Vec2& c : rough.corner) {
          const Vec2 d = c - centre;
          const float length = datamatrix::Length(d);
          c = (centre + d * ((length + 1.4f) / std::max(length, 1.f))) * scale;
        }
      }
      FittedQuad fitted;
      if (!datamatrix::LocatorEdges::Fit(grey, rough, dark_is_ink, &fitted)) continue;
      Result found;
      if (datamatrix::LocatorGrid::Read(grey, fitted, dark_is_ink, &found)) {
        *result = found;
        return true;
      }
      // An L was found but not read: worth a closer look.
      if (!half || zooms == nullptr || zooms->size() >= 4 * kMaxZooms) continue;
      if (!HasUnbrokenL(fitted, kMinZoomSolid)) continue;
      float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
      for (const Vec2& c : rough.corner) {
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x);
        y1 = std::max(y1, c.y);
      }
      if (std::max(x1 - x0, y1 - y0) > kMaxZoomSide) continue;
      // Room for the rim and the light around the symbol.
      const float margin = 0.3f * std::max(x1 - x0, y1 - y0) + 8;
      zooms->push_back(std::max(0, static_cast<int>(x0 - margin)));
      zooms->push_back(std::max(0, static_cast<int>(y0 - margin)));
      zooms->push_back(std::min(grey.width, static_cast<int>(x1 + margin) + 1));
      zooms->push_back(std::min(grey.height, static_cast<int>(y1 + margin) + 1));
    }
  }
  return false;
}

}  // namespace

void DataMatrixLocator::Decode(const Pix& grey, const Pix* binary, Result* result) {
  (void)binary;
  result->Clear();
  if (grey.depth != 8 || grey.data == nullptr || grey.width < 14 || grey.height < 14 ||
      grey.stride < grey.width)
    return;
  std::vector<int> zooms;
  Result found;
  if (Search(grey, false, &zooms, &found)) {
    *result = found;
    return;
  }
  // Small symbols in a large frame keep only two or three pixels a module
  // at half size: a closer look at full size around the likeliest regions.
  for (size_t i = 0; i + 3 < zooms.size(); i += 4) {
    const int x0 = zooms[i], y0 = zooms[i + 1], x1 = zooms[i + 2], y1 = zooms[i + 3];
    if (x1 - x0 < 14 || y1 - y0 < 14) continue;
    const Pix crop{8, x1 - x0, y1 - y0, grey.stride,
                   grey.data + static_cast<size_t>(y0) * grey.stride + x0};
    if (!Search(crop, true, nullptr, &found)) continue;
    for (ResultPoint& p : found.points) {
      p.x += static_cast<float>(x0);
      p.y += static_cast<float>(y0);
    }
    *result = found;
    return;
  }
}

}  // namespace quillon
