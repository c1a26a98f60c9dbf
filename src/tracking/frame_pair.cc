/*
 * Estimates how a box moved and resized between two frames from the features found in both.
 * AdjustBox weights the features, takes the weighted median displacement, removes it, and takes a
 * second median over the remaining scale ratios about the box center. Arrays are indexed by
 * feature slot, and the found flags decide which slots count. Medians keep a few badly tracked
 * features from dominating the result.
 */
#include "tracking/frame_pair.h"

#include <algorithm>

namespace vistrel {
namespace client_vision {

namespace {

// Offsets this close to zero are rejected, so FillScales never divides by a vanishing distance.
constexpr float kMinScaleOffset = 0.00001f;

// Whether a and b lie on the same side of zero, both clearly away from it.
inline bool SameSide(float a, float b) {
  return (a > kMinScaleOffset && b > kMinScaleOffset) ||
         (a < -kMinScaleOffset && b < -kMinScaleOffset);
}

struct WeightedValue {
  float weight;
  float value;
};

// Entries with a positive weight, sorted by value, largest first: the first
// one at which the running sum of weights reaches half the total. Entries
// without a positive weight never move the running sum, so they are left
// out of the sort.
float WeightedMedian(WeightedValue* entries, int n, float total) {
  // With no entries the result is 0, which AdjustBox passes on as no translation and rejects as a
  // scale.
  if (n == 0) return 0.0f;
  std::sort(entries, entries + n,
            [](const WeightedValue& a, const WeightedValue& b) {
              return a.value > b.value;
            });
  // Values 5, 3, 1 with weights 1, 1, 2 have half = 2; the sum reaches it at the second entry, so
  // the result is 3.
  const float half = total / 2.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    sum += entries[i].weight;
    if (sum >= half) return entries[i].value;
  }
  return 0.0f;
}

}  // namespace

FramePair::FramePair()
    : start_time_(-1),
      end_time_(-1),
      frame1_features_(),
      frame2_features_(),
      number_of_features_(0),
      optical_flow_found_feature_() {}

void FramePair::Init(long long start_time, long long end_time) {
  start_time_ = start_time;
  end_time_ = end_time;
  // Clearing the flags is what makes leftover feature slots harmless, since the calculations skip
  // slots not found.
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    optical_flow_found_feature_[i] = false;
  }
  number_of_features_ = 0;
}

int FramePair::FillWeights(const BoundingBox& box, float* weights) const {
  float lowest = 0.0f;
  float highest = 0.0f;
  // The first found feature seeds both bounds, so the initial zeros never enter the score range.
  bool any = false;
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    if (!optical_flow_found_feature_[i]) continue;
    const float score = frame1_features_[i].score;
    if (!any || score < lowest) lowest = score;
    if (!any || score > highest) highest = score;
    any = true;
  }

  const Point2f center = box.GetCenter();
  const float half_width = box.GetWidth() / 2.0f;
  const float half_height = box.GetHeight() / 2.0f;
  const float hw2 = half_width * half_width;
  const float hh2 = half_height * half_height;
  // Equal scores, or a single found feature, would make the division below 0 / 0; strength is then
  // 1.
  const bool scores_differ = highest > lowest;
  const float score_range = highest - lowest;

  int inside = 0;
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    if (!optical_flow_found_feature_[i]) {
      weights[i] = 0.0f;
      continue;
    }
    const Feature& f = frame1_features_[i];
    float spatial;
    if (box.Contains(Point2f{f.x, f.y})) {
      spatial = 1.0f;
      ++inside;
    } else {
      // Falls off with the square of the distance in half-box units.
      const float dx = center.x - f.x;
      const float dy = center.y - f.y;
      // The axis that is relatively farther out decides. With half width 20 and dx = 40 the ratio
      // is 0.25, giving at most 0.125. A point outside gets no more than 0.5, against 1 inside.
      spatial = 0.5f * std::min(hw2 / (dx * dx), hh2 / (dy * dy));
    }
    const float strength =
        scores_differ ? 0.5f + 0.5f * (f.score - lowest) / score_range : 1.0f;
    // Strength runs from 0.5 at the lowest score to 1 at the highest, so a weak corner still
    // counts.
    weights[i] = spatial * strength;
  }
  return inside;
}

void FramePair::FillTranslations(Point2f* translations) const {
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    if (!optical_flow_found_feature_[i]) continue;
    translations[i].x = frame2_features_[i].x - frame1_features_[i].x;
    translations[i].y = frame2_features_[i].y - frame1_features_[i].y;
  }
}

int FramePair::FillScales(const Point2f& center, const Point2f& translation,
                          float* weights, Point2f* scales) const {
  int usable = 0;
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    if (!optical_flow_found_feature_[i]) continue;
    const Feature& p = frame1_features_[i];
    const Feature& q = frame2_features_[i];
    const float d1x = p.x - center.x;
    const float d1y = p.y - center.y;
    // With center 100 and translation 5, a feature going from 110 to 117 has offsets 10 and 12, a
    // scale of 1.2.
    const float d2x = (q.x - translation.x) - center.x;
    const float d2y = (q.y - translation.y) - center.y;
    // Both axes must qualify: a feature level with the center on one axis is dropped for the other
    // too.
    if (SameSide(d1x, d2x) && SameSide(d1y, d2y)) {
      scales[i].x = d2x / d1x;
      scales[i].y = d2y / d1y;
      ++usable;
    } else {
      // Changes the caller's weights, so the scale median skips this feature.
      weights[i] = 0.0f;
      scales[i].x = 1.0f;
      scales[i].y = 1.0f;
    }
  }
  return usable;
}

Point2f FramePair::GetWeightedMedian(const float* weights,
                                     const Point2f* values) const {
  WeightedValue xs[kMaxFeaturesPerFrame];
  WeightedValue ys[kMaxFeaturesPerFrame];
  int n = 0;
  float total = 0.0f;
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    // Also skips a NaN weight.
    if (!(weights[i] > 0.0f)) continue;
    total += weights[i];
    xs[n] = WeightedValue{weights[i], values[i].x};
    ys[n] = WeightedValue{weights[i], values[i].y};
    ++n;
  }
  // The two medians may come from different features; each call sorts its own array, and the total
  // is shared.
  return Point2f{WeightedMedian(xs, n, total), WeightedMedian(ys, n, total)};
}

void FramePair::AdjustBox(const BoundingBox box, float* dx, float* dy,
                          float* sx, float* sy) const {
  // Slots of features that were not found stay zero and carry no weight.
  float weights[kMaxFeaturesPerFrame] = {};
  Point2f translations[kMaxFeaturesPerFrame] = {};
  Point2f scales[kMaxFeaturesPerFrame] = {};

  FillWeights(box, weights);
  FillTranslations(translations);
  // Must come before FillScales, which needs this translation and zeroes some of the weights used
  // here.
  const Point2f translation = GetWeightedMedian(weights, translations);
  *dx = translation.x;
  *dy = translation.y;

  const int usable =
      FillScales(box.GetCenter(), translation, weights, scales);
  *sx = 1.0f;
  *sy = 1.0f;
  // With fewer than five usable features the scale stays 1, while the translation still stands.
  if (usable >= 5) {
    const Point2f scale = GetWeightedMedian(weights, scales);
    // Usable features may all have zero weight, and their median is then 0; that must not collapse
    // the box.
    if (scale.x > 0.0f && scale.y > 0.0f) {
      *sx = scale.x;
      *sy = scale.y;
    }
  }
}

}  // namespace client_vision
}  // namespace vistrel
