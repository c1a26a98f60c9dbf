// Camera-like grey frames holding a symbol: the symbol's modules placed at a
// chosen size, angle and position, optionally in perspective, then light
// falloff, blur and noise. Rendering is deterministic for a given seed.
#ifndef VISTREL_TESTS_SUPPORT_SYNTH_FRAME_H_
#define VISTREL_TESTS_SUPPORT_SYNTH_FRAME_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel_test {

struct SynthParams {
  int width = 640;
  int height = 480;
  double module_px = 2.0;      // pixels per module
  double angle_deg = 0.0;      // counter-clockwise rotation of the symbol
  double center_x = -1;        // symbol centre; negative: frame centre
  double center_y = -1;
  double bar_height = 0.35;    // one-row symbols: bar height as a fraction of the frame height
  int quiet_modules = 10;      // light margin around the symbol, in modules
  double perspective = 0.0;    // keystone: the symbol's far side shrinks by this fraction
  int dark = 35;               // ink
  int light = 215;             // paper
  int background = 120;        // frame outside the paper
  double light_falloff = 0.0;  // 0 even light; 0.5 the darkest corner gets half the light
  double blur_sigma = 0.0;     // Gaussian blur, pixels
  double noise_sigma = 0.0;    // Gaussian noise, grey levels
  uint32_t seed = 1;
};

// rows: module rows, '1' dark. A single row is a one-dimensional symbol,
// stretched to bar_height.
std::vector<uint8_t> SynthFrame(const std::vector<std::string>& rows, const SynthParams& params);

// count frames of the same scene that differ only in their noise (seeds
// seed, seed + 1, ...): successive preview frames of a steady camera.
std::vector<std::vector<uint8_t>> SynthFrames(const std::vector<std::string>& rows,
                                              const SynthParams& params, int count);

// A frame with no symbol: blotches, edges and text-like strokes under the
// same light, blur and noise, so that lines have contrast.
std::vector<uint8_t> ClutterFrame(const SynthParams& params);

// Gaussian blur of sigma pixels in place over a width x height frame, rows
// then columns, edges clamped; nothing when sigma is not positive.
void GaussianBlur(std::vector<double>* frame, int width, int height, double sigma);

// Binary PGM (P5), for looking at a frame.
bool WritePgm(const std::string& path, const std::vector<uint8_t>& grey, int width, int height);

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_SYNTH_FRAME_H_
