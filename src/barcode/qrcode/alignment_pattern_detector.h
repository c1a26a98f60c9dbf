// Finds a QR Code alignment pattern in a small region of a 1-bit image.
#ifndef VISTREL_BARCODE_QRCODE_ALIGNMENT_PATTERN_DETECTOR_H_
#define VISTREL_BARCODE_QRCODE_ALIGNMENT_PATTERN_DETECTOR_H_

#include "barcode/pix.h"

namespace quillon {
namespace qrcode {

struct AlignmentPattern {
  float x;
  float y;
  float moduleSize;

  // Whether a pattern measured at (x, y) with the given module size is this
  // one seen again.
  bool AboutEqual(float x, float y, float moduleSize) const;
};

class AlignmentPatternDetector {
 public:
  // Searches the `width` x `height` pixels whose top-left pixel is (`left`,
  // `top`), rows from the middle outwards, for a black module in a white
  // ring of about `moduleSize` pixels. True when a pattern was found;
  // `pattern` is written only then. Parts of the rectangle outside the image
  // are not searched.
  static bool Detect(Pix* image, int left, int top, int width, int height, float moduleSize,
                     AlignmentPattern* pattern);
};

namespace detail {

// Three run lengths (white, black, white) of about one module each, or
// together three modules with equal white runs.
bool IsAlignmentRatio(const int counts[3], float moduleSize);

}  // namespace detail

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_ALIGNMENT_PATTERN_DETECTOR_H_
