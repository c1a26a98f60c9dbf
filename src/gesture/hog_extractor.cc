#include "gesture/hog_extractor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Block energies at or below this leave their descriptor group zero.
constexpr float kMinBlockEnergy = 0.01f;

// The orientation bin of the gradient (dx, dy), not both zero. The angle is
// the rational approximation of atan2(dy, dx) in [0, 2 pi),
//   dx >= 0: pi/4 - (pi/4) (dx - |dy|) / (dx + |dy|),
//   dx < 0:  3pi/4 - (pi/4) (dx + |dy|) / (|dy| - dx),
// mirrored to 2 pi minus itself when dy < 0, and the bin is
// floor((angle + pi / (2 Bins)) * Bins / pi) mod Bins, so that opposite
// directions share a bin. The angle is kept in units of pi/4: then the
// ratios that put a gradient exactly on a bin boundary (dx = 3|dy|, for
// instance) are computed exactly, and the boundary goes to the upper bin as
// the formula says.
template <int Bins>
inline int OrientationBin(int dx, int dy) {
  const int a = std::abs(dy);
  float quarters = dx >= 0 ? 1.0f - static_cast<float>(dx - a) / static_cast<float>(dx + a)
                           : 3.0f - static_cast<float>(dx + a) / static_cast<float>(a - dx);
  if (dy < 0) quarters = 8.0f - quarters;
  return static_cast<int>(quarters * (Bins / 4.0f) + 0.5f) % Bins;
}

}  // namespace

Mat::~Mat() {
  if (owns) std::free(data);
}

template <int CellSize, int Bins>
void HogExtractor<CellSize, Bins>::Compute(const Mat& image) {
  const bool usable =
      image.data != nullptr && image.rows > 0 && image.cols > 0 && image.channels > 0;
  const int rows = usable ? image.rows : 0;
  const int cols = usable ? image.cols : 0;
  cellRows = (rows + CellSize - 1) / CellSize;
  cellCols = (cols + CellSize - 1) / CellSize;
  descriptorRows = cellRows;
  descriptorCols = cellCols;
  const size_t cell_count = static_cast<size_t>(cellRows) * cellCols;
  cells.assign(cell_count, std::array<float, Bins>{});
  descriptors.assign(cell_count, std::array<float, kDescriptorSize>{});
  energies_.resize(cell_count);
  if (cell_count == 0) return;

  // Gradients by forward differences; the last row and column have none.
  // Each pixel votes with the channel of the largest squared gradient (the
  // first on ties).
  const int stride = image.channels;
  const int channels = std::min(stride, 3);
  const size_t row_bytes = static_cast<size_t>(cols) * stride;
  for (int y = 0; y + 1 < rows; ++y) {
    const unsigned char* row = image.data + y * row_bytes;
    const unsigned char* below = row + row_bytes;
    std::array<float, Bins>* cell_row = &cells[static_cast<size_t>(y / CellSize) * cellCols];
    for (int x = 0; x + 1 < cols; ++x) {
      const unsigned char* p = row + static_cast<size_t>(x) * stride;
      const unsigned char* q = below + static_cast<size_t>(x) * stride;
      int best_dx = 0;
      int best_dy = 0;
      int best_square = 0;
      for (int c = 0; c < channels; ++c) {
        const int dx = p[stride + c] - p[c];
        const int dy = q[c] - p[c];
        const int square = dx * dx + dy * dy;
        if (square > best_square) {
          best_square = square;
          best_dx = dx;
          best_dy = dy;
        }
      }
      if (best_square == 0) continue;
      cell_row[x / CellSize][OrientationBin<Bins>(best_dx, best_dy)] +=
          std::sqrt(static_cast<float>(best_square));
    }
  }

  for (size_t i = 0; i < cell_count; ++i) {
    float energy = 0.0f;
    for (int b = 0; b < Bins; ++b) energy += cells[i][b] * cells[i][b];
    energies_[i] = energy;
  }

  // Each inner cell's bins, normalised by each of the four 2 x 2 blocks that
  // hold it: top-left, top-right, bottom-left, bottom-right.
  const float* e = energies_.data();
  for (int cy = 1; cy + 1 < cellRows; ++cy) {
    for (int cx = 1; cx + 1 < cellCols; ++cx) {
      const size_t i = static_cast<size_t>(cy) * cellCols + cx;
      const size_t up = i - cellCols;
      const size_t down = i + cellCols;
      const float blocks[4] = {
          e[up - 1] + e[up] + e[i - 1] + e[i],
          e[up] + e[up + 1] + e[i] + e[i + 1],
          e[i - 1] + e[i] + e[down - 1] + e[down],
          e[i] + e[i + 1] + e[down] + e[down + 1],
      };
      const std::array<float, Bins>& cell = cells[i];
      std::array<float, kDescriptorSize>& descriptor = descriptors[i];
      for (int g = 0; g < 4; ++g) {
        if (!(blocks[g] > kMinBlockEnergy)) continue;
        const float norm = std::sqrt(blocks[g]);
        for (int b = 0; b < Bins; ++b) descriptor[g * Bins + b] = cell[b] / norm;
      }
    }
  }
}

template <int CellSize, int Bins>
float HogExtractor<CellSize, Bins>::Evaluate(const PatchClassifier& classifier, int x,
                                             int y) const {
  float sum = 0.0f;
  for (const WeightTerm& term : classifier.terms) {
    const std::array<float, kDescriptorSize>& descriptor =
        descriptors[static_cast<size_t>(y + term.row) * descriptorCols + (x + term.col)];
    sum += term.weight * descriptor[term.group * Bins + term.bin];
  }
  return classifier.bias + sum;
}

template class HogExtractor<8, 4>;
