// Every twin of the preview row kernels (the NEON forms, run here through
// SIMDe where the machine has no NEON, and the AVX2 forms on x86) against
// the reference forms: the same random and extreme rows, on widths that are
// not multiples of the vector steps, must give identical bytes.
#include "preview/preview_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_features.h"

namespace vistrel {
namespace preview {
namespace {

using Nv21ToArgbFn = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*, uint32_t*,
                              int);
using ArgbToNv21Fn = void (*)(const uint32_t*, const uint32_t*, uint8_t*, uint8_t*, uint8_t*, int);
using HalveFn = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);
using AllZeroFn = bool (*)(const uint8_t*, size_t);

struct Twins {
  std::string name;
  Nv21ToArgbFn nv21_to_argb;
  ArgbToNv21Fn argb_to_nv21;
  HalveFn halve_luma;
  HalveFn halve_chroma;
  AllZeroFn all_zero;
};

std::vector<Twins> AllTwins() {
  std::vector<Twins> twins = {{"NEON", Nv21ToArgbRowsNEON, ArgbToNv21RowsNEON, HalveLumaRowNEON,
                               HalveChromaRowNEON, AllZeroNEON}};
#if VISTREL_PREVIEW_HAVE_AVX2
  if (platform::HasAvx2()) {
    twins.push_back({"AVX2", Nv21ToArgbRowsAVX2, ArgbToNv21RowsAVX2, HalveLumaRowAVX2,
                     HalveChromaRowAVX2, AllZeroAVX2});
  }
#endif
  return twins;
}

// Even widths around the vector steps (16 pixels for NEON, 16 pixels or 32
// lanes for AVX2), one a frame row long, and odd ones where a kernel allows
// them.
constexpr int kEvenWidths[] = {2, 4, 6, 14, 16, 18, 30, 32, 34, 46, 48, 62, 66, 98, 130, 1922};
constexpr int kAnyWidths[] = {1, 2, 7, 9, 15, 16, 17, 31, 33, 47, 63, 65, 129};

// Random bytes with runs of the extremes, where the clamps and saturating
// steps of the kernels act.
std::vector<uint8_t> Bytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    const uint32_t r = rng();
    b = (r & 0x700) == 0 ? ((r & 1) ? 0xFF : 0x00) : static_cast<uint8_t>(r);
  }
  return v;
}

std::vector<uint32_t> Pixels(size_t n, std::mt19937& rng) {
  std::vector<uint32_t> v(n);
  for (auto& p : v) {
    const uint32_t r = rng();
    p = (r & 0x7) == 0 ? ((r & 8) ? 0xFFFFFFFFu : 0xFF000000u) : static_cast<uint32_t>(rng());
  }
  return v;
}

TEST(PreviewRowsTest, Nv21ToArgbTwinsMatchTheReference) {
  std::mt19937 rng(11);
  for (const Twins& twin : AllTwins()) {
    for (int w : kEvenWidths) {
      // One byte of slack in front, so that rows also start at odd addresses.
      for (int offset : {0, 1}) {
        const std::vector<uint8_t> y0 = Bytes(w + 1, rng), y1 = Bytes(w + 1, rng),
                                   vu = Bytes(w + 1, rng);
        std::vector<uint32_t> a0(w, 0), a1(w, 0), b0(w, 1), b1(w, 1);
        Nv21ToArgbRows(y0.data() + offset, y1.data() + offset, vu.data() + offset, a0.data(),
                       a1.data(), w);
        twin.nv21_to_argb(y0.data() + offset, y1.data() + offset, vu.data() + offset, b0.data(),
                          b1.data(), w);
        EXPECT_EQ(a0, b0) << twin.name << " width " << w << " offset " << offset;
        EXPECT_EQ(a1, b1) << twin.name << " width " << w << " offset " << offset;
      }
    }
  }
}

TEST(PreviewRowsTest, ArgbToNv21TwinsMatchTheReference) {
  std::mt19937 rng(12);
  for (const Twins& twin : AllTwins()) {
    for (int w : kEvenWidths) {
      for (int offset : {0, 1}) {
        const std::vector<uint32_t> in0 = Pixels(w, rng), in1 = Pixels(w, rng);
        std::vector<uint8_t> a(3 * w + 1, 0), b(3 * w + 1, 1);
        ArgbToNv21Rows(in0.data(), in1.data(), a.data() + offset, a.data() + offset + w,
                       a.data() + offset + 2 * w, w);
        twin.argb_to_nv21(in0.data(), in1.data(), b.data() + offset, b.data() + offset + w,
                          b.data() + offset + 2 * w, w);
        EXPECT_TRUE(std::equal(a.begin() + offset, a.begin() + offset + 3 * w,
                               b.begin() + offset))
            << twin.name << " width " << w << " offset " << offset;
      }
    }
    // Uniform and striped rows of the extremes: every channel 0 or 255, the
    // colours at the ends of the V and U ranges (red, cyan; blue, yellow),
    // alpha that must not count, and blocks mixing opposite pixels.
    struct Pattern {
      const char* name;
      uint32_t top[2], bottom[2];  // pixel x of a row is top[x % 2] or bottom[x % 2]
    };
    const Pattern patterns[] = {
        {"black", {0xFF000000u, 0xFF000000u}, {0xFF000000u, 0xFF000000u}},
        {"all zero", {0, 0}, {0, 0}},
        {"all 255", {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"clear white", {0x00FFFFFFu, 0x00FFFFFFu}, {0x00FFFFFFu, 0x00FFFFFFu}},
        {"red", {0xFFFF0000u, 0xFFFF0000u}, {0xFFFF0000u, 0xFFFF0000u}},
        {"green", {0xFF00FF00u, 0xFF00FF00u}, {0xFF00FF00u, 0xFF00FF00u}},
        {"blue", {0xFF0000FFu, 0xFF0000FFu}, {0xFF0000FFu, 0xFF0000FFu}},
        {"cyan", {0xFF00FFFFu, 0xFF00FFFFu}, {0xFF00FFFFu, 0xFF00FFFFu}},
        {"yellow", {0xFFFFFF00u, 0xFFFFFF00u}, {0xFFFFFF00u, 0xFFFFFF00u}},
        {"chequer", {0xFFFFFFFFu, 0xFF000000u}, {0xFF000000u, 0xFFFFFFFFu}},
        {"red and blue columns", {0xFFFF0000u, 0xFF0000FFu}, {0xFFFF0000u, 0xFF0000FFu}},
        {"green over magenta", {0xFF00FF00u, 0xFF00FF00u}, {0xFFFF00FFu, 0xFFFF00FFu}},
    };
    for (const Pattern& pattern : patterns) {
      for (int w : kEvenWidths) {
        std::vector<uint32_t> in0(w), in1(w);
        for (int x = 0; x < w; ++x) {
          in0[x] = pattern.top[x % 2];
          in1[x] = pattern.bottom[x % 2];
        }
        std::vector<uint8_t> a(3 * w, 0), b(3 * w, 1);
        ArgbToNv21Rows(in0.data(), in1.data(), a.data(), a.data() + w, a.data() + 2 * w, w);
        twin.argb_to_nv21(in0.data(), in1.data(), b.data(), b.data() + w, b.data() + 2 * w, w);
        EXPECT_EQ(a, b) << twin.name << " " << pattern.name << " width " << w;
      }
    }
    // Long rows, so that chroma numerators one short of a multiple of 4096
    // (where a rounding slip would show) occur many times.
    for (int round = 0; round < 8; ++round) {
      const int w = 4098;
      const std::vector<uint32_t> in0 = Pixels(w, rng), in1 = Pixels(w, rng);
      std::vector<uint8_t> a(3 * w, 0), b(3 * w, 1);
      ArgbToNv21Rows(in0.data(), in1.data(), a.data(), a.data() + w, a.data() + 2 * w, w);
      twin.argb_to_nv21(in0.data(), in1.data(), b.data(), b.data() + w, b.data() + 2 * w, w);
      EXPECT_EQ(a, b) << twin.name << " long row " << round;
    }
  }
}

TEST(PreviewRowsTest, HalvingTwinsMatchTheReference) {
  std::mt19937 rng(13);
  for (const Twins& twin : AllTwins()) {
    for (int w : kAnyWidths) {
      for (int offset : {0, 1}) {
        const std::vector<uint8_t> s0 = Bytes(2 * w + 1, rng), s1 = Bytes(2 * w + 1, rng);
        std::vector<uint8_t> a(w + 1, 0), b(w + 1, 1);
        HalveLumaRow(s0.data() + offset, s1.data() + offset, a.data() + offset, w);
        twin.halve_luma(s0.data() + offset, s1.data() + offset, b.data() + offset, w);
        EXPECT_TRUE(std::equal(a.begin() + offset, a.begin() + offset + w, b.begin() + offset))
            << twin.name << " luminance width " << w << " offset " << offset;
      }
    }
    for (int w : kEvenWidths) {
      for (int offset : {0, 1}) {
        const std::vector<uint8_t> s0 = Bytes(2 * w + 1, rng), s1 = Bytes(2 * w + 1, rng);
        std::vector<uint8_t> a(w + 1, 0), b(w + 1, 1);
        HalveChromaRow(s0.data() + offset, s1.data() + offset, a.data() + offset, w);
        twin.halve_chroma(s0.data() + offset, s1.data() + offset, b.data() + offset, w);
        EXPECT_TRUE(std::equal(a.begin() + offset, a.begin() + offset + w, b.begin() + offset))
            << twin.name << " chroma width " << w << " offset " << offset;
      }
    }
  }
}

TEST(PreviewRowsTest, AllZeroFormsAgreeOnWhereTheFirstNonZeroByteIs) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 255, 1023, 1024, 1025, 2048, 3001};
  std::vector<Twins> twins = AllTwins();
  twins.push_back({"reference", nullptr, nullptr, nullptr, nullptr, AllZero});
  for (const Twins& twin : twins) {
    for (size_t n : sizes) {
      for (int offset : {0, 1}) {
        std::vector<uint8_t> bytes(n + 2, 0);
        // Non-zero bytes just outside the range must not count.
        bytes[0] = offset == 1 ? 0xFF : 0;
        bytes[n + offset] = 0xFF;
        const uint8_t* p = bytes.data() + offset;
        EXPECT_TRUE(twin.all_zero(p, n)) << twin.name << " size " << n << " offset " << offset;
        for (size_t at : {size_t{0}, n / 2, n - 1, n / 1024 * 1024}) {
          if (at >= n) continue;
          bytes[offset + at] = 0x10;
          EXPECT_FALSE(twin.all_zero(p, n))
              << twin.name << " size " << n << " offset " << offset << " byte " << at;
          bytes[offset + at] = 0;
        }
      }
    }
  }
}

}  // namespace
}  // namespace preview
}  // namespace vistrel
