#include "foundation/image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vistrel {
namespace {

// Destination pixels computed together by the vectorisable inner loop. The
// loop has a fixed trip count so that g++ -O2 (whose cost model only
// vectorises loops it can replace entirely) turns it into vector code.
constexpr int kSmoothBlock = 32;

inline int ClampTo(int v, int last) { return v < 1 ? 0 : (v > last ? last : v); }

// The two bytes at p as one word, the first byte in the low half.
inline uint16_t LoadPair(const unsigned char* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = static_cast<uint16_t>((v >> 8) | (v << 8));
#endif
  return v;
}

// The [1 2 1; 2 4 2; 1 2 1] / 16 sum around source column `column` of the
// rows r0, r1, r2, every column clamped into [0, last].
inline unsigned char SmoothedClamped(const unsigned char* r0,
                                     const unsigned char* r1,
                                     const unsigned char* r2, int column,
                                     int last) {
  const int l = ClampTo(column - 1, last);
  const int c = ClampTo(column, last);
  const int r = ClampTo(column + 1, last);
  const int sum = 4 * r1[c] + 2 * (r1[l] + r1[r] + r0[c] + r2[c]) + r0[l] +
                  r0[r] + r2[l] + r2[r];
  return static_cast<unsigned char>(sum >> 4);
}

// The same sum where columns column - 1 ... column + 1 are inside the row.
inline unsigned char SmoothedInside(const unsigned char* r0,
                                    const unsigned char* r1,
                                    const unsigned char* r2, int column) {
  const int sum = 4 * r1[column] +
                  2 * (r1[column - 1] + r1[column + 1] + r0[column] + r2[column]) +
                  r0[column - 1] + r0[column + 1] + r2[column - 1] +
                  r2[column + 1];
  return static_cast<unsigned char>(sum >> 4);
}

// kSmoothBlock destination pixels whose centres are the source columns
// 0, 2, 4, ... of r0, r1, r2 (each pointer at the first centre; the column
// before it is read too). Reading the source as byte pairs keeps every load
// contiguous: the pair at 2k - 1 holds the left neighbour and the centre,
// the pair at 2k the centre and the right neighbour.
inline void SmoothBlock(const unsigned char* __restrict r0,
                        const unsigned char* __restrict r1,
                        const unsigned char* __restrict r2,
                        unsigned char* __restrict out) {
  for (int k = 0; k < kSmoothBlock; ++k) {
    const int c = 2 * k;
    const uint16_t a0 = LoadPair(r0 + c - 1);
    const uint16_t a1 = LoadPair(r1 + c - 1);
    const uint16_t a2 = LoadPair(r2 + c - 1);
    const uint16_t b0 = LoadPair(r0 + c);
    const uint16_t b1 = LoadPair(r1 + c);
    const uint16_t b2 = LoadPair(r2 + c);
    const unsigned left = (a0 & 0xFFu) + 2u * (a1 & 0xFFu) + (a2 & 0xFFu);
    const unsigned centre = (a0 >> 8) + 2u * (a1 >> 8) + (a2 >> 8);
    const unsigned right = (b0 >> 8) + 2u * (b1 >> 8) + (b2 >> 8);
    out[k] = static_cast<unsigned char>((left + 2u * centre + right) >> 4);
  }
}

}  // namespace

template <>
void Image<unsigned char>::DownsampleSmoothed3x3(
    const Image<unsigned char>& src) {
  const int last_x = src.width_ - 1;
  const int last_y = src.height_ - 1;
  // Destination columns 1 ... interior_end - 1 have all three source
  // columns inside the row (2x + 1 <= last_x); the others are clamped.
  int interior_end = 1;
  if (src.width_ >= 2) interior_end = std::min(width_, (src.width_ - 2) / 2 + 1);
  interior_end = std::max(interior_end, 1);

  for (int y = 0; y < height_; ++y) {
    const int sy = 2 * y;
    const unsigned char* r0 = src.image_data_ + ClampTo(sy - 1, last_y) * src.stride_;
    const unsigned char* r1 = src.image_data_ + ClampTo(sy, last_y) * src.stride_;
    const unsigned char* r2 = src.image_data_ + ClampTo(sy + 1, last_y) * src.stride_;
    unsigned char* out = image_data_ + y * stride_;
    if (width_ > 0) out[0] = SmoothedClamped(r0, r1, r2, 0, last_x);

    int x = 1;
    if (interior_end - 1 >= kSmoothBlock) {
      for (; x + kSmoothBlock <= interior_end; x += kSmoothBlock) {
        SmoothBlock(r0 + 2 * x, r1 + 2 * x, r2 + 2 * x, out + x);
      }
      if (x < interior_end) {
        // The last block ends at the end of the interior, overlapping the
        // previous one.
        const int start = interior_end - kSmoothBlock;
        SmoothBlock(r0 + 2 * start, r1 + 2 * start, r2 + 2 * start, out + start);
        x = interior_end;
      }
    }
    for (; x < interior_end; ++x) out[x] = SmoothedInside(r0, r1, r2, 2 * x);
    for (; x < width_; ++x) out[x] = SmoothedClamped(r0, r1, r2, 2 * x, last_x);
  }
}

}  // namespace vistrel
