// Our ESM aligner against OpenCV's findTransformECC on the same synthetic
// image pairs.
//
// The scene is smooth value noise (three octaves, cells of 16, 8 and 4
// pixels) sampled at pixel positions. The fixed image shows the scene as
// it is; the align image shows it under a known small motion T that maps
// align pixels to fixed pixels, A(p) = S(T(p)):
//   euclid  a rotation of 1 degree about the image centre (w >> 1, h >> 1)
//           and a shift of (1.2, -0.9) px (1.5 px), at 40 x 30 and 160 x 120
//   homog   the same with a scale of 1.01 and projective terms of
//           (1.5e-4, -1e-4) per pixel about the centre, at 160 x 120
//
// Cases (each measured for ours and for OpenCV; the time is per call):
//   *_step   ours: one NTEsm::Step from the identity motion.
//            OpenCV: findTransformECC with one iteration from the identity.
//   *_align  ours: the alignment as the vision gyro runs it: the fixed image
//            assigned, set_align_image (which computes the align gradient),
//            then kEuclideanSteps (kHomographySteps) Steps from the identity,
//            each composed on the right of the estimate, the brightness
//            steps summed into the offset.
//            OpenCV: findTransformECC with the iteration count that first
//            reaches our accuracy (below).
// OpenCV gets the align image as its template and the fixed image as its
// input, so that its warp maps align pixels to fixed pixels like T; it
// starts from the identity warp and runs on one thread, as ours does.
//
// Counters (every run has all four, as the CSV output needs):
//   err     the mean distance, in fixed-image pixels, between the four
//           corners of the align image mapped by the estimate and by T
//   iters   our Step count, or OpenCV's iteration count (maximum count,
//           epsilon negative so that the count is the only stopping rule)
//   filt    OpenCV's gaussFiltSize (0 for ours)
//   reached 1 when OpenCV's err is at most ours for the same case (1 for
//           ours)
// The iteration count and filter size are picked before timing: for every
// gaussFiltSize of 1, 3 and 5, the smallest count up to 30 whose
// err is at most our err for the same case; of those the one with the
// fewest iterations (ties: the smaller filter). If no setting reaches our
// err, the setting with the smallest err is used and reached is 0.
//
// bench/run_alignment.sh prints the table of times, ratios and errors.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/LU>

#include "bench_main.h"
#include "alignment/esm_models.h"
#include "alignment/nt_esm.h"
#include "alignment/nt_image.h"
#include "scene_noise.h"

#ifdef VISTREL_HAVE_OPENCV_VIDEO
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>

#include "ecc_peer.h"
#endif

namespace {

using vistrel::client_vision::NTEsm;
using vistrel::client_vision::NTEuclideanEsm;
using vistrel::client_vision::NTHomographyEsm;
using vistrel::client_vision::NTImage;
using vistrel::client_vision::NTImageRef;
using Matrix3 = NTEsm::Matrix3;
using vistrel_bench::Apply;
using vistrel_bench::ValueNoise;

constexpr int kEuclideanSteps = 3;
constexpr int kHomographySteps = 5;
constexpr int kMaxIterations = 30;
constexpr float kSigmaMultiplier = 2.56f;

// ---- the scene

// Grey level of the scene at (x, y), within about 20 ... 235.
double Scene(double x, double y) {
  const double n = ValueNoise(x, y, 16.0, 0) + 0.5 * ValueNoise(x, y, 8.0, 1) +
                   0.25 * ValueNoise(x, y, 4.0, 2);
  return 20.0 + 215.0 * n / 1.75;
}


struct Pair {
  int width = 0;
  int height = 0;
  NTImage<unsigned char> fixed;
  NTImage<unsigned char> align;
  // Maps an align pixel (x, y, 1) to the fixed pixel it shows.
  Eigen::Matrix3d truth;
};

// Translation by the centre (w >> 1, h >> 1): from centre-relative to
// pixel coordinates.
Eigen::Matrix3d CentreShift(int width, int height) {
  Eigen::Matrix3d c = Eigen::Matrix3d::Identity();
  c(0, 2) = width >> 1;
  c(1, 2) = height >> 1;
  return c;
}

std::unique_ptr<Pair> MakePair(int width, int height, bool projective) {
  auto pair = std::make_unique<Pair>();
  pair->width = width;
  pair->height = height;
  const double theta = 1.0 * 3.14159265358979323846 / 180.0;
  const double scale = projective ? 1.01 : 1.0;
  // The motion about the centre, in centre-relative coordinates.
  Eigen::Matrix3d g;
  g << scale * std::cos(theta), -scale * std::sin(theta), 1.2,  //
      scale * std::sin(theta), scale * std::cos(theta), -0.9,   //
      projective ? 1.5e-4 : 0.0, projective ? -1e-4 : 0.0, 1.0;
  const Eigen::Matrix3d c = CentreShift(width, height);
  pair->truth = c * g * c.inverse();
  const NTImageRef size{width, height};
  pair->fixed.Allocate(size);
  pair->align.Allocate(size);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pair->fixed.Row(y)[x] = static_cast<unsigned char>(std::lround(Scene(x, y)));
      const Eigen::Vector2d s = Apply(pair->truth, x, y);
      pair->align.Row(y)[x] = static_cast<unsigned char>(std::lround(Scene(s.x(), s.y())));
    }
  }
  return pair;
}

// Mean distance between the align image's corners mapped by estimate and
// by the truth (both from align pixels to fixed pixels).
double CornerError(const Pair& pair, const Eigen::Matrix3d& estimate) {
  return vistrel_bench::CornerError(pair.width, pair.height, pair.truth, estimate);
}

struct CaseInfo {
  int width;
  int height;
  bool homography;
};

const std::map<std::string, CaseInfo>& Cases() {
  static const std::map<std::string, CaseInfo> cases = {
      {"euclid/40x30", {40, 30, false}},
      {"euclid/160x120", {160, 120, false}},
      {"homog/160x120", {160, 120, true}},
  };
  return cases;
}

const Pair& GetPair(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Pair>> pairs;
  auto found = pairs.find(name);
  if (found != pairs.end()) return *found->second;
  const CaseInfo& info = Cases().at(name);
  auto& slot = pairs[name];
  slot = MakePair(info.width, info.height, info.homography);
  return *slot;
}

// ---- ours

// The estimate maps align positions relative to the centre to fixed
// pixels; as a map of align pixels it is estimate * centre^-1.
Eigen::Matrix3d OursToPixels(const Pair& pair, const Matrix3& m) {
  return m.cast<double>() * CentreShift(pair.width, pair.height).inverse();
}

Matrix3 IdentityMotion(const Pair& pair) {
  Matrix3 m = Matrix3::Identity();
  m(0, 2) = static_cast<float>(pair.width >> 1);
  m(1, 2) = static_cast<float>(pair.height >> 1);
  return m;
}

Matrix3 Align(NTEsm* esm, const Pair& pair, int steps) {
  esm->fixed_image() = pair.fixed;
  esm->set_align_image(pair.align);
  Matrix3 m = IdentityMotion(pair);
  int offset = 0;
  for (int i = 0; i < steps; ++i) {
    int d = 0;
    const Matrix3 r = esm->Step(kSigmaMultiplier, m, offset, false, &d);
    m = m * r;
    offset += d;
  }
  return m;
}

std::unique_ptr<NTEsm> MakeEsm(const std::string& name) {
  if (Cases().at(name).homography) return std::make_unique<NTHomographyEsm>();
  return std::make_unique<NTEuclideanEsm>();
}

int OurSteps(const std::string& name) {
  return Cases().at(name).homography ? kHomographySteps : kEuclideanSteps;
}

double OurError(const std::string& name, int steps) {
  const Pair& pair = GetPair(name);
  auto esm = MakeEsm(name);
  return CornerError(pair, OursToPixels(pair, Align(esm.get(), pair, steps)));
}

void BM_OursStep(benchmark::State& state, const std::string& name) {
  const Pair& pair = GetPair(name);
  auto esm = MakeEsm(name);
  esm->fixed_image() = pair.fixed;
  esm->set_align_image(pair.align);
  const Matrix3 m = IdentityMotion(pair);
  const int offset = 0;
  for (auto _ : state) {
    int d = 0;
    Matrix3 r = esm->Step(kSigmaMultiplier, m, offset, false, &d);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(d);
  }
  state.counters["err"] = OurError(name, 1);
  state.counters["iters"] = 1;
  state.counters["filt"] = 0;
  state.counters["reached"] = 1;
}

void BM_OursAlign(benchmark::State& state, const std::string& name) {
  const Pair& pair = GetPair(name);
  auto esm = MakeEsm(name);
  const int steps = OurSteps(name);
  for (auto _ : state) {
    Matrix3 m = Align(esm.get(), pair, steps);
    benchmark::DoNotOptimize(m);
  }
  state.counters["err"] = OurError(name, steps);
  state.counters["iters"] = steps;
  state.counters["filt"] = 0;
  state.counters["reached"] = 1;
}

// ---- OpenCV

#ifdef VISTREL_HAVE_OPENCV_VIDEO


using vistrel_bench::AsMat;
using vistrel_bench::EccSetting;
using vistrel_bench::FindEccSetting;
using vistrel_bench::RunEcc;

int Motion(const std::string& name) {
  return Cases().at(name).homography ? cv::MOTION_HOMOGRAPHY : cv::MOTION_EUCLIDEAN;
}

Eigen::Matrix3d WarpToPixels(const cv::Mat& warp) {
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  for (int r = 0; r < warp.rows; ++r) {
    for (int c = 0; c < 3; ++c) m(r, c) = warp.at<float>(r, c);
  }
  return m;
}


double EccError(const std::string& name, int iterations, int filter) {
  const Pair& pair = GetPair(name);
  cv::Mat warp;
  if (!RunEcc(AsMat(pair.align), AsMat(pair.fixed), Motion(name), iterations, filter, &warp)) {
    return INFINITY;
  }
  return CornerError(pair, WarpToPixels(warp));
}


// The cheapest setting that reaches our error after our steps, or the most
// accurate one when none does.
const EccSetting& ChooseEcc(const std::string& name) {
  static std::map<std::string, EccSetting> chosen;
  auto found = chosen.find(name);
  if (found != chosen.end()) return found->second;
  return chosen[name] =
             FindEccSetting(OurError(name, OurSteps(name)), kMaxIterations,
                            [&](int iterations, int filter) {
                              return EccError(name, iterations, filter);
                            });
}

void BM_Ecc(benchmark::State& state, const std::string& name, bool one_iteration) {
  const Pair& pair = GetPair(name);
  const EccSetting& setting = ChooseEcc(name);
  const int iterations = one_iteration ? 1 : setting.iterations;
  const cv::Mat templ = AsMat(pair.align);
  const cv::Mat input = AsMat(pair.fixed);
  cv::Mat warp;
  for (auto _ : state) {
    RunEcc(templ, input, Motion(name), iterations, setting.filter, &warp);
    benchmark::DoNotOptimize(warp.data);
  }
  const double error = EccError(name, iterations, setting.filter);
  state.counters["err"] = error;
  state.counters["iters"] = iterations;
  state.counters["filt"] = setting.filter;
  const double ours = OurError(name, one_iteration ? 1 : OurSteps(name));
  state.counters["reached"] = error <= ours ? 1 : 0;
}
#endif

void RegisterAll() {
  for (const auto& entry : Cases()) {
    const std::string& name = entry.first;
    const std::string model = name.substr(0, name.find('/'));
    const std::string size = name.substr(name.find('/'));
    benchmark::RegisterBenchmark(("ours/" + model + "_step" + size).c_str(), BM_OursStep, name)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("ours/" + model + "_align" + size).c_str(), BM_OursAlign,
                                 name)
        ->Unit(benchmark::kMicrosecond);
#ifdef VISTREL_HAVE_OPENCV_VIDEO
    benchmark::RegisterBenchmark(("opencv/" + model + "_step" + size).c_str(), BM_Ecc, name,
                                 true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("opencv/" + model + "_align" + size).c_str(), BM_Ecc, name,
                                 false)
        ->Unit(benchmark::kMicrosecond);
#endif
  }
}

}  // namespace

namespace vistrel_bench {

const char* SetUp() {
#ifdef VISTREL_HAVE_OPENCV_VIDEO
  // Ours runs on the caller's thread alone; so does the peer.
  cv::setNumThreads(0);
#endif
  RegisterAll();
  return nullptr;
}

}  // namespace vistrel_bench
