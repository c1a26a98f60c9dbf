// NEON twins of the line binarizer's row kernels (barcode/oned_binarizer.h),
// for lines of consecutive pixels. Each finishes the pixels left over by
// its vector steps with the scalar formula, so results do not depend on
// the length.
#ifndef VISTREL_BARCODE_NEON_ONED_BINARIZER_NEON_H_
#define VISTREL_BARCODE_NEON_ONED_BINARIZER_NEON_H_

#include "barcode/image_row.h"

namespace quillon {

// LineRange of n >= 1 consecutive pixels.
void LineRangeNEON(const unsigned char* line, int n, int* lo, int* hi);
// ColumnRanges: sixteen columns at a time down the frame.
void ColumnRangesNEON(const unsigned char* data, int width, int height, int stride,
                      unsigned char* lo, unsigned char* hi);
// AppendRuns of n >= 3 consecutive pixels.
void AppendRunsNEON(const unsigned char* line, int n, int black_point, ImageRow* row);

}  // namespace quillon

#endif  // VISTREL_BARCODE_NEON_ONED_BINARIZER_NEON_H_
