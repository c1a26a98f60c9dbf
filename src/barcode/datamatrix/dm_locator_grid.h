// Reads a symbol inside a fitted quadrilateral: tries the four places of
// the solid corner and the symbol sizes whose modules fit the sides,
// scores each by its finder and timing modules and decodes the best.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_GRID_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_GRID_H_

#include "barcode/datamatrix/dm_locator_edges.h"
#include "barcode/pix.h"
#include "barcode/result.h"

namespace quillon {
namespace datamatrix {

class LocatorGrid {
 public:
  // True with `result` holding the symbol; false leaves it untouched.
  static bool Read(const Pix& grey, const FittedQuad& fitted, bool dark_is_ink, Result* result);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_GRID_H_
