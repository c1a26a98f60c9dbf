// The NEON twin of the block binarizer (run here through SIMDe where the
// machine has no NEON) against the scalar reference: the same frames must
// give the same 1-bit image, byte for byte. The frames are of awkward sizes
// (partial blocks at the right and bottom, block counts that are not
// multiples of the twin's 16 blocks or 8-block groups, an odd last block)
// and of contents that reach every path of the twin: flat blocks that keep
// half their minimum or take their neighbours' average, blocks whose
// threshold lies below, inside or above their pixels, and camera-like
// frames of symbols.
#include "barcode/neon/local_block_binarizer_neon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "barcode/local_block_binarizer.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

struct PixDeleter {
  void operator()(Pix* p) const { LocalBlockBinarizer::FreePix(p); }
};
typedef std::unique_ptr<Pix, PixDeleter> BitPix;

enum Kind { kNoise, kFlatPaper, kTiles, kGradient, kExtremes, kNearlyFlat, kKinds };

const char* KindName(int kind) {
  static const char* const kNames[] = {"noise",    "flat paper with ink", "tiles",
                                       "gradient", "extremes",           "nearly flat"};
  return kNames[kind];
}

std::vector<uint8_t> Frame(int width, int height, int kind, std::mt19937& rng) {
  std::vector<uint8_t> f(static_cast<size_t>(width) * height);
  auto at = [&](int x, int y) -> uint8_t& { return f[static_cast<size_t>(y) * width + x]; };
  auto noisy = [&](int v, int a) {
    return static_cast<uint8_t>(std::clamp(v + static_cast<int>(rng() % (2 * a + 1)) - a, 0, 255));
  };
  switch (kind) {
    case kNoise:
      for (auto& p : f) p = static_cast<uint8_t>(rng());
      break;
    case kFlatPaper: {
      // Light paper with a little noise (flat blocks) and dark blots and
      // strokes of several sizes, next to which flat blocks take the
      // average of their neighbours.
      const int paper = 120 + static_cast<int>(rng() % 120);
      for (auto& p : f) p = noisy(paper, 3);
      for (int blot = 0; blot < 12; ++blot) {
        const int w = 2 + static_cast<int>(rng() % 30), h = 2 + static_cast<int>(rng() % 30);
        const int x0 = static_cast<int>(rng() % width), y0 = static_cast<int>(rng() % height);
        const int ink = static_cast<int>(rng() % 90);
        for (int y = y0; y < std::min(height, y0 + h); ++y) {
          for (int x = x0; x < std::min(width, x0 + w); ++x) at(x, y) = noisy(ink, 4);
        }
      }
      break;
    }
    case kTiles: {
      // Tiles of one grey, of sizes that do and do not line up with the
      // blocks: whole blocks below, inside and above their thresholds.
      const int tile = 3 + static_cast<int>(rng() % 22);
      const int columns = width / tile + 1;
      std::vector<uint8_t> level(static_cast<size_t>(columns) * (height / tile + 1));
      for (auto& v : level) v = static_cast<uint8_t>(rng());
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) at(x, y) = level[(y / tile) * columns + x / tile];
      }
      break;
    }
    case kGradient:
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) at(x, y) = noisy((255 * x) / width / 2 + y % 97, 6);
      }
      break;
    case kExtremes:
      for (auto& p : f) p = (rng() % 3 == 0) ? 0 : ((rng() & 1) ? 255 : 254);
      break;
    default:
      // Spreads around the flat limit of 24 within each block.
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const int spread = 22 + ((x / 8 + y / 8) % 6);
          at(x, y) = static_cast<uint8_t>(100 + ((x + y) % 2) * spread + (x % 8 == 3 ? 1 : 0));
        }
      }
      break;
  }
  return f;
}

void ExpectSameImage(std::vector<uint8_t>* frame, int width, int height, const std::string& name) {
  Pix grey{8, width, height, width, frame->data()};
  BitPix reference(LocalBlockBinarizer::Binarize(&grey, false));
  BitPix twin(BinarizeNEON(&grey));
  ASSERT_EQ(twin != nullptr, reference != nullptr) << name;
  if (!reference) return;
  ASSERT_EQ(twin->depth, 1) << name;
  ASSERT_EQ(twin->width, width) << name;
  ASSERT_EQ(twin->height, height) << name;
  ASSERT_EQ(twin->stride, reference->stride) << name;
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < reference->stride; ++b) {
      const size_t i = static_cast<size_t>(y) * reference->stride + b;
      ASSERT_EQ(twin->data[i], reference->data[i]) << name << ": byte " << b << " of row " << y;
    }
  }
}

TEST(LocalBlockBinarizerNeonTest, TwinMatchesTheReferenceOnFramesOfAwkwardSizes) {
  std::mt19937 rng(21);
  // Widths with 5 … 80 whole blocks, with and without a partial block, and
  // block counts around the twin's groups of 8 and 16.
  const int widths[] = {40, 41, 47, 48, 55, 56, 63, 64, 65, 72, 79, 129, 136, 641};
  const int heights[] = {40, 41, 47, 63, 65, 129};
  for (int width : widths) {
    for (int height : heights) {
      for (int kind = 0; kind < kKinds; ++kind) {
        std::vector<uint8_t> frame = Frame(width, height, kind, rng);
        ExpectSameImage(&frame, width, height,
                        std::to_string(width) + " x " + std::to_string(height) + ", " +
                            KindName(kind));
      }
    }
  }
}

TEST(LocalBlockBinarizerNeonTest, TwinMatchesTheReferenceOnCameraFrames) {
  struct Case {
    std::vector<std::string> modules;
    std::string name;
    int width, height;
    double module_px, angle, blur, noise, falloff;
  };
  std::vector<Case> cases;
  const vistrel_test::TwodFixture& qr = vistrel_test::TwodFixtures("qrcode").front();
  const vistrel_test::TwodFixture& dm = vistrel_test::TwodFixtures("datamatrix").back();
  cases.push_back({qr.modules, qr.name, 640, 480, 4.0, 0.0, 0.6, 2.0, 0.0});
  cases.push_back({qr.modules, qr.name, 641, 479, 2.5, 17.0, 1.0, 5.0, 0.4});
  cases.push_back({dm.modules, dm.name, 640, 480, 5.0, 0.0, 0.6, 2.0, 0.0});
  cases.push_back({dm.modules, dm.name, 333, 257, 3.0, -25.0, 1.2, 6.0, 0.5});
  const vistrel_test::OnedFixture& ean = vistrel_test::OnedFixtureNamed("ean13_4006381333931");
  cases.push_back({{ean.modules}, ean.name, 400, 300, 2.0, 5.0, 0.8, 3.0, 0.3});
  for (const Case& c : cases) {
    vistrel_test::SynthParams p;
    p.width = c.width;
    p.height = c.height;
    p.module_px = c.module_px;
    p.angle_deg = c.angle;
    p.blur_sigma = c.blur;
    p.noise_sigma = c.noise;
    p.light_falloff = c.falloff;
    p.quiet_modules = 4;
    std::vector<uint8_t> frame = vistrel_test::SynthFrame(c.modules, p);
    ExpectSameImage(&frame, c.width, c.height, c.name);
  }
  vistrel_test::SynthParams clutter;
  clutter.blur_sigma = 0.6;
  clutter.noise_sigma = 2.0;
  std::vector<uint8_t> frame = vistrel_test::ClutterFrame(clutter);
  ExpectSameImage(&frame, clutter.width, clutter.height, "clutter");
}

TEST(LocalBlockBinarizerNeonTest, TwinRefusesWhatTheReferenceRefuses) {
  std::vector<uint8_t> pixels(1000 * 40, 128);
  for (const auto& size : {std::pair<int, int>{39, 1000}, {1000, 39}, {39, 39}}) {
    Pix grey{8, size.first, size.second, size.first, pixels.data()};
    EXPECT_EQ(BinarizeNEON(&grey), nullptr) << size.first << " x " << size.second;
  }
  EXPECT_EQ(BinarizeNEON(nullptr), nullptr);
  Pix empty{8, 640, 480, 640, nullptr};
  EXPECT_EQ(BinarizeNEON(&empty), nullptr);
}

}  // namespace
}  // namespace quillon
