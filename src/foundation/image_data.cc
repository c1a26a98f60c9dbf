#include "foundation/image_data.h"

namespace vistrel {
namespace client_vision {
namespace {

// Gradient values computed together by the vectorisable inner loops; a
// fixed trip count lets g++ -O2 replace the loop entirely by vector code.
constexpr int kGradientBlock = 16;

// (in[x + 1] - in[x - 1]) / 2 for kGradientBlock values from `in`.
inline void CentralDifferenceX(const unsigned char* __restrict in,
                               int* __restrict out) {
  for (int i = 0; i < kGradientBlock; ++i) {
    out[i] = (static_cast<int>(in[i + 1]) - static_cast<int>(in[i - 1])) / 2;
  }
}

// (below[x] - above[x]) / 2 for kGradientBlock values.
inline void CentralDifferenceY(const unsigned char* __restrict above,
                               const unsigned char* __restrict below,
                               int* __restrict out) {
  for (int i = 0; i < kGradientBlock; ++i) {
    out[i] = (static_cast<int>(below[i]) - static_cast<int>(above[i])) / 2;
  }
}

// Runs `block` on the positions begin, begin + kGradientBlock, ... and once
// more at end - kGradientBlock for the remainder (the values are pure
// functions of the image, so overlapping blocks write the same values);
// spans shorter than a block go through `one` per position.
template <typename Block, typename One>
inline void ForSpan(int begin, int end, Block block, One one) {
  if (end - begin < kGradientBlock) {
    for (int x = begin; x < end; ++x) one(x);
    return;
  }
  int x = begin;
  for (; x + kGradientBlock <= end; x += kGradientBlock) block(x);
  if (x < end) block(end - kGradientBlock);
}

void GradientX(const Image<unsigned char>& image, Image<int>* gradient) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  if (width < 2) {
    // No neighbouring column: no measurable change.
    gradient->Clear(0);
    return;
  }
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = image[y];
    int* out = (*gradient)[y];
    out[0] = static_cast<int>(in[1]) - static_cast<int>(in[0]);
    out[width - 1] =
        static_cast<int>(in[width - 1]) - static_cast<int>(in[width - 2]);
    ForSpan(
        1, width - 1, [&](int x) { CentralDifferenceX(in + x, out + x); },
        [&](int x) {
          out[x] = (static_cast<int>(in[x + 1]) - static_cast<int>(in[x - 1])) / 2;
        });
  }
}

void GradientY(const Image<unsigned char>& image, Image<int>* gradient) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  if (height < 2) {
    gradient->Clear(0);
    return;
  }
  for (int y = 0; y < height; ++y) {
    int* out = (*gradient)[y];
    if (y == 0 || y == height - 1) {
      const unsigned char* above = image[y == 0 ? 0 : height - 2];
      const unsigned char* below = image[y == 0 ? 1 : height - 1];
      for (int x = 0; x < width; ++x) {
        out[x] = static_cast<int>(below[x]) - static_cast<int>(above[x]);
      }
      continue;
    }
    const unsigned char* above = image[y - 1];
    const unsigned char* below = image[y + 1];
    ForSpan(
        0, width, [&](int x) { CentralDifferenceY(above + x, below + x, out + x); },
        [&](int x) {
          out[x] = (static_cast<int>(below[x]) - static_cast<int>(above[x])) / 2;
        });
  }
}

}  // namespace

ImageData::ImageData(int width, int height)
    : timestamp_(0), integral_image_valid_(false) {
  for (int level = 0; level < kNumPyramidLevels; ++level) {
    pyramid_[level] =
        std::make_unique<Image<unsigned char>>(width >> level, height >> level);
  }
  for (int level = 0; level < kNumPyramidLevels; ++level) {
    spatial_x_[level] = std::make_unique<Image<int>>(width >> level, height >> level);
    spatial_y_[level] = std::make_unique<Image<int>>(width >> level, height >> level);
  }
}

void ImageData::SetData(const unsigned char* frame, long long timestamp) {
  timestamp_ = timestamp;
  pyramid_[0]->FromArray(frame);
  for (int level = 1; level < kNumPyramidLevels; ++level) {
    pyramid_[level]->DownsampleSmoothed3x3(*pyramid_[level - 1]);
  }
  ComputeSpatialGradients();
  integral_image_valid_ = false;
}

void ImageData::ComputeSpatialGradients() {
  for (int level = 0; level < kNumPyramidLevels; ++level) {
    GradientX(*pyramid_[level], spatial_x_[level].get());
    GradientY(*pyramid_[level], spatial_y_[level].get());
  }
}

const IntegralImage* ImageData::GetIntegralImage() const {
  if (integral_image_ == nullptr) {
    integral_image_ = std::make_unique<IntegralImage>(*pyramid_[0]);
  } else if (!integral_image_valid_) {
    integral_image_->Recompute(*pyramid_[0]);
  }
  integral_image_valid_ = true;
  return integral_image_.get();
}

}  // namespace client_vision
}  // namespace vistrel
