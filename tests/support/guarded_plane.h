// A pixel buffer for kernel tests: `pad` guard elements after every row and
// one after the last, seen through strided NT image views, so that a test
// can tell whether a kernel wrote outside its view.
#ifndef VISTREL_TESTS_SUPPORT_GUARDED_PLANE_H_
#define VISTREL_TESTS_SUPPORT_GUARDED_PLANE_H_

#include <cstddef>
#include <cstring>
#include <random>
#include <vector>

#include "alignment/nt_image.h"

namespace vistrel_test {

template <typename T>
struct Plane {
  Plane(int w, int h, int pad = 0)
      : width(w), height(h), stride(w + pad),
        pixels(static_cast<size_t>(stride) * (h > 0 ? h : 0) + 1, Guard()) {}

  // Every byte 0x5A.
  static T Guard() {
    T g{};
    std::memset(&g, 0x5A, sizeof(T));
    return g;
  }
  static bool IsGuard(const T& v) {
    const T g = Guard();
    return std::memcmp(&v, &g, sizeof(T)) == 0;
  }

  T& at(int x, int y) { return pixels[static_cast<size_t>(y) * stride + x]; }

  vistrel::client_vision::NTSubImage<T> view() {
    vistrel::client_vision::NTSubImage<T> v;
    v.data = pixels.data();
    v.width = width;
    v.height = height;
    v.stride = stride;
    return v;
  }
  vistrel::client_vision::NTBasicImage<T> basic() {
    vistrel::client_vision::NTBasicImage<T> v;
    v.data = pixels.data();
    v.width = width;
    v.height = height;
    v.stride = stride;
    return v;
  }

  void Randomize(std::mt19937* rng, int lo, int hi) {
    std::uniform_int_distribution<int> dist(lo, hi);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) at(x, y) = static_cast<T>(dist(*rng));
    }
  }
  void Fill(T v) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) at(x, y) = v;
    }
  }
  // True when every element outside the view still holds the guard.
  bool PaddingIntact() const {
    for (size_t i = 0; i < pixels.size(); ++i) {
      const bool inside = static_cast<int>(i / stride) < height &&
                          static_cast<int>(i % stride) < width;
      if (!inside && !IsGuard(pixels[i])) return false;
    }
    return true;
  }

  int width, height, stride;
  std::vector<T> pixels;
};

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_GUARDED_PLANE_H_
