#include "barcode/quillon.h"

#include "barcode/binary_bitmap.h"
#include "barcode/datamatrix/data_matrix_reader.h"
#include "barcode/local_block_binarizer.h"
#include "barcode/oned_binarizer.h"
#include "barcode/oned_reader.h"
#include "barcode/pix.h"
#include "barcode/qrcode/qrcode_reader.h"
#include "barcode/second_tier.h"

namespace quillon {

void Quillon::Recognize(int width, int height, unsigned char* data, Result* result) {
  result->Clear();
  if (width <= 0 || height <= 0 || data == nullptr) return;
  Pix grey{8, width, height, width, data};
  BinaryBitmap bitmap(new OnedBinarizer(&grey));
  // Rows first, then columns, so that upright symbols are read too.
  OnedReader::Decode(bitmap, result);
  if (!result->text.empty()) return;
  bitmap.rotated = true;
  OnedReader::Decode(bitmap, result);
  if (!result->text.empty()) return;
  // Then the two-dimensional readers on one block-wise binarized image;
  // frames below 40 pixels a side are not binarized.
  Pix* binary = LocalBlockBinarizer::Binarize(&grey);
  if (binary != nullptr) {
    QrcodeReader::Decode(binary, result);
    if (result->text.empty()) DataMatrixReader::Decode(binary, result);
  }
  // Only where all of that found nothing: the wider search. What it does not
  // find leaves the result as the passes above left it.
  if (result->text.empty()) {
    Result wider;
    SecondTier::Search(grey, binary, &wider);
    if (!wider.text.empty()) *result = wider;
  }
  if (binary != nullptr) LocalBlockBinarizer::FreePix(binary);
}

}  // namespace quillon
