// The tool's readers of what a user hands it: image files (PNG, JPEG,
// PGM/PPM) decoded to grey or colour, and .y4m video read frame by frame.
// Input: a byte choosing the reader, then the file's bytes. Any bytes give
// an image of the size they describe or an error with a reason, never a
// read or write outside a buffer; a video gives frames of its header's size
// until its end or a reason.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vistrel/image_io.h"
#include "vistrel/y4m_reader.h"

namespace {

using vistrel::tool::GreyImage;
using vistrel::tool::kMaxImagePixels;
using vistrel::tool::RgbImage;
using vistrel::tool::Y4mReader;

// Frames read from one video at most: enough to reach every state.
constexpr int kMaxFrames = 8;

template <typename Image>
void CheckDecoded(bool ok, const Image& image, const std::string& error, size_t channels) {
  if (!ok) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(image.width == 0 && image.height == 0 && image.pixels.empty());
    return;
  }
  FUZZ_CHECK(image.width > 0 && image.height > 0);
  FUZZ_CHECK(static_cast<long long>(image.width) * image.height <= kMaxImagePixels);
  FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width) * image.height * channels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t reader = data[0];
  const unsigned char* file = data + 1;
  const size_t length = size - 1;
  std::string error;
  switch (reader % 3) {
    case 0: {
      GreyImage image;
      const bool ok = vistrel::tool::DecodeGreyImage(file, length, &image, &error);
      CheckDecoded(ok, image, error, 1);
      break;
    }
    case 1: {
      RgbImage image;
      const bool ok = vistrel::tool::DecodeRgbImage(file, length, &image, &error);
      CheckDecoded(ok, image, error, 3);
      break;
    }
    default: {
      std::istringstream in(std::string(reinterpret_cast<const char*>(file), length));
      Y4mReader video(&in);
      if (!video.ReadHeader(&error)) {
        FUZZ_CHECK(!error.empty());
        std::vector<unsigned char> luma;
        FUZZ_CHECK(!video.ReadFrame(&luma, &error));
        break;
      }
      FUZZ_CHECK(video.width() > 0 && video.height() > 0);
      FUZZ_CHECK(static_cast<long long>(video.width()) * video.height() <= kMaxImagePixels);
      std::vector<unsigned char> luma;
      for (int i = 0; i < kMaxFrames; ++i) {
        if (!video.ReadFrame(&luma, &error)) {
          FUZZ_CHECK(video.frames_read() == i);
          break;
        }
        FUZZ_CHECK(luma.size() == static_cast<size_t>(video.width()) * video.height());
        FUZZ_CHECK(video.frames_read() == i + 1);
      }
      break;
    }
  }
  return 0;
}
