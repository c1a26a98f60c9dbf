// The reference row kernels. Their loops are written for the compiler's
// vectoriser: plain indexed loops over restrict-qualified rows, 16-bit
// arithmetic wherever the values fit, and pixel pairs read and written as
// whole words so that no lane shuffling is needed. The integer steps are
// exact rewrites of the fixed-point formulas in preview_rows.h; each rewrite
// is derived where it is used.
#include "preview/preview_rows.h"

#include <cstring>

#if VISTREL_PREVIEW_HAVE_AVX2
#include <immintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__)
// GCC's -O2 vectoriser only takes loops whose trip count it knows; these rows
// have any width.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the row kernels read and write pixel pairs as little-endian words"
#endif

#if defined(__GNUC__) || defined(__clang__)
#define VISTREL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VISTREL_ALWAYS_INLINE inline
#endif

namespace vistrel {
namespace preview {
namespace {

// Returns v unchanged, but hides its value from the optimiser. Vector
// multiplies by small constants are otherwise expanded into chains of shifts
// and adds that cost more than the single multiply instruction.
template <typename T>
VISTREL_ALWAYS_INLINE T Opaque(T v) {
#if defined(__GNUC__) || defined(__clang__)
  __asm__("" : "+r"(v));
#endif
  return v;
}

VISTREL_ALWAYS_INLINE uint16_t LoadWord(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

VISTREL_ALWAYS_INLINE void StoreWord(uint8_t* p, uint16_t w) { std::memcpy(p, &w, sizeof w); }

VISTREL_ALWAYS_INLINE int16_t ClampByte(int16_t v) {
  return static_cast<int16_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// --- NV21 to ARGB -----------------------------------------------------------
//
// A channel is clamp(c + d, 0, 262143) >> 10, which equals
// clamp(floor((c + d) / 1024), 0, 255). c = 1192 y' is a multiple of 8, so
// floor((c + d) / 8) = c8 + floor(d / 8) with c8 = 149 y' <= 35611. Splitting
// floor(d / 8) = 128 q + e (0 <= e < 128, so q = floor(d / 1024)) gives
//   channel = clamp(q + ((c8 + e) >> 7), 0, 255),
// where c8 + e <= 35738 fits an unsigned 16-bit lane and q lies in
// -259 ... 256. q and e are found per chroma pair in 16 bits:
//   red:   floor(1634 V / 8) = 204 V + floor(V / 4)
//   green: floor((-833 V - 400 U) / 8) = -104 V - 50 U + floor(-V / 8)
//   blue:  2066 U = 2048 U + 18 U, so q = 2 U + floor(18 U / 1024) and
//          e = (floor(2066 U / 8)) mod 128 = (2 U + floor(U / 4)) mod 128.

static_assert(kYuvLumaScale == 8 * 149, "c = 8 c8");
static_assert(kYuvVToR == 8 * 204 + 2, "red term");
static_assert(kYuvVToG == 8 * 104 + 1 && kYuvUToG == 8 * 50, "green term");
static_assert(kYuvUToB == 2048 + 18, "blue term");
static_assert(kYuvShift == 10 && kYuvChannelMax == 255 * 1024 + 1023, "channel range");

struct PairTerms {
  int16_t qr, qg, qb;
  uint16_t er, eg, eb;
};

struct YuvConstants {
  uint16_t k149;
  int16_t k204, k104, k50, k18;
};

VISTREL_ALWAYS_INLINE PairTerms TermsOf(const YuvConstants& k, uint16_t vu) {
  const int16_t v = static_cast<int16_t>((vu & 0xFF) - 128);
  const int16_t u = static_cast<int16_t>((vu >> 8) - 128);
  const int16_t red = static_cast<int16_t>(k.k204 * v + (v >> 2));
  const int16_t green =
      static_cast<int16_t>(-k.k104 * v - k.k50 * u + (static_cast<int16_t>(-v) >> 3));
  PairTerms t;
  t.qr = static_cast<int16_t>(red >> 7);
  t.er = static_cast<uint16_t>(red & 127);
  t.qg = static_cast<int16_t>(green >> 7);
  t.eg = static_cast<uint16_t>(green & 127);
  t.qb = static_cast<int16_t>(2 * u + (static_cast<int16_t>(k.k18 * u) >> 10));
  t.eb = static_cast<uint16_t>((2 * u + (u >> 2)) & 127);
  return t;
}

// Stores the pixel of luminance y at p (four bytes B, G, R, A).
VISTREL_ALWAYS_INLINE void StorePixel(const YuvConstants& k, const PairTerms& t, uint16_t y,
                                      uint8_t* p) {
  const int16_t d = static_cast<int16_t>(y - kYuvLumaOffset);
  const uint16_t c8 = static_cast<uint16_t>(k.k149 * (d > 0 ? d : 0));
  const int16_t r = ClampByte(static_cast<int16_t>((static_cast<uint16_t>(c8 + t.er) >> 7) + t.qr));
  const int16_t g = ClampByte(static_cast<int16_t>((static_cast<uint16_t>(c8 + t.eg) >> 7) + t.qg));
  const int16_t b = ClampByte(static_cast<int16_t>((static_cast<uint16_t>(c8 + t.eb) >> 7) + t.qb));
  StoreWord(p, static_cast<uint16_t>(g << 8 | b));
  StoreWord(p + 2, static_cast<uint16_t>(0xFF00 | r));
}

VISTREL_ALWAYS_INLINE void Nv21ToArgbBody(const uint8_t* __restrict y0,
                                          const uint8_t* __restrict y1,
                                          const uint8_t* __restrict vu,
                                          uint8_t* __restrict out0, uint8_t* __restrict out1,
                                          int width) {
  const YuvConstants k{Opaque<uint16_t>(kYuvLumaScale / 8), Opaque<int16_t>(kYuvVToR / 8),
                       Opaque<int16_t>(kYuvVToG / 8), Opaque<int16_t>(kYuvUToG / 8),
                       Opaque<int16_t>(kYuvUToB - 2048)};
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    const PairTerms t = TermsOf(k, LoadWord(vu + 2 * i));
    const uint16_t top = LoadWord(y0 + 2 * i);
    const uint16_t bottom = LoadWord(y1 + 2 * i);
    StorePixel(k, t, top & 0xFF, out0 + 8 * i);
    StorePixel(k, t, top >> 8, out0 + 8 * i + 4);
    StorePixel(k, t, bottom & 0xFF, out1 + 8 * i);
    StorePixel(k, t, bottom >> 8, out1 + 8 * i + 4);
  }
}

// --- ARGB to NV21 -----------------------------------------------------------
//
// Luminance: 263 R + 516 G + 100 B = 4 P + 263 R with P = 129 G + 25 B, so
// floor(sum / 1024) = floor((P + floor(263 R / 4)) / 256) and
// floor(263 R / 4) = 65 R + floor(3 R / 4); the total stays below 56037.
//
// Chroma: each coefficient c is split as 16 c' + c'', so that the numerator
// is 16 W + T with small W and T (sums of a 2 x 2 block are at most 1020):
//   V: W = 28 R - 23 G - 4 B, T = 2 R - 9 G - 9 B
//   U: W = -10 R - 19 G + 28 B, T = 8 R + 6 G + B
// and floor((16 W + T) / 4096) = (W + (T >> 4)) >> 8, all within 16 bits.

static_assert(kRgbGToY == 4 * 129 && kRgbBToY == 4 * 25 && kRgbRToY == 4 * 65 + 3, "luma split");
static_assert(kRgbYShift == 10, "luma shift");
static_assert(kRgbRToV == 16 * 28 + 2 && kRgbGToV == 16 * 23 + 9 && kRgbBToV == 16 * 4 + 9,
              "V split");
static_assert(kRgbRToU == 16 * 10 - 8 && kRgbGToU == 16 * 19 - 6 && kRgbBToU == 16 * 28 + 1,
              "U split");
static_assert(kRgbChromaShift == 12, "chroma shift");

struct RgbConstants {
  uint16_t k129, k25, k65, k3;
  int16_t k28, k23, k4, k9, k10, k19, k8, k6;
};

VISTREL_ALWAYS_INLINE uint16_t LumaOf(const RgbConstants& k, uint16_t r, uint16_t g,
                                      uint16_t b) {
  const uint16_t p = static_cast<uint16_t>(k.k129 * g + k.k25 * b + k.k65 * r +
                                           (static_cast<uint16_t>(k.k3 * r) >> 2));
  return static_cast<uint16_t>((p >> 8) + kRgbYOffset);
}

VISTREL_ALWAYS_INLINE void ArgbToNv21Body(const uint8_t* __restrict in0,
                                          const uint8_t* __restrict in1,
                                          uint8_t* __restrict y0, uint8_t* __restrict y1,
                                          uint8_t* __restrict vu, int width) {
  const RgbConstants k{Opaque<uint16_t>(129), Opaque<uint16_t>(25), Opaque<uint16_t>(65),
                       Opaque<uint16_t>(3),   Opaque<int16_t>(28),  Opaque<int16_t>(23),
                       Opaque<int16_t>(4),    Opaque<int16_t>(9),   Opaque<int16_t>(10),
                       Opaque<int16_t>(19),   Opaque<int16_t>(8),   Opaque<int16_t>(6)};
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    // Each pixel as two words: G << 8 | B, then A << 8 | R.
    const uint16_t l0 = LoadWord(in0 + 8 * i), h0 = LoadWord(in0 + 8 * i + 2);
    const uint16_t l1 = LoadWord(in0 + 8 * i + 4), h1 = LoadWord(in0 + 8 * i + 6);
    const uint16_t l2 = LoadWord(in1 + 8 * i), h2 = LoadWord(in1 + 8 * i + 2);
    const uint16_t l3 = LoadWord(in1 + 8 * i + 4), h3 = LoadWord(in1 + 8 * i + 6);
    const uint16_t r0 = h0 & 0xFF, g0 = l0 >> 8, b0 = l0 & 0xFF;
    const uint16_t r1 = h1 & 0xFF, g1 = l1 >> 8, b1 = l1 & 0xFF;
    const uint16_t r2 = h2 & 0xFF, g2 = l2 >> 8, b2 = l2 & 0xFF;
    const uint16_t r3 = h3 & 0xFF, g3 = l3 >> 8, b3 = l3 & 0xFF;
    StoreWord(y0 + 2 * i, static_cast<uint16_t>(LumaOf(k, r0, g0, b0) | LumaOf(k, r1, g1, b1) << 8));
    StoreWord(y1 + 2 * i, static_cast<uint16_t>(LumaOf(k, r2, g2, b2) | LumaOf(k, r3, g3, b3) << 8));
    const int16_t sr = static_cast<int16_t>(r0 + r1 + r2 + r3);
    const int16_t sg = static_cast<int16_t>(g0 + g1 + g2 + g3);
    const int16_t sb = static_cast<int16_t>(b0 + b1 + b2 + b3);
    const int16_t wv = static_cast<int16_t>(k.k28 * sr - k.k23 * sg - k.k4 * sb);
    const int16_t tv = static_cast<int16_t>(2 * sr - k.k9 * static_cast<int16_t>(sg + sb));
    const int16_t wu = static_cast<int16_t>(-k.k10 * sr - k.k19 * sg + k.k28 * sb);
    const int16_t tu = static_cast<int16_t>(k.k8 * sr + k.k6 * sg + sb);
    const int16_t v = static_cast<int16_t>(128 + (static_cast<int16_t>(wv + (tv >> 4)) >> 8));
    const int16_t u = static_cast<int16_t>(128 + (static_cast<int16_t>(wu + (tu >> 4)) >> 8));
    StoreWord(vu + 2 * i, static_cast<uint16_t>(static_cast<uint16_t>(v) |
                                                 static_cast<uint16_t>(u) << 8));
  }
}

// --- Half size --------------------------------------------------------------

VISTREL_ALWAYS_INLINE void HalveLumaBody(const uint8_t* __restrict s0,
                                         const uint8_t* __restrict s1, uint8_t* __restrict dst,
                                         int dst_width) {
  for (int x = 0; x < dst_width; ++x) {
    const uint16_t a = LoadWord(s0 + 2 * x), b = LoadWord(s1 + 2 * x);
    dst[x] = static_cast<uint8_t>(((a & 0xFF) + (a >> 8) + (b & 0xFF) + (b >> 8)) >> 2);
  }
}

// Two source pairs V0 U0 V1 U1 are one 32-bit word; masking every other byte
// leaves V0 and V1 (or U0 and U1) in its two halves, whose sum is then taken.
VISTREL_ALWAYS_INLINE void HalveChromaBody(const uint8_t* __restrict s0,
                                           const uint8_t* __restrict s1,
                                           uint8_t* __restrict dst, int dst_width) {
  const int pairs = dst_width / 2;
  for (int p = 0; p < pairs; ++p) {
    uint32_t a, b;
    std::memcpy(&a, s0 + 4 * p, sizeof a);
    std::memcpy(&b, s1 + 4 * p, sizeof b);
    const uint32_t v = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
    const uint32_t u = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu);
    const uint32_t mean_v = ((v + (v >> 16)) & 0xFFFF) >> 2;
    const uint32_t mean_u = ((u + (u >> 16)) & 0xFFFF) >> 2;
    StoreWord(dst + 2 * p, static_cast<uint16_t>(mean_v | mean_u << 8));
  }
}

// Blocks of 1024 bytes are OR-ed together, then tested, so that the early
// exit costs one branch per block.
VISTREL_ALWAYS_INLINE bool AllZeroBody(const uint8_t* __restrict p, size_t size) {
  constexpr size_t kBlock = 1024;
  size_t i = 0;
  for (; i + kBlock <= size; i += kBlock) {
    uint8_t acc = 0;
    for (size_t j = 0; j < kBlock; ++j) acc |= p[i + j];
    if (acc != 0) return false;
  }
  uint8_t acc = 0;
  for (; i < size; ++i) acc |= p[i];
  return acc == 0;
}

}  // namespace

void Nv21ToArgbRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* vu, uint32_t* out0,
                    uint32_t* out1, int width) {
  Nv21ToArgbBody(y0, y1, vu, reinterpret_cast<uint8_t*>(out0), reinterpret_cast<uint8_t*>(out1),
                 width);
}

void ArgbToNv21Rows(const uint32_t* in0, const uint32_t* in1, uint8_t* y0, uint8_t* y1,
                    uint8_t* vu, int width) {
  ArgbToNv21Body(reinterpret_cast<const uint8_t*>(in0), reinterpret_cast<const uint8_t*>(in1),
                 y0, y1, vu, width);
}

void HalveLumaRow(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width) {
  HalveLumaBody(s0, s1, dst, dst_width);
}

void HalveChromaRow(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width) {
  HalveChromaBody(s0, s1, dst, dst_width);
}

bool AllZero(const uint8_t* p, size_t size) { return AllZeroBody(p, size); }

#if VISTREL_PREVIEW_HAVE_AVX2
#define VISTREL_AVX2 __attribute__((target("avx2")))

// The reference loops, vectorised for AVX2 by the compiler.

VISTREL_AVX2 void Nv21ToArgbRowsAVX2(const uint8_t* y0, const uint8_t* y1, const uint8_t* vu,
                                     uint32_t* out0, uint32_t* out1, int width) {
  Nv21ToArgbBody(y0, y1, vu, reinterpret_cast<uint8_t*>(out0), reinterpret_cast<uint8_t*>(out1),
                 width);
}

VISTREL_AVX2 void HalveLumaRowAVX2(const uint8_t* s0, const uint8_t* s1, uint8_t* dst,
                                   int dst_width) {
  HalveLumaBody(s0, s1, dst, dst_width);
}

VISTREL_AVX2 void HalveChromaRowAVX2(const uint8_t* s0, const uint8_t* s1, uint8_t* dst,
                                     int dst_width) {
  HalveChromaBody(s0, s1, dst, dst_width);
}

VISTREL_AVX2 bool AllZeroAVX2(const uint8_t* p, size_t size) { return AllZeroBody(p, size); }

// --- ARGB to NV21 with AVX2 intrinsics ----------------------------------------
//
// Sixteen pixels of each row per step. A pixel is the four bytes B, G, R, A.
// Masking the odd bytes of a vector leaves the 16-bit lanes (B, R) of every
// pixel; shifting each 16-bit lane right by 8 leaves (G, A).
// _mm256_madd_epi16 multiplies 16-bit lanes by coefficients and adds
// neighbouring products into 32-bit lanes, so one madd of (B, R) plus one of
// (G, A) is a pixel's whole luminance sum in the pixel's own 32-bit lane:
// no lane moves until the final packs. The sums are exact (no numerator
// exceeds 450 * 1020 in magnitude, far within 32 bits) and the shifts floor
// like the reference's, so the bytes are the reference's.
//
// The pack instructions work within each 128-bit half; the comments give
// the order of the pixel groups after each pack, and one dword permutation
// puts them back in memory order.

namespace {

struct ArgbToNv21Avx2Constants {
  __m256i low_bytes;  // 0x00FF in every 16-bit lane
  __m256i y_br;       // luminance coefficients of (B, R)
  __m256i y_ga;       // luminance coefficients of (G, A)
  __m256i vu_br;      // chroma coefficients of (B, R): V in the low dword, U in the high
  __m256i vu_ga;      // chroma coefficients of (G, A), likewise
  __m256i y_offset;   // 16 in every byte
  __m256i top_bit;    // 0x80 in every byte
  __m256i order;      // dwords 0 4 1 5 2 6 3 7
};

VISTREL_AVX2 VISTREL_ALWAYS_INLINE ArgbToNv21Avx2Constants MakeArgbToNv21Avx2Constants() {
  ArgbToNv21Avx2Constants k;
  k.low_bytes = _mm256_set1_epi16(0x00FF);
  k.y_br = _mm256_set1_epi32(kRgbRToY << 16 | kRgbBToY);
  k.y_ga = _mm256_set1_epi32(kRgbGToY);
  // A 64-bit lane holds one block's sums twice: (B, R, B, R) and
  // (G, A, G, A). Its low dword collects V, its high dword U.
  k.vu_br = _mm256_setr_epi16(-kRgbBToV, kRgbRToV, kRgbBToU, -kRgbRToU,  //
                              -kRgbBToV, kRgbRToV, kRgbBToU, -kRgbRToU,  //
                              -kRgbBToV, kRgbRToV, kRgbBToU, -kRgbRToU,  //
                              -kRgbBToV, kRgbRToV, kRgbBToU, -kRgbRToU);
  k.vu_ga = _mm256_setr_epi16(-kRgbGToV, 0, -kRgbGToU, 0, -kRgbGToV, 0, -kRgbGToU, 0,  //
                              -kRgbGToV, 0, -kRgbGToU, 0, -kRgbGToV, 0, -kRgbGToU, 0);
  k.y_offset = _mm256_set1_epi8(kRgbYOffset);
  k.top_bit = _mm256_set1_epi8(static_cast<char>(0x80));
  k.order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  return k;
}

// Eight pixels as (B, R) and (G, A) 16-bit lanes.
struct SplitPixels {
  __m256i br, ga;
};

VISTREL_AVX2 VISTREL_ALWAYS_INLINE SplitPixels Split(const ArgbToNv21Avx2Constants& k,
                                                     const uint32_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return {_mm256_and_si256(v, k.low_bytes), _mm256_srli_epi16(v, 8)};
}

// (263 R + 516 G + 100 B) >> 10 of eight pixels, one per 32-bit lane (at
// most 218).
VISTREL_AVX2 VISTREL_ALWAYS_INLINE __m256i Luma(const ArgbToNv21Avx2Constants& k,
                                                const SplitPixels& s) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(s.br, k.y_br),
                                       _mm256_madd_epi16(s.ga, k.y_ga));
  return _mm256_srli_epi32(sum, kRgbYShift);
}

// The 2 x 2 block sums of lanes of two rows: the rows added (at most 510 a
// lane), then each pixel's dword added to its pair neighbour's (the dwords
// of every 64-bit lane swapped), so that both dwords of a 64-bit lane hold
// the block's sums (at most 1020 a lane).
VISTREL_AVX2 VISTREL_ALWAYS_INLINE __m256i BlockSums(__m256i top, __m256i bottom) {
  const __m256i column = _mm256_add_epi16(top, bottom);
  return _mm256_add_epi16(column, _mm256_shuffle_epi32(column, 0xB1));
}

// The V, U terms (numerator >> 12, -113 ... 112) of the four blocks of
// eight pixels of two rows, as 32-bit lanes V0 U0 V1 U1 | V2 U2 V3 U3.
VISTREL_AVX2 VISTREL_ALWAYS_INLINE __m256i Chroma(const ArgbToNv21Avx2Constants& k,
                                                  const SplitPixels& top,
                                                  const SplitPixels& bottom) {
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(BlockSums(top.br, bottom.br), k.vu_br),
                                       _mm256_madd_epi16(BlockSums(top.ga, bottom.ga), k.vu_ga));
  return _mm256_srai_epi32(sum, kRgbChromaShift);
}

}  // namespace

VISTREL_AVX2 void ArgbToNv21RowsAVX2(const uint32_t* in0, const uint32_t* in1, uint8_t* y0,
                                     uint8_t* y1, uint8_t* vu, int width) {
  constexpr int kStep = 16;
  const ArgbToNv21Avx2Constants k = MakeArgbToNv21Avx2Constants();
  const int vector_width = width / kStep * kStep;
  for (int x = 0; x < vector_width; x += kStep) {
    // Pixels x ... x + 7 (a) and x + 8 ... x + 15 (b) of both rows. Below,
    // q0 ... q3 are the groups of four pixels x ..., x + 4 ..., x + 8 ...,
    // x + 12 ..., and 128-bit halves are separated by "|".
    const SplitPixels a0 = Split(k, in0 + x), b0 = Split(k, in0 + x + 8);
    const SplitPixels a1 = Split(k, in1 + x), b1 = Split(k, in1 + x + 8);

    // Luminance. 16-bit lanes of a row: q0 q2 | q1 q3.
    const __m256i luma0 = _mm256_packs_epi32(Luma(k, a0), Luma(k, b0));
    const __m256i luma1 = _mm256_packs_epi32(Luma(k, a1), Luma(k, b1));
    // Bytes, offset added (at most 234), as dwords
    // row0 q0, row0 q2, row1 q0, row1 q2 | row0 q1, row0 q3, row1 q1, row1 q3.
    const __m256i luma_bytes = _mm256_add_epi8(_mm256_packus_epi16(luma0, luma1), k.y_offset);
    // Dwords row0 q0 q1 q2 q3 | row1 q0 q1 q2 q3.
    const __m256i luma_rows = _mm256_permutevar8x32_epi32(luma_bytes, k.order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), _mm256_castsi256_si128(luma_rows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), _mm256_extracti128_si256(luma_rows, 1));

    // Chroma of the eight blocks 0 ... 7. 16-bit lanes, as pairs V, U:
    // blocks 0 1 4 5 | 2 3 6 7.
    const __m256i chroma_words = _mm256_packs_epi32(Chroma(k, a0, a1), Chroma(k, b0, b1));
    // Signed bytes, then 128 added by flipping the top bit (the values lie
    // in -113 ... 112), as dwords of two blocks 01 45 01 45 | 23 67 23 67.
    const __m256i chroma_bytes =
        _mm256_xor_si256(_mm256_packs_epi16(chroma_words, chroma_words), k.top_bit);
    // Dwords 01 23 45 67 | (unused).
    const __m256i chroma_row = _mm256_permutevar8x32_epi32(chroma_bytes, k.order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(vu + x), _mm256_castsi256_si128(chroma_row));
  }
  // The rest of the row: an even number of pixels, fewer than kStep.
  if (vector_width < width) {
    ArgbToNv21Rows(in0 + vector_width, in1 + vector_width, y0 + vector_width, y1 + vector_width,
                   vu + vector_width, width - vector_width);
  }
}
#endif

}  // namespace preview
}  // namespace vistrel
