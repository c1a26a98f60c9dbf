// A cheap look at a region's rectangle before the edge fit: does the
// region's outline run straight along two neighbouring sides, as the solid
// L of a Data Matrix symbol does?
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_PREFILTER_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_PREFILTER_H_

#include <cstdint>
#include <vector>

#include "barcode/datamatrix/dm_locator_geometry.h"

namespace quillon {
namespace datamatrix {

class LocatorPrefilter {
 public:
  // For each side of the rectangle `q` (mask pixels), the depth of the
  // first foreground pixel inside, at places along the side, is compared
  // with the line through the medians of the side's two halves. True when
  // two neighbouring sides are mostly on their lines. Loose on purpose:
  // the edge fit judges the sides properly. `shares`, when given, gets the
  // four sides' shares.
  static bool HasSolidCorner(const std::vector<uint8_t>& mask, int width, int height,
                             const Quad& q, float* shares = nullptr);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_PREFILTER_H_
