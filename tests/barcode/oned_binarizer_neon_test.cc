// The NEON twins of the line binarizer's kernels (run here through SIMDe
// where the machine has no NEON) against the scalar reference: the same
// random, extreme and camera-like lines, on lengths that are not multiples
// of the vector width, must give identical ranges and runs; and
// GetBlackRow with the twins must give the reference's rows.
#include "barcode/neon/oned_binarizer_neon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "barcode/binary_bitmap.h"
#include "barcode/neon/neon_kernels.h"
#include "barcode/oned_binarizer.h"
#include "platform/cpu_features.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

// Around the 16-pixel vector step, a 480-line column and a 641-pixel row.
constexpr int kLengths[] = {1, 2, 3, 4, 7, 9, 15, 16, 17, 18, 31, 33, 47, 63, 65, 129, 480, 641};

// Lines of several kinds: white noise, the extremes only, one grey with a
// little noise, and bars (runs of dark and light) under noise, which give
// many runs.
std::vector<uint8_t> Line(int n, int kind, std::mt19937& rng) {
  std::vector<uint8_t> line(n);
  std::uniform_int_distribution<int> byte(0, 255);
  switch (kind) {
    case 0:
      for (auto& p : line) p = static_cast<uint8_t>(byte(rng));
      break;
    case 1:
      for (auto& p : line) p = (rng() & 1) ? 255 : 0;
      break;
    case 2: {
      const int grey = byte(rng);
      for (auto& p : line) p = static_cast<uint8_t>(std::clamp(grey + int(rng() % 9) - 4, 0, 255));
      break;
    }
    default: {
      int x = 0;
      while (x < n) {
        const int run = 1 + static_cast<int>(rng() % 9);
        const int level = (rng() & 1) ? 20 + int(rng() % 60) : 170 + int(rng() % 80);
        for (int k = 0; k < run && x < n; ++k, ++x) {
          line[x] = static_cast<uint8_t>(std::clamp(level + int(rng() % 11) - 5, 0, 255));
        }
      }
    }
  }
  return line;
}

std::string Name(int n, int kind) {
  return "length " + std::to_string(n) + ", kind " + std::to_string(kind);
}

TEST(OnedBinarizerNeonTest, LineRangeTwinMatchesTheReference) {
  std::mt19937 rng(3);
  for (int n : kLengths) {
    for (int kind = 0; kind < 4; ++kind) {
      for (int trial = 0; trial < 4; ++trial) {
        const std::vector<uint8_t> line = Line(n, kind, rng);
        int lo = -1, hi = -1, vlo = -1, vhi = -1;
        LineRange(line.data(), n, 1, &lo, &hi);
        LineRangeNEON(line.data(), n, &vlo, &vhi);
        ASSERT_EQ(vlo, lo) << Name(n, kind);
        ASSERT_EQ(vhi, hi) << Name(n, kind);
        ASSERT_EQ(lo, *std::min_element(line.begin(), line.end())) << Name(n, kind);
        ASSERT_EQ(hi, *std::max_element(line.begin(), line.end())) << Name(n, kind);
      }
    }
  }
}

TEST(OnedBinarizerNeonTest, ColumnRangesTwinMatchesTheReference) {
  std::mt19937 rng(5);
  for (int width : {1, 7, 16, 17, 40, 47, 63, 64, 65, 129, 641}) {
    for (int height : {1, 3, 41, 129}) {
      for (int pad : {0, 5}) {
        const int stride = width + pad;
        std::vector<uint8_t> frame(static_cast<size_t>(stride) * height);
        for (auto& p : frame) p = static_cast<uint8_t>(rng());
        std::vector<uint8_t> lo(width), hi(width), vlo(width), vhi(width);
        ColumnRanges(frame.data(), width, height, stride, lo.data(), hi.data());
        ColumnRangesNEON(frame.data(), width, height, stride, vlo.data(), vhi.data());
        const std::string name = std::to_string(width) + " x " + std::to_string(height) +
                                 ", stride " + std::to_string(stride);
        ASSERT_EQ(vlo, lo) << name;
        ASSERT_EQ(vhi, hi) << name;
        int column_lo = 255;
        for (int y = 0; y < height; ++y) column_lo = std::min<int>(column_lo, frame[y * stride]);
        ASSERT_EQ(lo[0], column_lo) << name;
      }
    }
  }
}

void ExpectSameRuns(const std::vector<uint8_t>& line, int black_point, const std::string& name) {
  const int n = static_cast<int>(line.size());
  ImageRow reference, twin;
  AppendRuns(line.data(), n, 1, black_point, &reference);
  AppendRunsNEON(line.data(), n, black_point, &twin);
  ASSERT_EQ(twin.runs, reference.runs) << name << ", black point " << black_point;
  ASSERT_EQ(twin.starts, reference.starts) << name << ", black point " << black_point;
}

TEST(OnedBinarizerNeonTest, AppendRunsTwinMatchesTheReference) {
  std::mt19937 rng(7);
  for (int n : kLengths) {
    if (n < 3) continue;
    for (int kind = 0; kind < 4; ++kind) {
      const std::vector<uint8_t> line = Line(n, kind, rng);
      // Black points are multiples of 8 in operation; any byte must do.
      for (int black_point : {0, 1, 8, 64, 127, 128, 200, 240, 255}) {
        ExpectSameRuns(line, black_point, Name(n, kind));
      }
      ExpectSameRuns(line, static_cast<int>(rng() % 256), Name(n, kind));
    }
  }
}

TEST(OnedBinarizerNeonTest, AppendRunsTwinAgreesOnTheDecisionBoundary) {
  // A pixel is black when (4c - l - r) >> 1 < black point. Each triple
  // below puts 4c - l - r at 2 black point - 1, 2 black point or
  // 2 black point + 1, where a rounding slip in the twin would show.
  std::mt19937 rng(9);
  int triples = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const int black_point = 8 * static_cast<int>(rng() % 31);
    std::vector<uint8_t> line(65, 0);
    for (int x = 1; x + 1 < 65; x += 3) {
      const int l = static_cast<int>(rng() % 256);
      const int r = static_cast<int>(rng() % 256);
      const int target = 2 * black_point + static_cast<int>(rng() % 3) - 1 + l + r;  // 4c
      const int c = target / 4;
      if (target % 4 != 0 || c < 0 || c > 255) continue;
      line[x - 1] = static_cast<uint8_t>(l);
      line[x] = static_cast<uint8_t>(c);
      line[x + 1] = static_cast<uint8_t>(r);
      ++triples;
    }
    ExpectSameRuns(line, black_point, "boundary trial " + std::to_string(trial));
  }
  EXPECT_GT(triples, 500);
}

// The rows and columns of a frame through GetBlackRow with both kernel
// forms.
void ExpectSameBlackRows(std::vector<uint8_t>* frame, int width, int height,
                         const std::string& name) {
  Pix pix{8, width, height, width, frame->data()};
  OnedBinarizer binarizer(&pix);
  for (int column = 0; column < 2; ++column) {
    const int lines = column ? width : height;
    for (int index = 0; index < lines; ++index) {
      ImageRow reference, twin;
      reference.index = twin.index = -5;
      const bool found = binarizer.GetBlackRow(index, column != 0, &reference, false);
      ASSERT_EQ(binarizer.GetBlackRow(index, column != 0, &twin, true), found)
          << name << (column ? " column " : " row ") << index;
      ASSERT_EQ(twin.index, reference.index) << name << " line " << index;
      ASSERT_EQ(twin.runs, reference.runs) << name << (column ? " column " : " row ") << index;
      ASSERT_EQ(twin.starts, reference.starts) << name << " line " << index;
    }
  }
}

TEST(OnedBinarizerNeonTest, GetBlackRowWithTheTwinsMatchesTheReferenceOnRandomFrames) {
  std::mt19937 rng(11);
  const int widths[] = {1, 2, 3, 7, 16, 17, 40, 41, 47, 63, 65, 129, 641};
  const int heights[] = {1, 3, 9, 41, 65, 129};
  for (int width : widths) {
    for (int height : heights) {
      // Each row of its own kind, so that rows and columns see every kind.
      std::vector<uint8_t> frame;
      for (int y = 0; y < height; ++y) {
        const std::vector<uint8_t> line = Line(width, static_cast<int>(rng() % 4), rng);
        frame.insert(frame.end(), line.begin(), line.end());
      }
      ExpectSameBlackRows(&frame, width, height,
                          std::to_string(width) + " x " + std::to_string(height));
    }
  }
}

TEST(OnedBinarizerNeonTest, GetBlackRowWithTheTwinsMatchesTheReferenceOnCameraFrames) {
  // Symbols of the independent encoders' fixtures in camera-like frames:
  // blur, noise, light falloff, tilt, and upright bars for the columns.
  struct Case {
    std::vector<std::string> modules;
    std::string name;
    double module_px, angle;
  };
  std::vector<Case> cases;
  for (const char* name : {"ean13_4006381333931", "code128_b_hello"}) {
    cases.push_back({{vistrel_test::OnedFixtureNamed(name).modules}, name, 2.0, 0.0});
    cases.push_back({{vistrel_test::OnedFixtureNamed(name).modules}, name, 1.5, 90.0});
  }
  for (const char* family : {"qrcode", "datamatrix"}) {
    const vistrel_test::TwodFixture& f = vistrel_test::TwodFixtures(family).front();
    cases.push_back({f.modules, f.name, 4.0, 20.0});
  }
  for (const Case& c : cases) {
    vistrel_test::SynthParams p;
    p.width = 321;
    p.height = 241;
    p.module_px = c.module_px;
    p.angle_deg = c.angle;
    p.blur_sigma = 0.8;
    p.noise_sigma = 3.0;
    p.light_falloff = 0.3;
    std::vector<uint8_t> frame = vistrel_test::SynthFrame(c.modules, p);
    ExpectSameBlackRows(&frame, p.width, p.height, c.name);
  }
}

TEST(OnedBinarizerNeonTest, LinesWithTooLittleContrastAreAlwaysRejected) {
  // The column pass skips every column whose darkest and lightest pixels
  // pass TooLittleContrast: GetBlackRow must reject each such line, so
  // draw lines whose pixels fall into one to four neighbouring buckets.
  std::mt19937 rng(13);
  int rejected = 0;
  for (int trial = 0; trial < 4000; ++trial) {
    const int n = 3 + static_cast<int>(rng() % 70);
    const int base = static_cast<int>(rng() % 256);
    const int span = 1 + static_cast<int>(rng() % 32);
    std::vector<uint8_t> line(n);
    for (auto& p : line) p = static_cast<uint8_t>(std::min(255, base + int(rng() % span)));
    Pix pix{8, n, 1, n, line.data()};
    OnedBinarizer binarizer(&pix);
    int lo, hi;
    LineRange(line.data(), n, 1, &lo, &hi);
    ImageRow row;
    const bool found = binarizer.GetBlackRow(0, false, &row, false);
    if (OnedBinarizer::TooLittleContrast(lo, hi)) {
      ++rejected;
      ASSERT_FALSE(found) << "trial " << trial << ": pixels " << lo << " … " << hi;
    }
  }
  EXPECT_GT(rejected, 1000);
  // One bucket, or buckets 3 or more apart, can have contrast.
  EXPECT_FALSE(OnedBinarizer::TooLittleContrast(128, 135));
  EXPECT_TRUE(OnedBinarizer::TooLittleContrast(128, 136));
  EXPECT_TRUE(OnedBinarizer::TooLittleContrast(128, 151));
  EXPECT_FALSE(OnedBinarizer::TooLittleContrast(128, 152));
}

TEST(OnedBinarizerNeonTest, TwinsRunOnX86AndOnArmWithNeon) {
  // The twins are the faster forms on x86-64 (through SIMDe) as well as on
  // ARM with NEON, so that is where the binarizers must pick them.
#if defined(__x86_64__)
  EXPECT_TRUE(UseNeonKernels());
#elif (defined(__arm__) || defined(__aarch64__)) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  EXPECT_EQ(UseNeonKernels(), vistrel::platform::HasNeon());
#else
  EXPECT_FALSE(UseNeonKernels());
#endif
}

}  // namespace
}  // namespace quillon
