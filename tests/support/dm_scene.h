// Camera-like frames of a Data Matrix symbol on a round metal puck: the
// symbol sits on the puck's face with no light margin of its own, beside
// the puck's rim (a dark groove and a bright bevel) and a few printed
// marks, under perspective, defocus, noise and chosen contrast. The
// symbol's modules come from a fixture; rendering is deterministic.
#ifndef VISTREL_TESTS_SUPPORT_DM_SCENE_H_
#define VISTREL_TESTS_SUPPORT_DM_SCENE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel_test {

struct DmSceneParams {
  int width = 320;
  int height = 240;
  double module_px = 5.0;     // pixels per module along the symbol's top side
  double angle_deg = 0.0;     // counter-clockwise turn of the symbol on screen
  double center_x = -1;       // symbol centre; negative: frame centre
  double center_y = -1;
  double perspective = 0.0;   // keystone: the symbol's top side shrinks by this fraction
  double puck_radius = 0;     // 0: just enough for the symbol and its rim clutter
  double rim_gap_modules = 1.0;  // face left between the symbol's corners and the rim
  bool marks = true;          // printed text-like marks beside the symbol
  int ink = 45;               // modules
  int face = 165;             // the puck's face around and between the modules
  int tray = 70;              // outside the puck
  double blur_sigma = 0.8;    // defocus, pixels
  double noise_sigma = 2.0;   // grey levels
  uint32_t seed = 1;
};

// rows: module rows, '1' ink. Returns width * height grey bytes.
std::vector<uint8_t> DmSceneFrame(const std::vector<std::string>& rows, const DmSceneParams& p);

// A textured frame with no symbol: tiles of checkerboards, stripes and
// random module-sized blocks under blur and noise, the kind of scene that
// offers square-ish dark regions with straight edges.
std::vector<uint8_t> TexturedFrame(int width, int height, uint32_t seed);

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_DM_SCENE_H_
