// Recognizes a blank frame through the installed headers and library;
// exits 0 when nothing is found, the result is cleared and the library's
// version is the one its header gives.
#include <cstdio>
#include <cstring>
#include <vector>

#include "barcode/quillon.h"
#include "barcode/result.h"
#include "foundation/version.h"

int main() {
  const int width = 640;
  const int height = 480;
  std::vector<unsigned char> frame(static_cast<size_t>(width) * height, 200);
  quillon::Result result;
  result.text = "stale";
  result.confidence = 7;
  quillon::Quillon::Recognize(width, height, frame.data(), &result);
  if (!result.text.empty() || result.confidence != -1 || !result.points.empty()) {
    std::fprintf(stderr, "blank frame: expected an empty result, got text \"%s\", confidence %d\n",
                 result.text.c_str(), result.confidence);
    return 1;
  }
  if (std::strcmp(vistrel::Version(), VISTREL_CLIENTVISION_VERSION) != 0) {
    std::fprintf(stderr, "version: the library says %s, its header %s\n", vistrel::Version(),
                 VISTREL_CLIENTVISION_VERSION);
    return 1;
  }
  // The same frame with padded rows, through the strided call.
  const int stride = width + 16;
  std::vector<unsigned char> padded(static_cast<size_t>(stride) * height, 200);
  quillon::Quillon::Recognize(width, height, padded.data(), stride, &result);
  if (!result.text.empty()) {
    std::fprintf(stderr, "padded blank frame: expected nothing, got \"%s\"\n", result.text.c_str());
    return 1;
  }
  std::printf("blank frame: nothing found (format names such as %s; version %s)\n",
              quillon::BarcodeFormatName(quillon::EAN_13), vistrel::Version());
  return 0;
}
