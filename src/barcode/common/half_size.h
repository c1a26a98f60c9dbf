// A grey frame at half size, each pixel the rounded mean of a 2 x 2 block,
// for the searches that look at large frames at half size.
#ifndef VISTREL_BARCODE_COMMON_HALF_SIZE_H_
#define VISTREL_BARCODE_COMMON_HALF_SIZE_H_

#include <cstdint>
#include <vector>

#include "barcode/pix.h"

namespace quillon {

// Writes the half-size copy of the 8-bit frame grey (width / 2 x height / 2
// pixels, rows without padding) into *half and its size into *width and
// *height; an odd last row or column is left out.
void HalveFrame(const Pix& grey, std::vector<uint8_t>* half, int* width, int* height);

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_HALF_SIZE_H_
