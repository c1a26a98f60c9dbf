/*
 * Shrinks images by averaging square blocks and splits interleaved byte pairs into two planes. The
 * samplers take their extent from the destination, so the caller sizes it first, and source
 * columns or rows beyond the last full block are not read. For bytes, QuadSample lets a
 * word-at-a-time helper write an even number of leading pixels and finishes the row with a plain
 * loop that gives the same values. No state is kept between calls.
 */
#include "alignment/image_sampler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/android_log_stream.h"

namespace vistrel {
namespace client_vision {
namespace image_sampler {

template <typename S, typename D>
bool HalfSample(const NTSubImage<S>& src, NTSubImage<D>* dst) {
  if (dst == nullptr) return false;
  // Halves round down, so a source 5 wide allows at most 2 output columns, which read columns 0 to
  // 3.
  if (dst->width > (src.width >> 1) || dst->height > (src.height >> 1)) std::abort();
  const int width = dst->width;
  for (int y = 0; y < dst->height; ++y) {
    const S* top = src.data + static_cast<std::ptrdiff_t>(2 * y) * src.stride;
    const S* bottom = top + src.stride;
    D* out = dst->data + static_cast<std::ptrdiff_t>(y) * dst->stride;
    for (int x = 0; x < width; ++x) {
      // The operands promote to int, so four bytes of 255 sum to 1020 without wrapping. For shorts
      // the shift rounds down: -1, 0, 0, 0 gives -1, not 0.
      out[x] = static_cast<D>(
          (top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1]) >> 2);
    }
  }
  return true;
}

namespace {

// Two output pixels of a quartering from 8 bytes of each of the four rows,
// summed as lanes of a 64-bit word: byte pairs into 16-bit lanes (at most
// 4 * 510), then lane pairs into 32-bit lanes (the 16 bytes of a block).
// Lane order follows the byte order of memory only on little-endian
// machines; elsewhere the plain loop does all the work.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kSwarBytes = true;
#else
constexpr bool kSwarBytes = false;
#endif

// memcpy allows any alignment of p, which a cast to a uint64_t pointer would not.
inline uint64_t Load8(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// In memory order, bytes 1, 2, 3, 4 become the 16-bit lanes 3 and 7; a lane reaches at most 510.
inline uint64_t PairSums(uint64_t v) {
  const uint64_t low_bytes = 0x00FF00FF00FF00FFull;
  return (v & low_bytes) + ((v >> 8) & low_bytes);
}

// The truncated 4 x 4 means of the row's first output pixels, two at a
// time; returns how many it wrote (an even count).
template <typename D>
int QuadSampleRowSwar(const unsigned char* r0, const unsigned char* r1, const unsigned char* r2,
                      const unsigned char* r3, int width, D* out) {
  const uint64_t low_words = 0x0000FFFF0000FFFFull;
  int x = 0;
  // The last read ends at byte 4 * x + 7, which is within 4 * width, so no row is overread. A
  // width of 5 yields 4 pixels here and leaves one to the caller.
  for (; x + 2 <= width; x += 2) {
    const int c = 4 * x;
    const uint64_t pairs =
        PairSums(Load8(r0 + c)) + PairSums(Load8(r1 + c)) + PairSums(Load8(r2 + c)) +
        PairSums(Load8(r3 + c));
    // No lane carries into its neighbour: with all bytes 255 a pair lane holds 2040 and a block
    // lane 4080, and 4080 >> 4 is 255 again.
    const uint64_t blocks = (pairs & low_words) + ((pairs >> 16) & low_words);
    out[x] = static_cast<D>((blocks & 0xFFFFFFFFu) >> 4);
    out[x + 1] = static_cast<D>((blocks >> 32) >> 4);
  }
  return x;
}

// Chosen by overload resolution when the source is not unsigned char; returning 0 leaves the whole
// row to the plain loop.
template <typename S, typename D>
int QuadSampleRowSwar(const S*, const S*, const S*, const S*, int, D*) {
  return 0;
}

}  // namespace

template <typename S, typename D>
bool QuadSample(const NTSubImage<S>& src, NTSubImage<D>* dst) {
  if (dst == nullptr) return false;
  if (dst->width > (src.width >> 2) || dst->height > (src.height >> 2)) std::abort();
  const int width = dst->width;
  const std::ptrdiff_t stride = src.stride;
  for (int y = 0; y < dst->height; ++y) {
    const S* r0 = src.data + static_cast<std::ptrdiff_t>(4 * y) * stride;
    const S* r1 = r0 + stride;
    const S* r2 = r1 + stride;
    const S* r3 = r2 + stride;
    D* out = dst->data + static_cast<std::ptrdiff_t>(y) * dst->stride;
    int x = 0;
    if (kSwarBytes) x = QuadSampleRowSwar(r0, r1, r2, r3, width, out);
    for (; x < width; ++x) {
      const int c = 4 * x;
      const int sum = r0[c] + r0[c + 1] + r0[c + 2] + r0[c + 3] +  //
                      r1[c] + r1[c + 1] + r1[c + 2] + r1[c + 3] +  //
                      r2[c] + r2[c + 1] + r2[c + 2] + r2[c + 3] +  //
                      r3[c] + r3[c + 1] + r3[c + 2] + r3[c + 3];
      out[x] = static_cast<D>(sum >> 4);
    }
  }
  return true;
}

template bool HalfSample<unsigned char, unsigned char>(const NTSubImage<unsigned char>&,
                                                      NTSubImage<unsigned char>*);
template bool HalfSample<short, short>(const NTSubImage<short>&, NTSubImage<short>*);
template bool QuadSample<unsigned char, unsigned char>(const NTSubImage<unsigned char>&,
                                                      NTSubImage<unsigned char>*);

bool SeparateInterleaved(const NTBasicImage<unsigned char>& src,
                         NTBasicImage<unsigned char>* first,
                         NTBasicImage<unsigned char>* second) {
  if (first == nullptr || second == nullptr) return false;
  const int64_t n = static_cast<int64_t>(first->width) * first->height;
  // Only pixel counts are compared, not shapes, and they must match exactly: with first 4 x 2,
  // second may be 8 x 1 and src 8 x 2. A refused call writes to neither output.
  if (static_cast<int64_t>(src.width) * src.height != 2 * n ||
      static_cast<int64_t>(second->width) * second->height != n) {
    aout << "separateInterleaved(): wrong image sizes!" << aendl;
    return false;
  }
  SeparateInterleavedRow(src.data, first->data, second->data, n);
  return true;
}

void SeparateInterleavedRow(const unsigned char* in, unsigned char* first,
                            unsigned char* second, int64_t n) {
  // Reads 2n bytes: 10, 20, 11, 21 with n = 2 gives 10, 11 in first and 20, 21 in second.
  for (int64_t i = 0; i < n; ++i) {
    first[i] = in[2 * i];
    second[i] = in[2 * i + 1];
  }
}

}  // namespace image_sampler
}  // namespace client_vision
}  // namespace vistrel
