// JPEG files written by libjpeg's compressor, for the tests of the tool's
// image reader (in memory, then cut or patched as a test needs).
#ifndef VISTREL_TESTS_TOOLS_JPEG_BYTES_H_
#define VISTREL_TESTS_TOOLS_JPEG_BYTES_H_

#include <cstdio>
// jpeglib.h needs <cstdio> before it.
#include <jpeglib.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

namespace vistrel_test {

// pixels: width * height * components bytes (1 grey, 3 RGB, 4 CMYK).
inline std::vector<unsigned char> JpegBytes(int width, int height, int components,
                                            const std::vector<unsigned char>& pixels,
                                            int quality, bool progressive) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        &pixels[static_cast<std::size_t>(cinfo.next_scanline) * width * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<unsigned char> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The bytes with the height and width of their baseline frame header
// (SOF0) replaced; false when there is none.
inline bool SetJpegSize(std::vector<unsigned char>* bytes, int width, int height) {
  std::vector<unsigned char>& b = *bytes;
  for (std::size_t i = 0; i + 8 < b.size(); ++i) {
    if (b[i] != 0xFF || b[i + 1] != 0xC0) continue;  // SOF0: length, precision, height, width
    b[i + 5] = static_cast<unsigned char>(height >> 8);
    b[i + 6] = static_cast<unsigned char>(height);
    b[i + 7] = static_cast<unsigned char>(width >> 8);
    b[i + 8] = static_cast<unsigned char>(width);
    return true;
  }
  return false;
}

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_TOOLS_JPEG_BYTES_H_
