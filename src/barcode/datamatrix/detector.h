// Locates a Data Matrix symbol near the centre of a 1-bit image and samples
// its module grid.
#ifndef VISTREL_BARCODE_DATAMATRIX_DETECTOR_H_
#define VISTREL_BARCODE_DATAMATRIX_DETECTOR_H_

#include <vector>

#include "barcode/datamatrix/white_rectangle_detector.h"
#include "barcode/pix.h"

namespace quillon {
namespace datamatrix {

struct DetectorResult {
  int columns = 0;  // modules per row (the timing side along the top)
  int rows = 0;     // module rows (the timing side along the right)
  // columns * rows, row-major, 1 = black: read at rounded and at truncated
  // module centres. Row 0 is the timing row, column 0 the solid side.
  std::vector<unsigned char> roundedBits;
  std::vector<unsigned char> truncatedBits;
  // The corners used for sampling: D (end of the solid bottom side), C (where
  // the solid sides meet), A (end of the solid left side), B (where the
  // timing sides meet).
  std::vector<Point> points;
};

class Detector {
 public:
  // Finds the symbol's corners, tells the solid sides from the timing sides,
  // counts the modules, corrects the corner where the timing sides meet and
  // samples the grid. False when any of these steps fails.
  static bool Detect(Pix* image, DetectorResult* result);

  // Colour changes met along a Bresenham line from `from` to `to` (both
  // truncated toward zero); -1 when an end point lies outside the image.
  static int CountTransitions(Pix* image, Point from, Point to);
  // 0 <= x < width and 0 < y < height.
  static bool InsideImage(Pix* image, Point p);
  // The distance of p and q rounded to the nearest integer, halves away from
  // zero.
  static int RoundedDistance(Point p, Point q);
  // Samples a columns x rows grid whose outer corners are A (top left), C
  // (bottom left), D (bottom right) and B (top right) into `result`.
  static bool SampleSymbol(Pix* image, Point a, Point c, Point d, Point b, int columns, int rows,
                           DetectorResult* result);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_DETECTOR_H_
