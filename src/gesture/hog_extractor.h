// Histograms of oriented gradients over the cells of a colour image, and
// the score of a classifier's window over them. The gesture detector's
// types live in the global namespace.
#ifndef VISTREL_GESTURE_HOG_EXTRACTOR_H_
#define VISTREL_GESTURE_HOG_EXTRACTOR_H_

#include <array>
#include <vector>

#include "gesture/patch_classifier.h"

// A plain image: rows x cols pixels of channels interleaved bytes, row after
// row without padding. When owns is true, data came from malloc and the
// record frees it (in resize, or in the destructor).
struct Mat {
  int rows = 0;
  int cols = 0;
  int channels = 0;
  unsigned char* data = nullptr;
  bool owns = false;

  Mat() = default;
  Mat(int rows_, int cols_, int channels_, unsigned char* data_, bool owns_)
      : rows(rows_), cols(cols_), channels(channels_), data(data_), owns(owns_) {}
  Mat(const Mat&) = delete;
  Mat& operator=(const Mat&) = delete;
  ~Mat();
};

// HOG of cells of CellSize x CellSize pixels with Bins orientation bins
// (opposite directions share a bin). Each cell's descriptor holds its bins
// normalised by the energy of each of the four 2 x 2 cell blocks that
// contain it (4 * Bins values); border cells keep zero descriptors.
template <int CellSize, int Bins>
class HogExtractor {
 public:
  static constexpr int kDescriptorSize = 4 * Bins;

  // The cells and descriptors of a 3-channel image (of more channels, the
  // first three are used; an image without pixels has no cells). The
  // buffers are reused: no allocation once they have grown to the size.
  void Compute(const Mat& image);
  // bias + the weighted descriptor elements of the window whose top-left
  // cell is (x, y); the window must lie inside the cells.
  float Evaluate(const PatchClassifier& classifier, int x, int y) const;

  const std::array<float, Bins>& Cell(int cx, int cy) const { return cells[cy * cellCols + cx]; }
  const std::array<float, kDescriptorSize>& Descriptor(int cx, int cy) const {
    return descriptors[cy * descriptorCols + cx];
  }

  std::vector<std::array<float, Bins>> cells;  // row-major
  int cellRows = 0;
  int cellCols = 0;
  std::vector<std::array<float, kDescriptorSize>> descriptors;  // row-major
  int descriptorRows = 0;
  int descriptorCols = 0;

 private:
  std::vector<float> energies_;  // per cell, the sum of its squared bins
};

// The library's extractor (built in hog_extractor.cc).
extern template class HogExtractor<8, 4>;

#endif  // VISTREL_GESTURE_HOG_EXTRACTOR_H_
