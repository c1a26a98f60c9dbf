// DataMatrixReader::Decode on random 1-bit images. Input: width (2 bytes),
// height (2 bytes), then the image bits row by row (see fuzz_input.h).
#include <cstddef>
#include <cstdint>

#include "barcode/barcode_format.h"
#include "barcode/datamatrix/data_matrix_reader.h"
#include "barcode/pix.h"
#include "barcode/result.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vistrel_fuzz::ByteReader in(data, size);
  vistrel_fuzz::BitImage image = vistrel_fuzz::ReadBitImage(&in);
  quillon::Pix pix{1, image.width, image.height, image.stride, image.bits.data()};
  quillon::Result result;
  result.text = "stale";
  quillon::DataMatrixReader::Decode(&pix, &result);
  if (!result.text.empty()) {
    FUZZ_CHECK(result.format == quillon::DATA_MATRIX);
    FUZZ_CHECK(result.confidence == 5);
  }
  FUZZ_CHECK(result.text != "stale");
  return 0;
}
