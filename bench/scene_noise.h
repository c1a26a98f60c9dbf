// The synthetic scenes of the alignment benchmarks: smooth lattice noise
// with a quintic fade (continuous first and second derivatives), the
// projective map of a point, and the mean corner error of an estimate.
#ifndef VISTREL_BENCH_SCENE_NOISE_H_
#define VISTREL_BENCH_SCENE_NOISE_H_

#include <cmath>
#include <cstdint>

#include <Eigen/Core>

namespace vistrel_bench {

inline uint32_t Hash(int32_t x, int32_t y, uint32_t octave) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
               (octave + 1) * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return h;
}

// In [0, 1).
inline double LatticeValue(int32_t x, int32_t y, uint32_t octave) {
  return static_cast<double>(Hash(x, y, octave) >> 8) / static_cast<double>(1u << 24);
}

inline double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// In [0, 1): lattice values every cell pixels, blended.
inline double ValueNoise(double x, double y, double cell, uint32_t octave) {
  const double u = x / cell;
  const double v = y / cell;
  const double fu = std::floor(u);
  const double fv = std::floor(v);
  const int32_t ix = static_cast<int32_t>(fu);
  const int32_t iy = static_cast<int32_t>(fv);
  const double sx = Fade(u - fu);
  const double sy = Fade(v - fv);
  const double top =
      LatticeValue(ix, iy, octave) * (1 - sx) + LatticeValue(ix + 1, iy, octave) * sx;
  const double bottom =
      LatticeValue(ix, iy + 1, octave) * (1 - sx) + LatticeValue(ix + 1, iy + 1, octave) * sx;
  return top * (1 - sy) + bottom * sy;
}

inline Eigen::Vector2d Apply(const Eigen::Matrix3d& m, double x, double y) {
  const Eigen::Vector3d v = m * Eigen::Vector3d(x, y, 1.0);
  return Eigen::Vector2d(v.x() / v.z(), v.y() / v.z());
}

// The mean distance between the four corners of a width x height image
// mapped by the estimate and by the truth.
inline double CornerError(int width, int height, const Eigen::Matrix3d& truth,
                          const Eigen::Matrix3d& estimate) {
  const double w = width - 1;
  const double h = height - 1;
  const double corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  double sum = 0;
  for (const auto& p : corners) {
    sum += (Apply(estimate, p[0], p[1]) - Apply(truth, p[0], p[1])).norm();
  }
  return sum / 4;
}

}  // namespace vistrel_bench

#endif  // VISTREL_BENCH_SCENE_NOISE_H_
