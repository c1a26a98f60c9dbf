// One remembered appearance of a target: its normalised 11 x 11 patch and
// its region codes at several square sizes; and the patch sampling shared
// by the tracker and the detector.
#ifndef VISTREL_TRACKING_OBJECT_EXEMPLAR_H_
#define VISTREL_TRACKING_OBJECT_EXEMPLAR_H_

#include <vector>

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "tracking/descriptor_set.h"

namespace vistrel {
namespace client_vision {

constexpr int kPatchSize = 11;

// Resamples the box onto the patch grid, corner samples on the box corners,
// by float bilinear interpolation; samples outside the image are -1.
void FillPatchFromBox(const Image<unsigned char>& image,
                      const BoundingBox& box, Image<float>* patch);

// Zero mean over the valid samples, invalid samples 0, then unit root mean
// square over all samples (unless that is 0).
void NormalizePatch(Image<float>* patch);

// Correlation of two normalised patches of equal size: sum a b / N.
float ComputePatchCorrelation(const Image<float>& a, const Image<float>& b);

class ObjectExemplar {
 public:
  // Copies the sets and fills and normalises the patch from the box.
  ObjectExemplar(const Image<unsigned char>& image, const BoundingBox& box,
                 bool confirmed,
                 const std::vector<DescriptorSet>& descriptor_sets);
  ObjectExemplar(const ObjectExemplar&) = delete;
  ObjectExemplar& operator=(const ObjectExemplar&) = delete;

  std::vector<DescriptorSet> descriptor_sets_;
  bool confirmed_;
  Image<float> patch_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_OBJECT_EXEMPLAR_H_
