// The wider one-dimensional search on generated camera-like frames: zint's
// symbols tilted to any angle, on curved labels, under glare, in
// perspective, tiny and huge, over textured backgrounds; and frames without
// a symbol, which must give nothing.
#include "barcode/sweep/oned_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/pix.h"
#include "barcode/quillon.h"
#include "barcode/result.h"
#include "support/label_scene.h"
#include "support/synth_frame.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::LabelParams;
using vistrel_test::LabelScene;
using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtureNamed;

Result Sweep(std::vector<uint8_t>* frame, int width, int height) {
  Pix grey{8, width, height, width, frame->data()};
  Result result;
  OnedSweep::Decode(grey, &result);
  return result;
}

struct SceneCase {
  const char* name;
  const char* fixture;
  LabelParams params;
};

LabelParams Scene(double module_px, double angle) {
  LabelParams p;
  p.width = 480;
  p.height = 360;
  p.module_px = module_px;
  p.angle_deg = angle;
  p.bar_px = 70;
  p.texture = 0.5;
  p.noise_sigma = 3;
  p.blur_sigma = 0.5;
  return p;
}

LabelParams Wrapped(LabelParams p, double wrap) {
  p.wrap = wrap;
  return p;
}
LabelParams Bent(LabelParams p, double bend_px) {
  p.bend_px = bend_px;
  return p;
}
LabelParams Glare(LabelParams p, double at) {
  p.glare = 0.85;
  p.glare_x = at;
  return p;
}
LabelParams Keystone(LabelParams p, double perspective) {
  p.perspective = perspective;
  return p;
}
LabelParams Large(LabelParams p, double blur) {
  p.width = 1280;
  p.height = 960;
  p.bar_px = p.module_px * 40;
  p.blur_sigma = blur;
  return p;
}
LabelParams Textured(LabelParams p, bool stripes) {
  p.texture = 1.0;
  p.stripes = stripes;
  return p;
}

const SceneCase kScenes[] = {
    // Every symbology tilted 20-60 degrees.
    {"ean13 tilted 35", "ean13_4006381333931", Scene(2.0, 35)},
    {"upca tilted 50", "upca_012345678905", Scene(2.0, 50)},
    {"ean8 tilted 25", "ean8_96385074", Scene(2.2, 25)},
    {"upce tilted 40", "upce_01234565", Scene(2.2, 40)},
    {"code128 tilted 30", "code128_b_hello", Scene(1.6, 30)},
    {"code39 tilted 55", "code39_abcd", Scene(2.0, 55)},
    {"code93 tilted 45", "code93_test", Scene(1.8, 45)},
    {"itf tilted 20", "itf_14", Scene(1.8, 20)},
    {"codabar tilted 60", "codabar_a1234567b", Scene(1.6, 60)},
    // Any other angle, read either way round.
    {"ean13 at 137", "ean13_9780201379624", Scene(1.8, 137)},
    {"code128 at 212", "code128_c_digits", Scene(2.0, 212)},
    {"itf at 293", "itf_10", Scene(2.0, 293)},
    {"codabar at 161", "codabar_c40156d", Scene(1.8, 161)},
    // Curved labels: a can's wrap, bars bowed.
    {"ean13 wrapped on a can", "ean13_4006381333931", Wrapped(Scene(2.2, 28), 0.8)},
    {"code128 wrapped", "code128_abc_mixed", Wrapped(Scene(1.6, 75), 0.7)},
    {"upca bars bowed", "upca_012345678905", Bent(Scene(2.0, 42), 6)},
    // A specular patch over part of the bars.
    {"ean13 glare", "ean13_4006381333931", Glare(Scene(2.0, 33), 0.35)},
    {"code39 glare", "code39_code39", Glare(Scene(1.5, 18), 0.6)},
    // Keystone perspective.
    {"upca keystone", "upca_012345678905", Keystone(Scene(2.0, 47), 0.3)},
    {"codabar keystone", "codabar_a1234567b", Keystone(Scene(1.8, 24), 0.25)},
    // About a pixel a module on a large frame; bars many pixels wide.
    {"ean13 1.2px on 1280x960", "ean13_4006381333931", Large(Scene(1.2, 41), 0.3)},
    {"code128 1.2px on 1280x960", "code128_b_hello", Large(Scene(1.2, 143), 0.3)},
    {"ean8 8px on 1280x960", "ean8_96385074", Large(Scene(8.0, 31), 1.5)},
    {"code93 6px on 1280x960", "code93_test", Large(Scene(6.0, 118), 1.2)},
    // Strong mottled and striped backgrounds right up to the label.
    {"codabar on texture", "codabar_all", Textured(Scene(1.6, 8), false)},
    {"upce on stripes", "upce_04252614", Textured(Scene(2.0, 52), true)},
    {"code39 on stripes", "code39_digits", Textured(Scene(1.5, 3), true)},
};

class OnedSweepSceneTest : public ::testing::TestWithParam<SceneCase> {};

TEST_P(OnedSweepSceneTest, ReadsTheSymbol) {
  const SceneCase& c = GetParam();
  const OnedFixture& f = OnedFixtureNamed(c.fixture);
  std::vector<uint8_t> frame = LabelScene(f.modules, c.params);
  const Result r = Sweep(&frame, c.params.width, c.params.height);
  EXPECT_EQ(r.text, f.text) << c.name;
  EXPECT_STREQ(BarcodeFormatName(r.format), f.format.c_str()) << c.name;
}

std::string SceneName(const ::testing::TestParamInfo<SceneCase>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) {
    const char ch = *p;
    name += (std::isalnum(static_cast<unsigned char>(ch)) != 0) ? ch : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, OnedSweepSceneTest, ::testing::ValuesIn(kScenes), SceneName);

// The points are the ends of the symbol on each agreeing line, in frame
// coordinates: as far apart as the symbol is wide, centred on it, and the
// segment runs across the bars.
TEST(OnedSweepTest, PointsAreTheSymbolEndsInTheFrame) {
  const OnedFixture& f = OnedFixtureNamed("ean13_4006381333931");
  LabelParams p = Scene(2.0, 38);
  p.center_x = 260;
  p.center_y = 170;
  std::vector<uint8_t> frame = LabelScene(f.modules, p);
  const Result r = Sweep(&frame, p.width, p.height);
  ASSERT_EQ(r.text, f.text);
  ASSERT_GE(r.points.size(), 4u);
  ASSERT_EQ(r.points.size() % 2, 0u);
  const double width = f.modules.size() * p.module_px;
  const double t = p.angle_deg * 3.14159265358979 / 180.0;
  for (size_t k = 0; k < r.points.size(); k += 2) {
    const ResultPoint& a = r.points[k];
    const ResultPoint& b = r.points[k + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    EXPECT_NEAR(length, width, 0.05 * width) << "line " << k / 2;
    // Across the bars: the segment's direction is the scan direction
    // (cos t, -sin t) up to its sign.
    EXPECT_GT(std::fabs(dx * std::cos(t) - dy * std::sin(t)) / length, 0.99) << "line " << k / 2;
    const double mx = 0.5 * (a.x + b.x) - p.center_x;
    const double my = 0.5 * (a.y + b.y) - p.center_y;
    // The middle lies on the symbol's centre line along the bars.
    EXPECT_LT(std::fabs(mx * std::cos(t) - my * std::sin(t)), 0.05 * width) << "line " << k / 2;
    EXPECT_LT(std::fabs(mx * std::sin(t) + my * std::cos(t)), p.bar_px / 2) << "line " << k / 2;
  }
}

// The kind of frame the row pass misses: an upright Codabar label over a
// textured background that starts false symbols early on every row and
// pulls a row-wide threshold off; through the whole recognizer.
TEST(OnedSweepTest, RecognizerReadsLabelsOnTexturedBackgrounds) {
  const char* fixtures[] = {"codabar_a1234567b", "codabar_c40156d", "code39_abcd", "code93_test"};
  int seed = 40;
  for (const char* name : fixtures) {
    const OnedFixture& f = OnedFixtureNamed(name);
    LabelParams p;
    p.module_px = 2.0;
    p.angle_deg = 90;
    p.bar_px = 110;
    p.texture = 1.0;
    p.stripes = true;
    p.noise_sigma = 2;
    p.seed = ++seed;
    std::vector<uint8_t> frame = LabelScene(f.modules, p);
    Result r;
    Quillon::Recognize(p.width, p.height, frame.data(), &r);
    EXPECT_EQ(r.text, f.text) << name;
    EXPECT_STREQ(BarcodeFormatName(r.format), f.format.c_str()) << name;
  }
}

// Frames with no symbol: clutter, mottled and striped texture, a label of
// text-like strokes. Nothing may be reported.
TEST(OnedSweepTest, FramesWithoutASymbolGiveNothing) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    vistrel_test::SynthParams s;
    s.seed = seed;
    s.blur_sigma = 0.6;
    s.noise_sigma = 3;
    std::vector<uint8_t> clutter = vistrel_test::ClutterFrame(s);
    EXPECT_TRUE(Sweep(&clutter, s.width, s.height).text.empty()) << "clutter " << seed;
    for (int kind = 0; kind < 3; ++kind) {
      LabelParams p;
      p.width = 480;
      p.height = 360;
      p.seed = seed * 10 + kind;
      p.texture = 1.0;
      p.stripes = kind == 1;
      p.angle_deg = 23.0 * seed + 40 * kind;
      p.blur_sigma = 0.5;
      std::vector<uint8_t> frame = vistrel_test::EmptyScene(p, kind == 2);
      const Result r = Sweep(&frame, p.width, p.height);
      EXPECT_TRUE(r.text.empty()) << "scene " << seed << " kind " << kind << ": " << r.text;
      EXPECT_TRUE(r.points.empty());
    }
  }
}

// Frames of every awkward size, holding bars or noise, read nothing and
// touch nothing outside themselves.
TEST(OnedSweepTest, AnyFrameSizeRunsClean) {
  const int sizes[][2] = {{1, 1},  {1, 2},   {2, 1},   {2, 2},   {1, 480}, {640, 1},
                          {3, 17}, {17, 3},  {39, 39}, {40, 40}, {63, 65}, {333, 211},
                          {16, 16}, {33, 640}, {640, 33}};
  for (const auto& s : sizes) {
    const int w = s[0], h = s[1];
    for (int content = 0; content < 2; ++content) {
      // Exactly sized, so that a read past the end is caught by ASan.
      std::vector<uint8_t> frame(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const uint8_t bars = ((x + y / 2) / 3) % 2 == 0 ? 30 : 220;
          const uint8_t noise = static_cast<uint8_t>((x * 131 + y * 71 + x * y * 7) & 0xFF);
          frame[static_cast<size_t>(y) * w + x] = content == 0 ? bars : noise;
        }
      }
      const Result r = Sweep(&frame, w, h);
      EXPECT_TRUE(r.text.empty()) << w << "x" << h << " content " << content;
    }
  }
}

}  // namespace
}  // namespace quillon
