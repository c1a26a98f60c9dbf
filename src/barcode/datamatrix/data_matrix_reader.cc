/*
 * Tries the grid sampled at rounded module centres first and falls back to the one sampled at
 * truncated centres.
 */
#include "barcode/datamatrix/data_matrix_reader.h"

#include "barcode/datamatrix/decoder.h"
#include "barcode/datamatrix/detector.h"

namespace quillon {

void DataMatrixReader::Decode(Pix* image, Result* result) {
  result->Clear();
  datamatrix::DetectorResult detected;
  if (!datamatrix::Detector::Detect(image, &detected)) return;

  datamatrix::Decoder::Decode(detected.roundedBits, detected.columns, detected.rows, result);
  if (result->text.empty()) {
    // Nothing of a failed attempt is kept.
    result->Clear();
    datamatrix::Decoder::Decode(detected.truncatedBits, detected.columns, detected.rows, result);
    if (result->text.empty()) result->Clear();
  }
  // Added after the last Clear(), so a located symbol reports its corners even when neither grid
  // gave a text.
  for (const datamatrix::Point& p : detected.points) result->points.push_back({p.x, p.y});
}

}  // namespace quillon
