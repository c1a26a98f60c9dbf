// What the tracker keeps of one frame: the grey image, its four-level
// pyramid, the gradients of every level and, on request, an integral image.
#ifndef VISTREL_FOUNDATION_IMAGE_DATA_H_
#define VISTREL_FOUNDATION_IMAGE_DATA_H_

#include <memory>

#include "foundation/image.h"
#include "foundation/integral_image.h"

namespace vistrel {
namespace client_vision {

class ImageData {
 public:
  static constexpr int kNumPyramidLevels = 4;

  // Allocates every level and gradient image; no integral image yet.
  ImageData(int width, int height);
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  // Takes a new frame of width x height bytes: stores the timestamp, copies
  // the pixels, fills the pyramid levels 1-3 by DownsampleSmoothed3x3,
  // computes all gradients and marks the integral image stale.
  void SetData(const unsigned char* frame, long long timestamp);

  // Per level: x gradient at the edges the one-sided difference, inside
  // (I(x + 1) - I(x - 1)) / 2 truncated; the same for y. A level one pixel
  // wide (high) has no neighbour to differ from: its x (y) gradient is 0.
  void ComputeSpatialGradients();

  // Builds the integral image of the full-resolution image on first use
  // and recomputes it when stale.
  const IntegralImage* GetIntegralImage() const;
  void InvalidateIntegralImage() { integral_image_valid_ = false; }

  long long GetTimestamp() const { return timestamp_; }
  void SetTimestamp(long long timestamp) { timestamp_ = timestamp; }
  const Image<unsigned char>* GetImage() const { return pyramid_[0].get(); }
  Image<unsigned char>* GetImage() { return pyramid_[0].get(); }
  const Image<unsigned char>* GetPyramidLevel(int level) const {
    return pyramid_[level].get();
  }
  const Image<int>* GetSpatialX(int level) const {
    return spatial_x_[level].get();
  }
  const Image<int>* GetSpatialY(int level) const {
    return spatial_y_[level].get();
  }

 private:
  long long timestamp_;
  // Level 0 is the full-resolution image.
  std::unique_ptr<Image<unsigned char>> pyramid_[kNumPyramidLevels];
  std::unique_ptr<Image<int>> spatial_x_[kNumPyramidLevels];
  std::unique_ptr<Image<int>> spatial_y_[kNumPyramidLevels];
  mutable std::unique_ptr<IntegralImage> integral_image_;
  mutable bool integral_image_valid_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_FOUNDATION_IMAGE_DATA_H_
