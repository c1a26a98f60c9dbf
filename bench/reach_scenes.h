// Grey scenes without any symbol for the reach benchmark's negative set:
// textures that put many edges before the readers, each drawn from a seed.
#ifndef VISTREL_BENCH_REACH_SCENES_H_
#define VISTREL_BENCH_REACH_SCENES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel_bench {

enum class Scene {
  kText,     // lines of fine text-like strokes, as on a printed page
  kWeave,    // a woven fabric: two crossing sets of threads
  kNoise,    // fractal value noise, from coarse to fine
  kStripes,  // groups of parallel stripes at odd angles and periods
  kBlobs,    // large smooth blobs, like faces and skin under soft light
};

constexpr int kSceneCount = 5;

// The scene's short name ("text", "weave", ...).
const char* SceneName(Scene scene);

// A width x height grey scene, 0 black ... 255 white, before the camera's
// blur and noise.
std::vector<double> RenderScene(Scene scene, int width, int height, uint32_t seed);

// The scene as a camera sees it: light falling off from the top-left corner
// (0 even, 0.5 half the light in the far corner), Gaussian blur of
// blur_sigma pixels and Gaussian noise of noise_sigma grey levels, rounded
// to bytes.
std::vector<uint8_t> CameraFrame(std::vector<double> scene, int width, int height,
                                 double light_falloff, double blur_sigma, double noise_sigma,
                                 uint32_t seed);

}  // namespace vistrel_bench

#endif  // VISTREL_BENCH_REACH_SCENES_H_
