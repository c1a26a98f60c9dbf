/*
 * Copies a flat model array into the dense weights and the bias, then lists the weights large
 * enough to matter as sparse terms for scoring.
 */
#include "gesture/patch_classifier.h"

#include <cmath>

#include "gesture/gesture_model.h"

namespace {

constexpr int kGroups = 4;
constexpr int kBins = 4;
// Weights of magnitude up to this are left out of the sparse terms.
constexpr float kTermThreshold = 1e-5f;

}  // namespace

PatchClassifier::PatchClassifier() { Load(kGestureModel); }

PatchClassifier::PatchClassifier(const float* values) {
  Load(values != nullptr ? values : kGestureModel);
}

void PatchClassifier::Load(const float* values) {
  // Copies all 769 values, so the bias also sits at weights[768].
  weights.assign(values, values + kValues);
  bias = values[kValues - 1];
  width = 6;
  height = 8;
  terms.clear();
  const int cell_values = kGroups * kBins;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      for (int group = 0; group < kGroups; ++group) {
        for (int bin = 0; bin < kBins; ++bin) {
          // Row 1, col 2, group 3, bin 1 reads index (6 + 2) * 16 + 12 + 1 = 141.
          const float value = values[(row * width + col) * cell_values + group * kBins + bin];
          if (std::fabs(value) > kTermThreshold) terms.push_back({row, col, group, bin, value});
        }
      }
    }
  }
}
