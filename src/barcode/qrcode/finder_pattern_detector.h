// Finds the three finder patterns of a QR Code symbol in a 1-bit image.
#ifndef VISTREL_BARCODE_QRCODE_FINDER_PATTERN_DETECTOR_H_
#define VISTREL_BARCODE_QRCODE_FINDER_PATTERN_DETECTOR_H_

#include <vector>

#include "barcode/pix.h"

namespace quillon {
namespace qrcode {

// One candidate finder pattern, kept in order of discovery.
struct FinderCandidate {
  float x;              // column of the centre
  float y;              // row of the centre
  float moduleSize;     // pixels per module
  float confirmations;  // 1 when first seen, +1 each time it is seen again
};

// The three located patterns and the parallelogram's fourth corner.
struct FinderPatterns {
  struct Centre {
    float x;
    float y;
    float moduleSize;
  };
  struct Point {
    float x;
    float y;
  };
  Centre bottomLeft;
  Centre topLeft;
  Centre topRight;
  Point bottomRight;  // topRight - topLeft + bottomLeft
};

class FinderPatternDetector {
 public:
  // Scans the rows of the 1-bit `image` for finder patterns, confirms each
  // by crossing it vertically and horizontally, keeps the best three and
  // orders them. True when three were found; `patterns` is written only then.
  static bool Detect(Pix* image, FinderPatterns* patterns);
  // Every confirmed candidate of a scan of every second row, top to bottom,
  // in order of discovery, for a search that weighs the candidates itself.
  static void FindCandidates(Pix* image, std::vector<FinderCandidate>* candidates);
};

namespace detail {

// Five run lengths (black, white, black, white, black) in the ratio 1:1:3:1:1
// within tolerance.
bool IsFinderRatio(const int counts[5]);

// Picks three of at least three candidates (dropping module-size outliers,
// then preferring the most confirmed) and names them by their corner. False
// when there are fewer than three. `candidates` is reordered and trimmed.
bool SelectFinderPatterns(std::vector<FinderCandidate>* candidates, FinderPatterns* patterns);

}  // namespace detail

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_FINDER_PATTERN_DETECTOR_H_
