// A target's look as a grid of cell means over its box, and the search for
// it around a predicted box: the robust mode's appearance for targets whose
// features are too few to place the box to the pixel.
#ifndef VISTREL_TRACKING_BOX_TEMPLATE_H_
#define VISTREL_TRACKING_BOX_TEMPLATE_H_

#include <vector>

#include "foundation/geometry.h"
#include "foundation/image.h"

namespace vistrel {
namespace client_vision {

class BoxTemplate {
 public:
  // At most this many cells across and down; cells are at least a pixel.
  static constexpr int kMaxCells = 32;
  // The search tries every whole-cell offset up to this many cells away.
  static constexpr int kSearchCells = 4;
  // Boxes of fewer cells than this across or down make no template, nor do
  // boxes whose cell means vary by less than kMinDeviation grey levels (a
  // plain target, whose best match is its noise).
  static constexpr int kMinCells = 6;
  static constexpr float kMinDeviation = 10.0f;

  // Holds no template and no memory yet.
  BoxTemplate() = default;

  // Takes the template from box in image (allocating the buffers on the
  // first call): false, and no template, when the box is too small, not
  // wholly inside the frame or too plain.
  bool Take(const Image<unsigned char>& image, const BoundingBox& box);
  bool valid() const { return valid_; }
  // Whether Take has been called since construction or Clear.
  bool taken() const { return taken_; }
  void Clear() { valid_ = taken_ = false; }

  // The normalised cross-correlation of the template with every window of
  // box's size (the template's grid of cells laid over it) shifted by whole
  // cells up to kSearchCells away; *offset is the best window's shift in
  // pixels and *at_box the correlation without shift. Returns the best
  // correlation, or -2 without a template or when the windows leave the
  // frame.
  float Search(const Image<unsigned char>& image, const BoundingBox& box,
               Point2f* offset, float* at_box) const;

 private:
  // Cell means of a grid of cells_x by cells_y cells of box, extended by
  // margin cells on every side, into out (row after row); false when the
  // grid leaves the frame.
  bool CellMeans(const Image<unsigned char>& image, const BoundingBox& box,
                 int margin, float* out) const;
  // Zero mean, unit norm; false when the values' standard deviation is
  // below min_deviation (or they are flat).
  static bool Normalise(float* values, int n, float min_deviation);

  bool valid_ = false;
  bool taken_ = false;
  int cells_x_ = 0;
  int cells_y_ = 0;
  std::vector<float> values_;
  mutable std::vector<float> region_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_BOX_TEMPLATE_H_
