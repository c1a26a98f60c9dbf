// The gesture detector's linear window classifier: the weights of a window
// of 6 x 8 HOG cells and the bias, with the non-zero weights listed apart so
// that a window is scored over them alone.
#ifndef VISTREL_GESTURE_PATCH_CLASSIFIER_H_
#define VISTREL_GESTURE_PATCH_CLASSIFIER_H_

#include <vector>

// One non-zero weight of the window classifier: descriptor element
// group * 4 + bin of window cell (row, col).
struct WeightTerm {
  int row;
  int col;
  int group;
  int bin;
  float weight;
};

// The linear window classifier: 768 weights (index row * 96 + col * 16 +
// group * 4 + bin over a window of 8 rows and 6 columns of cells) and the
// bias, evaluated over the non-zero weights only.
class PatchClassifier {
 public:
  static constexpr int kValues = 769;

  // The built-in model.
  PatchClassifier();
  // A model of the same shape from 769 values (the last is the bias); null
  // gives the built-in model.
  explicit PatchClassifier(const float* values);

  std::vector<float> weights;
  std::vector<WeightTerm> terms;
  float bias = 0.0f;
  int width = 6;
  int height = 8;

 private:
  void Load(const float* values);
};

#endif  // VISTREL_GESTURE_PATCH_CLASSIFIER_H_
