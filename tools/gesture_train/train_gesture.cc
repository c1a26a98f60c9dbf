// train_gesture: fits the built-in model of the gesture detector on rendered
// scenes and writes it as src/gesture/gesture_model.cc.
//
// 1. Window samples (72 x 88 pixels, the 48 x 64 window at (8, 8)) of open
//    hands and of negatives (backgrounds, clutter, text, faces, fists, closed
//    hands, single fingers, misplaced hands) are rendered as the detector sees
//    a frame after its reduction; the library's HogExtractor<8, 4> gives the
//    descriptors, and the window's 6 x 8 cells at (1, 1) are the 768 features
//    in the model's order (row * 96 + col * 16 + group * 4 + bin).
// 2. An L2-regularised logistic regression (L-BFGS over Eigen) is fitted,
//    then pruned in stages to the largest weights and refitted on them.
// 3. Hard negatives (windows of rendered frames away from every hand that
//    score high) and the frames' own windows on hands are added, and the
//    fit repeated.
// 4. The bias is chosen on validation frames, the model is measured on
//    held-out windows and frames, and the table is written.
//
// Every set comes from its own range of seeds; a run with the same options
// gives the same table (on a machine with the same floating-point build).
#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gesture/gesture_model.h"
#include "gesture/hog_extractor.h"
#include "gesture/patch_classifier.h"
#include "gesture/tamsel_gesture_detector.h"
#include "gesture_train/hand_scene.h"
#include "vistrel/image_io.h"

namespace vistrel {
namespace gesture_train {
namespace {

constexpr int kFeatures = 768;
constexpr int kScaleWidths[] = {180, 240, 300, 360, 420};

// Seeds: set s of a run with --seed S uses S * 10^7 + s * 10^6 + i.
enum SeedSet : uint32_t {
  kTrainWindows = 1,
  kMiningFrames = 2,
  kValidationFrames = 3,
  kTestWindows = 4,
  kTestFrames = 5,
};

struct Options {
  uint32_t seed = 1;
  int positives = 6000;
  int negatives = 12000;
  int mining_frames = 500;
  int mining_rounds = 3;
  int validation_frames = 300;
  int test_windows = 3000;
  int test_frames = 600;
  int kept_weights = 200;
  double lambda = 1e-4;
  double mining_margin = 2.0;
  int mining_per_frame = 25;
  std::string out;
  std::string dump;
  bool check = false;
};

uint32_t SeedOf(const Options& o, SeedSet set, int i) {
  return o.seed * 10000000u + static_cast<uint32_t>(set) * 1000000u + static_cast<uint32_t>(i);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The negatives' mix: window contents in proportion to their counts here.
const std::pair<WindowContent, int> kNegativeMix[] = {
    {WindowContent::kBackground, 3},   {WindowContent::kClutter, 4},
    {WindowContent::kText, 2},         {WindowContent::kFace, 2},
    {WindowContent::kFist, 2},         {WindowContent::kClosedHand, 2},
    {WindowContent::kSingleFinger, 2}, {WindowContent::kMisplacedHand, 3},
};

WindowContent NegativeContent(int i) {
  int total = 0;
  for (const auto& m : kNegativeMix) total += m.second;
  int r = i % total;
  for (const auto& m : kNegativeMix) {
    if (r < m.second) return m.first;
    r -= m.second;
  }
  return WindowContent::kBackground;
}

// The 768 features of the window whose top-left cell is (x, y).
void WindowFeatures(const HogExtractor<8, 4>& hog, int x, int y, float* out) {
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 6; ++col) {
      const auto& d = hog.Descriptor(x + col, y + row);
      std::copy(d.begin(), d.end(), out + row * 96 + col * 16);
    }
  }
}

void SampleFeatures(const SceneImage& image, HogExtractor<8, 4>* hog, float* out) {
  const Mat mat(image.height, image.width, 3, const_cast<unsigned char*>(image.pixels.data()),
                false);
  hog->Compute(mat);
  WindowFeatures(*hog, 1, 1, out);
}

// A growing set of labelled feature rows.
struct Dataset {
  std::vector<float> rows;    // kFeatures per sample
  std::vector<float> labels;  // +1 hand, -1 not

  int size() const { return static_cast<int>(labels.size()); }
  float* Add(float label) {
    labels.push_back(label);
    rows.resize(rows.size() + kFeatures);
    return &rows[rows.size() - kFeatures];
  }
  void AddRow(const float* features, float label) {
    std::copy(features, features + kFeatures, Add(label));
  }
  int Count(float label) const {
    return static_cast<int>(std::count(labels.begin(), labels.end(), label));
  }
};

void AddWindowSamples(const Options& o, SeedSet set, int positives, int negatives, Dataset* data,
                      std::vector<WindowContent>* contents) {
  HogExtractor<8, 4> hog;
  for (int i = 0; i < positives + negatives; ++i) {
    const bool positive = i < positives;
    const WindowContent content = positive ? WindowContent::kOpenHand : NegativeContent(i);
    const SceneImage image = RenderWindowSample(SeedOf(o, set, i), content);
    SampleFeatures(image, &hog, data->Add(positive ? 1.0f : -1.0f));
    if (contents != nullptr) contents->push_back(content);
  }
}

// A linear model over the 768 features: weights (exact zeros where pruned)
// and bias.
struct Model {
  std::vector<float> weights = std::vector<float>(kFeatures, 0.0f);
  float bias = 0;

  float Score(const float* f) const {
    float s = 0;
    for (int i = 0; i < kFeatures; ++i) s += weights[i] * f[i];
    return s + bias;
  }
  int NonZero() const {
    return static_cast<int>(
        std::count_if(weights.begin(), weights.end(), [](float w) { return w != 0.0f; }));
  }
  std::vector<float> Values() const {
    std::vector<float> v(weights);
    v.push_back(bias);
    return v;
  }
};

// ---------------------------------------------------------------------------
// Weighted L2-regularised logistic regression over a subset of the features,
// by L-BFGS. Positives and negatives carry equal total weight.

class Logistic {
 public:
  Logistic(const Dataset& data, const std::vector<int>& active, double lambda)
      : x_(data.size(), static_cast<int>(active.size())), y_(data.size()), c_(data.size()),
        lambda_(lambda) {
    for (int i = 0; i < data.size(); ++i) {
      const float* row = &data.rows[static_cast<size_t>(i) * kFeatures];
      for (size_t j = 0; j < active.size(); ++j) x_(i, static_cast<int>(j)) = row[active[j]];
      y_(i) = data.labels[i];
    }
    const double pos = data.Count(1.0f), neg = data.Count(-1.0f);
    for (int i = 0; i < data.size(); ++i) {
      c_(i) = y_(i) > 0 ? 0.5 / pos : 0.5 / neg;
    }
  }

  int dimension() const { return static_cast<int>(x_.cols()) + 1; }

  // Objective at theta = (weights, bias) and its gradient.
  double Value(const Eigen::VectorXd& theta, Eigen::VectorXd* grad) const {
    const int k = static_cast<int>(x_.cols());
    const Eigen::VectorXf w = theta.head(k).cast<float>();
    const double b = theta(k);
    const Eigen::VectorXf z = x_ * w;
    Eigen::VectorXf r(x_.rows());
    double loss = 0;
    for (int i = 0; i < x_.rows(); ++i) {
      const double m = y_(i) * (static_cast<double>(z(i)) + b);
      // log(1 + exp(-m)) and its slope, without overflow.
      const double l = m > 0 ? std::log1p(std::exp(-m)) : -m + std::log1p(std::exp(m));
      const double s = m > 0 ? std::exp(-m) / (1 + std::exp(-m)) : 1 / (1 + std::exp(m));
      loss += c_(i) * l;
      r(i) = static_cast<float>(-c_(i) * y_(i) * s);
    }
    const Eigen::VectorXd wd = theta.head(k);
    grad->resize(k + 1);
    grad->head(k) = (x_.transpose() * r).cast<double>() + lambda_ * wd;
    (*grad)(k) = static_cast<double>(r.sum());
    return loss + 0.5 * lambda_ * wd.squaredNorm();
  }

 private:
  Eigen::MatrixXf x_;
  Eigen::VectorXd y_;
  Eigen::VectorXd c_;
  double lambda_;
};

Eigen::VectorXd Minimise(const Logistic& problem, int max_iterations) {
  const int n = problem.dimension();
  const int memory = 12;
  Eigen::VectorXd theta = Eigen::VectorXd::Zero(n);
  Eigen::VectorXd g;
  double f = problem.Value(theta, &g);
  std::vector<Eigen::VectorXd> ss, ys;
  std::vector<double> rhos;
  int stalls = 0;
  for (int it = 0; it < max_iterations; ++it) {
    if (g.norm() < 1e-7) break;
    // Two-loop recursion.
    Eigen::VectorXd q = g;
    std::vector<double> alphas(ss.size());
    for (int i = static_cast<int>(ss.size()) - 1; i >= 0; --i) {
      alphas[i] = rhos[i] * ss[i].dot(q);
      q -= alphas[i] * ys[i];
    }
    if (!ss.empty()) q *= ss.back().dot(ys.back()) / ys.back().squaredNorm();
    for (size_t i = 0; i < ss.size(); ++i) {
      const double beta = rhos[i] * ys[i].dot(q);
      q += (alphas[i] - beta) * ss[i];
    }
    Eigen::VectorXd d = -q;
    double slope = g.dot(d);
    if (!(slope < 0)) {
      d = -g;
      slope = -g.squaredNorm();
      ss.clear(), ys.clear(), rhos.clear();
    }
    double step = ss.empty() ? std::min(1.0, 1.0 / g.norm()) : 1.0;
    Eigen::VectorXd next, g_next;
    double f_next = f;
    bool moved = false;
    for (int tries = 0; tries < 50; ++tries) {
      next = theta + step * d;
      f_next = problem.Value(next, &g_next);
      if (f_next <= f + 1e-4 * step * slope) {
        moved = true;
        break;
      }
      step *= 0.5;
    }
    if (!moved) break;
    const Eigen::VectorXd s = next - theta, y = g_next - g;
    const double sy = s.dot(y);
    if (sy > 1e-12) {
      ss.push_back(s), ys.push_back(y), rhos.push_back(1.0 / sy);
      if (static_cast<int>(ss.size()) > memory) {
        ss.erase(ss.begin()), ys.erase(ys.begin()), rhos.erase(rhos.begin());
      }
    }
    stalls = (f - f_next) < 1e-10 * std::max(1.0, std::fabs(f)) ? stalls + 1 : 0;
    theta = next, g = g_next, f = f_next;
    if (stalls >= 5) break;
  }
  return theta;
}

Model FitActive(const Dataset& data, const std::vector<int>& active, double lambda) {
  const Logistic problem(data, active, lambda);
  const Eigen::VectorXd theta = Minimise(problem, 2000);
  Model m;
  for (size_t j = 0; j < active.size(); ++j) {
    m.weights[active[j]] = static_cast<float>(theta(static_cast<int>(j)));
  }
  m.bias = static_cast<float>(theta(static_cast<int>(active.size())));
  return m;
}

// Fits on all features, then keeps the largest weights in stages (each
// stage refitted) down to `kept`.
Model FitSparse(const Dataset& data, int kept, double lambda) {
  std::vector<int> active(kFeatures);
  for (int i = 0; i < kFeatures; ++i) active[i] = i;
  Model m = FitActive(data, active, lambda);
  int count = kFeatures;
  while (count > kept) {
    count = std::max(kept, static_cast<int>(count * 0.7));
    std::stable_sort(active.begin(), active.end(), [&](int a, int b) {
      return std::fabs(m.weights[a]) > std::fabs(m.weights[b]);
    });
    active.resize(count);
    std::sort(active.begin(), active.end());
    m = FitActive(data, active, lambda);
  }
  // A refitted weight that came out exactly zero (or below the library's
  // term threshold) would leave the table with fewer terms; nudge it.
  for (int a : active) {
    if (std::fabs(m.weights[a]) <= 1e-5f) m.weights[a] = m.weights[a] < 0 ? -2e-5f : 2e-5f;
  }
  return m;
}

// ---------------------------------------------------------------------------
// Frames as the detector sees them: per reduction, the HOG descriptors.

struct ScaleView {
  float factor = 0;
  int cols = 0;
  int rows = 0;
  std::vector<std::array<float, 16>> descriptors;
};

struct FrameView {
  std::vector<Box> hands;
  std::vector<ScaleView> scales;
};

FrameOptions FrameMix(int i) {
  FrameOptions f;
  // Every fourth frame upright, tall enough for the 1/6 and 1/7 windows.
  if (i % 4 == 3) f.width = 480, f.height = 640;
  if (i % 2 == 0) {
    f.min_hands = 0, f.max_hands = 0, f.min_distractors = 2, f.max_distractors = 5;
  } else {
    f.min_hands = 1, f.max_hands = 3, f.min_distractors = 0, f.max_distractors = 3;
  }
  return f;
}

FrameView ViewFrame(const SceneFrame& frame, HogExtractor<8, 4>* hog) {
  FrameView view;
  view.hands = frame.hands;
  const Mat src(frame.image.height, frame.image.width, 3,
                const_cast<unsigned char*>(frame.image.pixels.data()), false);
  for (int w : kScaleWidths) {
    ScaleView s;
    s.factor = 60.0f / static_cast<float>(w);
    const Size size{static_cast<int>(s.factor * static_cast<float>(frame.image.width)),
                    static_cast<int>(s.factor * static_cast<float>(frame.image.height))};
    Mat dst;
    resize(src, dst, size);
    hog->Compute(dst);
    s.cols = hog->cellCols;
    s.rows = hog->cellRows;
    s.descriptors = hog->descriptors;
    view.scales.push_back(std::move(s));
  }
  return view;
}

Box WindowBox(const ScaleView& s, int x, int y) {
  Box b;
  b.x = static_cast<int>(8.0f * static_cast<float>(x) / s.factor);
  b.y = static_cast<int>(8.0f * static_cast<float>(y) / s.factor);
  b.width = static_cast<int>(48.0f / s.factor);
  b.height = static_cast<int>(64.0f / s.factor);
  return b;
}

void ScaleWindowFeatures(const ScaleView& s, int x, int y, float* out) {
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 6; ++col) {
      const auto& d = s.descriptors[static_cast<size_t>(y + row) * s.cols + x + col];
      std::copy(d.begin(), d.end(), out + row * 96 + col * 16);
    }
  }
}

double BestIou(const Box& b, const std::vector<Box>& hands) {
  double best = 0;
  for (const Box& h : hands) best = std::max(best, IntersectionOverUnion(b, h));
  return best;
}

std::vector<FrameView> RenderFrames(const Options& o, SeedSet set, int count) {
  std::vector<FrameView> views;
  HogExtractor<8, 4> hog;
  for (int i = 0; i < count; ++i) {
    views.push_back(ViewFrame(RenderFrame(SeedOf(o, set, i), FrameMix(i)), &hog));
  }
  return views;
}

// Adds the windows of the frames that lie away from every hand and score
// above -margin (at most `per_frame` of the highest per frame, none twice),
// and, when `positives`, every window on a hand (IoU >= 0.6).
int Mine(const std::vector<FrameView>& frames, const Model& model, float margin, int per_frame,
         bool positives, std::set<std::tuple<int, int, int, int>>* seen, Dataset* data) {
  std::vector<float> f(kFeatures);
  int added = 0;
  for (size_t fi = 0; fi < frames.size(); ++fi) {
    const FrameView& v = frames[fi];
    std::vector<std::pair<float, std::tuple<int, int, int, int>>> hard;
    for (size_t si = 0; si < v.scales.size(); ++si) {
      const ScaleView& s = v.scales[si];
      for (int x = 1; x <= s.cols - 8; ++x) {
        for (int y = 1; y <= s.rows - 10; ++y) {
          const double iou = BestIou(WindowBox(s, x, y), v.hands);
          const auto key = std::make_tuple(static_cast<int>(fi), static_cast<int>(si), x, y);
          if (iou >= 0.6) {
            if (positives && seen->insert(key).second) {
              ScaleWindowFeatures(s, x, y, data->Add(1.0f));
            }
            continue;
          }
          if (iou >= 0.3) continue;
          ScaleWindowFeatures(s, x, y, f.data());
          const float score = model.Score(f.data());
          if (score > -margin && !seen->count(key)) hard.push_back({score, key});
        }
      }
    }
    std::sort(hard.begin(), hard.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    if (static_cast<int>(hard.size()) > per_frame) hard.resize(per_frame);
    for (const auto& h : hard) {
      seen->insert(h.second);
      const ScaleView& s = frames[std::get<0>(h.second)].scales[std::get<1>(h.second)];
      ScaleWindowFeatures(s, std::get<2>(h.second), std::get<3>(h.second), data->Add(-1.0f));
      ++added;
    }
  }
  return added;
}

// ---------------------------------------------------------------------------
// Frame-level measures: the detector's thinning over all windows, then
// each kept detection matched to a hand with IoU >= 0.5.

struct Kept {
  float raw;  // score without the bias
  bool hand;  // matches a hand
};

struct FrameKept {
  std::vector<Kept> kept;
  int hands = 0;
};

bool Touches(const Box& k, const Box& d) {
  return k.x <= d.x + d.width && k.y <= d.y + d.height && k.x + k.width >= d.x &&
         k.y + k.height >= d.y;
}

// The thinning keeps a window exactly when no higher-scoring kept window
// overlaps it, so the windows kept at a bias are those of the full thinning
// above the threshold: one pass serves every bias.
FrameKept ThinFrame(const FrameView& v, const Model& model) {
  struct Window {
    float raw;
    Box box;
  };
  std::vector<Window> windows;
  std::vector<float> f(kFeatures);
  for (const ScaleView& s : v.scales) {
    for (int x = 1; x <= s.cols - 8; ++x) {
      for (int y = 1; y <= s.rows - 10; ++y) {
        ScaleWindowFeatures(s, x, y, f.data());
        windows.push_back({model.Score(f.data()) - model.bias, WindowBox(s, x, y)});
      }
    }
  }
  std::stable_sort(windows.begin(), windows.end(),
                   [](const Window& a, const Window& b) { return a.raw > b.raw; });
  FrameKept out;
  out.hands = static_cast<int>(v.hands.size());
  std::vector<Box> kept;
  std::vector<bool> matched(v.hands.size(), false);
  for (const Window& w : windows) {
    bool overlaps = false;
    for (const Box& k : kept) overlaps = overlaps || Touches(k, w.box);
    if (overlaps) continue;
    kept.push_back(w.box);
    bool hand = false;
    for (size_t h = 0; h < v.hands.size(); ++h) {
      if (!matched[h] && IntersectionOverUnion(w.box, v.hands[h]) >= 0.5) {
        matched[h] = true;
        hand = true;
        break;
      }
    }
    out.kept.push_back({w.raw, hand});
  }
  return out;
}

struct Counts {
  int true_positives = 0;
  int false_positives = 0;
  int hands = 0;
  int frames_with_false = 0;
  double precision() const {
    const int n = true_positives + false_positives;
    return n > 0 ? static_cast<double>(true_positives) / n : 1.0;
  }
  double recall() const { return hands > 0 ? static_cast<double>(true_positives) / hands : 1.0; }
};

Counts CountAt(const std::vector<FrameKept>& frames, float bias) {
  Counts c;
  for (const FrameKept& f : frames) {
    c.hands += f.hands;
    bool any_false = false;
    for (const Kept& k : f.kept) {
      if (k.raw + bias > 0) {
        if (k.hand) {
          ++c.true_positives;
        } else {
          ++c.false_positives;
          any_false = true;
        }
      }
    }
    c.frames_with_false += any_false;
  }
  return c;
}

// The bias that maximises F1 over the frames' kept detections.
float ChooseBias(const std::vector<FrameKept>& frames) {
  std::vector<float> raws;
  for (const FrameKept& f : frames) {
    for (const Kept& k : f.kept) raws.push_back(k.raw);
  }
  std::sort(raws.begin(), raws.end());
  float best_bias = 0;
  double best = -1;
  for (size_t i = 0; i + 1 < raws.size(); ++i) {
    if (raws[i] == raws[i + 1]) continue;
    const float bias = -0.5f * (raws[i] + raws[i + 1]);
    const Counts c = CountAt(frames, bias);
    const double p = c.precision(), r = c.recall();
    const double f1 = p + r > 0 ? 2 * p * r / (p + r) : 0;
    if (f1 > best) best = f1, best_bias = bias;
  }
  return best_bias;
}

// ---------------------------------------------------------------------------

void PrintWindowMeasures(const Options& o, const Model& model) {
  Dataset test;
  std::vector<WindowContent> contents;
  const int positives = o.test_windows / 3;
  AddWindowSamples(o, kTestWindows, positives, o.test_windows - positives, &test, &contents);
  int tp = 0, fp = 0, pos = 0;
  int kind_fp[kWindowContentCount] = {}, kind_n[kWindowContentCount] = {};
  for (int i = 0; i < test.size(); ++i) {
    const bool fired = model.Score(&test.rows[static_cast<size_t>(i) * kFeatures]) > 0;
    const int k = static_cast<int>(contents[i]);
    ++kind_n[k];
    if (test.labels[i] > 0) {
      ++pos;
      tp += fired;
    } else if (fired) {
      ++fp;
      ++kind_fp[k];
    }
  }
  std::printf("held-out windows: %d open hands, %d others: precision %.3f, recall %.3f\n", pos,
              test.size() - pos, tp + fp > 0 ? static_cast<double>(tp) / (tp + fp) : 1.0,
              static_cast<double>(tp) / pos);
  std::printf("  false positives by kind:");
  for (int k = 1; k < kWindowContentCount; ++k) {
    std::printf(" %s %d/%d", WindowContentName(static_cast<WindowContent>(k)), kind_fp[k],
                kind_n[k]);
  }
  std::printf("\n");
}

// Runs the library's detector with these values (null: the built-in
// model) over the held-out frames.
Counts DetectorMeasures(const Options& o, const float* values, bool verbose) {
  std::unique_ptr<TamselGestureDetector> detector(
      TamselGestureDetector::ConstructWithModel(values));
  Counts c;
  int per_scale_found[5] = {}, per_scale_hands[5] = {};
  int free_frames = 0, free_false = 0, free_frames_false = 0;
  for (int i = 0; i < o.test_frames; ++i) {
    const FrameOptions fo = FrameMix(i);
    const SceneFrame frame = RenderFrame(SeedOf(o, kTestFrames, i), fo);
    std::vector<Detection> found;
    detector->Detect(2, frame.image.pixels.data(), frame.image.width, frame.image.height, 64,
                     &found);
    std::vector<bool> matched(frame.hands.size(), false);
    int false_here = 0;
    for (const Detection& d : found) {
      const Box b{d.x, d.y, d.width, d.height};
      bool hit = false;
      for (size_t h = 0; h < frame.hands.size() && !hit; ++h) {
        if (!matched[h] && IntersectionOverUnion(b, frame.hands[h]) >= 0.5) {
          matched[h] = hit = true;
        }
      }
      hit ? ++c.true_positives : ++false_here;
    }
    c.false_positives += false_here;
    c.frames_with_false += false_here > 0;
    c.hands += static_cast<int>(frame.hands.size());
    if (frame.hands.empty()) {
      ++free_frames;
      free_false += false_here;
      free_frames_false += false_here > 0;
    }
    for (size_t h = 0; h < frame.hands.size(); ++h) {
      // The reduction whose window is nearest in size to the hand.
      const double r = 48.0 / frame.hands[h].width;
      int s = static_cast<int>(std::lround(1.0 / r)) - 3;
      s = std::min(4, std::max(0, s));
      ++per_scale_hands[s];
      per_scale_found[s] += matched[h];
    }
  }
  if (verbose) {
    std::printf(
        "held-out frames (library detector): %d frames, %d hands: precision %.3f, "
        "recall %.3f; %d of %d hand-free frames gave %d false detections\n",
        o.test_frames, c.hands, c.precision(), c.recall(), free_frames_false, free_frames,
        free_false);
    std::printf("  recall by reduction:");
    for (int s = 0; s < 5; ++s) {
      std::printf(" 1/%d %d/%d", s + 3, per_scale_found[s], per_scale_hands[s]);
    }
    std::printf("\n");
  }
  return c;
}

std::string FloatLiteral(float v) {
  if (v == 0.0f) return "0.0f";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  std::string s(buf);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s + "f";
}

bool WriteModel(const Options& o, const Model& model, const std::string& summary) {
  FILE* f = std::fopen(o.out.c_str(), "w");
  if (f == nullptr) {
    std::fprintf(stderr, "train_gesture: cannot write %s\n", o.out.c_str());
    return false;
  }
  std::fprintf(f,
               "// Generated by scripts/train_gesture.sh (tools/gesture_train/train_gesture "
               "--seed %u); do not edit.\n"
               "//\n"
               "// The built-in gesture model: an upright open hand, palm to the camera, fingers\n"
               "// up, against everything else, fitted on procedurally rendered scenes by\n"
               "// L2-regularised logistic regression over the library's HOG descriptors and\n"
               "// pruned to its %d largest weights (the rest exactly zero).\n"
               "// %s\n"
               "#include \"gesture/gesture_model.h\"\n"
               "\n"
               "// Value row * 96 + col * 16 + group * 4 + bin weighs that descriptor element\n"
               "// of window cell (row, col); the last value is the bias.\n"
               "const float kGestureModel[PatchClassifier::kValues] = {\n",
               o.seed, model.NonZero(), summary.c_str());
  for (int cell = 0; cell < 48; ++cell) {
    std::string line = "   ";
    for (int k = 0; k < 16; ++k) line += " " + FloatLiteral(model.weights[cell * 16 + k]) + ",";
    std::fprintf(f, "%s  // row %d col %d\n", line.c_str(), cell / 6, cell % 6);
  }
  std::fprintf(f, "    %s,  // bias\n};\n", FloatLiteral(model.bias).c_str());
  return std::fclose(f) == 0;
}

// Sheets of window samples (a row per content) and a few frames with the
// hands' boxes (green) and the built-in model's detections (red).
bool Dump(const Options& o) {
  bool ok = true;
  const int per_row = 16;
  tool::RgbImage sheet;
  sheet.width = 72 * per_row;
  sheet.height = 88 * kWindowContentCount;
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 0);
  for (int k = 0; k < kWindowContentCount; ++k) {
    for (int i = 0; i < per_row; ++i) {
      const SceneImage s =
          RenderWindowSample(SeedOf(o, kTestWindows, i), static_cast<WindowContent>(k));
      for (int y = 0; y < s.height; ++y) {
        std::memcpy(&sheet.pixels[(static_cast<size_t>(k * 88 + y) * sheet.width + i * 72) * 3],
                    &s.pixels[static_cast<size_t>(y) * s.width * 3],
                    static_cast<size_t>(s.width) * 3);
      }
    }
  }
  std::string error;
  if (!tool::WritePng(o.dump + "/windows.png", sheet, &error)) {
    std::fprintf(stderr, "train_gesture: %s\n", error.c_str());
    ok = false;
  }
  std::unique_ptr<TamselGestureDetector> detector(TamselGestureDetector::Construct(nullptr));
  for (int i = 0; i < 8; ++i) {
    const SceneFrame frame = RenderFrame(SeedOf(o, kTestFrames, i), FrameMix(i));
    std::vector<Detection> found;
    detector->Detect(2, frame.image.pixels.data(), frame.image.width, frame.image.height, 64,
                     &found);
    tool::RgbImage img;
    img.width = frame.image.width;
    img.height = frame.image.height;
    img.pixels = frame.image.pixels;
    auto outline = [&img](const Box& b, unsigned char r, unsigned char g, int inset) {
      auto put = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
        unsigned char* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 3];
        p[0] = r, p[1] = g, p[2] = 0;
      };
      for (int t = inset; t < inset + 2; ++t) {
        for (int x = b.x; x < b.x + b.width; ++x) put(x, b.y + t), put(x, b.y + b.height - 1 - t);
        for (int y = b.y; y < b.y + b.height; ++y) put(b.x + t, y), put(b.x + b.width - 1 - t, y);
      }
    };
    for (const Box& b : frame.hands) outline(b, 0, 255, 0);
    for (const Detection& d : found) outline({d.x, d.y, d.width, d.height}, 255, 0, 2);
    const std::string path = o.dump + "/frame" + std::to_string(i) + ".png";
    if (!tool::WritePng(path, img, &error)) {
      std::fprintf(stderr, "train_gesture: %s\n", error.c_str());
      ok = false;
    }
  }
  return ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage: train_gesture [--seed N] [--positives N] [--negatives N]\n"
               "                     [--mining-frames N] [--mining-rounds N]\n"
               "                     [--validation-frames N] [--test-windows N] [--test-frames N]\n"
               "                     [--kept N] [--lambda X] [--mining-margin X]\n"
               "                     [--mining-per-frame N] [--out FILE]\n"
               "       train_gesture [--seed N] [--test-frames N] --check\n"
               "       train_gesture [--seed N] --dump DIR\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char** v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "--check") {
      o->check = true;
    } else if (a == "--out" && value(&v)) {
      o->out = v;
    } else if (a == "--dump" && value(&v)) {
      o->dump = v;
    } else if (a == "--lambda" && value(&v)) {
      o->lambda = std::atof(v);
    } else if (a == "--mining-margin" && value(&v)) {
      o->mining_margin = std::atof(v);
    } else if (value(&v)) {
      const int n = std::atoi(v);
      if (n < 0) return false;
      if (a == "--seed") {
        o->seed = static_cast<uint32_t>(n);
      } else if (a == "--positives") {
        o->positives = n;
      } else if (a == "--negatives") {
        o->negatives = n;
      } else if (a == "--mining-frames") {
        o->mining_frames = n;
      } else if (a == "--mining-rounds") {
        o->mining_rounds = n;
      } else if (a == "--validation-frames") {
        o->validation_frames = n;
      } else if (a == "--test-windows") {
        o->test_windows = n;
      } else if (a == "--test-frames") {
        o->test_frames = n;
      } else if (a == "--kept") {
        o->kept_weights = n;
      } else if (a == "--mining-per-frame") {
        o->mining_per_frame = n;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  return o->seed < 400 && o->kept_weights > 0 && o->kept_weights <= kFeatures;
}

int Train(const Options& o) {
  const auto start = std::chrono::steady_clock::now();
  Dataset data;
  AddWindowSamples(o, kTrainWindows, o.positives, o.negatives, &data, nullptr);
  std::printf("rendered %d window samples (%.1f s)\n", data.size(), Seconds(start));

  Model model = FitSparse(data, o.kept_weights, o.lambda);
  std::printf("fitted on windows: %d non-zero weights (%.1f s)\n", model.NonZero(), Seconds(start));

  const std::vector<FrameView> mining = RenderFrames(o, kMiningFrames, o.mining_frames);
  std::printf("rendered %d mining frames (%.1f s)\n", o.mining_frames, Seconds(start));
  std::set<std::tuple<int, int, int, int>> seen;
  for (int round = 0; round < o.mining_rounds; ++round) {
    const int before = data.Count(1.0f);
    const int added = Mine(mining, model, static_cast<float>(o.mining_margin), o.mining_per_frame,
                           round == 0, &seen, &data);
    model = FitSparse(data, o.kept_weights, o.lambda);
    std::printf("mining round %d: %d hard negatives, %d frame positives; %d samples (%.1f s)\n",
                round + 1, added, data.Count(1.0f) - before, data.size(), Seconds(start));
  }

  const std::vector<FrameView> validation = RenderFrames(o, kValidationFrames, o.validation_frames);
  std::vector<FrameKept> kept;
  for (const FrameView& v : validation) kept.push_back(ThinFrame(v, model));
  const float fitted_bias = model.bias;
  model.bias = ChooseBias(kept);
  const Counts val = CountAt(kept, model.bias);
  std::printf("bias %.4f (fitted %.4f): validation frames precision %.3f, recall %.3f (%.1f s)\n",
              model.bias, fitted_bias, val.precision(), val.recall(), Seconds(start));

  PrintWindowMeasures(o, model);
  const std::vector<float> values = model.Values();
  const Counts test = DetectorMeasures(o, values.data(), true);
  const double elapsed = Seconds(start);
  std::printf("%d non-zero weights, bias %.6f; training took %.0f s\n", model.NonZero(), model.bias,
              elapsed);

  char summary[256];
  std::snprintf(summary, sizeof summary,
                "Held-out frames (seeds not used in training): precision %.3f, recall %.3f.",
                test.precision(), test.recall());
  if (!o.out.empty()) {
    if (!WriteModel(o, model, summary)) return 1;
    std::printf("wrote %s\n", o.out.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace gesture_train
}  // namespace vistrel

int main(int argc, char** argv) {
  using namespace vistrel::gesture_train;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o;
  if (!ParseOptions(argc, argv, &o)) return Usage();
  if (!o.dump.empty()) return Dump(o) ? 0 : 1;
  if (o.check) {
    const Counts c = DetectorMeasures(o, nullptr, true);
    return c.hands > 0 ? 0 : 1;
  }
  return Train(o);
}
