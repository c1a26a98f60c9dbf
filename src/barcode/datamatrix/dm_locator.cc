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
// Grey levels a pixel must lie beyond its window mean to be foreground.
const int kMaskOffset = 5;
// Frames at least this many pixels a side are searched at half size.
const int kHalfSizeFrom = 400;

}  // namespace

void DataMatrixLocator::Decode(const Pix& grey, const Pix* binary, Result* result) {
  (void)binary;
  result->Clear();
  if (grey.depth != 8 || grey.data == nullptr || grey.width < 14 || grey.height < 14 ||
      grey.stride < grey.width)
    return;
  // Large frames are searched on their half-size copy: the smallest
  // symbols worth finding there still keep two pixels a module.
  const bool half = std::min(grey.width, grey.height) >= kHalfSizeFrom;
  const datamatrix::LocatorThreshold threshold(grey, half);
  const int w = threshold.width(), h = threshold.height();
  const float scale = static_cast<float>(threshold.scale());
  std::vector<uint8_t> mask;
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
  const Pass* passes = half ? halfPasses : smallPasses;
  const int count = half ? 2 : (fine != broad ? 4 : 3);
  for (int i = 0; i < count; ++i) {
    const Pass& pass = passes[i];
    const bool dark_is_ink = pass.dark_is_ink;
    threshold.Mask(!dark_is_ink, pass.wide, pass.radius, kMaskOffset, &mask);
    regions.clear();
    datamatrix::LocatorComponents::Find(mask, w, h, dark_is_ink ? kMaxRegions : kMaxLightRegions,
                                        &regions);
    for (const RegionCandidate& region : regions) {
      if (!datamatrix::LocatorPrefilter::HasSolidCorner(mask, w, h, region.rectangle)) continue;
      // To frame pixels; from the half-size mask, a mask pixel wider all
      // round, as the halving may have shaved the outline.
      Quad rough = region.rectangle;
      if (threshold.scale() > 1) {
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
        return;
      }
    }
  }
}

}  // namespace quillon
