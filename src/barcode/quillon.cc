#include "barcode/quillon.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "barcode/binary_bitmap.h"
#include "barcode/datamatrix/data_matrix_reader.h"
#include "barcode/local_block_binarizer.h"
#include "barcode/oned_binarizer.h"
#include "barcode/oned_reader.h"
#include "barcode/pix.h"
#include "barcode/qrcode/qrcode_reader.h"
#include "barcode/second_tier.h"
#include "barcode/sweep/oned_sweep.h"

namespace quillon {
namespace {

// A one-dimensional text seen on fewer lines than this may come from a few
// rows through a QR Code or Data Matrix symbol, whose modules happen to form
// a valid character sequence now and then.
const int kFirmSightings = 3;

// Whether every point of a one-dimensional result lies inside the box around
// a located QR Code.
bool InsideLocatedSymbol(const Result& oned, const Result& twod) {
  if (twod.points.size() < 4 || oned.points.empty()) return false;
  float left = twod.points[0].x, right = left, top = twod.points[0].y, bottom = top;
  for (const ResultPoint& p : twod.points) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  for (const ResultPoint& p : oned.points) {
    if (p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  }
  return true;
}

// A one-dimensional text seen on only one or two lines may be wrong: a few
// digits misread that still satisfy the check digit, or, for symbologies
// without a check character, part of a symbol (whole ITF digit pairs behind
// white, Codabar characters up to one misread as a stop) where a line
// enters or leaves a tilted symbol through the ends of its bars. The sweep
// across the bars, which needs several agreeing lines, decides: what it
// reads is the result; when it reads nothing the text stands, unless it is
// ITF or Codabar.
// Returns whether the sweep found nothing.
bool ConfirmAcrossTheBars(const Pix& grey, Result* result) {
  Result across;
  OnedSweep::Decode(grey, &across);
  if (!across.text.empty()) {
    *result = across;
    return false;
  }
  if (result->format == ITF || result->format == CODABAR) result->Clear();
  return true;
}

// A block-binarized image, freed at the end of the call.
struct FreeBinaryImage {
  void operator()(Pix* pix) const { LocalBlockBinarizer::FreePix(pix); }
};
using BinaryImage = std::unique_ptr<Pix, FreeBinaryImage>;

}  // namespace

void Quillon::Recognize(int width, int height, const unsigned char* data, int stride,
                        Result* result) {
  result->Clear();
  if (width <= 0 || height <= 0 || data == nullptr || stride < width) return;
  if (stride == width) {
    Recognize(width, height, data, result);
    return;
  }
  // The readers take packed rows: the frame is packed once, which costs far
  // less than any pass over it.
  const size_t row = static_cast<size_t>(width);
  if (static_cast<uint64_t>(row) * static_cast<uint64_t>(height) > SIZE_MAX / 2) return;
  std::vector<unsigned char> packed;
  try {
    packed.resize(row * static_cast<size_t>(height));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int y = 0; y < height; ++y) {
    std::memcpy(packed.data() + row * static_cast<size_t>(y),
                data + static_cast<size_t>(stride) * static_cast<size_t>(y), row);
  }
  Recognize(width, height, packed.data(), result);
}

void Quillon::Recognize(int width, int height, const unsigned char* data, Result* result) {
  result->Clear();
  if (width <= 0 || height <= 0 || data == nullptr) return;
  // Pix holds a writable pointer for the images the binarizers make; the
  // readers only ever read the frame.
  Pix grey{8, width, height, width, const_cast<unsigned char*>(data)};
  BinaryBitmap bitmap(new OnedBinarizer(&grey));  // owned by the bitmap
  // Rows first, then columns, so that upright symbols are read too.
  OnedReader::Decode(bitmap, result);
  if (result->text.empty()) {
    bitmap.rotated = true;
    OnedReader::Decode(bitmap, result);
    // The column pass gives its points as (position along the column,
    // column); the result's points are frame pixels, x the column.
    for (ResultPoint& p : result->points) std::swap(p.x, p.y);
  }
  if (!result->text.empty() && result->confidence >= kFirmSightings) return;

  // Then the two-dimensional readers on one block-wise binarized image;
  // frames below 40 pixels a side are not binarized.
  const BinaryImage binary(LocalBlockBinarizer::Binarize(&grey));
  bool swept = false;  // the sweep ran and found nothing
  if (!result->text.empty()) {
    // A one-dimensional text seen on only one or two lines gives way to a
    // two-dimensional symbol that decodes, and is dropped when it was seen
    // only inside a QR Code that was located (three finder patterns) but
    // does not decode. A located Data Matrix candidate proves nothing: the
    // white rectangle around a label is one.
    if (binary.get() != nullptr) {
      Result qr;
      QrcodeReader::Decode(binary.get(), &qr);
      Result dm;
      if (qr.text.empty()) DataMatrixReader::Decode(binary.get(), &dm);
      if (!qr.text.empty()) {
        *result = qr;
      } else if (!dm.text.empty()) {
        *result = dm;
      } else if (InsideLocatedSymbol(*result, qr)) {
        result->Clear();
      }
    }
    if (!result->text.empty() && result->format != QR_CODE && result->format != DATA_MATRIX) {
      swept = ConfirmAcrossTheBars(grey, result);
    }
    if (!result->text.empty()) return;
  } else if (binary.get() != nullptr) {
    QrcodeReader::Decode(binary.get(), result);
    if (result->text.empty()) DataMatrixReader::Decode(binary.get(), result);
  }

  // Only where all of that found nothing: the wider search. What it does not
  // find leaves the result as the passes above left it.
  if (result->text.empty()) {
    Result wider;
    SecondTier::Search(grey, binary.get(), &wider, swept);
    if (!wider.text.empty()) *result = wider;
  }
}

}  // namespace quillon
