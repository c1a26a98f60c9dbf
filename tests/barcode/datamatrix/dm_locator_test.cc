// The Data Matrix locator on generated frames of the kinds it must reach:
// any rotation, small modules, a metal rim beside the symbol without a
// light margin, defocus, perspective, low contrast and light ink on a dark
// face; and on frames without a symbol, where it must report nothing.
#include "barcode/datamatrix/dm_locator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "barcode/quillon.h"
#include "support/dm_scene.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace {

using vistrel_test::DmSceneFrame;
using vistrel_test::DmSceneParams;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtureNamed;

Result Locate(std::vector<uint8_t> frame, int width, int height) {
  Pix grey{8, width, height, width, frame.data()};
  Result result;
  DataMatrixLocator::Decode(grey, nullptr, &result);
  return result;
}

Result Recognize(std::vector<uint8_t> frame, int width, int height) {
  Result result;
  Quillon::Recognize(width, height, frame.data(), &result);
  return result;
}

std::string Describe(const DmSceneParams& p) {
  return "module " + std::to_string(p.module_px) + " angle " + std::to_string(p.angle_deg) +
         " perspective " + std::to_string(p.perspective) + " blur " +
         std::to_string(p.blur_sigma) + " ink " + std::to_string(p.ink) + " face " +
         std::to_string(p.face);
}

// Symbols turned through the full circle on a puck whose rim passes a
// module from their corners: a 14 x 14 in focus, and an 18 x 18 at four
// pixels a module under strong defocus, where the lone timing modules
// wash out.
TEST(DmLocatorTest, ReadsAtEveryRotation) {
  struct Case {
    const char* name;
    double module_px, blur;
  };
  const Case cases[] = {{"dm_14x14_ascii", 5, 0.8}, {"dm_18x18_ascii", 4, 1.5}};
  for (const Case& c : cases) {
    const TwodFixture& f = TwodFixtureNamed(c.name);
    for (int angle = 0; angle < 360; angle += 10) {
      DmSceneParams p;
      p.width = p.height = 160;
      p.module_px = c.module_px;
      p.blur_sigma = c.blur;
      p.angle_deg = angle + 3;
      p.seed = static_cast<uint32_t>(angle + 1);
      const Result r = Locate(DmSceneFrame(f.modules, p), p.width, p.height);
      EXPECT_EQ(r.text, f.text) << c.name << " " << Describe(p);
      EXPECT_EQ(r.format, DATA_MATRIX) << c.name << " " << Describe(p);
      EXPECT_EQ(r.points.size(), 4u) << c.name << " " << Describe(p);
    }
  }
}

// Small symbols at four to six pixels a module, and a rim that nearly
// touches the symbol's corners.
TEST(DmLocatorTest, ReadsSmallModulesBesideTheRim) {
  const TwodFixture& f = TwodFixtureNamed("dm_14x14_ascii_upper");
  const double modules[] = {4.0, 4.5, 5.0, 6.0};
  const double angles[] = {7, 33, 71, 118, 200, 287};
  int k = 0;
  for (double m : modules)
    for (double a : angles) {
      DmSceneParams p;
      p.width = p.height = 150;
      p.module_px = m;
      p.angle_deg = a;
      p.rim_gap_modules = 0.4 + 0.2 * (k % 4);
      p.seed = static_cast<uint32_t>(++k);
      EXPECT_EQ(Locate(DmSceneFrame(f.modules, p), p.width, p.height).text, f.text)
          << Describe(p) << " gap " << p.rim_gap_modules;
    }
}

// Small symbols in a full camera frame, which the locator searches at half
// size first: at four pixels a module they keep only two there.
TEST(DmLocatorTest, ReadsSmallSymbolsInLargeFrames) {
  const char* names[] = {"dm_14x14_ascii", "dm_12x12_ascii"};
  int k = 0;
  for (const char* name : names)
    for (double angle : {12.0, 100.0, 215.0, 333.0}) {
      const TwodFixture& f = TwodFixtureNamed(name);
      DmSceneParams p;
      p.width = 640;
      p.height = 480;
      p.module_px = 4 + 0.5 * (k % 3);
      p.angle_deg = angle;
      p.center_x = 200 + 90 * (k % 4);
      p.center_y = 160 + 50 * (k % 3);
      p.blur_sigma = 1.0;
      p.seed = static_cast<uint32_t>(++k);
      EXPECT_EQ(Locate(DmSceneFrame(f.modules, p), p.width, p.height).text, f.text)
          << name << " " << Describe(p);
    }
}

// Smaller still: at three to three and a half pixels a module a symbol
// keeps under two at half size, and the locator reads it only from its
// closer look at full size around the L it fitted there.
TEST(DmLocatorTest, ReadsTinySymbolsInLargeFramesFromACloserLook) {
  struct Case {
    const char* name;
    double module_px, blur;
    int ink;
    double angle, x, y;
    uint32_t seed;
  };
  const Case cases[] = {{"dm_12x12_ascii", 3.0, 0.8, 45, 12, 380, 160, 91},
                        {"dm_18x18_ascii", 3.5, 1.4, 90, 100, 380, 210, 215},
                        {"dm_18x18_ascii", 3.5, 1.4, 90, 215, 470, 260, 216}};
  for (const Case& c : cases) {
    const TwodFixture& f = TwodFixtureNamed(c.name);
    DmSceneParams p;
    p.width = 640;
    p.height = 480;
    p.module_px = c.module_px;
    p.blur_sigma = c.blur;
    p.ink = c.ink;
    p.angle_deg = c.angle;
    p.center_x = c.x;
    p.center_y = c.y;
    p.noise_sigma = 4;
    p.seed = c.seed;
    EXPECT_EQ(Locate(DmSceneFrame(f.modules, p), p.width, p.height).text, f.text)
        << c.name << " " << Describe(p);
  }
}

// Every square size up to 26 x 26, some larger ones, and the rectangles.
TEST(DmLocatorTest, ReadsSymbolSizes) {
  const char* names[] = {"dm_10x10_ascii", "dm_12x12_ascii", "dm_16x16_c40",  "dm_18x18_base256",
                         "dm_20x20_ascii", "dm_22x22_ascii", "dm_24x24_ascii", "dm_26x26_ascii",
                         "dm_32x32_ascii", "dm_44x44_ascii", "dm_8x18_ascii",  "dm_8x32_ascii",
                         "dm_12x26_ascii", "dm_12x36_ascii", "dm_16x36_ascii", "dm_16x48_ascii"};
  int k = 0;
  for (const char* name : names) {
    const TwodFixture& f = TwodFixtureNamed(name);
    DmSceneParams p;
    p.width = 320;
    p.height = 240;
    const int longest = std::max(f.columns, f.rows);
    p.module_px = std::max(2.5, std::min(5.0, 200.0 / longest));
    p.angle_deg = (23 + 41 * k++) % 360;
    p.seed = static_cast<uint32_t>(k);
    EXPECT_EQ(Locate(DmSceneFrame(f.modules, p), p.width, p.height).text, f.text)
        << name << " " << Describe(p);
  }
}

// Defocus, keystone, low contrast, noise, light modules on a dark face.
TEST(DmLocatorTest, ReadsDegradedFrames) {
  struct Case {
    const char* what;
    double blur, perspective, noise;
    int ink, face, tray;
  };
  const Case cases[] = {
      {"defocus", 1.3, 0, 2, 45, 165, 70},       {"strong defocus", 1.7, 0, 2, 40, 180, 70},
      {"keystone", 0.8, 0.15, 2, 45, 165, 70},   {"strong keystone", 0.8, 0.25, 2, 45, 165, 70},
      {"low contrast", 0.8, 0, 2, 115, 160, 90}, {"grey on grey", 1.0, 0.1, 2, 95, 130, 70},
      {"noise", 0.8, 0, 7, 45, 165, 70},         {"light on dark", 0.8, 0, 2, 200, 70, 40},
      {"light on dark, keystone", 1.0, 0.15, 3, 190, 60, 120},
  };
  const char* names[] = {"dm_14x14_ascii", "dm_16x16_text", "dm_12x26_ascii"};
  int k = 0;
  for (const Case& c : cases)
    for (const char* name : names) {
      const TwodFixture& f = TwodFixtureNamed(name);
      DmSceneParams p;
      p.width = p.height = 200;
      p.module_px = 5;
      p.angle_deg = (17 + 67 * k++) % 360;
      p.blur_sigma = c.blur;
      p.perspective = c.perspective;
      p.noise_sigma = c.noise;
      p.ink = c.ink;
      p.face = c.face;
      p.tray = c.tray;
      p.seed = static_cast<uint32_t>(k);
      EXPECT_EQ(Locate(DmSceneFrame(f.modules, p), p.width, p.height).text, f.text)
          << c.what << " " << name << " " << Describe(p);
    }
}

// The whole recognizer on printed symbols turned a little, with a light
// margin and mild blur: the first tier misses many of them.
TEST(DmLocatorTest, RecognizerReadsTurnedPrintedSymbols) {
  const char* names[] = {"dm_14x14_ascii", "dm_18x18_ascii", "dm_24x24_ascii", "dm_16x36_ascii"};
  int k = 0;
  for (const char* name : names)
    for (double angle : {10.0, 14.0, 20.0, -12.0}) {
      const TwodFixture& f = TwodFixtureNamed(name);
      vistrel_test::SynthParams p;
      p.width = 320;
      p.height = 240;
      p.module_px = 3;
      p.angle_deg = angle;
      p.quiet_modules = 2;
      p.blur_sigma = 0.7;
      p.noise_sigma = 2;
      p.seed = static_cast<uint32_t>(++k);
      const Result r = Recognize(vistrel_test::SynthFrame(f.modules, p), p.width, p.height);
      EXPECT_EQ(r.text, f.text) << name << " angle " << angle;
      EXPECT_EQ(r.format, DATA_MATRIX) << name << " angle " << angle;
    }
}

// Clutter and textured scenes (checkerboards, stripes, random blocks, solid
// L-shaped bars) hold no symbol: nothing is reported.
TEST(DmLocatorTest, ReportsNothingWithoutSymbol) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    vistrel_test::SynthParams p;
    p.seed = seed;
    p.blur_sigma = 0.8;
    p.noise_sigma = 3;
    EXPECT_EQ(Locate(vistrel_test::ClutterFrame(p), p.width, p.height).text, "")
        << "clutter seed " << seed;
    EXPECT_EQ(Locate(vistrel_test::TexturedFrame(640, 480, seed), 640, 480).text, "")
        << "texture seed " << seed;
  }
  // A puck with its rim and marks but a blank face.
  DmSceneParams p;
  p.width = p.height = 160;
  const std::vector<std::string> blank(14, std::string(14, '0'));
  EXPECT_EQ(Locate(DmSceneFrame(blank, p), p.width, p.height).text, "");
}

// Tiny and odd frames, blank, noisy or cut through a symbol: every read
// stays inside the frame, and what is reported is right.
TEST(DmLocatorTest, HandlesAnyFrameSize) {
  const TwodFixture& f = TwodFixtureNamed("dm_10x10_ascii");
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {13, 13}, {14, 14}, {17, 31},
                          {39, 39}, {40, 40}, {41, 40}, {64, 3}, {3, 64}, {57, 45}};
  std::mt19937 rng(5);
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    std::vector<uint8_t> noise(static_cast<size_t>(w) * h);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(rng() & 0xff);
    EXPECT_EQ(Locate(noise, w, h).text, "") << w << "x" << h;
    EXPECT_EQ(Recognize(noise, w, h).text, "") << w << "x" << h;
    DmSceneParams p;
    p.width = w;
    p.height = h;
    p.module_px = 3;
    p.angle_deg = 30;
    p.center_x = w * 0.7;
    p.center_y = h * 0.4;
    const std::vector<uint8_t> cut = DmSceneFrame(f.modules, p);
    const std::string text = Locate(cut, w, h).text;
    EXPECT_TRUE(text.empty() || text == f.text) << w << "x" << h << " read " << text;
  }
}

// Calls on several threads at once give the same results as one by one.
TEST(DmLocatorTest, ThreadsGiveTheSameResults) {
  const TwodFixture& f = TwodFixtureNamed("dm_14x14_ascii");
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 4; ++i) {
    DmSceneParams p;
    p.width = p.height = 150;
    p.angle_deg = 40 + 80 * i;
    p.seed = static_cast<uint32_t>(i + 1);
    frames.push_back(DmSceneFrame(f.modules, p));
  }
  std::vector<std::string> texts(frames.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < frames.size(); ++i)
    threads.emplace_back([&, i] { texts[i] = Locate(frames[i], 150, 150).text; });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(texts[i], f.text) << "frame " << i;
}

}  // namespace
}  // namespace quillon
