// Locates a QR Code symbol in a 1-bit image and samples its module grid.
#ifndef VISTREL_BARCODE_QRCODE_DETECTOR_H_
#define VISTREL_BARCODE_QRCODE_DETECTOR_H_

#include <vector>

#include "barcode/common/perspective_transform.h"
#include "barcode/pix.h"
#include "barcode/qrcode/finder_pattern_detector.h"
#include "barcode/result.h"

namespace quillon {
namespace qrcode {

struct DetectorResult {
  int dimension = 0;                         // modules per side, 17 + 4 * version
  std::vector<unsigned char> roundedBits;    // dimension^2, row-major, 1 = black
  std::vector<unsigned char> truncatedBits;  // the same read at truncated positions
  // The symbol's corners (bottom-left, top-left, top-right, bottom-right),
  // the centres of the bottom-left, top-left and top-right finder patterns,
  // the fourth corner's pattern estimate and, when found, the alignment
  // pattern's centre.
  std::vector<ResultPoint> points;
};

// Where a symbol of a known size lies: the map from its module grid to the
// image, with what fixed it.
struct SymbolLocation {
  int dimension = 0;
  PerspectiveTransform transform;    // module (x, y) covers the unit square at (x, y)
  FinderPatterns::Point bottomRight;  // the fourth corner's pattern estimate
  bool aligned = false;               // the alignment pattern was found
  FinderPatterns::Point alignment;    // its centre, when found
};

class Detector {
 public:
  // True when a symbol was located and sampled; `result` is filled only
  // then (its points are appended).
  static bool Detect(Pix* image, DetectorResult* result);
  // What Detect does once it has the finder patterns: with dimension 0 the
  // size is estimated from them, otherwise the symbol is sampled as one of
  // that many modules a side (a valid size, 21 … 177 and 1 modulo 4).
  static bool DetectWith(Pix* image, const FinderPatterns& patterns, int dimension,
                         DetectorResult* result);
  // The first half of DetectWith: the size and the transform, without
  // sampling. False when DetectWith would fail before sampling.
  static bool Locate(Pix* image, const FinderPatterns& patterns, int dimension,
                     SymbolLocation* location);
  // The second half: samples the located symbol; `result` as DetectWith
  // fills it.
  static bool Sample(Pix* image, const FinderPatterns& patterns, const SymbolLocation& location,
                     DetectorResult* result);
  // Pixels per module measured across the patterns, as Detect measures it.
  static float ModuleSize(Pix* image, const FinderPatterns& patterns);
};

namespace detail {

// Modules per side from the centre-to-centre distances of the top-left
// finder pattern to the top-right and to the bottom-left one: false when the
// module size is below one pixel or the estimate cannot be a symbol size
// (3 modulo 4).
bool EstimateDimension(float topRightDistance, float bottomLeftDistance, float moduleSize,
                       int* dimension);

}  // namespace detail

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_DETECTOR_H_
