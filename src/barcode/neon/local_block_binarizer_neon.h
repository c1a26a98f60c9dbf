// NEON twin of the block-wise binarizer (barcode/local_block_binarizer.h).
#ifndef VISTREL_BARCODE_NEON_LOCAL_BLOCK_BINARIZER_NEON_H_
#define VISTREL_BARCODE_NEON_LOCAL_BLOCK_BINARIZER_NEON_H_

#include "barcode/pix.h"

namespace quillon {

// LocalBlockBinarizer::Binarize built with vector kernels: byte for byte
// the same 1-bit image as the scalar reference, for every size. Block
// ranges and sums are taken 16 columns at a time; a block's sum is only
// formed when the block is not flat, the only case that uses it; and a
// whole block whose threshold lies at or below its darkest pixel stays
// white (its bytes are already zero), one whose threshold lies above its
// lightest pixel turns black, without comparing its pixels.
Pix* BinarizeNEON(Pix* grey);

}  // namespace quillon

#endif  // VISTREL_BARCODE_NEON_LOCAL_BLOCK_BINARIZER_NEON_H_
