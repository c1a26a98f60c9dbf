// Image files for the vistrel tool and the benchmarks: PNG, JPEG and
// PGM/PPM read into an 8-bit grey frame or an RGB image, and PNG written
// from an RGB image.
// Nothing here throws or aborts on a bad file: every failure comes back as
// false with a one-line reason.
#ifndef VISTREL_TOOLS_VISTREL_IMAGE_IO_H_
#define VISTREL_TOOLS_VISTREL_IMAGE_IO_H_

#include <cstddef>
#include <string>
#include <vector>

namespace vistrel {
namespace tool {

// One byte per pixel, 0 black ... 255 white, rows without padding: the
// layout that quillon::Quillon::Recognize takes.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Three bytes per pixel (red, green, blue), rows without padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Images above this many pixels are refused before anything is allocated,
// so that a corrupt header cannot ask for gigabytes.
constexpr long long kMaxImagePixels = 1LL << 26;

// Full-range BT.601 luma of an 8-bit colour: Y = (77 R + 150 G + 29 B + 128) >> 8.
// The weights sum to 256, so a grey colour keeps its value and white stays 255.
inline unsigned char LumaFromRgb(unsigned r, unsigned g, unsigned b) {
  return static_cast<unsigned char>((77u * r + 150u * g + 29u * b + 128u) >> 8);
}

// Decodes a PNG, JPEG, PGM or PPM (P2, P3, P5, P6) held in memory; the kind is
// told by the leading bytes, not by a file name. Colour becomes luma as in
// LumaFromRgb; 16-bit samples are scaled to 8 bits; transparent pixels are
// composited over white. On failure returns false, leaves *image empty and
// puts a reason in *error.
bool DecodeGreyImage(const unsigned char* data, std::size_t size, GreyImage* image,
                     std::string* error);

// Reads the file at path, or all of standard input for "-" (with the same
// size limit), and decodes it as DecodeGreyImage does.
bool ReadGreyImage(const std::string& path, GreyImage* image, std::string* error);

// Decodes the same files as DecodeGreyImage, keeping the colour: grey files
// give three equal channels, 16-bit samples are scaled to 8 bits and
// transparent pixels are composited over white, channel by channel.
bool DecodeRgbImage(const unsigned char* data, std::size_t size, RgbImage* image,
                    std::string* error);

// Reads the file at path, or all of standard input for "-", and decodes it
// as DecodeRgbImage does.
bool ReadRgbImage(const std::string& path, RgbImage* image, std::string* error);

// Writes an 8-bit RGB PNG, to standard output for "-". On failure returns
// false with a reason; a partly written file is removed.
bool WritePng(const std::string& path, const RgbImage& image, std::string* error);

// The grey frame as RGB, each pixel's value in all three channels.
RgbImage RgbFromGrey(const GreyImage& grey);

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_IMAGE_IO_H_
