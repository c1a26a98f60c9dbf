#include "barcode/image_row.h"

#include <algorithm>

namespace quillon {

ImageRow::ImageRow() : index(-1) {}

void ImageRow::Reset() {
  runs.clear();
  starts.clear();
  runs.reserve(1024);
  starts.reserve(1024);
}

void ImageRow::Reverse() {
  if (runs.empty()) return;
  const int end = starts.back() + runs.back();
  if (runs.size() % 2 == 0) {
    // The line ends in black: add an empty white run so that the reversed
    // line begins with white.
    runs.push_back(0);
    starts.push_back(end);
  }
  for (size_t k = 0; k < runs.size(); ++k) starts[k] = end - starts[k] - runs[k];
  std::reverse(runs.begin(), runs.end());
  std::reverse(starts.begin(), starts.end());
  if (runs.back() == 0) {
    runs.pop_back();
    starts.pop_back();
  }
}

}  // namespace quillon
