// Synthetic grey video for the tracker's tests and benchmarks: textured
// targets moving over a panning textured background, with known boxes.
//
// The background is a large band-limited random texture that slides by
// (pan_per_frame_x, pan_per_frame_y) pixels per frame, sampled bilinearly
// at sub-pixel offsets. Each target is its own texture stretched over its
// box (bilinear, edges blended by pixel coverage), so its appearance is
// rigid: the pixels inside the box move and scale exactly with the box.
// Target centres follow smooth paths (a slowly turning heading, a speed
// between a fifth of max_speed and max_speed) and bounce off the walls of
// their own cell of the frame, so targets never leave the frame or touch
// each other. On top come a global gain drift and Gaussian pixel noise.
//
// Everything is decided by the options and the seed: a frame rendered
// twice, or in any order, is the same bytes.
#ifndef VISTREL_TESTS_SUPPORT_TRACKING_SEQUENCE_H_
#define VISTREL_TESTS_SUPPORT_TRACKING_SEQUENCE_H_

#include <cstdint>
#include <vector>

#include "foundation/geometry.h"

namespace vistrel_test {

struct SequenceOptions {
  int width = 640;
  int height = 480;
  int frames = 60;
  int num_targets = 1;
  // Largest distance a target's centre moves between two frames, pixels.
  float max_speed = 6.0f;
  // Each frame multiplies the side of every box by 1 + scale_per_frame
  // (0.004: 0.4 % a frame); a box stops growing when it would no longer fit
  // its cell.
  float scale_per_frame = 0.0f;
  // The background's motion in the picture, pixels per frame.
  float pan_per_frame_x = 1.0f;
  float pan_per_frame_y = 0.5f;
  // Frame i is multiplied by 1 + brightness_per_frame * i before the noise
  // (values clip at 0 and 255).
  float brightness_per_frame = 0.0f;
  // Standard deviation of the independent Gaussian noise of every pixel,
  // grey levels.
  float noise_sigma = 2.0f;
  // In frames occluder_start <= i < occluder_end a square of an unrelated
  // texture hides target 0 completely: centred on it, reaching a few pixels
  // (6 + an eighth of the box side in frame 0) beyond its box on every side
  // and moving with it, never over another target. -1: no occluder.
  int occluder_start = -1;
  int occluder_end = -1;
  // The camera sways over the scene: background and targets shift
  // together by a smooth oscillation (periods of 60 frames across and 80
  // down) whose speed reaches camera_speed pixels per frame, on top of the
  // pan and the targets' own motion. Targets keep clear of the frame's
  // edges by the sway's reach. 0: a still camera.
  float camera_speed = 0.0f;
  unsigned seed = 1;
  // Side of every target's square box in frame 0, pixels.
  int target_size = 80;
  // The targets' texture around its mean is multiplied by target_contrast
  // and the mean moved to target_mean (below 0: kept): 0.15 and 60 make a
  // dark, nearly plain target.
  float target_contrast = 1.0f;
  float target_mean = -1.0f;
  // Motion blur: every target is the mean of this many copies spread
  // evenly over its path from the previous frame's box to this one (0 or
  // 1: sharp). The background stays sharp.
  int motion_blur_steps = 0;
  // Frame corrupt_frame (-1: none) is damaged as by a decoding error: from
  // a third of its height down, every 16 x 16 block repeats the block 48
  // pixels to its left and 32 rows up with a grey offset, or is flat grey.
  int corrupt_frame = -1;
  // From frame leave_frame on (-1: never) target 0 stops bouncing and runs
  // to the right at max_speed, out of the frame; its truth goes on beyond
  // the frame's edge.
  int leave_frame = -1;
  // Every target wears target 0's texture: the others are look-alikes of
  // target 0 (distractors for re-detection).
  bool look_alikes = false;
  // Share of its box's width that a target's texture covers, centred, over
  // the box's full height (0.45: a standing figure in its box); the rest of
  // the box shows the background. The truth stays the whole box.
  float target_fill = 1.0f;
};

class TrackingSequence {
 public:
  // Sizes below 16 x 16, fewer than one frame or target and target sizes
  // below 8 are raised to those values; a target larger than its cell is
  // made to fit.
  explicit TrackingSequence(const SequenceOptions& options);

  const SequenceOptions& options() const { return options_; }
  int width() const { return options_.width; }
  int height() const { return options_.height; }
  int frames() const { return options_.frames; }
  int num_targets() const { return options_.num_targets; }

  // Frame i (0 <= i < frames()), width() x height() bytes, rows without
  // padding. Rendered on demand; the last frame asked for is kept, so the
  // reference stays valid until the next call with another index.
  const std::vector<uint8_t>& Frame(int i);
  // Renders frame i into out (width() x height() bytes).
  void Render(int i, uint8_t* out) const;

  // The box of target t in frame i: the region its texture covers, in
  // pixel coordinates (pixel (x, y) spans [x, x + 1) x [y, y + 1)).
  vistrel::BoundingBox Truth(int target, int i) const;
  // True when target t's box in frame i lies mostly (more than half of its
  // area) outside the frame.
  bool MostlyOutside(int target, int i) const;
  // True when target t is hidden by the occluder in frame i.
  bool Occluded(int target, int i) const;
  // The occluder's square in frame i (only meaningful when Occluded(0, i)).
  vistrel::BoundingBox OccluderBox(int i) const;

  // Side of the square background texture, which repeats beyond it.
  static constexpr int kBackgroundSize = 1024;
  // Side of every target's and the occluder's texture.
  static constexpr int kTargetTextureSize = 128;

 private:
  struct Texture {
    int size = 0;
    std::vector<float> values;  // size x size, about 40 ... 200
  };

  void PlanPaths();
  // The camera's displacement of the picture in frame i.
  vistrel::Point2f CameraOffset(int i) const;
  // The part of a target's box that its texture covers.
  vistrel::BoundingBox Figure(const vistrel::BoundingBox& box) const;
  // Blends the texture, stretched over box, into frame (width x height).
  void DrawTexturedBox(const Texture& texture, const vistrel::BoundingBox& box,
                       float* frame) const;

  SequenceOptions options_;
  // The background, repeated so that any window of the frame's size at any
  // offset inside the first kBackgroundSize columns and rows is contiguous:
  // (kBackgroundSize + width + 1) x (kBackgroundSize + height + 1).
  std::vector<uint8_t> background_;
  int background_stride_ = 0;
  std::vector<Texture> target_textures_;
  Texture occluder_texture_;
  // frames x num_targets boxes, frame-major.
  std::vector<vistrel::BoundingBox> truth_;
  // Room between a box and the walls of its cell, pixels.
  float margin_ = 8.0f;
  // Gaussian noise values (sigma noise_sigma) picked per pixel by a hash.
  std::vector<float> noise_table_;

  int cached_index_ = -1;
  std::vector<uint8_t> cached_frame_;
};

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_TRACKING_SEQUENCE_H_
