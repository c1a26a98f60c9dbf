// Describes targets by random-region intensity comparisons on the integral
// image, makes their exemplars at registration and searches frames for
// squares whose codes match a target's (the stages of that search are in
// tracking/detector_scan.h).
#ifndef VISTREL_TRACKING_OBJECT_DETECTOR_H_
#define VISTREL_TRACKING_OBJECT_DETECTOR_H_

#include <memory>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "foundation/image_data.h"
#include "foundation/integral_image.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/descriptor_set.h"
#include "tracking/feature_set.h"
#include "tracking/object_exemplar.h"
#include "tracking/object_model.h"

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

  // The exemplar of the box, or null when the box is not inside the frame
  // or no square fits.
  std::unique_ptr<ObjectExemplar> CreateNewExample(const Image<unsigned char>& image,
                                                   const IntegralImage& integral,
                                                   const BoundingBox& box,
                                                   bool confirmed) const;
  // The 70 codes of the square.
  void FillDescriptors(const IntegralImage& integral,
                       const BoundingSquare& square,
                       DescriptorSet* out) const;
  void Draw() const {}

  // Keeps boxes off the last pixel column and row.
  static constexpr double kFrameEdgeMargin = 0.00001;
  // Inside (0, 0, width - 1 - kFrameEdgeMargin, height - 1 -
  // kFrameEdgeMargin).
  static bool IsInsideFrame(const BoundingBox& box, int width, int height);

  const FeatureSet* feature_sets() const { return feature_sets_; }

  // Re-detection: appends at most one refined guess per model, in model
  // order. The codes of every descriptor set of the models' confirmed
  // exemplars are tested at the given squares and on a sliding window of
  // five sizes, matches are confirmed by patch correlation and the best one
  // per model is moved by small shifts while that improves it. Nothing when
  // models is empty or no image data is set.
  void Detect(const std::vector<const ObjectModel*>& models,
              const std::vector<BoundingSquare>& squares,
              std::vector<Guess>* guesses) const;

  // The box of the exemplar that the descriptor set was made from, placed
  // relative to the square.
  static BoundingBox GuessBox(const BoundingSquare& square,
                              const DescriptorSet& set);
  // The exemplar and descriptor set a guess names.
  static const ObjectExemplar& ExemplarOf(const Guess& guess);
  static const DescriptorSet& DescriptorSetOf(const Guess& guess);

 private:
  // The stages of Detect (tracking/detector_scan.h) share the scratch patch
  // and the candidates.
  friend class DetectorScan;

  FeatureSet feature_sets_[kNumFeatureSets];
  const ImageData* image_data_;
  mutable Image<float> scratch_patch_;
  // The candidates of the last Detect, kept for their room.
  mutable std::vector<CandidateDescriptor> candidates_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_OBJECT_DETECTOR_H_
