// Lucas-Kanade flow of single points between the tracker's previous and
// current frame, on one pyramid level, with brightness normalisation and an
// optional forward-backward check. Flows are in level-0 pixels. The kernel
// forms (NEON twins or scalar references) are chosen once per frame, when
// the frame comes in, and serve every point of it.
#ifndef VISTREL_TRACKING_OPTICAL_FLOW_H_
#define VISTREL_TRACKING_OPTICAL_FLOW_H_

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "foundation/image_data.h"
#include "tracking/flow_kernels.h"

namespace vistrel {
namespace client_vision {

class OpticalFlow {
 public:
  explicit OpticalFlow(const Size& size);

  // The first frame becomes the old second one (or data itself the first
  // time), the second frame becomes data. Not owned.
  void NextFrame(const ImageData* data);

  bool FindFlowAtPointPyramidal(float x, float y, bool check_reversible,
                                float* dx, float* dy) const;
  // dx, dy: the guess in, the flow out. True when found and, if asked,
  // consistent forwards and backwards.
  bool FindFlowAtPointSingleLevel(int level, float x, float y,
                                  bool check_reversible, float* dx,
                                  float* dy) const;
  bool FindFlowAtPointReversible(int level, float x, float y, bool reverse,
                                 float* dx, float* dy) const;

  // 7 x 7 Lucas-Kanade on images of one level; point and guess in that
  // level's pixels. False, with dx, dy untouched, when the window's gradient
  // matrix is singular. Chooses the kernel forms on each call.
  static bool FindFlowAtPoint_LK(const Image<unsigned char>& image1,
                                 const Image<unsigned char>& image2,
                                 const Image<int>& gx1, const Image<int>& gy1,
                                 float x, float y, float* dx, float* dy);
  // Integer-arithmetic alternative; false when the template cannot be
  // sampled.
  static bool FindFlowAtPoint_ESM(const Image<unsigned char>& image1,
                                  const Image<unsigned char>& image2,
                                  const Image<int>& gx1, const Image<int>& gy1,
                                  const Image<int>& gx2, const Image<int>& gy2,
                                  float x, float y, float* dx, float* dy);

  const ImageData* first_frame() const { return frame1_; }
  const ImageData* second_frame() const { return frame2_; }
  const Size& size() const { return size_; }

 private:
  const ImageData* frame1_;
  const ImageData* frame2_;
  Size size_;
  FlowKernels kernels_;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_OPTICAL_FLOW_H_
