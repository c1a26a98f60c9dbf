// Samples a large QR Code in pieces: every alignment pattern is looked for
// where the first, single transform puts it, and each module is read through
// the four alignment centres around it, so that a bent or strongly slanted
// symbol, which no single transform fits, still reads.
#ifndef VISTREL_BARCODE_QRCODE_ALIGNMENT_GRID_H_
#define VISTREL_BARCODE_QRCODE_ALIGNMENT_GRID_H_

#include <vector>

#include "barcode/pix.h"
#include "barcode/qrcode/detector.h"

namespace quillon {
namespace qrcode {

class AlignmentGrid {
 public:
  // first: what Detector::DetectWith gave for the symbol (its points); the
  // symbol must have at least two alignment patterns a side (version 7 on).
  // True with `bits` (dimension^2, row-major, 1 = black) filled.
  static bool Sample(Pix* image, const DetectorResult& first, std::vector<unsigned char>* bits);
};

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_ALIGNMENT_GRID_H_
