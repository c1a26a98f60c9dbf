// Scan lines through a frame: bilinear samples inside the frame only, edges
// at their sub-pixel places, the readings of a blurred line, and thin
// blurred bars measured by their ink.
#include "barcode/sweep/scan_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "barcode/image_row.h"
#include "barcode/pix.h"
#include "barcode/sweep/line_decoder.h"
#include "barcode/sweep/run_snap.h"
#include "support/label_scene.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

const double kPi = 3.14159265358979323846;

// A tilted, blurred symbol; the line through its centre across the bars.
struct Scene {
  std::vector<uint8_t> frame;
  vistrel_test::LabelParams p;
};

Scene TiltedSymbol(const std::string& modules, double module_px, double blur) {
  Scene s;
  s.p.width = 400;
  s.p.height = 300;
  s.p.module_px = module_px;
  s.p.angle_deg = 27;
  s.p.bar_px = 60;
  s.p.blur_sigma = blur;
  s.p.noise_sigma = 2;
  s.frame = vistrel_test::LabelScene(modules, s.p);
  return s;
}

bool SampleAcross(const Scene& s, ScanLine* line) {
  Pix grey{8, s.p.width, s.p.height, s.p.width, const_cast<uint8_t*>(s.frame.data())};
  const double t = s.p.angle_deg * kPi / 180.0;
  return line->Sample(grey, s.p.width / 2.0f, s.p.height / 2.0f, static_cast<float>(std::cos(t)),
                      static_cast<float>(-std::sin(t)), -190, 190, 0.5f, 2048);
}

TEST(ScanLineTest, EdgesFallOnTheModuleBoundaries) {
  const vistrel_test::OnedFixture& f = vistrel_test::OnedFixtureNamed("itf_14");
  const Scene s = TiltedSymbol(f.modules, 2.5, 0.6);
  ScanLine line;
  ASSERT_TRUE(SampleAcross(s, &line));
  ImageRow row;
  ASSERT_TRUE(line.Binarize(&row));
  // Symbol elements: the runs from the first bar after the widest white.
  const std::vector<int> widths = vistrel_test::WidthsFromModules(f.modules, 1);
  ASSERT_GE(row.runs.size(), widths.size() + 2);
  // Units per module: 8 per sample, 2 samples per pixel.
  const double unit = 2.5 * 2 * kUnitsPerSample;
  size_t first = 0;
  for (size_t k = 1; k + widths.size() < row.runs.size(); k += 2) {
    if (row.runs[k - 1] > 8 * unit) {
      first = k;
      break;
    }
  }
  ASSERT_GT(first, 0u);
  for (size_t k = 0; k < widths.size(); ++k) {
    EXPECT_NEAR(row.runs[first + k] / unit, widths[k], 0.3) << "element " << k;
  }
}

TEST(ScanLineTest, EveryReadingOfABlurredLineDecodes) {
  const vistrel_test::OnedFixture& f = vistrel_test::OnedFixtureNamed("ean13_9780201379624");
  const Scene s = TiltedSymbol(f.modules, 2.0, 0.8);
  ScanLine line;
  ASSERT_TRUE(SampleAcross(s, &line));
  for (int method = 0; method < 2; ++method) {
    ImageRow row;
    const bool ok = method == 0 ? line.Binarize(&row) : line.BinarizeByEnvelope(&row);
    ASSERT_TRUE(ok) << method;
    LineDecoder decoder;
    std::vector<LineSymbol> found;
    decoder.Decode(row, 12, &found);
    ASSERT_EQ(found.size(), 1u) << method;
    EXPECT_EQ(found[0].text, f.text) << method;
    // The symbol's ends map back to frame points f.modules.size() modules
    // apart.
    float x0, y0, x1, y1;
    line.PointAt(found[0].begin, &x0, &y0);
    line.PointAt(found[0].end, &x1, &y1);
    EXPECT_NEAR(std::hypot(x1 - x0, y1 - y0), f.modules.size() * 2.0, 2.0) << method;
  }
}

// Bars narrower than the blur come out of the edges about as wide as the
// blur, wide ones hardly wider; their ink still tells them apart, and the
// line reads once measured by it and snapped.
TEST(ScanLineTest, InkTellsThinBlurredBarsApart) {
  const vistrel_test::OnedFixture& f = vistrel_test::OnedFixtureNamed("code39_code39");
  const std::vector<int> modules = vistrel_test::WidthsFromModules(f.modules);
  const Scene s = TiltedSymbol(f.modules, 1.6, 1.0);
  ScanLine line;
  ASSERT_TRUE(SampleAcross(s, &line));
  ImageRow edges, ink;
  ASSERT_TRUE(line.Binarize(&edges));
  ASSERT_TRUE(line.BinarizeByInk(&ink));
  ASSERT_EQ(ink.runs.size(), edges.runs.size());
  // The symbol's bars: the runs after the first white one wider than ten
  // modules, in the fixture's order.
  size_t first = 0;
  for (size_t k = 1; k + modules.size() < ink.runs.size(); k += 2) {
    if (ink.runs[k - 1] > 6 * 1.6 * 2 * kUnitsPerSample) {
      first = k;
      break;
    }
  }
  ASSERT_GT(first, 0u) << ink.runs.size() << " runs for " << modules.size() << " elements";
  // The widest narrow bar against the narrowest wide one, by each measure.
  auto separation = [&](const ImageRow& row) {
    int narrow = 0, wide = 1 << 30;
    for (size_t k = 0; k < modules.size(); k += 2) {
      const int w = row.runs[first + k];
      if (modules[k] == 1) narrow = std::max(narrow, w);
      else wide = std::min(wide, w);
    }
    return static_cast<double>(wide) / narrow;
  };
  EXPECT_GT(separation(ink), 1.2);
  EXPECT_GT(separation(ink), separation(edges) + 0.2);
  ImageRow snapped;
  SnapRuns(ink, &snapped);
  LineDecoder decoder;
  std::vector<LineSymbol> found;
  decoder.Decode(snapped, 12, &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, f.text);
}

TEST(ScanLineTest, SamplesOnlyInsideTheFrame) {
  std::vector<uint8_t> frame(50 * 30, 200);
  Pix grey{8, 50, 30, 50, frame.data()};
  ScanLine line;
  // A line that starts and ends far outside: only its part inside is
  // sampled, and a line wholly outside gives nothing.
  ASSERT_TRUE(line.Sample(grey, 25, 15, 0.6f, 0.8f, -1000, 1000, 0.5f, 2048));
  EXPECT_LE(line.samples(), 2 * 36 + 2);
  float x, y;
  line.PointAt(0, &x, &y);
  EXPECT_GE(x, 0.0f);
  EXPECT_GE(y, 0.0f);
  line.PointAt((line.samples() - 1) * kUnitsPerSample, &x, &y);
  EXPECT_LE(x, 49.0f);
  EXPECT_LE(y, 29.0f);
  EXPECT_FALSE(line.Sample(grey, -100, -100, 1, 0, 0, 50, 0.5f, 2048));
  EXPECT_FALSE(line.Sample(grey, 25, 15, 1, 0, 0, 3, 0.5f, 2048));
}

}  // namespace
}  // namespace quillon
