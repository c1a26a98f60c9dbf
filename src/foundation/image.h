// A rectangular pixel array of the tracker, owning its elements or wrapping
// someone else's, with the sampling and reduction operations the tracking
// code needs. Rows are stored one after another; the stride equals the width.
#ifndef VISTREL_FOUNDATION_IMAGE_H_
#define VISTREL_FOUNDATION_IMAGE_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/geometry.h"

namespace vistrel {

// v in 16.16 fixed point, to the nearest value with halves away from zero.
inline int RealToFixed1616(float v) {
  return static_cast<int>(v * 65536.0f + (v > 0 ? 0.5f : -0.5f));
}

template <typename T>
class Image {
 public:
  // Allocates width x height elements (uninitialised) and owns them.
  Image(int width, int height)
      : width_less_one_(width - 1),
        height_less_one_(height - 1),
        data_size_(width * height),
        image_data_(Allocate(width, height)),
        own_data_(true),
        width_(width),
        height_(height),
        stride_(width) {}

  // Wraps width x height elements at data; frees them only when own_data.
  Image(int width, int height, T* data, bool own_data)
      : width_less_one_(width - 1),
        height_less_one_(height - 1),
        data_size_(width * height),
        image_data_(data),
        own_data_(own_data),
        width_(width),
        height_(height),
        stride_(width) {}

  ~Image() {
    if (own_data_) delete[] image_data_;
  }

  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int stride() const { return stride_; }
  int data_size() const { return data_size_; }
  int width_less_one() const { return width_less_one_; }
  int height_less_one() const { return height_less_one_; }
  T* data() { return image_data_; }
  const T* data() const { return image_data_; }
  T* operator[](int row) { return image_data_ + row * stride_; }
  const T* operator[](int row) const { return image_data_ + row * stride_; }
  T& operator()(int x, int y) { return image_data_[y * stride_ + x]; }
  const T& operator()(int x, int y) const {
    return image_data_[y * stride_ + x];
  }

  void Clear(const T& value) {
    std::fill(image_data_, image_data_ + data_size_, value);
  }
  // Copies data_size() elements from src.
  void FromArray(const T* src) {
    std::memcpy(image_data_, src, sizeof(T) * data_size_);
  }

  // Bilinear sample at 16.16 fixed-point coordinates, rounded down. The
  // caller keeps column + 1 and row + 1 inside the image.
  inline T GetPixelInterpFixed1616(int fp_x, int fp_y) const;

  // Samples a width x height patch whose top-left sample sits at the 16.16
  // position (fp_x, fp_y); false, with nothing written, when the patch would
  // leave the image.
  template <typename U>
  bool ExtractPatchAtSubpixelFixed1616(int fp_x, int fp_y, int width,
                                       int height, U* out) const;

  // Fills this image from src, usually twice as large, by the
  // [1 2 1; 2 4 2; 1 2 1] / 16 kernel centred on every even source pixel,
  // with the source border repeated. Defined for unsigned char.
  void DownsampleSmoothed3x3(const Image<T>& src);

  // Every pixel becomes the mean (sum >> 4) of the 4 x 4 source block at
  // (4x, 4y) of src (src_stride bytes per row); vector form only, in steps
  // of 8 columns, the last one placed at width - 8. An image narrower than
  // 8 is left unchanged. Defined for unsigned char.
  void DownsampleAveragedNeon(const unsigned char* src, int src_stride);
  // For every row, the eight destination columns column ... column + 7 from
  // the 32 source columns starting at 4 * column.
  void Downsample32ColumnsNeon(const unsigned char* src, int src_stride,
                               int column);

 private:
  // Point images start zeroed; the others are left uninitialised.
  static T* Allocate(int width, int height) {
    const size_t n = static_cast<size_t>(width) * height;
    if (std::is_same<T, Point2f>::value) return new T[n]();
    return new T[n];
  }

  int width_less_one_;
  int height_less_one_;
  int data_size_;
  T* image_data_;
  bool own_data_;
  int width_;
  int height_;
  int stride_;
};

template <typename T>
inline T Image<T>::GetPixelInterpFixed1616(int fp_x, int fp_y) const {
  const int column = fp_x >> 16;
  const int row = fp_y >> 16;
  const int32_t fx = fp_x & 0xFFFF;
  const int32_t fy = fp_y & 0xFFFF;
  const T* p = image_data_ + row * stride_ + column;
  const int32_t top = (65536 - fx) * static_cast<int32_t>(p[0]) +
                      fx * static_cast<int32_t>(p[1]);
  const int32_t bottom = (65536 - fx) * static_cast<int32_t>(p[stride_]) +
                         fx * static_cast<int32_t>(p[stride_ + 1]);
  const int64_t sum = static_cast<int64_t>(65536 - fy) * top +
                      static_cast<int64_t>(fy) * bottom + 32768;
  return static_cast<T>(sum >> 32);
}

template <typename T>
template <typename U>
bool Image<T>::ExtractPatchAtSubpixelFixed1616(int fp_x, int fp_y, int width,
                                               int height, U* out) const {
  const int column = fp_x >> 16;
  const int row = fp_y >> 16;
  if (column < 0 || row < 0 || column + width >= width_less_one_ ||
      row + height >= height_less_one_) {
    return false;
  }
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      out[j * width + i] = static_cast<U>(
          GetPixelInterpFixed1616(fp_x + (i << 16), fp_y + (j << 16)));
    }
  }
  return true;
}

template <>
void Image<unsigned char>::DownsampleSmoothed3x3(
    const Image<unsigned char>& src);
template <>
void Image<unsigned char>::DownsampleAveragedNeon(const unsigned char* src,
                                                  int src_stride);
template <>
void Image<unsigned char>::Downsample32ColumnsNeon(const unsigned char* src,
                                                   int src_stride, int column);

}  // namespace vistrel

#endif  // VISTREL_FOUNDATION_IMAGE_H_
