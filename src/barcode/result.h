// The outcome of a recognition.
#ifndef VISTREL_BARCODE_RESULT_H_
#define VISTREL_BARCODE_RESULT_H_

#include <string>
#include <vector>

#include "barcode/barcode_format.h"

namespace quillon {

// A position in pixels of the image that the reader scanned.
struct ResultPoint {
  float x;
  float y;
};

// Found exactly when text is not empty. One-dimensional symbols carry two
// points (left and right end) per contributing scan line.
class Result {
 public:
  Result();
  // format QR_CODE, empty text, raw bytes and points, confidence -1.
  void Clear();

  BarcodeFormat format;
  std::string text;
  std::string raw_bytes;
  std::vector<ResultPoint> points;
  int confidence;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_RESULT_H_
