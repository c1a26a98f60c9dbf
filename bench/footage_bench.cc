// The tracker and the vision gyro on real footage: clips decoded to grey
// frames (CLIPS_DIR/<clip>/fNNNN.png) and hand-drawn targets
// (TARGETS_DIR/targets.tsv and TARGETS_DIR/truth/*.tsv, see
// footage_truth.h). Prints two Markdown tables.
//
// Trackers. Every tracker variant gets one target at a time, on that
// target's frames (first ... last of targets.tsv): it starts from the truth
// box of the first frame and then sees every later frame. Per target and
// variant:
//   mean IoU  over the frames after the first: the intersection over union
//             of the reported box with the truth box, 0 while the tracker
//             says the target is not visible; on a frame where the target is
//             out of view (truth '-') 1 when the tracker says not visible,
//             0 when it reports a box
//   success   the share of those frames with IoU above 0.5 (so out of view:
//             success exactly when the tracker reports the target lost)
//   lost      the share of those frames on which the tracker says the
//             target is not visible (whether or not it is in view)
//   box IoU   the mean IoU, over the frames with the target in view, of the
//             box the tracker holds whether or not it says visible (ours:
//             the target's position; OpenCV: the last box its update gave):
//             how well the box moved, apart from the visibility verdict
//   ms/frame  the median time of one frame step (all work the variant does
//             for a frame: ours NextFrame, and DetectTargets after it for
//             the re-detecting variant; OpenCV's update)
// The mean rows average the targets. A second table times ours with four
// targets on each target's frames (the target's own first box and the
// first boxes of the next three targets of the list, all frames being
// 640 x 480) against the one-target time. With --shifted-starts a third
// table runs every variant from five starts, the drawn truth and the truth
// moved by (2, 1), (-2, -2), (1, -2) and (-1, 2) pixels (starting box and
// scoring alike), and gives the mean and the lowest of the five mean IoUs
// and the mean success: how much a result owes to the exact box a hand
// drew.
//
// Gyro. Simulated hand-held paths over the clips: every frame of the path
// is a 640 x 480 window of a clip frame, resampled bilinearly, whose centre
// moves along a smooth known path (two sines of unrelated frequencies, up
// to 48 px across and 36 px down) and which turns by up to 1 degree about
// its centre. The window is the clip frame's size divided by 1.2 (640 x 480
// for vtest_native's 768 x 576 frames, so unscaled; 533 x 400 of a
// 640 x 480 clip, enlarged 1.2 times), so it stays inside the frame. The
// camera motion between consecutive windows is exact; what moves in the clip
// itself (people, hands) is motion the gyro has to ignore. Three speeds,
// about 3, 10 and 20 px a frame (the measured mean corner motion is
// printed). Clip frames from 1 on (frame 0 of megamind is black), at most
// --gyro-frames of them. Every gyro variant sees the whole path; per clip,
// speed and variant:
//   corner error  the mean over the frame steps of the mean distance of the
//                 four frame corners mapped by the estimate and by the true
//                 motion, in 640 x 480 pixels
//   µs/frame      the median time of a frame step: ours
//                 VisionGyroWrapper::NextFrame (reduction included);
//                 findTransformECC the call alone on frames reduced by our
//                 box filters beforehand (which favours it)
// ECC runs MOTION_EUCLIDEAN from the identity, a fixed number of iterations
// with a fixed gaussFiltSize, on one thread, the previous frame as its
// template. The settings are each reduction's most accurate on the
// development clips (mean corner error over a sweep of 2 ... 30 iterations
// and gaussFiltSize 1, 3, 5; more iterations diverge on more frames): 3
// iterations at 40 x 30, 5 at 80 x 60, gaussFiltSize 1 for both.
// --ecc-iterations and --ecc-filter set both instead, and --ecc-eps adds
// OpenCV's stopping rule (an iteration that improves the correlation by
// less than E ends the search); --ecc-iterations 50 --ecc-filter 5
// --ecc-eps 0.001 is findTransformECC's own default.
// An ECC call that throws counts the identity as its estimate.
//
// Adding a variant: one entry in TrackerVariants() or GyroVariants().
//
//   footage_bench CLIPS_DIR TARGETS_DIR [--gyro-frames N] [--ecc-iterations N]
//                 [--ecc-filter 1|3|5] [--ecc-eps E] [--shifted-starts]
//                 [--trackers-only | --gyro-only]
#include <algorithm>
#include <iterator>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/LU>

#include "alignment/image_sampler.h"
#include "alignment/nt_image.h"
#include "alignment/vision_gyro.h"
#include "footage_truth.h"
#include "foundation/geometry.h"
#include "scene_noise.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"
#include "vistrel/image_io.h"

#ifdef VISTREL_HAVE_OPENCV_TRACKING
#include <opencv2/core.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#endif
#ifdef VISTREL_HAVE_OPENCV_VIDEO
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/video/tracking.hpp>

#include "ecc_peer.h"
#endif

namespace {

using vistrel::BoundingBox;
using vistrel::client_vision::NTImage;
using vistrel::client_vision::NTImageRef;
using vistrel::client_vision::NTSubImage;
using vistrel::client_vision::ObjectTracker;
using vistrel::client_vision::ObjectTrackerOptions;
using vistrel::client_vision::VisionGyroOptions;
using vistrel::client_vision::VisionGyroWrapper;
using vistrel::tool::GreyImage;
using vistrel_bench::FootageTarget;
using vistrel_bench::TruthBox;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return values.empty() ? 0 : sum / values.size();
}

bool LoadFrames(const std::string& clips_dir, const std::string& clip, int first, int last,
                std::vector<GreyImage>* frames, std::string* error) {
  frames->clear();
  for (int i = first; i <= last; ++i) {
    const std::string path = vistrel_bench::FramePath(clips_dir, clip, i);
    if (path.empty()) {
      *error = clips_dir + "/" + clip + ": no frame " + std::to_string(i);
      return false;
    }
    GreyImage frame;
    if (!vistrel::tool::ReadGreyImage(path, &frame, error)) return false;
    if (!frames->empty() && (frame.width != frames->front().width ||
                             frame.height != frames->front().height)) {
      *error = path + ": not the size of the clip's first frame";
      return false;
    }
    frames->push_back(std::move(frame));
  }
  return true;
}

// ---- trackers

// One tracker variant on one clip: boxes registered on the first frame,
// then one Step a frame.
class FrameTracker {
 public:
  virtual ~FrameTracker() = default;
  virtual void Start(const GreyImage& frame, const std::vector<BoundingBox>& boxes) = 0;
  virtual void Step(const GreyImage& frame, int index) = 0;
  // The box the tracker holds for target t; false when it says the target
  // is not visible.
  virtual bool Report(int t, BoundingBox* box) const = 0;
};

// Our ObjectTracker; after_frame runs after every NextFrame (and is timed
// with it), configure once after construction.
class Ours : public FrameTracker {
 public:
  using Hook = std::function<void(ObjectTracker&)>;
  Ours(Hook configure, Hook after_frame)
      : configure_(std::move(configure)), after_frame_(std::move(after_frame)) {}
  void Start(const GreyImage& frame, const std::vector<BoundingBox>& boxes) override {
    tracker_ = std::make_unique<ObjectTracker>(frame.width, frame.height);
    if (configure_) configure_(*tracker_);
    tracker_->NextFrame(frame.pixels.data(), 0, nullptr);
    ids_.clear();
    for (size_t t = 0; t < boxes.size(); ++t) {
      ids_.push_back("target" + std::to_string(t));
      tracker_->RegisterObjectFromFrame(ids_.back(), frame.pixels.data(), boxes[t]);
    }
  }
  void Step(const GreyImage& frame, int index) override {
    tracker_->NextFrame(frame.pixels.data(), index, nullptr);
    if (after_frame_) after_frame_(*tracker_);
  }
  bool Report(int t, BoundingBox* box) const override {
    const auto* object = tracker_->GetObject(ids_[t]);
    if (object == nullptr) return false;
    *box = object->position_;
    return object->IsVisible();
  }

 private:
  Hook configure_;
  Hook after_frame_;
  std::unique_ptr<ObjectTracker> tracker_;
  std::vector<std::string> ids_;
};

#ifdef VISTREL_HAVE_OPENCV_TRACKING
cv::Mat GreyMat(const GreyImage& frame) {
  // Only read by the trackers.
  return cv::Mat(frame.height, frame.width, CV_8UC1,
                 const_cast<unsigned char*>(frame.pixels.data()));
}

// One OpenCV tracker per target, made by create; a target whose update
// fails is reported not visible for that frame.
template <class Ptr, class Rect>
class OpenCvTracker : public FrameTracker {
 public:
  explicit OpenCvTracker(std::function<Ptr()> create) : create_(std::move(create)) {}
  void Start(const GreyImage& frame, const std::vector<BoundingBox>& boxes) override {
    trackers_.clear();
    boxes_.clear();
    found_.assign(boxes.size(), true);
    for (const BoundingBox& b : boxes) {
      boxes_.push_back(Rect(b.left_, b.top_, b.GetWidth(), b.GetHeight()));
      trackers_.push_back(create_());
      trackers_.back()->init(GreyMat(frame), boxes_.back());
    }
  }
  void Step(const GreyImage& frame, int) override {
    const cv::Mat mat = GreyMat(frame);
    for (size_t t = 0; t < trackers_.size(); ++t) {
      Rect box = boxes_[t];
      found_[t] = trackers_[t]->update(mat, box);
      if (found_[t]) boxes_[t] = box;
    }
  }
  bool Report(int t, BoundingBox* box) const override {
    const Rect& r = boxes_[t];
    *box = BoundingBox(static_cast<float>(r.x), static_cast<float>(r.y),
                       static_cast<float>(r.x + r.width), static_cast<float>(r.y + r.height));
    return found_[t];
  }

 private:
  std::function<Ptr()> create_;
  std::vector<Ptr> trackers_;
  std::vector<Rect> boxes_;
  std::vector<bool> found_;
};
#endif

// A row of the tables: a name and what makes a fresh tracker or gyro of
// that kind.
template <class Kind>
struct Variant {
  const char* name;
  std::function<std::unique_ptr<Kind>()> make;
};
using TrackerVariant = Variant<FrameTracker>;

void SetRobust(ObjectTracker& tracker) {
  ObjectTrackerOptions options;
  options.robust = true;
  tracker.SetOptions(options);
}

const std::vector<TrackerVariant>& TrackerVariants() {
  static const std::vector<TrackerVariant> variants = {
      {"ours", [] { return std::make_unique<Ours>(nullptr, nullptr); }},
      {"ours + re-detection",
       [] {
         return std::make_unique<Ours>(nullptr, [](ObjectTracker& t) { t.DetectTargets(); });
       }},
      {"ours robust", [] { return std::make_unique<Ours>(SetRobust, nullptr); }},
      {"ours robust + re-detection",
       [] {
         return std::make_unique<Ours>(SetRobust, [](ObjectTracker& t) { t.DetectTargets(); });
       }},
#ifdef VISTREL_HAVE_OPENCV_TRACKING
      {"MedianFlow",
       [] {
         using Ptr = cv::Ptr<cv::legacy::TrackerMedianFlow>;
         return std::make_unique<OpenCvTracker<Ptr, cv::Rect2d>>(
             [] { return cv::legacy::TrackerMedianFlow::create(); });
       }},
      {"CSRT",
       [] {
         using Ptr = cv::Ptr<cv::TrackerCSRT>;
         return std::make_unique<OpenCvTracker<Ptr, cv::Rect>>(
             [] { return cv::TrackerCSRT::create(); });
       }},
#endif
  };
  return variants;
}

struct TrackScore {
  double iou = 0;
  double success = 0;
  double lost = 0;
  double box_iou = 0;
  double ms = 0;
};

// Runs tracker on frames from the boxes of the first frame; scores target 0
// against truth (one entry a frame) when truth is given.
TrackScore Track(FrameTracker* tracker, const std::vector<GreyImage>& frames,
                 const std::vector<BoundingBox>& boxes, const std::vector<TruthBox>* truth) {
  tracker->Start(frames[0], boxes);
  std::vector<double> times;
  double iou_sum = 0, successes = 0, lost = 0, box_iou_sum = 0, in_view = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const auto start = Clock::now();
    tracker->Step(frames[i], static_cast<int>(i));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (truth == nullptr) continue;
    BoundingBox box;
    const bool reported = tracker->Report(0, &box);
    lost += reported ? 0 : 1;
    const TruthBox& want = (*truth)[i];
    double iou = 0;
    if (!want.visible) {
      iou = reported ? 0 : 1;
    } else {
      const double box_iou = BoundingBox::IntersectionOverUnion(box, want.box);
      box_iou_sum += box_iou;
      in_view += 1;
      if (reported) iou = box_iou;
    }
    iou_sum += iou;
    successes += iou > 0.5 ? 1 : 0;
  }
  const double n = static_cast<double>(frames.size() - 1);
  return TrackScore{iou_sum / n, successes / n, lost / n,
                    in_view > 0 ? box_iou_sum / in_view : 0, Median(times)};
}

// The truth moved by (dx, dy) pixels: the same target started from (and
// scored against) a box a hand could as well have drawn.
std::vector<TruthBox> Shifted(const std::vector<TruthBox>& truth, float dx, float dy) {
  std::vector<TruthBox> moved = truth;
  for (TruthBox& t : moved) {
    t.box = BoundingBox(t.box.left_ + dx, t.box.top_ + dy, t.box.right_ + dx, t.box.bottom_ + dy);
  }
  return moved;
}

// Starts a few pixels off the drawn box (the drawn one is the main table's).
constexpr float kStartShifts[][2] = {{2, 1}, {-2, -2}, {1, -2}, {-1, 2}};

// One variant on one target from the drawn start and every start of
// kStartShifts.
struct StartsScore {
  double mean_iou = 0;
  double lowest_iou = 0;
  double mean_success = 0;
};

StartsScore FromShiftedStarts(const TrackerVariant& variant, const std::vector<GreyImage>& frames,
                              const std::vector<TruthBox>& truth, const TrackScore& drawn) {
  // Re-detection draws from lrand48: these runs draw from a sequence of
  // their own and give the state back, so that the main table is the same
  // with or without them.
  unsigned short own[3] = {0x1234, 0xABCD, 0x330E};
  const unsigned short* before = seed48(own);
  const unsigned short saved[3] = {before[0], before[1], before[2]};
  std::vector<double> iou = {drawn.iou}, success = {drawn.success};
  for (const auto& shift : kStartShifts) {
    const std::vector<TruthBox> moved = Shifted(truth, shift[0], shift[1]);
    auto tracker = variant.make();
    const TrackScore score = Track(tracker.get(), frames, {moved[0].box}, &moved);
    iou.push_back(score.iou);
    success.push_back(score.success);
  }
  seed48(const_cast<unsigned short*>(saved));
  return StartsScore{Mean(iou), *std::min_element(iou.begin(), iou.end()), Mean(success)};
}

bool RunTrackers(const std::string& clips_dir, const std::string& targets_dir,
                 bool shifted_starts) {
  std::vector<FootageTarget> targets;
  std::string error;
  if (!vistrel_bench::ReadTargets(targets_dir, &targets, &error)) {
    std::fprintf(stderr, "footage_bench: %s\n", error.c_str());
    return false;
  }
  std::vector<std::vector<TruthBox>> truths(targets.size());
  for (size_t t = 0; t < targets.size(); ++t) {
    if (!vistrel_bench::ReadTruth(targets_dir, targets[t], &truths[t], &error)) {
      std::fprintf(stderr, "footage_bench: %s\n", error.c_str());
      return false;
    }
    if (!truths[t][0].visible) {
      std::fprintf(stderr, "footage_bench: %s: out of view on its first frame\n",
                   targets[t].name.c_str());
      return false;
    }
  }
  const auto& variants = TrackerVariants();
  std::map<std::string, std::vector<TrackScore>> scores;
  // Ours with four targets against one, in each mode without re-detection.
  std::vector<const TrackerVariant*> timed;
  for (const TrackerVariant& variant : variants) {
    const std::string name = variant.name;
    if (name.rfind("ours", 0) == 0 && name.find("re-detection") == std::string::npos) {
      timed.push_back(&variant);
    }
  }
  std::map<std::string, std::vector<double>> one_ms, four_ms;
  std::map<std::string, std::vector<StartsScore>> starts;
  std::printf("| target | frames | tracker | mean IoU | success | lost | box IoU | ms/frame |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (size_t t = 0; t < targets.size(); ++t) {
    const FootageTarget& target = targets[t];
    std::vector<GreyImage> frames;
    if (!LoadFrames(clips_dir, target.clip, target.first, target.last, &frames, &error)) {
      std::fprintf(stderr, "footage_bench: %s\n", error.c_str());
      return false;
    }
    for (const TrackerVariant& variant : variants) {
      auto tracker = variant.make();
      const TrackScore score = Track(tracker.get(), frames, {truths[t][0].box}, &truths[t]);
      scores[variant.name].push_back(score);
      std::printf("| %s | %zu | %s | %.3f | %.1f %% | %.1f %% | %.3f | %.2f |\n",
                  target.name.c_str(), frames.size() - 1, variant.name, score.iou,
                  100 * score.success, 100 * score.lost, score.box_iou, score.ms);
      std::fflush(stdout);
      if (shifted_starts) {
        starts[variant.name].push_back(FromShiftedStarts(variant, frames, truths[t], score));
      }
    }
    // Ours with four targets on the same frames.
    std::vector<BoundingBox> four = {truths[t][0].box};
    for (size_t k = 1; k < targets.size() && four.size() < 4; ++k) {
      four.push_back(truths[(t + k) % targets.size()][0].box);
    }
    if (four.size() == 4) {
      for (const TrackerVariant* variant : timed) {
        auto tracker = variant->make();
        one_ms[variant->name].push_back(scores[variant->name].back().ms);
        four_ms[variant->name].push_back(Track(tracker.get(), frames, four, nullptr).ms);
      }
    }
  }
  for (const TrackerVariant& variant : variants) {
    const std::vector<TrackScore>& s = scores[variant.name];
    std::vector<double> iou, success, lost, box_iou, ms;
    for (const TrackScore& score : s) {
      iou.push_back(score.iou);
      success.push_back(score.success);
      lost.push_back(score.lost);
      box_iou.push_back(score.box_iou);
      ms.push_back(score.ms);
    }
    std::printf("| **mean** | | %s | %.3f | %.1f %% | %.1f %% | %.3f | %.2f |\n", variant.name,
                Mean(iou), 100 * Mean(success), 100 * Mean(lost), Mean(box_iou), Mean(ms));
  }
  if (!one_ms.empty()) {
    std::printf("\n| target | tracker | 1 target (ms/frame) | 4 targets (ms/frame) | 4 / 1 |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const TrackerVariant* variant : timed) {
      const std::vector<double>& one = one_ms[variant->name];
      const std::vector<double>& four = four_ms[variant->name];
      for (size_t row = 0; row < one.size() && row < targets.size(); ++row) {
        std::printf("| %s | %s | %.2f | %.2f | %.2f× |\n", targets[row].name.c_str(),
                    variant->name, one[row], four[row], four[row] / one[row]);
      }
      std::printf("| **mean** | %s | %.2f | %.2f | %.2f× |\n", variant->name, Mean(one),
                  Mean(four), Mean(four) / Mean(one));
    }
  }
  if (shifted_starts) {
    std::printf("\n| target | tracker | mean IoU over %zu starts | lowest | success |\n",
                std::size(kStartShifts) + 1);
    std::printf("|---|---|---|---|---|\n");
    for (size_t t = 0; t < targets.size(); ++t) {
      for (const TrackerVariant& variant : variants) {
        const StartsScore& score = starts[variant.name][t];
        std::printf("| %s | %s | %.3f | %.3f | %.1f %% |\n", targets[t].name.c_str(),
                    variant.name, score.mean_iou, score.lowest_iou, 100 * score.mean_success);
      }
    }
    for (const TrackerVariant& variant : variants) {
      std::vector<double> mean_iou, lowest_iou, mean_success;
      for (const StartsScore& score : starts[variant.name]) {
        mean_iou.push_back(score.mean_iou);
        lowest_iou.push_back(score.lowest_iou);
        mean_success.push_back(score.mean_success);
      }
      std::printf("| **mean** | %s | %.3f | %.3f | %.1f %% |\n", variant.name, Mean(mean_iou),
                  Mean(lowest_iou), 100 * Mean(mean_success));
    }
  }
  return true;
}

// ---- gyro

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kPi = 3.14159265358979323846;
constexpr double kWindowShrink = 1.2;
constexpr double kAmplitudeX = 48.0;
constexpr double kAmplitudeY = 36.0;
constexpr double kTurnDegrees = 1.0;
#ifdef VISTREL_HAVE_OPENCV_VIDEO
// From the command line; 0: the variant's own.
int ecc_iterations = 0;
int ecc_filter = 0;
double ecc_eps = -1.0;
#endif

// The window of path frame k: output pixel q -> clip pixel W q.
Eigen::Matrix3d Window(const GreyImage& clip, double speed, int k) {
  // About speed px a frame on average: the two sines' mean speeds
  // (2 / pi) A omega add up to roughly the mean of their vector sum.
  const double omega = speed / (0.5 * (kAmplitudeX + kAmplitudeY) * 2.0 / kPi * 1.25);
  const double x = kAmplitudeX * std::sin(omega * k + 0.3);
  const double y = kAmplitudeY * std::sin(0.73 * omega * k + 1.9);
  const double a = kTurnDegrees * kPi / 180.0 * std::sin(0.41 * omega * k + 0.8);
  const double s = clip.width / kWindowShrink / kWidth;
  Eigen::Matrix3d to_centre = Eigen::Matrix3d::Identity();
  to_centre(0, 2) = -kWidth / 2.0;
  to_centre(1, 2) = -kHeight / 2.0;
  Eigen::Matrix3d turn = Eigen::Matrix3d::Identity();
  turn(0, 0) = s * std::cos(a);
  turn(0, 1) = -s * std::sin(a);
  turn(1, 0) = s * std::sin(a);
  turn(1, 1) = s * std::cos(a);
  Eigen::Matrix3d place = Eigen::Matrix3d::Identity();
  place(0, 2) = clip.width / 2.0 + s * x;
  place(1, 2) = clip.height / 2.0 + s * y;
  return place * turn * to_centre;
}

std::vector<unsigned char> Render(const GreyImage& clip, const Eigen::Matrix3d& window) {
  std::vector<unsigned char> out(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Eigen::Vector2d p = vistrel_bench::Apply(window, x, y);
      const double px = std::min(std::max(p.x(), 0.0), clip.width - 1.001);
      const double py = std::min(std::max(p.y(), 0.0), clip.height - 1.001);
      const int ix = static_cast<int>(px);
      const int iy = static_cast<int>(py);
      const double fx = px - ix, fy = py - iy;
      const unsigned char* r0 = clip.pixels.data() + static_cast<size_t>(iy) * clip.width + ix;
      const unsigned char* r1 = r0 + clip.width;
      const double v = (r0[0] * (1 - fx) + r0[1] * fx) * (1 - fy) +
                       (r1[0] * (1 - fx) + r1[1] * fx) * fy;
      out[static_cast<size_t>(y) * kWidth + x] = static_cast<unsigned char>(v + 0.5);
    }
  }
  return out;
}

// One gyro variant along a path: Next takes each 640 x 480 frame, sets the
// estimated motion from the previous frame (identity for the first) and
// returns the time it counts, in seconds.
class FrameAligner {
 public:
  virtual ~FrameAligner() = default;
  virtual double Next(const unsigned char* frame, Eigen::Matrix3d* motion) = 0;
};

class OurGyro : public FrameAligner {
 public:
  using Hook = std::function<void(VisionGyroWrapper&)>;
  explicit OurGyro(const Hook& configure) {
    if (configure) configure(wrapper_);
  }
  double Next(const unsigned char* frame, Eigen::Matrix3d* motion) override {
    const auto start = Clock::now();
    wrapper_.NextFrame(frame, kWidth, kHeight);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    float out[9];
    wrapper_.FillArrayWithLastTransformConverted(false, out);
    for (int i = 0; i < 9; ++i) (*motion)(i / 3, i % 3) = out[i];
    return seconds;
  }

 private:
  VisionGyroWrapper wrapper_;
};

#ifdef VISTREL_HAVE_OPENCV_VIDEO
// findTransformECC on the frames reduced by factor (16: our 40 x 30; 8:
// 80 x 60) with our box filters, outside the timed call.
class Ecc : public FrameAligner {
 public:
  Ecc(int factor, int iterations, int filter)
      : factor_(factor),
        iterations_(ecc_iterations > 0 ? ecc_iterations : iterations),
        filter_(ecc_filter > 0 ? ecc_filter : filter) {
    quarter_.Allocate(NTImageRef{kWidth / 4, kHeight / 4});
    previous_.Allocate(NTImageRef{kWidth / factor, kHeight / factor});
    current_.Allocate(NTImageRef{kWidth / factor, kHeight / factor});
  }
  double Next(const unsigned char* frame, Eigen::Matrix3d* motion) override {
    using namespace vistrel::client_vision::image_sampler;
    NTSubImage<unsigned char> full;
    full.data = const_cast<unsigned char*>(frame);
    full.width = kWidth;
    full.height = kHeight;
    full.stride = kWidth;
    std::swap(previous_, current_);
    QuadSample<unsigned char, unsigned char>(full, &quarter_);
    if (factor_ == 16) {
      QuadSample<unsigned char, unsigned char>(quarter_, &current_);
    } else {
      HalfSample<unsigned char, unsigned char>(quarter_, &current_);
    }
    *motion = Eigen::Matrix3d::Identity();
    if (!started_) {
      started_ = true;
      return 0;
    }
    cv::Mat warp;
    const auto start = Clock::now();
    const bool ok = vistrel_bench::RunEcc(vistrel_bench::AsMat(previous_),
                                          vistrel_bench::AsMat(current_), cv::MOTION_EUCLIDEAN,
                                          iterations_, filter_, &warp, ecc_eps);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (ok) {
      // Reduced pixel r stands for full-resolution pixel factor * r.
      Eigen::Matrix3d w = Eigen::Matrix3d::Identity();
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) w(r, c) = warp.at<float>(r, c);
      }
      w(0, 2) *= factor_;
      w(1, 2) *= factor_;
      *motion = w;
    }
    return seconds;
  }

 private:
  int factor_;
  int iterations_;
  int filter_;
  bool started_ = false;
  NTImage<unsigned char> quarter_;
  NTImage<unsigned char> previous_;
  NTImage<unsigned char> current_;
};
#endif

using GyroVariant = Variant<FrameAligner>;

const std::vector<GyroVariant>& GyroVariants() {
  static const std::vector<GyroVariant> variants = {
      {"ours", [] { return std::make_unique<OurGyro>(nullptr); }},
      {"ours refined", [] {
         return std::make_unique<OurGyro>([](VisionGyroWrapper& gyro) {
           VisionGyroOptions options;
           options.refine = true;
           gyro.SetOptions(options);
         });
       }},
#ifdef VISTREL_HAVE_OPENCV_VIDEO
      {"ECC 40×30", [] { return std::make_unique<Ecc>(16, 3, 1); }},
      {"ECC 80×60", [] { return std::make_unique<Ecc>(8, 5, 1); }},
#endif
  };
  return variants;
}

// The clips of the gyro table: every folder of clips_dir with frames from
// 1 on, except vtest when vtest_native (its unscaled frames) is there.
std::vector<std::string> GyroClips(const std::string& clips_dir) {
  std::vector<std::string> clips;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(clips_dir, ec)) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    if (vistrel_bench::FramePath(clips_dir, name, 2).empty()) continue;
    clips.push_back(name);
  }
  std::sort(clips.begin(), clips.end());
  if (std::find(clips.begin(), clips.end(), "vtest_native") != clips.end()) {
    clips.erase(std::remove(clips.begin(), clips.end(), "vtest"), clips.end());
  }
  return clips;
}

bool RunGyro(const std::string& clips_dir, int max_frames) {
  const std::vector<std::string> clips = GyroClips(clips_dir);
  if (clips.empty()) {
    std::fprintf(stderr, "footage_bench: %s: no clips\n", clips_dir.c_str());
    return false;
  }
  const auto& variants = GyroVariants();
  std::printf("| clip | speed | motion (px/frame) | frames |");
  for (const GyroVariant& v : variants) std::printf(" %s error (px) |", v.name);
  for (const GyroVariant& v : variants) std::printf(" %s (µs/frame) |", v.name);
  std::printf("\n|---|---|---|---|");
  for (size_t i = 0; i < 2 * variants.size(); ++i) std::printf("---|");
  std::printf("\n");
  std::map<std::string, std::vector<double>> all_errors, all_times;
  for (const std::string& clip : clips) {
    int last = 1;
    while (last < max_frames && !vistrel_bench::FramePath(clips_dir, clip, last + 1).empty()) {
      ++last;
    }
    std::vector<GreyImage> frames;
    std::string error;
    if (!LoadFrames(clips_dir, clip, 1, last, &frames, &error)) {
      std::fprintf(stderr, "footage_bench: %s\n", error.c_str());
      return false;
    }
    for (double speed : {3.0, 10.0, 20.0}) {
      std::vector<Eigen::Matrix3d> truth;  // previous window -> this one
      double motion_sum = 0;
      std::vector<std::vector<unsigned char>> path;
      for (size_t k = 0; k < frames.size(); ++k) {
        path.push_back(Render(frames[k], Window(frames[k], speed, static_cast<int>(k))));
        if (k == 0) continue;
        const Eigen::Matrix3d g = Window(frames[k], speed, static_cast<int>(k)).inverse() *
                                  Window(frames[k - 1], speed, static_cast<int>(k - 1));
        truth.push_back(g);
        motion_sum += vistrel_bench::CornerError(kWidth, kHeight, Eigen::Matrix3d::Identity(), g);
      }
      std::vector<double> errors, times;
      for (const GyroVariant& variant : variants) {
        auto aligner = variant.make();
        std::vector<double> step_errors, step_times;
        Eigen::Matrix3d motion;
        aligner->Next(path[0].data(), &motion);
        for (size_t k = 1; k < path.size(); ++k) {
          step_times.push_back(1e6 * aligner->Next(path[k].data(), &motion));
          step_errors.push_back(
              vistrel_bench::CornerError(kWidth, kHeight, truth[k - 1], motion));
        }
        errors.push_back(Mean(step_errors));
        times.push_back(Median(step_times));
        all_errors[variant.name].push_back(errors.back());
        all_times[variant.name].push_back(times.back());
      }
      std::printf("| %s | %.0f | %.1f | %zu |", clip.c_str(), speed,
                  motion_sum / truth.size(), truth.size());
      for (double e : errors) std::printf(" %.2f |", e);
      for (double t : times) std::printf(" %.1f |", t);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  std::printf("| **mean** | | | |");
  for (const GyroVariant& v : variants) std::printf(" %.2f |", Mean(all_errors[v.name]));
  for (const GyroVariant& v : variants) std::printf(" %.1f |", Mean(all_times[v.name]));
  std::printf("\n");
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: footage_bench CLIPS_DIR TARGETS_DIR [--gyro-frames N] "
               "[--ecc-iterations N] [--ecc-filter 1|3|5] [--ecc-eps E] [--shifted-starts] "
               "[--trackers-only | --gyro-only]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  int gyro_frames = 150;
  bool trackers = true, gyro = true, shifted_starts = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--gyro-frames" && i + 1 < argc) {
      gyro_frames = std::atoi(argv[++i]);
      if (gyro_frames < 2) return Usage();
    } else if (arg == "--ecc-iterations" && i + 1 < argc) {
#ifdef VISTREL_HAVE_OPENCV_VIDEO
      ecc_iterations = std::atoi(argv[i + 1]);
      if (ecc_iterations < 1) return Usage();
#endif
      ++i;
    } else if (arg == "--ecc-filter" && i + 1 < argc) {
#ifdef VISTREL_HAVE_OPENCV_VIDEO
      ecc_filter = std::atoi(argv[i + 1]);
      if (ecc_filter != 1 && ecc_filter != 3 && ecc_filter != 5) return Usage();
#endif
      ++i;
    } else if (arg == "--ecc-eps" && i + 1 < argc) {
#ifdef VISTREL_HAVE_OPENCV_VIDEO
      ecc_eps = std::atof(argv[i + 1]);
      if (!(ecc_eps > 0)) return Usage();
#endif
      ++i;
    } else if (arg == "--shifted-starts") {
      shifted_starts = true;
    } else if (arg == "--trackers-only") {
      gyro = false;
    } else if (arg == "--gyro-only") {
      trackers = false;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() != 2 || (!trackers && !gyro)) return Usage();
#if defined(VISTREL_HAVE_OPENCV_TRACKING) || defined(VISTREL_HAVE_OPENCV_VIDEO)
  // Ours runs on the caller's thread alone; so do the peers.
  cv::setNumThreads(0);
#endif
  if (trackers && !RunTrackers(operands[0], operands[1], shifted_starts)) return 1;
  if (trackers && gyro) std::printf("\n");
  if (gyro && !RunGyro(operands[0], gyro_frames)) return 1;
  return 0;
}
