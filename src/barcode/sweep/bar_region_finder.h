// Places of a frame that look like bars: cells whose gradients are strong
// and point one way, grouped with neighbours of the same orientation.
#ifndef VISTREL_BARCODE_SWEEP_BAR_REGION_FINDER_H_
#define VISTREL_BARCODE_SWEEP_BAR_REGION_FINDER_H_

#include <vector>

#include "barcode/pix.h"

namespace quillon {

// A group of bar-like cells. (ux, uy) is the unit vector across the bars
// (the direction a scan line takes); the extents are measured from the
// centre along it (across) and along the bars (along), in frame pixels.
struct BarRegion {
  float cx;
  float cy;
  float ux;
  float uy;
  float across_min;
  float across_max;
  float along_min;
  float along_max;
  int cells;
  float score;
};

class BarRegionFinder {
 public:
  // At most max_regions regions, best first. Frames below 2 pixels a side
  // give none.
  static std::vector<BarRegion> Find(const Pix& grey, int max_regions);
  // The cell side in pixels used for a frame of that size.
  static int CellSize(int width, int height);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_SWEEP_BAR_REGION_FINDER_H_
