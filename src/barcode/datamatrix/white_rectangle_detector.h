// Grows a white frame around the symbol standing at the centre of a 1-bit
// image and finds the four corners of the dark area inside it.
#ifndef VISTREL_BARCODE_DATAMATRIX_WHITE_RECTANGLE_DETECTOR_H_
#define VISTREL_BARCODE_DATAMATRIX_WHITE_RECTANGLE_DETECTOR_H_

#include <vector>

#include "barcode/pix.h"

namespace quillon {
namespace datamatrix {

// A position in image pixels.
struct Point {
  float x;
  float y;
};

class WhiteRectangleDetector {
 public:
  // Starts from a 40 x 40 box centred in the image and moves each border
  // outwards while it crosses a black pixel; then searches the four corners
  // of the grown box diagonally for the first black pixel. On success appends
  // four points (near the top-left, top-right, bottom-right and bottom-left
  // corners of the box, each pulled one pixel inwards) and returns true.
  // False when the image is not larger than 40 pixels both ways, when no
  // black pixel touches the initial box, when the box reaches an image edge
  // or when a corner search finds nothing.
  static bool Detect(Pix* image, std::vector<Point>* corners);

  // Walks from a to b in steps of about one pixel (the rounded length of the
  // segment gives the step count) and stores in `found` the first black pixel
  // whose rounded position lies in the box left..right, up..down (inclusive).
  // The box must lie inside the image. False when none is met, and for a
  // segment shorter than half a pixel.
  static bool FindBlackOnSegment(Pix* image, int left, int right, int up, int down, Point a,
                                 Point b, Point* found);
};

}  // namespace datamatrix
}  // namespace quillon

#endif  // VISTREL_BARCODE_DATAMATRIX_WHITE_RECTANGLE_DETECTOR_H_
