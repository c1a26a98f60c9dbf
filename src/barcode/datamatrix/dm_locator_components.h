// Connected regions of the locator's foreground mask that could hold a
// symbol, each reduced to its smallest enclosing rectangle.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_COMPONENTS_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_COMPONENTS_H_

#include <cstdint>
#include <vector>

#include "barcode/datamatrix/dm_locator_geometry.h"

namespace quillon {
namespace datamatrix {

struct RegionCandidate {
  Quad rectangle;   // smallest-area rectangle around the region, clockwise
  int pixels = 0;   // foreground pixels of the region
  float fill = 0;   // pixels / rectangle area
};

// The pixel count and bounding box (inclusive) of a region of the mask.
struct RegionBox {
  int pixels = 0;
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// An eight-connected region of the mask with the ends of each of its rows.
struct MaskRegion {
  RegionBox box;
  // Row box.min_y + k: its leftmost foreground pixel and one past its
  // rightmost.
  std::vector<int> left, right;
};

class LocatorComponents {
 public:
  // mask: width * height bytes, non-zero foreground. Appends at most
  // `max_candidates` regions whose size and shape could be a symbol's,
  // largest first.
  static void Find(const std::vector<uint8_t>& mask, int width, int height, int max_candidates,
                   std::vector<RegionCandidate>* out);

  // The labelling under Find: appends the `max_regions` largest regions
  // big enough for a symbol and not solid blotches, by pixel count, ties
  // in raster order of their first pixel.
  static void LargestRegions(const std::vector<uint8_t>& mask, int width, int height,
                             int max_regions, std::vector<MaskRegion>* out);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_COMPONENTS_H_
