// The gesture detector on a 640 x 480 colour frame against OpenCV's HOG
// people detector on the same frame.
//
// The frame (drawn here, seeded): a textured background - smooth colour
// waves with per-pixel noise and a few dark and light bars - and an open
// hand in skin tones, a palm with four fingers up and a thumb to the side,
// shaded from the left, about 175 x 240 pixels, near the centre.
//
// Ours (what is timed): TamselGestureDetector::Detect(format 2, RGB,
// maxResults 10) on one detector made before timing, so that its HOG
// buffers are allocated as in a running app. It scales the frame to
// 213 x 160, 160 x 120, 128 x 96, 106 x 80 and 91 x 68, computes the HOG of
// each and scores every window: 190 + 60 + 16 = 266 windows for 640 x 480
// (the two smallest scales have 10 and 9 rows of cells, too few for a
// window). Its cost hardly depends on the frame's content, apart from the
// number of windows that score above 0.
//
// OpenCV (what is timed): cv::HOGDescriptor with its default parameters
// (64 x 128 window, 8 x 8 cells, 9 bins) and the default people detector,
// detectMultiScale with its defaults (hit threshold 0, window stride of one
// cell, no padding, scale 1.05, group threshold 2), on the same frame
// converted to BGR outside the timed region, on one thread.
//
// Part of ours, for the profile (not part of the comparison):
//   parts/evaluate  HogExtractor<8, 4>::Evaluate over the same 266 windows
//                   of the five scales' HOGs (computed before timing), with a
//                   classifier of 198 non-zero weights drawn at random (the
//                   built-in model's count): what the window scores cost the
//                   detector whatever its weights.
//
// Counters: positive (Detect's answer: 1 when a window scored above 0),
// found (kept detections; for OpenCV the people found), windows (windows
// scored by ours; 0 for OpenCV) and terms (non-zero weights of the model
// that was timed).
//
// bench/run_gesture.sh prints the table of times and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench_main.h"

#include "gesture/hog_extractor.h"
#include "gesture/patch_classifier.h"
#include "gesture/tamsel_gesture_detector.h"

#ifdef VISTREL_HAVE_OPENCV_OBJDETECT
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#endif

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMaxResults = 10;
// The scaled widths of the detector's five scales.
constexpr int kScaleWidths[5] = {180, 240, 300, 360, 420};

struct Rgb {
  float r, g, b;
};

// Distance from (x, y) to the segment from (ax, ay) to (bx, by).
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Inside the hand: a palm ellipse, four finger capsules up and a thumb.
bool InHand(float x, float y) {
  const float cx = 320, cy = 300;
  const float px = (x - cx) / 62, py = (y - cy) / 72;
  if (px * px + py * py <= 1) return true;
  struct Finger {
    float base_x, base_y, tip_x, tip_y, radius;
  };
  static const Finger kFingers[5] = {
      {278, 250, 266, 168, 12},  // little finger
      {305, 240, 300, 140, 13},
      {332, 238, 338, 132, 13},
      {357, 246, 372, 152, 12},
      {372, 300, 418, 250, 14},  // thumb
  };
  for (const Finger& f : kFingers) {
    if (SegmentDistance(x, y, f.base_x, f.base_y, f.tip_x, f.tip_y) <= f.radius) return true;
  }
  return false;
}

// The frame as RGB bytes, 3 a pixel, rows without padding.
std::vector<unsigned char> RenderScene() {
  std::mt19937 rng(20240611);
  std::normal_distribution<float> noise(0.0f, 6.0f);
  const Rgb skin = {224, 172, 138};
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb c;
      if (InHand(static_cast<float>(x), static_cast<float>(y))) {
        const float light = 0.75f + 0.35f * static_cast<float>(kWidth - x) / kWidth;
        c = {skin.r * light, skin.g * light, skin.b * light};
      } else {
        const float u = static_cast<float>(x), v = static_cast<float>(y);
        c.r = 110 + 40 * std::sin(u / 37.0f + 0.4f) + 25 * std::sin((u + v) / 23.0f);
        c.g = 120 + 35 * std::sin(v / 29.0f + 1.1f) + 20 * std::cos((u - 2 * v) / 41.0f);
        c.b = 100 + 45 * std::cos((0.7f * u + v) / 53.0f) + 15 * std::sin(u / 11.0f);
        if ((x / 24) % 7 == 3) c = {c.r * 0.45f, c.g * 0.45f, c.b * 0.45f};
        if ((y / 18) % 9 == 5) c = {c.r + 70, c.g + 70, c.b + 70};
      }
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      const float channel[3] = {c.r, c.g, c.b};
      for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<unsigned char>(std::clamp(std::lround(channel[k] + noise(rng)), 0L, 255L));
      }
    }
  }
  return pixels;
}

const std::vector<unsigned char>& Scene() {
  static const std::vector<unsigned char> scene = RenderScene();
  return scene;
}

// The windows the detector scores at a scale whose HOG has these cells.
int WindowCount(int cell_cols, int cell_rows) {
  return std::max(0, cell_cols - 8) * std::max(0, cell_rows - 10);
}

// The frame scaled as Detect scales it for each of its five scales.
int DetectorWindows() {
  int windows = 0;
  for (int scaled_width : kScaleWidths) {
    const float factor = 60.0f / static_cast<float>(scaled_width);
    const int w = static_cast<int>(factor * kWidth), h = static_cast<int>(factor * kHeight);
    windows += WindowCount((w + 7) / 8, (h + 7) / 8);
  }
  return windows;
}

void BM_Ours(benchmark::State& state) {
  const std::vector<unsigned char>& scene = Scene();
  std::unique_ptr<TamselGestureDetector> detector(TamselGestureDetector::Construct(nullptr));
  std::vector<Detection> results;
  bool positive = false;
  for (auto _ : state) {
    positive = detector->Detect(2, scene.data(), kWidth, kHeight, kMaxResults, &results);
    benchmark::DoNotOptimize(results.data());
  }
  const PatchClassifier model;
  state.counters["positive"] = positive ? 1 : 0;
  state.counters["found"] = static_cast<double>(results.size());
  state.counters["windows"] = DetectorWindows();
  state.counters["terms"] = static_cast<double>(model.terms.size());
}

void BM_Evaluate(benchmark::State& state) {
  const std::vector<unsigned char>& scene = Scene();
  // 198 of the 768 weights non-zero, at random places, values of the
  // built-in model's range; the bias keeps most windows negative.
  std::mt19937 rng(7);
  std::vector<int> places(768);
  for (int i = 0; i < 768; ++i) places[i] = i;
  std::shuffle(places.begin(), places.end(), rng);
  std::uniform_real_distribution<float> weight(-3.5f, 4.0f);
  std::vector<float> values(PatchClassifier::kValues, 0.0f);
  for (int i = 0; i < 198; ++i) values[places[i]] = weight(rng);
  values[768] = -23.364716f;
  const PatchClassifier classifier(values.data());

  Mat frame(kHeight, kWidth, 3, const_cast<unsigned char*>(scene.data()), false);
  std::vector<HogExtractor<8, 4>> hogs(5);
  for (int s = 0; s < 5; ++s) {
    const float factor = 60.0f / static_cast<float>(kScaleWidths[s]);
    Mat scaled;
    resize(frame, scaled, Size{static_cast<int>(factor * kWidth), static_cast<int>(factor * kHeight)});
    hogs[s].Compute(scaled);
  }
  int windows = 0;
  for (auto _ : state) {
    float sum = 0;
    windows = 0;
    for (const HogExtractor<8, 4>& hog : hogs) {
      for (int x = 1; x <= hog.cellCols - 8; ++x) {
        for (int y = 1; y <= hog.cellRows - 10; ++y) {
          sum += std::max(0.0f, hog.Evaluate(classifier, x, y));
          ++windows;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["positive"] = 0;
  state.counters["found"] = 0;
  state.counters["windows"] = windows;
  state.counters["terms"] = static_cast<double>(classifier.terms.size());
}

#ifdef VISTREL_HAVE_OPENCV_OBJDETECT
void BM_OpenCvPeople(benchmark::State& state) {
  const std::vector<unsigned char>& scene = Scene();
  cv::Mat rgb(kHeight, kWidth, CV_8UC3, const_cast<unsigned char*>(scene.data()));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  cv::HOGDescriptor hog;
  hog.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
  std::vector<cv::Rect> found;
  for (auto _ : state) {
    found.clear();
    hog.detectMultiScale(bgr, found);
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["positive"] = found.empty() ? 0 : 1;
  state.counters["found"] = static_cast<double>(found.size());
  state.counters["windows"] = 0;
  state.counters["terms"] = static_cast<double>(hog.svmDetector.size());
}
#endif

}  // namespace

BENCHMARK(BM_Ours)->Name("ours/hand")->Unit(benchmark::kMicrosecond);
#ifdef VISTREL_HAVE_OPENCV_OBJDETECT
BENCHMARK(BM_OpenCvPeople)->Name("opencv/hand")->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Evaluate)->Name("parts/evaluate")->Unit(benchmark::kMicrosecond);

namespace vistrel_bench {

const char* SetUp() {
#ifdef VISTREL_HAVE_OPENCV_OBJDETECT
  // Ours runs on the caller's thread alone; so does the peer.
  cv::setNumThreads(0);
#endif
  return nullptr;
}

}  // namespace vistrel_bench
