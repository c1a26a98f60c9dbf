// Our object tracker against OpenCV's MedianFlow (the legacy tracking API
// of opencv_contrib), on the same pre-rendered 640 x 480 grey sequences of
// the test support's synthetic tracking scenes:
//   one     one textured target moving up to 6 px a frame over a panning
//           textured background, noise sigma 2
//   four    four such targets, each in its own quarter of the frame
//   scaled  one target growing 0.4 % a frame under a gain rising 0.3 % a
//           frame
//   sway    the camera sways over the scene at up to 8 px a frame, so that
//           background and target move together; the target itself moves
//           up to 1.5 px a frame (the handheld case)
//   sway4   four such targets
//   hidden  the one-target scene with the target covered by an unrelated
//           texture from frame 1 on
// robust/NAME runs ours in its robust mode on the same scenes.
// detect/one and detect/hidden time ObjectTracker::DetectTargets alone,
// called after each NextFrame (which runs with the clock stopped) with the
// target in view and hidden.
// Each sequence has 120 frames. Both trackers start from the true boxes of
// frame 0 (ours: NextFrame of frame 0, then RegisterObjectFromFrame per
// target; MedianFlow: init per target, one tracker per target) and then
// see frames 1 ... 119. The time reported is per frame step: ours one
// NextFrame (all targets at once), MedianFlow the updates of all its
// trackers. Counters:
//   iou     mean intersection over union with the true box, over the 119
//           frames and the targets
//   lost    share of those frames and targets with an IoU below 0.5
// A box that MedianFlow gives up on keeps its last position.
//
// memory/640x480 reports, as counters, what constructing an
// ObjectTracker(640, 480) allocates (heap in use before and after, from
// mallinfo2) and what registering a target and running the one-target
// sequence adds on top.
//
// bench/run_tracker.sh prints the table of times, ratios and IoUs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_main.h"
#include "foundation/geometry.h"
#include "support/tracking_sequence.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"

#ifdef VISTREL_HAVE_OPENCV_TRACKING
#include <opencv2/core.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#endif

namespace {

using vistrel::BoundingBox;
using vistrel::client_vision::ObjectTracker;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 120;

struct Scene {
  int targets = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<BoundingBox>> truth;  // [frame][target]
};

vistrel_test::SequenceOptions SceneOptions(const std::string& name) {
  vistrel_test::SequenceOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.frames = kFrames;
  options.seed = 11;
  if (name == "four" || name == "sway4") options.num_targets = 4;
  if (name == "hidden") {
    options.occluder_start = 1;
    options.occluder_end = kFrames;
  }
  if (name == "sway" || name == "sway4") {
    options.camera_speed = 8.0f;
    options.max_speed = 1.5f;
    options.pan_per_frame_x = 0.5f;
    options.pan_per_frame_y = 0.25f;
  }
  if (name == "scaled") {
    options.scale_per_frame = 0.004f;
    options.brightness_per_frame = 0.003f;
  }
  return options;
}

const Scene& GetScene(const std::string& name) {
  static std::map<std::string, Scene> scenes;
  auto found = scenes.find(name);
  if (found != scenes.end()) return found->second;
  vistrel_test::TrackingSequence sequence(SceneOptions(name));
  Scene& scene = scenes[name];
  scene.targets = sequence.num_targets();
  for (int i = 0; i < sequence.frames(); ++i) {
    scene.frames.push_back(sequence.Frame(i));
    std::vector<BoundingBox> boxes;
    for (int t = 0; t < scene.targets; ++t) boxes.push_back(sequence.Truth(t, i));
    scene.truth.push_back(boxes);
  }
  return scene;
}

float Iou(const BoundingBox& a, const BoundingBox& b) {
  const float w = std::min(a.right_, b.right_) - std::max(a.left_, b.left_);
  const float h = std::min(a.bottom_, b.bottom_) - std::max(a.top_, b.top_);
  const float inter = w > 0 && h > 0 ? w * h : 0.0f;
  const float area_a = std::max(0.0f, a.GetWidth()) * std::max(0.0f, a.GetHeight());
  const float area_b = std::max(0.0f, b.GetWidth()) * std::max(0.0f, b.GetHeight());
  const float total = area_a + area_b - inter;
  return total > 0 ? inter / total : 0.0f;
}

// Sums of the per-frame, per-target overlaps over every run.
struct Accuracy {
  double iou = 0;
  double lost = 0;
  long count = 0;
  void Add(float overlap) {
    iou += overlap;
    lost += overlap < 0.5f ? 1 : 0;
    ++count;
  }
  void Report(benchmark::State& state) const {
    if (count == 0) return;
    state.counters["iou"] = iou / count;
    state.counters["lost"] = lost / count;
  }
};

// Every benchmark iteration is one frame step, so that the time per
// iteration is the time per frame. The frames are stepped through in
// order; at the end of the sequence, with the clock stopped, the trackers
// start again from frame 0. The overlaps come from one full untimed run
// beforehand, so that they cover the whole sequence whatever the number of
// iterations.

// ---- ours

class Ours {
 public:
  explicit Ours(const Scene& scene, bool robust = false) : scene_(scene), robust_(robust) {
    for (int t = 0; t < scene.targets; ++t) ids_.push_back("target" + std::to_string(t));
  }
  void Start() {
    vistrel::client_vision::ObjectTrackerOptions options;
    options.robust = robust_;
    tracker_ = std::make_unique<ObjectTracker>(kWidth, kHeight, options);
    tracker_->NextFrame(scene_.frames[0].data(), 0, nullptr);
    for (int t = 0; t < scene_.targets; ++t) {
      tracker_->RegisterObjectFromFrame(ids_[t], scene_.frames[0].data(), scene_.truth[0][t]);
    }
  }
  void Step(size_t i) {
    tracker_->NextFrame(scene_.frames[i].data(), static_cast<long long>(i), nullptr);
  }
  BoundingBox Box(int t) const { return tracker_->GetObject(ids_[t])->position_; }

 private:
  const Scene& scene_;
  const bool robust_;
  std::vector<std::string> ids_;
  std::unique_ptr<ObjectTracker> tracker_;
};

// Ours in its robust mode.
class OursRobust : public Ours {
 public:
  explicit OursRobust(const Scene& scene) : Ours(scene, true) {}
};

// ---- MedianFlow

#ifdef VISTREL_HAVE_OPENCV_TRACKING
cv::Mat GreyMat(const std::vector<uint8_t>& frame) {
  // Only read by the trackers.
  return cv::Mat(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(frame.data()));
}

// One MedianFlow tracker per target. A box that a tracker gives up on
// keeps its last position.
class MedianFlow {
 public:
  explicit MedianFlow(const Scene& scene) : scene_(scene) {}
  void Start() {
    trackers_.clear();
    boxes_.clear();
    for (int t = 0; t < scene_.targets; ++t) {
      const BoundingBox& b = scene_.truth[0][t];
      boxes_.emplace_back(b.left_, b.top_, b.GetWidth(), b.GetHeight());
      trackers_.push_back(cv::legacy::TrackerMedianFlow::create());
      trackers_.back()->init(GreyMat(scene_.frames[0]), boxes_.back());
    }
  }
  void Step(size_t i) {
    const cv::Mat frame = GreyMat(scene_.frames[i]);
    for (size_t t = 0; t < trackers_.size(); ++t) {
      cv::Rect2d box = boxes_[t];
      if (trackers_[t]->update(frame, box)) boxes_[t] = box;
    }
  }
  BoundingBox Box(int t) const {
    const cv::Rect2d& r = boxes_[t];
    return BoundingBox(static_cast<float>(r.x), static_cast<float>(r.y),
                       static_cast<float>(r.x + r.width), static_cast<float>(r.y + r.height));
  }

 private:
  const Scene& scene_;
  std::vector<cv::Ptr<cv::legacy::TrackerMedianFlow>> trackers_;
  std::vector<cv::Rect2d> boxes_;
};
#endif

template <class Tracker>
void BM_Track(benchmark::State& state, const std::string& name) {
  const Scene& scene = GetScene(name);
  Tracker tracker(scene);
  Accuracy accuracy;
  tracker.Start();
  for (size_t i = 1; i < scene.frames.size(); ++i) {
    tracker.Step(i);
    for (int t = 0; t < scene.targets; ++t) accuracy.Add(Iou(tracker.Box(t), scene.truth[i][t]));
  }

  tracker.Start();
  size_t next = 1;
  for (auto _ : state) {
    if (next == scene.frames.size()) {
      state.PauseTiming();
      tracker.Start();
      next = 1;
      state.ResumeTiming();
    }
    tracker.Step(next++);
  }
  accuracy.Report(state);
}

// Re-detection after every frame step: only DetectTargets is timed.
void BM_Detect(benchmark::State& state, const std::string& name) {
  const Scene& scene = GetScene(name);
  std::unique_ptr<ObjectTracker> tracker;
  auto start = [&]() {
    tracker = std::make_unique<ObjectTracker>(kWidth, kHeight);
    tracker->NextFrame(scene.frames[0].data(), 0, nullptr);
    tracker->RegisterObjectFromFrame("target0", scene.frames[0].data(), scene.truth[0][0]);
  };
  start();
  size_t next = 1;
  for (auto _ : state) {
    state.PauseTiming();
    if (next == scene.frames.size()) {
      start();
      next = 1;
    }
    tracker->NextFrame(scene.frames[next].data(), static_cast<long long>(next), nullptr);
    ++next;
    state.ResumeTiming();
    tracker->DetectTargets();
  }
}

// ---- memory

double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

void BM_Memory(benchmark::State& state) {
  const Scene& scene = GetScene("one");
  double constructed = 0, running = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    auto tracker = std::make_unique<ObjectTracker>(kWidth, kHeight);
    const double after = HeapInUse();
    tracker->NextFrame(scene.frames[0].data(), 0, nullptr);
    tracker->RegisterObjectFromFrame("target0", scene.frames[0].data(), scene.truth[0][0]);
    for (size_t i = 1; i < scene.frames.size(); ++i) {
      tracker->NextFrame(scene.frames[i].data(), static_cast<long long>(i), nullptr);
    }
    const double end = HeapInUse();
    benchmark::DoNotOptimize(tracker.get());
    constructed = after - before;
    running = end - after;
  }
  state.counters["bytes"] = constructed;
  state.counters["run_bytes"] = running;
}

void RegisterAll() {
  // First, before other trackers have come and gone: glibc keeps small
  // freed blocks in per-thread caches that mallinfo2 counts as in use, so
  // blocks reused from there would not show. bench/run_tracker.sh also
  // runs it alone with those caches off.
  benchmark::RegisterBenchmark("memory/640x480", BM_Memory)->Iterations(1);
  for (const char* name : {"one", "four", "scaled", "sway", "sway4"}) {
    benchmark::RegisterBenchmark((std::string("ours/") + name).c_str(), BM_Track<Ours>, name)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("robust/") + name).c_str(), BM_Track<OursRobust>,
                                 name)
        ->Unit(benchmark::kMicrosecond);
#ifdef VISTREL_HAVE_OPENCV_TRACKING
    benchmark::RegisterBenchmark((std::string("medianflow/") + name).c_str(),
                                 BM_Track<MedianFlow>, name)
        ->Unit(benchmark::kMicrosecond);
#endif
  }
  benchmark::RegisterBenchmark("ours/hidden", BM_Track<Ours>, "hidden")
      ->Unit(benchmark::kMicrosecond);
  for (const char* name : {"one", "hidden"}) {
    benchmark::RegisterBenchmark((std::string("detect/") + name).c_str(), BM_Detect, name)
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

namespace vistrel_bench {

const char* SetUp() {
#ifdef VISTREL_HAVE_OPENCV_TRACKING
  // Ours runs on the caller's thread alone; so does the peer.
  cv::setNumThreads(1);
#endif
  RegisterAll();
  return nullptr;
}

}  // namespace vistrel_bench
