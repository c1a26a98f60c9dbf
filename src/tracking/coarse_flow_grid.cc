/*
 * Supplies starting guesses for optical flow, measured lazily and cached per grid cell.
 * GetCoarseFlow asks the next coarser grid for a guess, refines it at the cell's centre and keeps
 * the result until NextFrame clears the flags. NextFrame has to run for each new image before any
 * request, since it also advances the flow object that does the measuring.
 */
#include "tracking/coarse_flow_grid.h"

namespace vistrel {
namespace client_vision {

namespace {

// Cells per side of a grid level: 12, 6, 3.
inline int CellsPerSide(int level) { return 3 << (2 - level); }

// The cell of coordinate v, truncated; values outside [0, n) (and NaN) fall
// into the nearest edge cell.
inline int CellIndex(float v, int cell_size, int n) {
  const float cell = v / static_cast<float>(cell_size);
  // Range checks come before the cast, as converting NaN or an out-of-range float to int is
  // undefined.
  if (!(cell >= 0.0f)) return 0;
  if (cell >= static_cast<float>(n)) return n - 1;
  return static_cast<int>(cell);
}

}  // namespace

CoarseFlowGrid::CoarseFlowGrid(const Size& size)
    : size_(size),
      optical_flow_(size),
      motion_prior_{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      has_motion_prior_(false) {
  for (int level = 0; level < kNumGridLevels; ++level) {
    const int n = CellsPerSide(level);
    computed_[level] = std::make_unique<Image<bool>>(n, n);
    computed_[level]->Clear(false);
    // Left unset: a flow is read only once its computed flag is true.
    flows_[level] = std::make_unique<Image<Point2f>>(n, n);
  }
}

int CoarseFlowGrid::cell_width(int level) const {
  const int n = CellsPerSide(level);
  // Rounded up so that n cells cover the frame: 640 pixels in 12 columns give 54, and 12 * 54 =
  // 648.
  return (size_.width + n - 1) / n;
}

int CoarseFlowGrid::cell_height(int level) const {
  const int n = CellsPerSide(level);
  return (size_.height + n - 1) / n;
}

void CoarseFlowGrid::NextFrame(const ImageData* data,
                               const float* motion_prior) {
  for (int level = 0; level < kNumGridLevels; ++level) {
    computed_[level]->Clear(false);
  }
  has_motion_prior_ = motion_prior != nullptr;
  for (int i = 0; i < 6; ++i) {
    // Copied, so the caller's array need not outlive the call.
    motion_prior_[i] = has_motion_prior_ ? motion_prior[i] : 0.0f;
  }
  optical_flow_.NextFrame(data);
}

Point2f CoarseFlowGrid::GetCoarseFlow(int level, float x, float y) {
  // The host's prediction replaces the two coarser grids.
  if (has_motion_prior_ && level == 1) {
    // The affine map gives the new position, and subtracting the old one leaves the flow: {1, 0,
    // 5, 0, 1, -2} yields (5, -2) everywhere.
    const float* a = motion_prior_;
    return Point2f{a[0] * x + a[1] * y + a[2] - x,
                   a[3] * x + a[4] * y + a[5] - y};
  }

  const int n = CellsPerSide(level);
  const int width = cell_width(level);
  const int height = cell_height(level);
  const int column = CellIndex(x, width, n);
  const int row = CellIndex(y, height, n);

  Image<bool>& computed = *computed_[level];
  Image<Point2f>& flows = *flows_[level];
  if (computed(column, row)) return flows(column, row);
  computed(column, row) = true;

  // The guess is taken at the requested point, not the centre, so the first request in a cell
  // settles what later ones get. Recursion ends at level 2 with zero flow, or at level 1 when
  // there is a prior.
  Point2f guess = level < kNumGridLevels - 1
                      ? GetCoarseFlow(level + 1, x, y)
                      : Point2f{0.0f, 0.0f};
  const float center_x = (column + 0.5f) * width;
  const float center_y = (row + 0.5f) * height;
  // Kept whether or not the solver converged: a failed solve returns the
  // coarser guess unchanged.
  optical_flow_.FindFlowAtPointSingleLevel(level + 1, center_x, center_y,
                                           false, &guess.x, &guess.y);
  flows(column, row) = guess;
  return guess;
}

// Requests answered by the prior set no flag and are not counted.
int CoarseFlowGrid::computed_cells() const {
  int count = 0;
  for (int level = 0; level < kNumGridLevels; ++level) {
    const Image<bool>& computed = *computed_[level];
    for (int i = 0; i < computed.data_size(); ++i) {
      if (computed.data()[i]) ++count;
    }
  }
  return count;
}

}  // namespace client_vision
}  // namespace vistrel
