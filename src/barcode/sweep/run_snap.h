// A copy of a binarized line whose run widths are rounded to half the narrow
// width around them, after evening out ink spread, so that elements meant to
// be alike measure alike.
#ifndef VISTREL_BARCODE_SWEEP_RUN_SNAP_H_
#define VISTREL_BARCODE_SWEEP_RUN_SNAP_H_

#include "barcode/image_row.h"

namespace quillon {

// out gets the runs of in, bars and spaces first evened out (the narrow bars
// and the narrow spaces made alike), then each rounded to a whole number of
// half narrow widths (at least one), both measured over the runs near it.
// Run 0 and the last run are kept as they are.
void SnapRuns(const ImageRow& in, ImageRow* out);

}  // namespace quillon

#endif  // VISTREL_BARCODE_SWEEP_RUN_SNAP_H_
