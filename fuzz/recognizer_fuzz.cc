// Quillon::Recognize on random grey frames of any size from 1 x 1 up, packed
// and with padded rows (which must read the same), and with a stride below
// the width (which must be refused).
// Input: width (2 bytes), height (2 bytes), a mode byte, then the pixels
// (one byte each, or one bit each in mode 1; see fuzz_input.h).
#include <cstddef>
#include <cstdint>
#include <vector>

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
  if (frame.width <= 0 || frame.height <= 0) return 0;

  const int stride = frame.width + 1 + frame.width % 7;
  std::vector<uint8_t> padded(static_cast<size_t>(stride) * frame.height, 0xA5);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      padded[static_cast<size_t>(y) * stride + x] =
          frame.pixels[static_cast<size_t>(y) * frame.width + x];
    }
  }
  quillon::Result strided;
  quillon::Quillon::Recognize(frame.width, frame.height, padded.data(), stride, &strided);
  FUZZ_CHECK(strided.text == result.text && strided.format == result.format);
  quillon::Result refused;
  refused.text = "stale";
  quillon::Quillon::Recognize(frame.width, frame.height, padded.data(), frame.width - 1, &refused);
  FUZZ_CHECK(refused.text.empty());
  return 0;
}
