// Camera-like frames of a one-dimensional symbol on a paper label, with the
// troubles real photographs have and the plain synthesizer lacks: a textured
// background, strong tilt, a label wrapped round a can or bottle, bars bent
// by a curved surface, a specular patch of glare, keystone perspective.
// Rendering is deterministic for a given seed.
#ifndef VISTREL_TESTS_SUPPORT_LABEL_SCENE_H_
#define VISTREL_TESTS_SUPPORT_LABEL_SCENE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel_test {

struct LabelParams {
  int width = 640;
  int height = 480;
  double module_px = 2.0;     // pixels per module at the label's centre
  double angle_deg = 0.0;     // counter-clockwise tilt of the bars' scan direction
  double center_x = -1;       // label centre; negative: frame centre
  double center_y = -1;
  double bar_px = 120;        // bar height in pixels
  int quiet_modules = 10;     // paper beyond the first and last bar
  double paper_margin = 8;    // paper above and below the bars, pixels
  // Wrap round a cylinder whose axis runs along the bars: the angle in
  // radians that half the label's width covers (0 flat); modules shrink
  // and darken towards the label's sides.
  double wrap = 0.0;
  // Bars bowed by a surface curved the other way: how far, in pixels, the
  // bars' ends lag behind their middles (0 straight).
  double bend_px = 0.0;
  double perspective = 0.0;   // the bars' top end shrinks by this fraction
  double glare = 0.0;         // 0 none; 1 a spot that turns the ink there white
  double glare_x = 0.5;       // spot centre as a fraction of the label width
  double glare_radius = 0.15; // spot radius as a fraction of the label width
  int dark = 40;
  int light = 210;
  int background = 110;       // mean of the background
  double texture = 0.0;       // 0 flat background; 1 strong mottled texture
  bool stripes = false;       // add fine fabric-like stripes to the background
  double blur_sigma = 0.0;
  double noise_sigma = 2.0;
  uint32_t seed = 1;
};

// modules: '1' dark, first to last module of the symbol.
std::vector<uint8_t> LabelScene(const std::string& modules, const LabelParams& params);

// The same background, light, blur and noise with no symbol; with text set,
// a paper label carrying rows of text-like strokes instead of bars.
std::vector<uint8_t> EmptyScene(const LabelParams& params, bool text);

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_LABEL_SCENE_H_
