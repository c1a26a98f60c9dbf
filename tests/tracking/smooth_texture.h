// Synthetic frames for the flow tests. The texture has structure at every
// pyramid level: soft dots (Gaussian, sigma 2.2 pixels, one near the centre
// of every 12 x 12 cell) whose centres are corner-like points for a 7 x 7 window at full
// resolution, over three "egg-crate" patterns (products of sines, periods
// 24, 48 and 96 pixels, turned to different angles) that the coarser levels
// see. Frames can be shifted by a sub-pixel amount and put through a
// brightness gain and offset.
#ifndef VISTREL_TESTS_TRACKING_SMOOTH_TEXTURE_H_
#define VISTREL_TESTS_TRACKING_SMOOTH_TEXTURE_H_

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/image_data.h"

namespace vistrel_test {

constexpr double kDotSpacing = 12.0;

struct DotCentre {
  float x, y;
};

// The dot of lattice cell (i, j): the cell centre moved by up to 2.5
// pixels either way, so that the dots form no regular pattern for the
// coarser levels to alias.
inline DotCentre DotCentreOfCell(long i, long j) {
  // Unsigned arithmetic: the products wrap instead of overflowing a 32-bit
  // long; the low 32 bits, all the hash keeps, are those of 64-bit products.
  unsigned h = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  const double jx = ((h & 0xFF) / 255.0 - 0.5) * 5.0;
  const double jy = (((h >> 8) & 0xFF) / 255.0 - 0.5) * 5.0;
  return DotCentre{static_cast<float>(i * kDotSpacing + jx),
                   static_cast<float>(j * kDotSpacing + jy)};
}

// Grey level of the texture at (x, y), within about 40 ... 250.
inline double SmoothTexture(double x, double y) {
  struct EggCrate {
    double period, angle, amplitude, phase_u, phase_v;
  };
  static const EggCrate kPatterns[] = {
      {24.0, 0.3, 20.0, 0.4, 1.1},
      {48.0, 1.1, 20.0, 1.9, 0.3},
      {96.0, 0.6, 20.0, 3.1, 2.2},
  };
  const double kTwoPi = 6.283185307179586;
  double v = 128.0;
  for (const EggCrate& p : kPatterns) {
    const double c = std::cos(p.angle);
    const double s = std::sin(p.angle);
    const double k = kTwoPi / p.period;
    v += p.amplitude * std::sin(k * (c * x + s * y) + p.phase_u) *
         std::sin(k * (-s * x + c * y) + p.phase_v);
  }
  // Dots near (x, y): the one of each of the 3 x 3 nearest lattice cells.
  const double kSigma = 2.2;
  const long ci = static_cast<long>(std::floor(x / kDotSpacing + 0.5));
  const long cj = static_cast<long>(std::floor(y / kDotSpacing + 0.5));
  for (long j = cj - 1; j <= cj + 1; ++j) {
    for (long i = ci - 1; i <= ci + 1; ++i) {
      const DotCentre c = DotCentreOfCell(i, j);
      const double fx = x - c.x;
      const double fy = y - c.y;
      const double r2 = fx * fx + fy * fy;
      if (r2 < 144.0) v += 90.0 * std::exp(-r2 / (2 * kSigma * kSigma));
    }
  }
  v -= 27.0;
  return v;
}

// A width x height frame whose content has moved by (shift_x, shift_y)
// against the unshifted texture, with grey = gain * texture + offset,
// rounded and clamped to 0 ... 255.
inline std::vector<unsigned char> ShiftedTextureFrame(int width, int height,
                                                      double shift_x,
                                                      double shift_y,
                                                      double gain = 1.0,
                                                      double offset = 0.0) {
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v = gain * SmoothTexture(x - shift_x, y - shift_y) + offset;
      v = std::floor(v + 0.5);
      if (v < 0) v = 0;
      if (v > 255) v = 255;
      frame[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(v);
    }
  }
  return frame;
}

// The dot centres at least `margin` pixels inside a width x height frame:
// the points a corner detector would pick in the texture.
inline std::vector<DotCentre> DotCentres(int width, int height, int margin) {
  std::vector<DotCentre> centres;
  for (long j = 0; j * kDotSpacing < height + kDotSpacing; ++j) {
    for (long i = 0; i * kDotSpacing < width + kDotSpacing; ++i) {
      const DotCentre c = DotCentreOfCell(i, j);
      if (c.x >= margin && c.y >= margin && c.x < width - margin &&
          c.y < height - margin) {
        centres.push_back(c);
      }
    }
  }
  return centres;
}

// A frame of grey levels that depend on x only (vertical stripes).
inline std::vector<unsigned char> StripesFrame(int width, int height) {
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      frame[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(
          std::floor(128.0 + 60.0 * std::sin(x * 0.35) + 0.5));
    }
  }
  return frame;
}

// A frame bundle of width x height holding frame, with its pyramid and
// gradients.
inline std::unique_ptr<vistrel::client_vision::ImageData> BundleOf(
    const std::vector<unsigned char>& frame, int width, int height,
    long long timestamp) {
  std::unique_ptr<vistrel::client_vision::ImageData> data(
      new vistrel::client_vision::ImageData(width, height));
  data->SetData(frame.data(), timestamp);
  return data;
}

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_TRACKING_SMOOTH_TEXTURE_H_
