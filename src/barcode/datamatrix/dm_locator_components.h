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

class LocatorComponents {
 public:
  // mask: width * height bytes, non-zero foreground. Appends at most
  // `max_candidates` regions whose size and shape could be a symbol's,
  // largest first.
  static void Find(const std::vector<uint8_t>& mask, int width, int height, int max_candidates,
                   std::vector<RegionCandidate>* out);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_COMPONENTS_H_
