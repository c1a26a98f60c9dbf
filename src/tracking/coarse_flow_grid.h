// The tracker's cache of coarse flow guesses: three grids (12 x 12, 6 x 6,
// 3 x 3 cells over the frame) whose cells are measured at pyramid levels
// 1, 2 and 3 on first request in a frame, or a host's motion prior instead
// of the two coarser grids.
#ifndef VISTREL_TRACKING_COARSE_FLOW_GRID_H_
#define VISTREL_TRACKING_COARSE_FLOW_GRID_H_

#include <memory>

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "foundation/image_data.h"
#include "tracking/optical_flow.h"

namespace vistrel {
namespace client_vision {

class CoarseFlowGrid {
 public:
  static constexpr int kNumGridLevels = 3;

  explicit CoarseFlowGrid(const Size& size);
  CoarseFlowGrid(const CoarseFlowGrid&) = delete;
  CoarseFlowGrid& operator=(const CoarseFlowGrid&) = delete;

  // A new frame: clears every computed flag, replaces the motion prior
  // (2 x 3 affine, 6 floats, or null for none) and advances the flow object.
  void NextFrame(const ImageData* data, const float* motion_prior);

  // A guess for the flow near (x, y) at grid level 0, 1 or 2.
  Point2f GetCoarseFlow(int level, float x, float y);

  const OpticalFlow& optical_flow() const { return optical_flow_; }
  bool has_motion_prior() const { return has_motion_prior_; }
  const float* motion_prior() const { return motion_prior_; }
  // Cell width and height of a grid level.
  int cell_width(int level) const;
  int cell_height(int level) const;
  // Number of cells measured since the last NextFrame, over all levels.
  int computed_cells() const;

 private:
  Size size_;
  OpticalFlow optical_flow_;
  // The prior is kept in place rather than allocated per frame.
  float motion_prior_[6];
  bool has_motion_prior_;
  std::unique_ptr<Image<bool>> computed_[kNumGridLevels];
  std::unique_ptr<Image<Point2f>> flows_[kNumGridLevels];
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_COARSE_FLOW_GRID_H_
