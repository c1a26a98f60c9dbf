// Smooth seeded noise for synthetic test scenes: lattice values from a hash
// of the seed and the lattice point, blended with a smoothstep.
#ifndef VISTREL_TESTS_SUPPORT_VALUE_NOISE_H_
#define VISTREL_TESTS_SUPPORT_VALUE_NOISE_H_

#include <cmath>
#include <cstdint>

namespace vistrel_test {

// 32 well-mixed bits, a fixed function of the seed and the lattice point.
inline uint32_t HashBits(uint32_t seed, int i, int j) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(i) * 0x85EBCA77u ^
               static_cast<uint32_t>(j) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// In [-1, 1], a fixed function of the seed and the lattice point.
inline float HashNoise(uint32_t seed, int i, int j) {
  return (HashBits(seed, i, j) & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
}

// Smooth noise in [-1, 1]: lattice values every `cell` pixels, blended.
inline float ValueNoise(uint32_t seed, float x, float y, float cell) {
  const float u = x / cell;
  const float v = y / cell;
  const int i = static_cast<int>(std::floor(u));
  const int j = static_cast<int>(std::floor(v));
  float fx = u - i;
  float fy = v - j;
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  return (1 - fy) * ((1 - fx) * HashNoise(seed, i, j) +
                     fx * HashNoise(seed, i + 1, j)) +
         fy * ((1 - fx) * HashNoise(seed, i, j + 1) +
               fx * HashNoise(seed, i + 1, j + 1));
}

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_VALUE_NOISE_H_
