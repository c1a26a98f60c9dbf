// OpenCV's findTransformECC as the alignment benchmarks call it: on our
// 8-bit images, from the identity warp, a fixed iteration count, and the
// search for the cheapest setting that reaches a given error.
#ifndef VISTREL_BENCH_ECC_PEER_H_
#define VISTREL_BENCH_ECC_PEER_H_

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "alignment/nt_image.h"

namespace vistrel_bench {

// A view of the image for OpenCV; only read by findTransformECC.
inline cv::Mat AsMat(const vistrel::client_vision::NTImage<unsigned char>& image) {
  return cv::Mat(image.height, image.width, CV_8UC1, image.data,
                 static_cast<size_t>(image.stride));
}

// One findTransformECC call with motion (cv::MOTION_EUCLIDEAN or
// cv::MOTION_HOMOGRAPHY) from the identity warp, stopping after iterations
// or, with eps above 0, once an iteration improves the correlation by less
// than eps (OpenCV's own stopping rule); false when it threw (OpenCV throws
// when the correlation fails or the iteration diverges).
inline bool RunEcc(const cv::Mat& templ, const cv::Mat& input, int motion, int iterations,
                   int filter, cv::Mat* warp, double eps = -1.0) {
  *warp = motion == cv::MOTION_HOMOGRAPHY ? cv::Mat::eye(3, 3, CV_32F)
                                          : cv::Mat::eye(2, 3, CV_32F);
  try {
    cv::findTransformECC(templ, input, *warp, motion,
                         cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS,
                                          iterations, eps),
                         cv::noArray(), filter);
  } catch (const cv::Exception&) {
    return false;
  }
  return true;
}

struct EccSetting {
  int iterations = 1;
  int filter = 1;
  double error = INFINITY;
  bool reached = false;
};

// The setting with the fewest iterations (up to max_iterations, with
// gaussFiltSize 1, 3 or 5) whose error_of(iterations, filter) is at most
// target, or the most accurate one when none is.
template <typename ErrorOf>
EccSetting FindEccSetting(double target, int max_iterations, ErrorOf error_of) {
  EccSetting best;
  EccSetting closest;
  for (int filter : {1, 3, 5}) {
    for (int k = 1; k <= max_iterations; ++k) {
      if (best.reached && k >= best.iterations) break;
      const double error = error_of(k, filter);
      if (error < closest.error) closest = EccSetting{k, filter, error, false};
      if (error <= target) {
        best = EccSetting{k, filter, error, true};
        break;
      }
    }
  }
  return best.reached ? best : closest;
}

}  // namespace vistrel_bench

#endif  // VISTREL_BENCH_ECC_PEER_H_
