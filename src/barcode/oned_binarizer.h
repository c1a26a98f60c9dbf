// Binarizes one line of a grey frame into runs, with a threshold taken from
// the line's own 32-bucket histogram.
#ifndef VISTREL_BARCODE_ONED_BINARIZER_H_
#define VISTREL_BARCODE_ONED_BINARIZER_H_

#include "barcode/image_row.h"
#include "barcode/pix.h"

namespace quillon {

class OnedBinarizer {
 public:
  explicit OnedBinarizer(Pix* pix) : pix(pix) {}
  int Width() const { return pix->width; }
  int Height() const { return pix->height; }
  // Binarizes row index (column index when column is true) into row. False
  // when the line has too little contrast, or is shorter than 3 pixels.
  bool GetBlackRow(int index, bool column, ImageRow* row) const;

  Pix* pix;  // not owned
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_BINARIZER_H_
