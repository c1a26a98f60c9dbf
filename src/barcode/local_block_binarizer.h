// The block-wise threshold that turns a grey frame into the 1-bit image the
// two-dimensional readers search.
#ifndef VISTREL_BARCODE_LOCAL_BLOCK_BINARIZER_H_
#define VISTREL_BARCODE_LOCAL_BLOCK_BINARIZER_H_

#include "barcode/pix.h"

namespace quillon {

class LocalBlockBinarizer {
 public:
  // A new 1-bit Pix of the grey frame's size, or null when it is narrower
  // or lower than 40 pixels. The caller frees the data array (array delete)
  // and then the record (delete); FreePix does both. Runs the NEON twin
  // (barcode/neon/local_block_binarizer_neon.h) where UseNeonKernels() says
  // so.
  static Pix* Binarize(Pix* grey);
  // The same with the form chosen by the caller: the scalar reference
  // (neon false) or the NEON twin, which gives the identical image.
  static Pix* Binarize(Pix* grey, bool neon);
  static void FreePix(Pix* pix);
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_LOCAL_BLOCK_BINARIZER_H_
