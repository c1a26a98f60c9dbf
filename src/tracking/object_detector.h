// Describes targets by random-region intensity comparisons on the integral
// image and makes their exemplars at registration.
#ifndef VISTREL_TRACKING_OBJECT_DETECTOR_H_
#define VISTREL_TRACKING_OBJECT_DETECTOR_H_

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "foundation/image_data.h"
#include "foundation/integral_image.h"
#include "tracking/descriptor_set.h"
#include "tracking/feature_set.h"
#include "tracking/object_exemplar.h"

namespace vistrel {
namespace client_vision {

class ObjectDetector {
 public:
  // Draws the seven feature sets; no image data yet.
  ObjectDetector();
  ObjectDetector(const ObjectDetector&) = delete;
  ObjectDetector& operator=(const ObjectDetector&) = delete;

  // The frame the detector reads from now on (not owned).
  void SetImageData(const ImageData* image_data) { image_data_ = image_data; }
  const ImageData* image_data() const { return image_data_; }

  // The exemplar of the box (owned by the caller), or null when the box is
  // not inside the frame or no square fits.
  ObjectExemplar* CreateNewExample(const Image<unsigned char>& image,
                                   const IntegralImage& integral,
                                   const BoundingBox& box,
                                   bool confirmed) const;
  // The 70 codes of the square.
  void FillDescriptors(const IntegralImage& integral,
                       const BoundingSquare& square,
                       DescriptorSet* out) const;
  void Draw() const {}

  // Inside (0, 0, width - 1 - 0.00001, height - 1 - 0.00001).
  static bool IsInsideFrame(const BoundingBox& box, int width, int height);

  const FeatureSet* feature_sets() const { return feature_sets_; }

 private:
  FeatureSet feature_sets_[kNumFeatureSets];
  const ImageData* image_data_;
  mutable Image<float> scratch_patch_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_OBJECT_DETECTOR_H_
