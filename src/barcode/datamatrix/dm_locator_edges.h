// Fits the four outer sides of a symbol to the grey frame: scans across
// each side of a rough rectangle from just outside it inwards, takes the
// first light-to-dark step with sub-pixel accuracy and fits a line to the
// steps of the outermost straight run (the whole side on a solid side, the
// dark modules on a timing side). A coarse look at a dozen scans a side
// comes first and turns away regions without two solid neighbouring sides.
#ifndef VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_EDGES_H_
#define VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_EDGES_H_

#include "barcode/datamatrix/dm_locator_geometry.h"

namespace quillon {
namespace datamatrix {

struct FittedQuad {
  Quad quad;              // clockwise; side i runs from corner i to corner i + 1
  float solidity[4] = {}; // share of scans on side i that lie on its line
};

class LocatorEdges {
 public:
  // rough: a clockwise rectangle near the symbol. `dark_is_ink`: false for
  // light-on-dark symbols. False when a side yields no line.
  static bool Fit(const Pix& grey, const Quad& rough, bool dark_is_ink, FittedQuad* out);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DM_LOCATOR_EDGES_H_
