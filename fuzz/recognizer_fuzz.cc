// Quillon::Recognize on random grey frames of any size from 1 x 1 up.
// Input: width (2 bytes), height (2 bytes), a mode byte, then the pixels
// (one byte each, or one bit each in mode 1; see fuzz_input.h).
#include <cstddef>
#include <cstdint>

#include "barcode/quillon.h"
#include "barcode/result.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vistrel_fuzz::ByteReader in(data, size);
  vistrel_fuzz::GreyFrame frame = vistrel_fuzz::ReadGreyFrame(&in);
  quillon::Result result;
  result.text = "stale";
  quillon::Quillon::Recognize(frame.width, frame.height, frame.pixels.data(), &result);
  FUZZ_CHECK(result.text != "stale");
  if (!result.text.empty()) {
    FUZZ_CHECK(result.format >= quillon::CODE_128 && result.format <= quillon::UPC_E);
  }
  return 0;
}
