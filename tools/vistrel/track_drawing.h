// Drawing what the tracker did on a picture of the frame: boxes, feature
// dots and their motion lines. Everything is clipped to the picture;
// coordinates that are not finite draw nothing.
#ifndef VISTREL_TOOLS_VISTREL_TRACK_DRAWING_H_
#define VISTREL_TOOLS_VISTREL_TRACK_DRAWING_H_

#include "foundation/geometry.h"
#include "vistrel/image_io.h"

namespace vistrel {
namespace tool {

struct Colour {
  unsigned char red;
  unsigned char green;
  unsigned char blue;
};

constexpr Colour kFoundFeatureColour = {0, 220, 0};
constexpr Colour kLostFeatureColour = {255, 0, 0};

// A colour per target, repeating after eight; none is the features' green
// or red.
Colour TargetColour(int index);

// A one-pixel line between the pixels nearest to (x0, y0) and (x1, y1).
// With dash > 0 it is drawn dash pixels on, dash pixels off.
void DrawLine(float x0, float y0, float x1, float y1, Colour colour, int dash, RgbImage* image);

// The box's outline, thickness pixels wide inwards from its edges, dashed
// (6 on, 6 off) when asked.
void DrawBox(const BoundingBox& box, Colour colour, int thickness, bool dashed, RgbImage* image);

// A filled square of side 2 * radius + 1 around the pixel nearest (x, y).
void DrawDot(float x, float y, int radius, Colour colour, RgbImage* image);

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_TRACK_DRAWING_H_
