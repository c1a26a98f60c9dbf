/*
 * Builds a repeatable synthetic video in two stages. The constructor limits the options, draws
 * textures and noise values from one generator, fixes the margin and last plans every box into
 * truth_, which needs that margin. Rendering then layers shifted background, targets, occluder,
 * block damage, gain and noise from those tables, while the box queries read truth_. One sway
 * formula serves both paths and background, which keeps them moving together. After construction
 * only the one-frame cache changes.
 */
#include "support/tracking_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace vistrel_test {
namespace {

using vistrel::BoundingBox;
using vistrel::Point2f;

constexpr float kTwoPi = 6.2831853f;

// Uniform in [0, 1) from the generator's raw output, the same on every
// standard library (std::uniform_real_distribution is not).
float Uniform(std::mt19937* rng) { return static_cast<float>((*rng)() >> 8) * (1.0f / 16777216.0f); }

float Uniform(std::mt19937* rng, float low, float high) {
  return low + (high - low) * Uniform(rng);
}

// The slope is zero at 0 and 1, so neighbouring lattice cells join without a crease; 0.25 maps to
// 0.15625.
float SmoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

// A repeating texture of side size: octaves of value noise (random values
// on a square lattice, blended by smooth steps) with lattice spacings of
// 32, 16, 8 and 4 pixels, scaled to 40 ... 200. size must be a multiple of
// 32.
std::vector<float> ValueNoiseTexture(int size, std::mt19937* rng) {
  static const int kCells[] = {32, 16, 8, 4};
  static const float kAmplitudes[] = {1.0f, 0.7f, 0.5f, 0.35f};
  std::vector<float> texture(static_cast<size_t>(size) * size, 0.0f);
  std::vector<float> weights(size);
  std::vector<int> cells(size);
  for (int octave = 0; octave < 4; ++octave) {
    const int cell = kCells[octave];
    // With size 128 and cell 32 the lattice is 4 x 4. A size that is not a multiple of the cell
    // would let i / cell reach n, past the lattice's end.
    const int n = size / cell;
    std::vector<float> lattice(static_cast<size_t>(n) * n);
    for (float& v : lattice) v = Uniform(rng, -1.0f, 1.0f);
    for (int i = 0; i < size; ++i) {
      cells[i] = i / cell;
      weights[i] = SmoothStep(static_cast<float>(i % cell) / cell);
    }
    const float amplitude = kAmplitudes[octave];
    for (int y = 0; y < size; ++y) {
      const int y0 = cells[y];
      // Wrapping the last lattice row to the first, and columns likewise, makes the texture tile
      // without a seam, which the repeated background relies on.
      const int y1 = (y0 + 1) % n;
      const float wy = weights[y];
      const float* row0 = &lattice[static_cast<size_t>(y0) * n];
      const float* row1 = &lattice[static_cast<size_t>(y1) * n];
      float* out = &texture[static_cast<size_t>(y) * size];
      for (int x = 0; x < size; ++x) {
        const int x0 = cells[x];
        const int x1 = (x0 + 1) % n;
        const float wx = weights[x];
        const float top = row0[x0] + wx * (row0[x1] - row0[x0]);
        const float bottom = row1[x0] + wx * (row1[x1] - row1[x0]);
        out[x] += amplitude * (top + wy * (bottom - top));
      }
    }
  }
  const auto [low, high] = std::minmax_element(texture.begin(), texture.end());
  // low and high point into the texture that the loop overwrites, so their values are taken first.
  // The minimum lands on 40 and the maximum on 200; a flat texture gets scale 0 and becomes 40
  // throughout.
  const float min_value = *low;
  const float scale = *high > min_value ? 160.0f / (*high - min_value) : 0.0f;
  for (float& v : texture) v = 40.0f + (v - min_value) * scale;
  return texture;
}

// Scrambles 32 bits by shifts and odd multipliers. Each step can be reversed, so different inputs
// never give the same result.
uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}


struct Cell {
  float left, top, right, bottom;
};

// Uses the fewest columns whose square holds all targets: 5 targets give 3 columns and 2 rows, and
// target 4 gets column 1, row 1. Neighbours compute a shared wall by the same integer division, so
// cells leave no gaps.
Cell CellOf(int target, int num_targets, int width, int height) {
  int columns = 1;
  while (columns * columns < num_targets) ++columns;
  const int rows = (num_targets + columns - 1) / columns;
  const int column = target % columns;
  const int row = target / columns;
  return Cell{static_cast<float>(width * column / columns),
              static_cast<float>(height * row / rows),
              static_cast<float>(width * (column + 1) / columns),
              static_cast<float>(height * (row + 1) / rows)};
}

}  // namespace

TrackingSequence::TrackingSequence(const SequenceOptions& options) : options_(options) {
  options_.width = std::max(options_.width, 16);
  options_.height = std::max(options_.height, 16);
  options_.frames = std::max(options_.frames, 1);
  options_.num_targets = std::max(options_.num_targets, 1);
  options_.target_size = std::max(options_.target_size, 8);
  options_.noise_sigma = std::max(options_.noise_sigma, 0.0f);

  std::mt19937 rng(options_.seed);
  const int width = options_.width;
  const int height = options_.height;

  // The order of draws from rng decides the picture: background, target textures, occluder, noise.
  // Moving one changes what follows for the same seed.
  const std::vector<float> background = ValueNoiseTexture(kBackgroundSize, &rng);
  // The window starts at column 1023 at most and bilinear sampling reads one pixel past its right
  // end, hence the extra column, and likewise the extra row.
  background_stride_ = kBackgroundSize + width + 1;
  const int background_rows = kBackgroundSize + height + 1;
  background_.resize(static_cast<size_t>(background_stride_) * background_rows);
  for (int y = 0; y < background_rows; ++y) {
    const float* source = &background[static_cast<size_t>(y % kBackgroundSize) * kBackgroundSize];
    uint8_t* out = &background_[static_cast<size_t>(y) * background_stride_];
    for (int x = 0; x < background_stride_; ++x) {
      out[x] = static_cast<uint8_t>(source[x % kBackgroundSize] + 0.5f);
    }
  }

  target_textures_.resize(options_.num_targets);
  for (Texture& texture : target_textures_) {
    texture.size = kTargetTextureSize;
    texture.values = ValueNoiseTexture(kTargetTextureSize, &rng);
    // The defaults leave the texture as it is. With contrast 0.15 and mean 60, a texel of 200 in a
    // texture averaging 120 becomes 60 + 0.15 * 80 = 72.
    if (options_.target_contrast != 1.0f || options_.target_mean >= 0.0f) {
      float mean = 0.0f;
      for (float v : texture.values) mean += v;
      mean /= static_cast<float>(texture.values.size());
      const float level = options_.target_mean >= 0.0f ? options_.target_mean : mean;
      for (float& v : texture.values) v = level + options_.target_contrast * (v - mean);
    }
  }
  // Copying after all textures were drawn leaves the generator in the same state, so look_alikes
  // changes neither the occluder nor the noise.
  if (options_.look_alikes) {
    for (Texture& texture : target_textures_) texture = target_textures_[0];
  }
  occluder_texture_.size = kTargetTextureSize;
  occluder_texture_.values = ValueNoiseTexture(kTargetTextureSize, &rng);

  // Box-Muller pairs; the table is indexed by a hash of frame and pixel.
  noise_table_.resize(4096);
  for (size_t i = 0; i < noise_table_.size(); i += 2) {
    // The lower limit avoids the logarithm of 0 and caps the noise at about 5.7 sigma.
    const float u1 = std::max(Uniform(&rng), 1e-7f);
    const float u2 = Uniform(&rng);
    const float r = options_.noise_sigma * std::sqrt(-2.0f * std::log(u1));
    noise_table_[i] = r * std::cos(kTwoPi * u2);
    noise_table_[i + 1] = r * std::sin(kTwoPi * u2);
  }

  // The room between a box and the walls of its cell grows with the box;
  // the occluder reaches 2 pixels less beyond target 0's box, so it stays
  // in that target's cell. A box too large for its cell shrinks to fit
  // with its margin.
  int smallest_cell = std::max(options_.width, options_.height);
  for (int t = 0; t < options_.num_targets; ++t) {
    const Cell cell = CellOf(t, options_.num_targets, options_.width, options_.height);
    smallest_cell = std::min(smallest_cell, static_cast<int>(std::min(cell.right - cell.left,
                                                                      cell.bottom - cell.top)));
  }
  // A side s needs s + 2 * (8 + s / 8) = 1.25 * s + 16 pixels, solved here for s. A 480-pixel cell
  // gives fitting = 371, so a target of 500 gets margin 8 + 46 = 54, and one of 80 gets 18.
  const int fitting = std::max(8, static_cast<int>((smallest_cell - 16) / 1.25f));
  margin_ = 8.0f + std::min(options_.target_size, fitting) / 8;

  PlanPaths();
}

namespace {
// Shared by CameraOffset and PlanPaths, because the room reserved for the sway must match its
// actual reach.
constexpr float kSwayPeriodX = 60.0f;
constexpr float kSwayPeriodY = 80.0f;
}  // namespace

Point2f TrackingSequence::CameraOffset(int i) const {
  if (!(options_.camera_speed > 0.0f)) return Point2f{0.0f, 0.0f};
  // Peak speed is amplitude times angular frequency, so dividing by the frequency gives the
  // amplitude: camera_speed 1 sways about 7.6 pixels either way on both axes.
  const float wx = kTwoPi / kSwayPeriodX;
  const float wy = kTwoPi / kSwayPeriodY;
  // Peak speeds 0.8 and 0.6 of camera_speed: together at most camera_speed.
  const float ax = 0.8f * options_.camera_speed / wx;
  const float ay = 0.6f * options_.camera_speed / wy;
  return Point2f{ax * std::sin(wx * i), ay * std::sin(wy * i + 1.0f)};
}

// Each target takes the same number of draws whatever the speed, scale or frame count, so changing
// those leaves the random choices of later targets alone.
void TrackingSequence::PlanPaths() {
  const int frames = options_.frames;
  const int targets = options_.num_targets;
  truth_.assign(static_cast<size_t>(frames) * targets, BoundingBox());
  // The paths draw from their own generator, so that adding a texture
  // would not change them.
  std::mt19937 rng(options_.seed * 2654435761u + 12345u);
  const float margin = margin_;
  for (int t = 0; t < targets; ++t) {
    Cell cell = CellOf(t, targets, options_.width, options_.height);
    if (options_.camera_speed > 0.0f) {
      // Room for the sway on every side.
      const float reach_x = 0.8f * options_.camera_speed * kSwayPeriodX / kTwoPi;
      const float reach_y = 0.6f * options_.camera_speed * kSwayPeriodY / kTwoPi;
      cell.left += reach_x;
      cell.right -= reach_x;
      cell.top += reach_y;
      cell.bottom -= reach_y;
    }
    // The box may grow until only the margins are left: 480 - 2 * 54 = 372 for a 500-pixel target
    // in a 480-pixel cell with a still camera.
    const float max_side =
        std::max(8.0f, std::min(cell.right - cell.left, cell.bottom - cell.top) - 2.0f * margin);
    const float side0 = std::min(static_cast<float>(options_.target_size), max_side);

    // Heading: a start angle turned by two slow sinusoids; speed between
    // 0.2 and 1.0 of max_speed.
    const float heading0 = Uniform(&rng, 0.0f, kTwoPi);
    const float turn_a = Uniform(&rng, 0.8f, 1.6f), turn_b = Uniform(&rng, 0.3f, 0.8f);
    const float turn_wa = Uniform(&rng, 0.03f, 0.08f), turn_wb = Uniform(&rng, 0.1f, 0.2f);
    const float turn_pa = Uniform(&rng, 0.0f, kTwoPi), turn_pb = Uniform(&rng, 0.0f, kTwoPi);
    const float speed_w = Uniform(&rng, 0.05f, 0.15f), speed_p = Uniform(&rng, 0.0f, kTwoPi);

    // Range of centres that keeps the box and its margin inside the cell. Without enough room both
    // ends meet in the middle, and the target stands still on that axis.
    auto bounds = [&](float side, float low, float high, float* lo, float* hi) {
      *lo = low + margin + side / 2;
      *hi = high - margin - side / 2;
      if (*lo > *hi) *lo = *hi = (low + high) / 2;
    };
    float lo_x, hi_x, lo_y, hi_y;
    bounds(side0, cell.left, cell.right, &lo_x, &hi_x);
    bounds(side0, cell.top, cell.bottom, &lo_y, &hi_y);
    float cx = Uniform(&rng, lo_x, hi_x);
    float cy = Uniform(&rng, lo_y, hi_y);
    float flip_x = 1.0f, flip_y = 1.0f;
    float side = side0;
    for (int i = 0; i < frames; ++i) {
      if (i > 0) {
        side = std::max(8.0f, std::min(max_side, side * (1.0f + options_.scale_per_frame)));
        const float fi = static_cast<float>(i);
        const float heading = heading0 + turn_a * std::sin(turn_wa * fi + turn_pa) +
                              turn_b * std::sin(turn_wb * fi + turn_pb);
        const float speed = options_.max_speed * (0.6f + 0.4f * std::sin(speed_w * fi + speed_p));
        // The side still scales, but cy stays fixed and cx grows past the walls, since continue
        // skips the bounce and the clamp. It also skips the common store below, so the box is
        // stored here.
        if (t == 0 && options_.leave_frame >= 0 && i >= options_.leave_frame) {
          // Straight to the right, through the wall and out of the frame.
          cx += options_.max_speed;
          const Point2f camera = CameraOffset(i);
          truth_[static_cast<size_t>(i) * targets + t] =
              BoundingBox(cx + camera.x - side / 2, cy + camera.y - side / 2,
                          cx + camera.x + side / 2, cy + camera.y + side / 2);
          continue;
        }
        cx += flip_x * speed * std::cos(heading);
        cy += flip_y * speed * std::sin(heading);
        bounds(side, cell.left, cell.right, &lo_x, &hi_x);
        bounds(side, cell.top, cell.bottom, &lo_y, &hi_y);
        // Reflects the overshoot: with lo_x = 58 a centre at 55 goes to 61. The flip persists
        // because heading knows nothing of the walls; without it the target would push into the
        // wall again on the next frame.
        if (cx < lo_x) { cx = 2 * lo_x - cx; flip_x = -flip_x; }
        if (cx > hi_x) { cx = 2 * hi_x - cx; flip_x = -flip_x; }
        if (cy < lo_y) { cy = 2 * lo_y - cy; flip_y = -flip_y; }
        if (cy > hi_y) { cy = 2 * hi_y - cy; flip_y = -flip_y; }
        // Catches what one reflection cannot: a range narrower than the step, or one that bounds
        // reduced to a point.
        cx = std::min(std::max(cx, lo_x), hi_x);
        cy = std::min(std::max(cy, lo_y), hi_y);
      }
      // The walls were tested without the sway, which is added last; the reach taken off the cell
      // earlier leaves room for it.
      const Point2f camera = CameraOffset(i);
      truth_[static_cast<size_t>(i) * targets + t] =
          BoundingBox(cx + camera.x - side / 2, cy + camera.y - side / 2,
                      cx + camera.x + side / 2, cy + camera.y + side / 2);
    }
  }
}

BoundingBox TrackingSequence::Truth(int target, int i) const {
  target = std::min(std::max(target, 0), options_.num_targets - 1);
  i = std::min(std::max(i, 0), options_.frames - 1);
  return truth_[static_cast<size_t>(i) * options_.num_targets + target];
}

// Overlaps are floored at 0, as two negative ones would multiply to a positive area. An 80-pixel
// box with its left edge at 610 in a 640-pixel frame shows 30 columns and counts as outside;
// exactly half does not.
bool TrackingSequence::MostlyOutside(int target, int i) const {
  const BoundingBox box = Truth(target, i);
  const float w = std::max(0.0f, std::min(box.right_, static_cast<float>(options_.width)) -
                                     std::max(box.left_, 0.0f));
  const float h = std::max(0.0f, std::min(box.bottom_, static_cast<float>(options_.height)) -
                                     std::max(box.top_, 0.0f));
  return w * h < 0.5f * box.GetWidth() * box.GetHeight();
}

// The end frame is exclusive, and -1 for both gives an empty range.
bool TrackingSequence::Occluded(int target, int i) const {
  return target == 0 && i >= options_.occluder_start && i < options_.occluder_end;
}

BoundingBox TrackingSequence::OccluderBox(int i) const {
  const BoundingBox box = Truth(0, i);
  // A margin of 18 gives a border of 16.
  const float border = margin_ - 2.0f;
  return BoundingBox(box.left_ - border, box.top_ - border, box.right_ + border,
                     box.bottom_ + border);
}

const std::vector<uint8_t>& TrackingSequence::Frame(int i) {
  // Clamping before the comparison lets an index past the end share the cached last frame. The
  // initial -1 never equals a clamped index, so the first call renders.
  i = std::min(std::max(i, 0), options_.frames - 1);
  if (i != cached_index_) {
    cached_frame_.resize(static_cast<size_t>(options_.width) * options_.height);
    Render(i, cached_frame_.data());
    cached_index_ = i;
  }
  return cached_frame_;
}

// Blends the texture stretched over box into the rows of the frame: a pixel
// gets the texture sampled bilinearly at its centre, weighted by the part
// of the pixel that the box covers.
BoundingBox TrackingSequence::Figure(const BoundingBox& box) const {
  const float fill = std::min(std::max(options_.target_fill, 0.05f), 1.0f);
  // The clamp yields exactly 1, so this comparison is reliable and the full box comes back without
  // rounding. At 0.45 an 80-pixel box gives half = 18, a strip of 36 pixels.
  if (fill == 1.0f) return box;
  const float half = 0.5f * fill * box.GetWidth();
  const float centre = 0.5f * (box.left_ + box.right_);
  return BoundingBox(centre - half, box.top_, centre + half, box.bottom_);
}

void TrackingSequence::DrawTexturedBox(const Texture& texture, const BoundingBox& box,
                                       float* rows) const {
  const int width = options_.width;
  const int height = options_.height;
  const float box_width = box.GetWidth();
  const float box_height = box.GetHeight();
  if (!(box_width > 0 && box_height > 0)) return;
  const int x_begin = std::max(0, static_cast<int>(std::floor(box.left_)));
  const int x_end = std::min(width, static_cast<int>(std::ceil(box.right_)));
  const int y_begin = std::max(0, static_cast<int>(std::floor(box.top_)));
  const int y_end = std::min(height, static_cast<int>(std::ceil(box.bottom_)));
  if (x_begin >= x_end || y_begin >= y_end) return;

  const int size = texture.size;
  const float to_u = size / box_width;
  const float to_v = size / box_height;
  const float max_coordinate = static_cast<float>(size - 1);
  // Per column: the texture column, its blend weight and the coverage.
  std::vector<int> columns(x_end - x_begin);
  std::vector<float> fractions(x_end - x_begin), coverage(x_end - x_begin);
  for (int x = x_begin; x < x_end; ++x) {
    // With box.left_ 10.25, width 80 and size 128, pixel 10 samples at 0.25 * 1.6 - 0.5 = -0.1,
    // raised to 0, and its coverage is 0.75.
    const float u = std::min(std::max((x + 0.5f - box.left_) * to_u - 0.5f, 0.0f), max_coordinate);
    // Stopping at size - 2 keeps u0 + 1 inside the row; at the last texel the fraction becomes 1
    // instead.
    const int u0 = std::min(static_cast<int>(u), size - 2);
    columns[x - x_begin] = u0;
    fractions[x - x_begin] = u - u0;
    coverage[x - x_begin] = std::min(static_cast<float>(x + 1), box.right_) -
                            std::max(static_cast<float>(x), box.left_);
  }
  for (int y = y_begin; y < y_end; ++y) {
    const float v = std::min(std::max((y + 0.5f - box.top_) * to_v - 0.5f, 0.0f), max_coordinate);
    const int v0 = std::min(static_cast<int>(v), size - 2);
    const float fy = v - v0;
    const float cover_y = std::min(static_cast<float>(y + 1), box.bottom_) -
                          std::max(static_cast<float>(y), box.top_);
    const float* t0 = &texture.values[static_cast<size_t>(v0) * size];
    const float* t1 = t0 + size;
    float* row = rows + static_cast<size_t>(y) * width;
    for (int x = x_begin; x < x_end; ++x) {
      const int k = x - x_begin;
      const int u0 = columns[k];
      const float fx = fractions[k];
      const float top = t0[u0] + fx * (t0[u0 + 1] - t0[u0]);
      const float bottom = t1[u0] + fx * (t1[u0 + 1] - t1[u0]);
      const float value = top + fy * (bottom - top);
      const float alpha = coverage[k] * cover_y;
      row[x] += alpha * (value - row[x]);
    }
  }
}

void TrackingSequence::Render(int i, uint8_t* out) const {
  i = std::min(std::max(i, 0), options_.frames - 1);
  const int width = options_.width;
  const int height = options_.height;
  std::vector<float> frame(static_cast<size_t>(width) * height);

  // Background: pixel (x, y) shows the texture at (x, y) - i * pan, so
  // every pixel has the same bilinear weights (8-bit fixed point).
  const double n = kBackgroundSize;
  const Point2f camera = CameraOffset(i);
  double sx = -static_cast<double>(options_.pan_per_frame_x) * i - camera.x;
  double sy = -static_cast<double>(options_.pan_per_frame_y) * i - camera.y;
  // floor wraps negative shifts into range too: a pan of 0.5 in frame 3 with a still camera gives
  // -1.5, then 1022.5, which blends rows 1022 and 1023 equally.
  sx -= std::floor(sx / n) * n;
  sy -= std::floor(sy / n) * n;
  int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
  int wx1 = static_cast<int>(std::lround((sx - ix) * 256.0));
  int wy1 = static_cast<int>(std::lround((sy - iy) * 256.0));
  ix = std::min(ix, kBackgroundSize - 1);
  iy = std::min(iy, kBackgroundSize - 1);
  const int wx0 = 256 - wx1, wy0 = 256 - wy1;
  // The weights total 256 * 256 = 65536, and 255 * 65536 fits both an int and a float's 24-bit
  // precision, so the sums convert exactly.
  const float to_float = 1.0f / 65536.0f;
  for (int y = 0; y < height; ++y) {
    const uint8_t* r0 = &background_[static_cast<size_t>(iy + y) * background_stride_ + ix];
    const uint8_t* r1 = r0 + background_stride_;
    float* row = &frame[static_cast<size_t>(y) * width];
    for (int x = 0; x < width; ++x) {
      const int top = wx0 * r0[x] + wx1 * r0[x + 1];
      const int bottom = wx0 * r1[x] + wx1 * r1[x + 1];
      row[x] = static_cast<float>(wy0 * top + wy1 * bottom) * to_float;
    }
  }

  // Frame 0 has no earlier box to blur from, so it stays sharp.
  const int blur_steps = i > 0 ? options_.motion_blur_steps : 0;
  if (blur_steps > 1) {
    // The mean of the scene with every target at blur_steps points of its
    // path from the previous frame's box.
    const std::vector<float> still(frame);
    std::vector<float> copy(frame.size());
    std::fill(frame.begin(), frame.end(), 0.0f);
    for (int k = 0; k < blur_steps; ++k) {
      // Four steps give f = 0.25, 0.5, 0.75 and 1: the last copy sits on this frame's box and the
      // previous box is left out. Each copy restarts from still, so targets do not stack up.
      const float f = static_cast<float>(k + 1) / static_cast<float>(blur_steps);
      copy = still;
      for (int t = 0; t < options_.num_targets; ++t) {
        const BoundingBox a = Truth(t, i - 1), b = Truth(t, i);
        const BoundingBox box(a.left_ + f * (b.left_ - a.left_), a.top_ + f * (b.top_ - a.top_),
                              a.right_ + f * (b.right_ - a.right_),
                              a.bottom_ + f * (b.bottom_ - a.bottom_));
        DrawTexturedBox(target_textures_[t], Figure(box), copy.data());
      }
      for (size_t p = 0; p < frame.size(); ++p) frame[p] += copy[p] / blur_steps;
    }
  } else {
    for (int t = 0; t < options_.num_targets; ++t) {
      DrawTexturedBox(target_textures_[t], Figure(Truth(t, i)), frame.data());
    }
  }
  // Drawn after the averaging, so it covers the blurred targets and stays sharp itself.
  if (Occluded(0, i)) DrawTexturedBox(occluder_texture_, OccluderBox(i), frame.data());

  if (i == options_.corrupt_frame) {
    // Damaged blocks: a copy from up and to the left, brightened, or flat.
    const std::vector<float> clean(frame);
    // Copies read from clean because the blocks up and to the left may already be overwritten in
    // frame. At height 480 the damage starts at row 160.
    for (int by = height / 3; by < height; by += 16) {
      for (int bx = 0; bx < width; bx += 16) {
        // One hash per block settles its kind for all its pixels; about one block in four comes
        // out flat.
        const uint32_t h = Mix(static_cast<uint32_t>(by * 7919 + bx) ^ options_.seed);
        for (int y = by; y < std::min(height, by + 16); ++y) {
          for (int x = bx; x < std::min(width, bx + 16); ++x) {
            const int sx = std::max(0, x - 48), sy = std::max(0, y - 32);
            frame[static_cast<size_t>(y) * width + x] =
                (h & 3) == 0 ? 128.0f : clean[static_cast<size_t>(sy) * width + sx] + 30.0f;
          }
        }
      }
    }
  }

  // Gain, noise, rounding.
  const float gain = 1.0f + options_.brightness_per_frame * i;
  // Noise is picked by hashing frame and pixel position rather than drawn from a generator, so it
  // does not depend on which frames were rendered before.
  const uint32_t frame_seed = Mix(options_.seed * 0x9e3779b9u + static_cast<uint32_t>(i) + 1u);
  const bool noisy = options_.noise_sigma > 0;
  for (int y = 0; y < height; ++y) {
    const float* row = &frame[static_cast<size_t>(y) * width];
    uint8_t* dst = out + static_cast<size_t>(y) * width;
    const uint32_t row_base = static_cast<uint32_t>(y) * static_cast<uint32_t>(width);
    for (int x = 0; x < width; ++x) {
      float v = gain * row[x];
      if (noisy) v += noise_table_[Mix((row_base + x) ^ frame_seed) & 4095u];
      v = std::min(std::max(v, 0.0f), 255.0f);
      dst[x] = static_cast<uint8_t>(v + 0.5f);
    }
  }
}

}  // namespace vistrel_test
