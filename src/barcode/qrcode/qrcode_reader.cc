#include "barcode/qrcode/qrcode_reader.h"

#include "barcode/qrcode/decoder.h"
#include "barcode/qrcode/detector.h"

namespace quillon {

void QrcodeReader::Decode(Pix* image, Result* result) {
  result->Clear();
  qrcode::DetectorResult detected;
  if (!qrcode::Detector::Detect(image, &detected)) return;
  qrcode::Decoder::Decode(&detected.roundedBits, detected.dimension, result);
  if (result->text.empty()) {
    qrcode::Decoder::Decode(&detected.truncatedBits, detected.dimension, result);
  }
  // A symbol that did not decode is reported as nothing found, but with
  // the place where it was seen.
  if (result->text.empty()) result->Clear();
  result->points = detected.points;
}

}  // namespace quillon
