// Writes into a directory three JPEGs of a 64 x 48 grey gradient, made with
// libjpeg's compressor: whole.jpg as written, cut.jpg with its scan cut
// short after two fifths of the file but the end marker kept, and huge.jpg
// whose header claims 8192 x 8192 pixels over the same data. libjpeg only
// warns on the last two and would fill the missing picture in.
//   make_damaged_jpeg DIR
#include <cstdio>
#include <string>
#include <vector>

#include "tools/jpeg_bytes.h"

namespace {

std::vector<unsigned char> Gradient() {
  std::vector<unsigned char> pixels(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) pixels[static_cast<size_t>(y) * 64 + x] = (x * 4 + y) & 255;
  return pixels;
}

bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_damaged_jpeg DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<unsigned char> whole = vistrel_test::JpegBytes(64, 48, 1, Gradient(), 95, false);
  std::vector<unsigned char> cut(whole.begin(), whole.begin() + whole.size() * 2 / 5);
  cut.push_back(0xFF);
  cut.push_back(0xD9);
  std::vector<unsigned char> huge = whole;
  const bool patched = vistrel_test::SetJpegSize(&huge, 8192, 8192);
  if (!patched || !Write(dir + "/whole.jpg", whole) || !Write(dir + "/cut.jpg", cut) ||
      !Write(dir + "/huge.jpg", huge)) {
    std::fprintf(stderr, "make_damaged_jpeg: could not write the files into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
