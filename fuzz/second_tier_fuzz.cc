// The recognizer's wider search (one-dimensional symbols at any angle, Data
// Matrix symbols anywhere, the QR Code second look) on frames up to 400 x 300
// and at small sizes. Input: width (2 bytes), height (2 bytes), a scale byte,
// then a small grey image (see fuzz_input.h) that is stretched to the frame
// with bilinear interpolation, so that a few hundred bytes give edges, bars
// and blocks at any size, as the search's region finders want to see.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/local_block_binarizer.h"
#include "barcode/pix.h"
#include "barcode/result.h"
#include "barcode/second_tier.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vistrel_fuzz::ByteReader in(data, size);
  const int width = 1 + in.Word() % 400;
  const int height = 1 + in.Word() % 300;
  in.Byte();  // reserved: keeps the layout of the recognizer's seeds
  vistrel_fuzz::GreyFrame small = vistrel_fuzz::ReadGreyFrame(&in);
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height);
  // Bilinear stretch of the small image over the frame, in 8-bit fixed point.
  for (int y = 0; y < height; ++y) {
    const int sy = small.height > 1 ? y * (small.height - 1) * 256 / std::max(1, height - 1) : 0;
    const int y0 = sy >> 8, fy = sy & 255, y1 = std::min(y0 + 1, small.height - 1);
    for (int x = 0; x < width; ++x) {
      const int sx = small.width > 1 ? x * (small.width - 1) * 256 / std::max(1, width - 1) : 0;
      const int x0 = sx >> 8, fx = sx & 255, x1 = std::min(x0 + 1, small.width - 1);
      const uint8_t* p = small.pixels.data();
      const int top = p[y0 * small.width + x0] * (256 - fx) + p[y0 * small.width + x1] * fx;
      const int bottom = p[y1 * small.width + x0] * (256 - fx) + p[y1 * small.width + x1] * fx;
      frame[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>((top * (256 - fy) + bottom * fy) >> 16);
    }
  }
  quillon::Pix grey{8, width, height, width, frame.data()};
  quillon::Pix* binary = quillon::LocalBlockBinarizer::Binarize(&grey);
  quillon::Result result;
  result.text = "stale";
  quillon::SecondTier::Search(grey, binary, &result);
  if (binary != nullptr) quillon::LocalBlockBinarizer::FreePix(binary);
  FUZZ_CHECK(result.text != "stale");
  if (!result.text.empty()) {
    FUZZ_CHECK(result.format >= quillon::CODE_128 && result.format <= quillon::UPC_E);
  }
  return 0;
}
