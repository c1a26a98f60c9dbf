// Column-wise minimum and maximum of a band of rows, four 16-byte vectors
// wide: the shared inner loop of the line and block binarizers' twins.
#ifndef VISTREL_BARCODE_NEON_COLUMN_EXTREMES_H_
#define VISTREL_BARCODE_NEON_COLUMN_EXTREMES_H_

#include <cstdint>

#include "platform/neon.h"

namespace quillon {

struct ColumnExtremes {
  uint8x16_t lo[4];
  uint8x16_t hi[4];
};

// Over `rows` rows from p, `stride` bytes apart, the minimum and maximum of
// each byte of the four vectors at p + offset[k]. rows >= 1.
inline ColumnExtremes ColumnMinMax4(const uint8_t* p, int stride, int rows, const int offset[4]) {
  ColumnExtremes e;
  for (int k = 0; k < 4; ++k) e.lo[k] = e.hi[k] = vld1q_u8(p + offset[k]);
  for (int y = 1; y < rows; ++y) {
    p += stride;
    const uint8x16_t p0 = vld1q_u8(p + offset[0]), p1 = vld1q_u8(p + offset[1]),
                     p2 = vld1q_u8(p + offset[2]), p3 = vld1q_u8(p + offset[3]);
    e.lo[0] = vminq_u8(e.lo[0], p0);
    e.lo[1] = vminq_u8(e.lo[1], p1);
    e.lo[2] = vminq_u8(e.lo[2], p2);
    e.lo[3] = vminq_u8(e.lo[3], p3);
    e.hi[0] = vmaxq_u8(e.hi[0], p0);
    e.hi[1] = vmaxq_u8(e.hi[1], p1);
    e.hi[2] = vmaxq_u8(e.hi[2], p2);
    e.hi[3] = vmaxq_u8(e.hi[3], p3);
  }
  return e;
}

}  // namespace quillon

#endif  // VISTREL_BARCODE_NEON_COLUMN_EXTREMES_H_
