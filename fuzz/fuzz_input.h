// Reading the fuzzer's bytes as sizes and images. Every target reads its
// input front to back with ByteReader; the image layouts are shared by the
// reader and recognizer targets so that seeds can be made the same way.
#ifndef VISTREL_FUZZ_FUZZ_INPUT_H_
#define VISTREL_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vistrel_fuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next byte, 0 once the input is used up.
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t Word() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  size_t remaining() const { return size_ - pos_; }
  const uint8_t* rest() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// An image side from two bytes: with the top bit set 1..64 (tiny images and
// the 40-pixel limits of the two-dimensional readers), else 1..700.
inline int ImageSide(uint16_t word) {
  if (word & 0x8000) return 1 + (word & 0x3F);
  return 1 + word % 700;
}

// A 1-bit image (stride (width + 7) / 8) from the rest of the input. The
// height is cut to the rows that the input covers, so the input length
// bounds the image; the last partial row is padded with white. The buffer
// is exactly stride * height bytes, so that reads past it are caught.
struct BitImage {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bits;
};

inline BitImage ReadBitImage(ByteReader* in) {
  BitImage image;
  image.width = ImageSide(in->Word());
  image.height = ImageSide(in->Word());
  image.stride = (image.width + 7) / 8;
  const size_t rows = (in->remaining() + image.stride - 1) / image.stride;
  if (rows < static_cast<size_t>(image.height)) image.height = rows > 0 ? static_cast<int>(rows) : 1;
  image.bits.assign(static_cast<size_t>(image.stride) * image.height, 0);
  const size_t n = in->remaining() < image.bits.size() ? in->remaining() : image.bits.size();
  if (n > 0) std::memcpy(image.bits.data(), in->rest(), n);
  return image;
}

// A grey frame from the rest of the input. Mode byte bit 0 clear: each
// input byte is one pixel. Set: each input byte gives eight pixels, dark
// (40) for a set bit and light (220) for a clear one, so that small inputs
// make frames with sharp edges that the two-dimensional readers get to see.
// As for BitImage, the height is cut to the rows the input covers (last row
// padded light); the buffer is exactly width * height bytes.
struct GreyFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

inline GreyFrame ReadGreyFrame(ByteReader* in) {
  GreyFrame frame;
  frame.width = ImageSide(in->Word());
  frame.height = ImageSide(in->Word());
  const bool expand = in->Byte() & 1;
  const size_t available = in->remaining() * (expand ? 8 : 1);
  const size_t rows = (available + frame.width - 1) / frame.width;
  if (rows < static_cast<size_t>(frame.height)) frame.height = rows > 0 ? static_cast<int>(rows) : 1;
  const size_t count = static_cast<size_t>(frame.width) * frame.height;
  frame.pixels.assign(count, 220);
  const uint8_t* src = in->rest();
  if (expand) {
    for (size_t i = 0; i < count && i / 8 < in->remaining(); ++i) {
      frame.pixels[i] = (src[i / 8] & (0x80 >> (i % 8))) ? 40 : 220;
    }
  } else {
    const size_t n = in->remaining() < count ? in->remaining() : count;
    if (n > 0) std::memcpy(frame.pixels.data(), src, n);
  }
  return frame;
}

// count modules, 0 or 1, from the bits of the rest of the input, most
// significant first; modules past the end of the input are light (0).
inline std::vector<unsigned char> ReadModules(ByteReader* in, size_t count) {
  std::vector<unsigned char> modules(count, 0);
  const uint8_t* src = in->rest();
  for (size_t i = 0; i < count && i / 8 < in->remaining(); ++i) {
    modules[i] = (src[i / 8] >> (7 - i % 8)) & 1;
  }
  return modules;
}

}  // namespace vistrel_fuzz

#endif  // VISTREL_FUZZ_FUZZ_INPUT_H_
