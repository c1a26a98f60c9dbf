// The vision gyro's work for one 640 x 480 frame against OpenCV's
// findTransformECC (MOTION_EUCLIDEAN) aligning the same reduced frames.
//
// The scene is smooth value noise with cells of 96, 40 and 17 full-
// resolution pixels, structure that survives the gyro's reduction to
// 40 x 30 (one reduced pixel is a 16 x 16 block). The first frame shows the
// scene as it is; the second shows it after a known camera motion G, a map
// of full-resolution pixels from the first frame to the second (a scene
// point seen at p in the first frame is seen at G p in the second). Both
// frames get Gaussian noise of sigma 2 grey levels (independent draws).
//   turn    a rotation of 1.5 degrees about the frame centre (320, 240)
//           followed by a shift of (12, -7) px
//   shift   a shift of (16, 0) px
// Two more cases show a scene of finer texture (cells of 64, 24 and 12 px,
// most of the contrast in the two finer ones, closer to real footage):
//   hand    a hand-held step: 0.8 degrees, then (9, -5.5) px (10.6 px)
//   pan     a fast pan: 2 degrees, then (40, -24) px (2.5 reduced pixels)
//
// Refined (what is timed): the same NextFrame on a wrapper in the refined
// mode (VisionGyroOptions::refine), primed the same way: the reduction to
// 80 x 60 (QuadSample, then HalfSample), its two halvings and the steps of
// the three levels.
//
// Ours (what is timed): VisionGyroWrapper::NextFrame(second frame) - the
// reduction of the 640 x 480 plane to 40 x 30 (QuadSample twice), the
// three Euclidean ESM steps and the bookkeeping - on a wrapper that has
// been given the first frame twice before. The repeated first frame leaves
// the wrapper as a running gyro would be: both reduced buffers and the
// aligner's buffers allocated, and the last motion exactly the identity
// (two identical frames align to the identity), so the timed alignment
// starts from the identity like OpenCV's. Every timed call needs a wrapper
// in that state; kPoolSize of them are made outside the timed region
// (PauseTiming/ResumeTiming) and used one per iteration.
//
// OpenCV (what is timed): only the findTransformECC call (and the reset of
// its warp to the identity before it), on the two 40 x 30 frames that our
// reduction made (taken from the wrapper after each frame), on one thread.
// The reduction is not part of its time, which favours OpenCV. The previous
// reduced frame is its template and the current one its input, so that its
// warp maps previous reduced pixels to current ones, the direction of G.
//
// Accuracy: the mean distance, in full-resolution pixels, of the four frame
// corners mapped by the estimate and by G. Ours is the matrix of
// FillArrayWithLastTransformConverted(false, ...) after the timed call.
// OpenCV's warp W is converted the same way: a reduced pixel r stands for
// the full-resolution pixel factor * r, so the estimate is
// diag(f, f, 1) W diag(1 / f, 1 / f, 1).
//
// That conversion places a reduced pixel at the top-left corner of its
// block, while the block mean shows the block's centre, (f - 1) / 2 = 7.5
// full-resolution pixels to the right and below. For a rotation by theta
// this costs both estimates the same constant error of theta * 7.5 * sqrt(2)
// px (0.28 px at 1.5 degrees), which no alignment can remove; the counters
// floor and err_centred show it (below).
//
// opencv_refined: findTransformECC on our 40 x 30 frames again, its
// setting picked to reach the refined error (as below). opencv_2x: on the
// frames reduced half as much (80 x 60: QuadSample, then HalfSample), at
// its most accurate setting (the smallest error of any count up to
// kMaxIterations and filter size); its time is that setting's.
//
// Parts of ours, for the profile (not part of the comparison):
//   parts/reduce      the two QuadSample calls NextFrame makes for a 640 x 480
//                     frame (640 x 480 -> 160 x 120 -> 40 x 30)
//   parts/align_CASE  NTVisionGyro::ComputeAlignment of the case's reduced
//                     frames from the identity (the three ESM steps and the
//                     aligner's gradient of the previous frame)
// They carry the counters below with zero errors.
//
// Counters (every run has all of them, as the CSV output needs):
//   err          the corner error above
//   err_centred  the same after moving the estimate's frame by the block
//                centre offset (T(7.5) M T(-7.5)): the alignment's own error
//   floor        the corner error of the true reduced motion under the
//                conversion (0 for a pure shift)
//   iters        ours: 3 (ESM steps); refined: the ESM steps of both levels
//                (both starts of the halved level); OpenCV: its iteration count (maximum
//                count, epsilon negative so that the count is the only
//                stopping rule)
//   filt         OpenCV's gaussFiltSize (0 for ours)
//   reached      1 when OpenCV's err is at most ours for the same case (1 for
//                ours)
// OpenCV's iteration count and filter size are picked before timing: for
// every gaussFiltSize of 1, 3 and 5 the smallest count up to kMaxIterations
// whose err is at most ours; of those the one with the fewest iterations
// (ties: the smaller filter). If none reaches our err, the setting with the
// smallest err is used and reached is 0. On these tiny frames OpenCV's
// error does not settle as the count grows but swings from one count to the
// next, so the chosen count can be one where a swing happens to dip below
// our error; fewer iterations only shorten its time.
//
// bench/run_gyro.sh prints the table of times, ratios and errors.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/LU>

#include "bench_main.h"
#include "alignment/image_sampler.h"
#include "alignment/nt_image.h"
#include "alignment/vision_gyro.h"
#include "scene_noise.h"

#ifdef VISTREL_HAVE_OPENCV_VIDEO
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>

#include "ecc_peer.h"
#endif

namespace {

using vistrel::client_vision::NTImage;
using vistrel::client_vision::NTImageRef;
using vistrel::client_vision::NTSubImage;
using vistrel::client_vision::NTVisionGyro;
using vistrel::client_vision::Transform2D;
using vistrel::client_vision::image_sampler::QuadSample;
using vistrel::client_vision::VisionGyroOptions;
using vistrel::client_vision::VisionGyroWrapper;
using vistrel::client_vision::image_sampler::HalfSample;
using vistrel_bench::Apply;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kNoiseSigma = 2.0;
constexpr int kOurSteps = 3;
constexpr int kMaxIterations = 50;
constexpr int kPoolSize = 16;
constexpr double kPi = 3.14159265358979323846;

// ---- the scene

// In [-1, 1).
double ValueNoise(double x, double y, double cell, uint32_t octave) {
  return 2.0 * vistrel_bench::ValueNoise(x, y, cell, octave) - 1.0;
}

// Grey level of the scene at (x, y), within about 3 ... 253.
double Scene(double x, double y) {
  return 128.0 + 70.0 * ValueNoise(x, y, 96.0, 0) + 40.0 * ValueNoise(x, y, 40.0, 1) +
         15.0 * ValueNoise(x, y, 17.0, 2);
}

// The finer scene, within about 3 ... 253.
double FineScene(double x, double y) {
  return 128.0 + 30.0 * ValueNoise(x, y, 64.0, 3) + 60.0 * ValueNoise(x, y, 24.0, 4) +
         35.0 * ValueNoise(x, y, 12.0, 5);
}


Eigen::Matrix3d Translation(double x, double y) {
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  m(0, 2) = x;
  m(1, 2) = y;
  return m;
}

Eigen::Matrix3d Scaling(double s) {
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  m(0, 0) = s;
  m(1, 1) = s;
  return m;
}

// A rotation by degrees about the frame centre (w >> 1, h >> 1), then the
// shift (dx, dy), in full-resolution pixels.
Eigen::Matrix3d Motion(double dx, double dy, double degrees) {
  const double a = degrees * kPi / 180.0;
  Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
  r(0, 0) = std::cos(a);
  r(0, 1) = -std::sin(a);
  r(1, 0) = std::sin(a);
  r(1, 1) = std::cos(a);
  const Eigen::Matrix3d centre = Translation(kWidth >> 1, kHeight >> 1);
  return Translation(dx, dy) * centre * r * centre.inverse();
}

// The frame showing the scene moved by motion (first-frame pixel -> this
// frame's pixel), with noise.
std::vector<unsigned char> Render(const Eigen::Matrix3d& motion, uint32_t seed, bool fine) {
  const Eigen::Matrix3d inverse = motion.inverse();
  std::mt19937 rng(seed);
  std::normal_distribution<double> grain(0.0, kNoiseSigma);
  std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Eigen::Vector2d p = Apply(inverse, x, y);
      const double v =
          std::round((fine ? FineScene(p.x(), p.y()) : Scene(p.x(), p.y())) + grain(rng));
      frame[static_cast<size_t>(y) * kWidth + x] =
          static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  return frame;
}

void CopyImage(const NTImage<unsigned char>& from, NTImage<unsigned char>* to) {
  to->Allocate(from.size());
  for (int y = 0; y < from.height; ++y) std::memcpy(to->Row(y), from.Row(y), from.width);
}

// ---- the cases

struct CaseInfo {
  double dx;
  double dy;
  double degrees;
  bool fine;
};

const std::map<std::string, CaseInfo>& Cases() {
  static const std::map<std::string, CaseInfo> cases = {
      {"turn", {12.0, -7.0, 1.5, false}},
      {"shift", {16.0, 0.0, 0.0, false}},
      {"hand", {9.0, -5.5, 0.8, true}},
      {"pan", {40.0, -24.0, 2.0, true}},
  };
  return cases;
}

// A wrapper that has been given the first frame twice: buffers allocated,
// the last motion the identity, the first frame's reduction as its previous
// frame for the next call.
std::unique_ptr<VisionGyroWrapper> PrimedWrapper(const std::vector<unsigned char>& first,
                                                 bool refine = false) {
  VisionGyroOptions options;
  options.refine = refine;
  auto wrapper = std::make_unique<VisionGyroWrapper>(options);
  wrapper->NextFrame(first.data(), kWidth, kHeight);
  wrapper->NextFrame(first.data(), kWidth, kHeight);
  return wrapper;
}

Eigen::Matrix3d ReadTransform(const VisionGyroWrapper& wrapper) {
  float out[9];
  wrapper.FillArrayWithLastTransformConverted(false, out);
  Eigen::Matrix3d m;
  for (int i = 0; i < 9; ++i) m(i / 3, i % 3) = out[i];
  return m;
}

struct Pair {
  std::vector<unsigned char> first;
  std::vector<unsigned char> second;
  Eigen::Matrix3d truth;
  bool fine = false;
  int factor = 0;
  // Our reduction of each frame.
  NTImage<unsigned char> reduced_first;
  NTImage<unsigned char> reduced_second;
  // Both frames reduced by 8 (80 x 60).
  NTImage<unsigned char> twice_first;
  NTImage<unsigned char> twice_second;
  // Our estimates after NextFrame(second), in full-resolution pixels: the
  // default and the refined mode.
  Eigen::Matrix3d ours;
  Eigen::Matrix3d refined;
};

// The frame reduced by 8, as the gyro reduces a 320-wide frame.
void ReduceTwiceAsFine(const std::vector<unsigned char>& frame, NTImage<unsigned char>* out) {
  NTSubImage<unsigned char> view;
  view.data = const_cast<unsigned char*>(frame.data());
  view.width = kWidth;
  view.height = kHeight;
  view.stride = kWidth;
  NTImage<unsigned char> quarter;
  quarter.Allocate(NTImageRef{kWidth >> 2, kHeight >> 2});
  QuadSample<unsigned char, unsigned char>(view, &quarter);
  out->Allocate(NTImageRef{kWidth >> 3, kHeight >> 3});
  HalfSample<unsigned char, unsigned char>(quarter, out);
}

const Pair& GetPair(const std::string& name) {
  static std::map<std::string, std::unique_ptr<Pair>> pairs;
  auto found = pairs.find(name);
  if (found != pairs.end()) return *found->second;
  const CaseInfo& info = Cases().at(name);
  auto pair = std::make_unique<Pair>();
  pair->truth = Motion(info.dx, info.dy, info.degrees);
  pair->fine = info.fine;
  pair->first = Render(Eigen::Matrix3d::Identity(), 1, info.fine);
  pair->second = Render(pair->truth, 2, info.fine);
  auto wrapper = PrimedWrapper(pair->first);
  CopyImage(wrapper->current(), &pair->reduced_first);
  wrapper->NextFrame(pair->second.data(), kWidth, kHeight);
  CopyImage(wrapper->current(), &pair->reduced_second);
  pair->factor = wrapper->factor();
  pair->ours = ReadTransform(*wrapper);
  auto refined = PrimedWrapper(pair->first, true);
  refined->NextFrame(pair->second.data(), kWidth, kHeight);
  pair->refined = ReadTransform(*refined);
  ReduceTwiceAsFine(pair->first, &pair->twice_first);
  ReduceTwiceAsFine(pair->second, &pair->twice_second);
  return *(pairs[name] = std::move(pair));
}

// Mean distance of the four frame corners mapped by estimate and by truth.
double CornerError(const Eigen::Matrix3d& truth, const Eigen::Matrix3d& estimate) {
  return vistrel_bench::CornerError(kWidth, kHeight, truth, estimate);
}

// The shift from the top-left corner of a reduced pixel's block to its
// centre, in full-resolution pixels.
double BlockCentre(int factor) { return (factor - 1) / 2.0; }

// The corner error once the estimate's frame is moved to the block centres
// of the factor.
double CentredError(const Pair& pair, const Eigen::Matrix3d& estimate, int factor) {
  const double c = BlockCentre(factor);
  return CornerError(pair.truth, Translation(c, c) * estimate * Translation(-c, -c));
}

// The true motion of the reduced frames (reduced pixel r shows the block
// centred at factor * r + c) under the gyro's conversion.
double Floor(const Pair& pair, int factor) {
  const double c = BlockCentre(factor);
  const double f = factor;
  const Eigen::Matrix3d block = Translation(c, c) * Scaling(f);
  const Eigen::Matrix3d reduced_truth = block.inverse() * pair.truth * block;
  return CornerError(pair.truth, Scaling(f) * reduced_truth * Scaling(1.0 / f));
}

double OurError(const std::string& name) {
  const Pair& pair = GetPair(name);
  return CornerError(pair.truth, pair.ours);
}

double RefinedError(const std::string& name) {
  const Pair& pair = GetPair(name);
  return CornerError(pair.truth, pair.refined);
}

// ---- ours

void BM_Ours(benchmark::State& state, const std::string& name, bool refine) {
  const Pair& pair = GetPair(name);
  std::vector<std::unique_ptr<VisionGyroWrapper>> pool(kPoolSize);
  for (auto& wrapper : pool) wrapper = PrimedWrapper(pair.first, refine);
  size_t next = 0;
  int steps = 0;
  for (auto _ : state) {
    if (next == pool.size()) {
      state.PauseTiming();
      steps = pool[0]->gyro().last_steps() + pool[0]->gyro().last_coarse_steps();
      for (auto& wrapper : pool) wrapper = PrimedWrapper(pair.first, refine);
      next = 0;
      state.ResumeTiming();
    }
    pool[next++]->NextFrame(pair.second.data(), kWidth, kHeight);
  }
  if (steps == 0) steps = pool[0]->gyro().last_steps() + pool[0]->gyro().last_coarse_steps();
  // Every timed call gives the estimate GetPair measured.
  const double error = CornerError(pair.truth, ReadTransform(*pool[0]));
  state.counters["err"] = error;
  state.counters["err_centred"] = CentredError(pair, ReadTransform(*pool[0]), pair.factor);
  state.counters["floor"] = Floor(pair, pair.factor);
  state.counters["iters"] = refine ? steps : kOurSteps;
  state.counters["filt"] = 0;
  state.counters["reached"] = 1;
  if (error != (refine ? RefinedError(name) : OurError(name))) {
    state.SkipWithError("the timed calls gave another estimate");
  }
}

void SetPartCounters(benchmark::State& state) {
  for (const char* name : {"err", "err_centred", "floor", "iters", "filt", "reached"}) {
    state.counters[name] = 0;
  }
}

void BM_PartReduce(benchmark::State& state) {
  const Pair& pair = GetPair("turn");
  NTSubImage<unsigned char> frame;
  frame.data = const_cast<unsigned char*>(pair.second.data());
  frame.width = kWidth;
  frame.height = kHeight;
  frame.stride = kWidth;
  NTImage<unsigned char> quarter;
  NTImage<unsigned char> reduced;
  quarter.Allocate(NTImageRef{kWidth >> 2, kHeight >> 2});
  reduced.Allocate(NTImageRef{kWidth >> 4, kHeight >> 4});
  for (auto _ : state) {
    QuadSample<unsigned char, unsigned char>(frame, &quarter);
    QuadSample<unsigned char, unsigned char>(quarter, &reduced);
    benchmark::DoNotOptimize(reduced.data);
    benchmark::ClobberMemory();
  }
  SetPartCounters(state);
  if (std::memcmp(reduced.data, pair.reduced_second.data,
                  static_cast<size_t>(reduced.width) * reduced.height) != 0) {
    state.SkipWithError("the reduction differs from the wrapper's");
  }
}

void BM_PartAlign(benchmark::State& state, const std::string& name) {
  const Pair& pair = GetPair(name);
  NTVisionGyro gyro;
  for (auto _ : state) {
    gyro.set_last_transform(Transform2D());
    gyro.ComputeAlignment(pair.reduced_first, pair.reduced_second);
    benchmark::DoNotOptimize(gyro.last_transform());
  }
  SetPartCounters(state);
  const Eigen::Matrix3d m = gyro.GetLastTransformConverted(pair.factor, false).cast<double>();
  if (CornerError(pair.truth, m) != OurError(name)) {
    state.SkipWithError("the alignment differs from the wrapper's");
  }
}

// ---- OpenCV

#ifdef VISTREL_HAVE_OPENCV_VIDEO


using vistrel_bench::AsMat;
using vistrel_bench::EccSetting;
using vistrel_bench::FindEccSetting;
using vistrel_bench::RunEcc;

// The warp of reduced pixels in full-resolution pixels, converted as the
// gyro converts its own.
Eigen::Matrix3d WarpToFullResolution(const cv::Mat& warp, int factor) {
  Eigen::Matrix3d m = Eigen::Matrix3d::Identity();
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) m(r, c) = warp.at<float>(r, c);
  }
  return Scaling(factor) * m * Scaling(1.0 / factor);
}

// The frames OpenCV aligns: ours (40 x 30) or those reduced half as much
// (80 x 60).
enum class EccFrames { kOurs, kTwice };

int EccFactor(const Pair& pair, EccFrames frames) {
  return frames == EccFrames::kOurs ? pair.factor : pair.factor / 2;
}

bool EccEstimate(const Pair& pair, EccFrames frames, int iterations, int filter,
                 Eigen::Matrix3d* estimate) {
  const bool ours = frames == EccFrames::kOurs;
  cv::Mat warp;
  if (!RunEcc(AsMat(ours ? pair.reduced_first : pair.twice_first),
              AsMat(ours ? pair.reduced_second : pair.twice_second), cv::MOTION_EUCLIDEAN,
              iterations, filter, &warp)) {
    return false;
  }
  *estimate = WarpToFullResolution(warp, EccFactor(pair, frames));
  return true;
}

double EccError(const std::string& name, EccFrames frames, int iterations, int filter) {
  const Pair& pair = GetPair(name);
  Eigen::Matrix3d estimate;
  if (!EccEstimate(pair, frames, iterations, filter, &estimate)) return INFINITY;
  return CornerError(pair.truth, estimate);
}

// What OpenCV's setting is picked for.
enum class EccTarget { kOurs, kRefined, kMostAccurate };

// The cheapest setting that reaches the target's error, or the most
// accurate one when none does (always for kMostAccurate).
const EccSetting& ChooseEcc(const std::string& name, EccFrames frames, EccTarget target) {
  static std::map<std::string, EccSetting> chosen;
  const std::string key =
      name + "/" + std::to_string(static_cast<int>(frames)) + std::to_string(static_cast<int>(target));
  auto found = chosen.find(key);
  if (found != chosen.end()) return found->second;
  const double error = target == EccTarget::kOurs      ? OurError(name)
                       : target == EccTarget::kRefined ? RefinedError(name)
                                                       : -1.0;
  return chosen[key] = FindEccSetting(error, kMaxIterations, [&](int iterations, int filter) {
           return EccError(name, frames, iterations, filter);
         });
}

void BM_Ecc(benchmark::State& state, const std::string& name, EccFrames frames,
            EccTarget target) {
  const Pair& pair = GetPair(name);
  const EccSetting& setting = ChooseEcc(name, frames, target);
  const bool ours = frames == EccFrames::kOurs;
  const cv::Mat templ = AsMat(ours ? pair.reduced_first : pair.twice_first);
  const cv::Mat input = AsMat(ours ? pair.reduced_second : pair.twice_second);
  cv::Mat warp;
  for (auto _ : state) {
    RunEcc(templ, input, cv::MOTION_EUCLIDEAN, setting.iterations, setting.filter, &warp);
    benchmark::DoNotOptimize(warp.data);
  }
  Eigen::Matrix3d estimate = Eigen::Matrix3d::Identity();
  const bool ok = EccEstimate(pair, frames, setting.iterations, setting.filter, &estimate);
  const int factor = EccFactor(pair, frames);
  state.counters["err"] = ok ? CornerError(pair.truth, estimate) : INFINITY;
  state.counters["err_centred"] = ok ? CentredError(pair, estimate, factor) : INFINITY;
  state.counters["floor"] = Floor(pair, factor);
  state.counters["iters"] = setting.iterations;
  state.counters["filt"] = setting.filter;
  state.counters["reached"] = setting.reached ? 1 : 0;
}
#endif

void RegisterAll() {
  benchmark::RegisterBenchmark("parts/reduce", BM_PartReduce)->Unit(benchmark::kMicrosecond);
  for (const char* name : {"turn", "shift"}) {
    benchmark::RegisterBenchmark((std::string("parts/align_") + name).c_str(), BM_PartAlign,
                                 std::string(name))
        ->Unit(benchmark::kMicrosecond);
  }
  for (const char* name : {"turn", "shift", "hand", "pan"}) {
    const std::string case_name(name);
    benchmark::RegisterBenchmark(("ours/" + case_name).c_str(), BM_Ours, case_name, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("refined/" + case_name).c_str(), BM_Ours, case_name, true)
        ->Unit(benchmark::kMicrosecond);
#ifdef VISTREL_HAVE_OPENCV_VIDEO
    benchmark::RegisterBenchmark(("opencv/" + case_name).c_str(), BM_Ecc, case_name,
                                 EccFrames::kOurs, EccTarget::kOurs)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("opencv_refined/" + case_name).c_str(), BM_Ecc, case_name,
                                 EccFrames::kOurs, EccTarget::kRefined)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("opencv_2x/" + case_name).c_str(), BM_Ecc, case_name,
                                 EccFrames::kTwice, EccTarget::kMostAccurate)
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
