// Marking a recognizer's result points on a picture of the frame.
#ifndef VISTREL_TOOLS_VISTREL_POINT_MARKS_H_
#define VISTREL_TOOLS_VISTREL_POINT_MARKS_H_

#include <vector>

#include "barcode/result.h"
#include "vistrel/image_io.h"

namespace vistrel {
namespace tool {

// The arm length of the crosses: 3 pixels on a 640 x 480 frame, growing with
// the smaller side, at least 2.
int MarkArmLength(int width, int height);

// Draws a red cross (one pixel thick, arms of MarkArmLength pixels) centred
// on the pixel nearest to each point. Parts outside the image are clipped;
// points that are not finite are skipped.
void MarkPoints(const std::vector<quillon::ResultPoint>& points, RgbImage* image);

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_POINT_MARKS_H_
