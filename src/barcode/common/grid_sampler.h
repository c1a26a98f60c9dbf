// Reads one value per module of a located symbol from a 1-bit image.
#ifndef VISTREL_BARCODE_COMMON_GRID_SAMPLER_H_
#define VISTREL_BARCODE_COMMON_GRID_SAMPLER_H_

#include <vector>

#include "barcode/common/perspective_transform.h"
#include "barcode/pix.h"

namespace quillon {

class GridSampler {
 public:
  // `transform` maps module-grid coordinates (module (x, y) covers the unit
  // square at (x, y)) to pixels of the 1-bit `image`. Fills both grids
  // (columns * rows, row-major, 1 = black): read at the rounded and at the
  // truncated mapped module centres. False when a centre falls outside.
  static bool SampleGrid(Pix* image, int columns, int rows, const PerspectiveTransform& transform,
                         std::vector<unsigned char>* rounded,
                         std::vector<unsigned char>* truncated);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_GRID_SAMPLER_H_
