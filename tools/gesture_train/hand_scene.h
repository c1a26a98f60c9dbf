// Procedural scenes for the gesture model: an upright open hand (palm to the
// camera, fingers up) and things that are not one -- fists, closed hands, a
// single raised finger, faces, text, clutter -- over random backgrounds
// (gradients, value-noise textures, stripes, clutter shapes), with skin
// tones, shading, soft shadows, blur, noise and exposure changes.
//
// A scene lives in frame pixels. A whole frame samples it at every pixel; a
// window sample samples it every `factor` pixels (3 ... 7), which is what the
// detector's nearest-neighbour reduction of such a frame by 1/factor gives, so
// that a window sample looks like the detector's view of a frame.
//
// Everything is drawn from a 32-bit seed through std::mt19937 with our own
// conversions to floats and ranges, and the pixel arithmetic uses only the
// basic IEEE operations and square roots (no library trigonometry): the same
// seed gives the same pixels on every machine.
#ifndef VISTREL_TOOLS_GESTURE_TRAIN_HAND_SCENE_H_
#define VISTREL_TOOLS_GESTURE_TRAIN_HAND_SCENE_H_

#include <cstdint>
#include <vector>

namespace vistrel {
namespace gesture_train {

// Three bytes a pixel (red, green, blue), rows without padding.
struct SceneImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// A box in pixels, top-left corner first.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Area of the intersection over the area of the union (0 for empty boxes).
double IntersectionOverUnion(const Box& a, const Box& b);

// The detector's window in the pixels of a reduced image.
constexpr int kWindowWidth = 48;
constexpr int kWindowHeight = 64;

// Every window the detector scores in a frame of this size, at its five
// reductions 1/3 ... 1/7 (or only at 1/reduction when reduction is 3 ... 7),
// in frame pixels: the box it reports when that window fires. A hand "at a
// size the detector covers" fills one of them.
std::vector<Box> DetectorWindows(int width, int height, int reduction = 0);

// What a window sample shows inside its 48 x 64 window.
enum class WindowContent {
  kOpenHand,       // the gesture, filling the window (the positive)
  kBackground,     // background alone
  kClutter,        // clutter shapes, parallel bars, sticks
  kText,           // lines of text-like strokes
  kFace,           // a face: head, hair, eyes, brows, mouth
  kFist,           // a closed fist, fingers curled
  kClosedHand,     // a flat hand with the fingers together
  kSingleFinger,   // a fist with one finger raised
  kMisplacedHand,  // an open hand, but well off the window or at another size
};
constexpr int kWindowContentCount = 9;
const char* WindowContentName(WindowContent content);

// Pixels around the window in a window sample, in reduced pixels; the
// defaults give a 72 x 88 sample with the window at (8, 8), which holds
// every HOG cell that the detector's window reads, and its neighbours, as
// real image.
struct WindowMargins {
  int left = 8;
  int top = 8;
  int right = 16;
  int bottom = 16;
};

// The window sample of this content from this seed:
// (48 + left + right) x (64 + top + bottom) pixels.
SceneImage RenderWindowSample(uint32_t seed, WindowContent content,
                              const WindowMargins& margins = WindowMargins());

struct FrameOptions {
  int width = 640;
  int height = 480;
  // Hands, each filling one of DetectorWindows() with some slack in size
  // and position (the reduction drawn evenly from those that have windows,
  // or the given one), boxes apart by at least a cell of the larger one.
  int min_hands = 0;
  int max_hands = 3;
  int reduction = 0;  // 0, or 3 ... 7
  // Faces, fists, closed hands, single fingers, text blocks and clutter of
  // about window size, apart from the hands (smaller clutter lies behind
  // everything).
  int min_distractors = 0;
  int max_distractors = 3;
};

struct SceneFrame {
  SceneImage image;
  // The box each hand was drawn to fill (as a positive fills the window).
  // Fewer hands than asked for when they did not fit.
  std::vector<Box> hands;
};

SceneFrame RenderFrame(uint32_t seed, const FrameOptions& options);

// A well-mixed 32-bit value of two (for deriving the seeds of a set).
uint32_t MixSeed(uint32_t a, uint32_t b);

}  // namespace gesture_train
}  // namespace vistrel

#endif  // VISTREL_TOOLS_GESTURE_TRAIN_HAND_SCENE_H_
