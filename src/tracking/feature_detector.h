// Chooses, once per frame, the points the tracker follows: carried-over
// points, FAST corners of one image quarter and box centres, scored with a
// corner measure and spread over the boxes of interest.
#ifndef VISTREL_TRACKING_FEATURE_DETECTOR_H_
#define VISTREL_TRACKING_FEATURE_DETECTOR_H_

#include <vector>

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "foundation/image_data.h"
#include "tracking/feature.h"
#include "tracking/frame_pair.h"

namespace vistrel {

// Gradient matrix of the (2 radius + 1)^2 window centred on (x, y), sampled
// bilinearly from gx and gy: g = {sum gx^2, sum gx gy, sum gx gy, sum gy^2}.
// radius is at most 5.
void CalculateG(int radius, float x, float y, const Image<int>& gx,
                const Image<int>& gy, float* g);

namespace client_vision {

class FeatureDetector {
 public:
  static constexpr int kMaxCandidates = 1024;
  static constexpr int kMaxFeaturesPerBox = 16;

  explicit FeatureDetector(const Size& size);
  FeatureDetector(const FeatureDetector&) = delete;
  FeatureDetector& operator=(const FeatureDetector&) = delete;

  // Fills pair's first-frame features from image_data (the frame the
  // features are taken in), previous_pair (the step that ended there) and
  // the boxes of interest.
  void FindFeatures(const ImageData& image_data,
                    const std::vector<BoundingBox>& boxes,
                    const FramePair& previous_pair, FramePair* pair);

  int CopyFeatures(const FramePair& pair, Feature* out) const;
  // FAST on the next quadrant of the full-resolution image, then advance it.
  int FindFastFeatures(const ImageData& image_data, int max, Feature* out);
  int FindFastFeatures(const Image<unsigned char>& image, int quadrant,
                       int scale, int max, Feature* out);
  int AddExtraCandidatesForBoxes(const std::vector<BoundingBox>& boxes,
                                 int max, Feature* out) const;
  void ScoreFeatures(const Image<int>& gx, const Image<int>& gy, int n,
                     Feature* features) const;
  float HarrisFilter(const Image<int>& gx, const Image<int>& gy, float x,
                     float y) const;
  // By score, largest first.
  void SortFeatures(int n, Feature* features) const;
  void SelectFeatures(const std::vector<BoundingBox>& boxes,
                      const Feature* candidates, int n,
                      FramePair* pair) const;
  int SelectFeaturesInBox(const BoundingBox& box, const Feature* candidates,
                          int n, int max, int num_existing,
                          const Feature* existing, Feature* out) const;

  // Minimum spacing of the features chosen in box: 0.3 times its smaller
  // side, truncated, at least 1.
  static int SpacingRadius(const BoundingBox& box);

  int next_quadrant() const { return next_quadrant_; }
  const Image<unsigned char>& corner_mask() const { return corner_mask_; }

 private:
  // Sets the selection mask over the disc of radius r around (cx, cy),
  // clipped to the mask.
  void MarkDisc(int cx, int cy, int r) const;
  void ClearCornerMask();
  void ClearSelectionMask() const;

  Size size_;
  Image<unsigned char> corner_mask_;
  mutable Image<bool> selection_mask_;
  // The rectangle (inclusive) of the selection mask set since it was last
  // cleared; empty when x0 > x1.
  mutable int marked_x0_;
  mutable int marked_y0_;
  mutable int marked_x1_;
  mutable int marked_y1_;
  int next_quadrant_;
  Feature candidates_[kMaxCandidates];
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_FEATURE_DETECTOR_H_
