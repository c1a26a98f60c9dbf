// The recognizer's order of trial once two-dimensional symbols are in view:
// one-dimensional rows, then columns, then QR Code, then Data Matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "barcode/quillon.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::SynthFrame;
using vistrel_test::SynthParams;
using vistrel_test::TwodFixtureNamed;

Result Recognize(std::vector<uint8_t> frame, int width, int height) {
  Result result;
  Quillon::Recognize(width, height, frame.data(), &result);
  return result;
}

// White paper all over, so that two renderings can be laid on top of each
// other by keeping the darker pixel.
SynthParams Paper(double module_px, double cx, double cy) {
  SynthParams p;
  p.module_px = module_px;
  p.center_x = cx;
  p.center_y = cy;
  p.background = p.light;
  p.quiet_modules = 4;
  p.blur_sigma = 0.5;
  p.noise_sigma = 2;
  return p;
}

std::vector<uint8_t> Darker(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = std::min(a[i], b[i]);
  return out;
}

TEST(QuillonTwodTest, QrCodeIsReportedBeforeDataMatrix) {
  const auto& qr = TwodFixtureNamed("qr_v02_M_alphanumeric");
  const auto& dm = TwodFixtureNamed("dm_16x16_c40");
  const std::vector<uint8_t> qr_frame = SynthFrame(qr.modules, Paper(3, 110, 120));
  const std::vector<uint8_t> dm_frame = SynthFrame(dm.modules, Paper(4, 320, 240));
  // Each alone is read, so the pair shows the order of trial.
  const Result dm_alone = Recognize(dm_frame, 640, 480);
  ASSERT_EQ(dm_alone.text, dm.text);
  ASSERT_EQ(dm_alone.format, DATA_MATRIX);
  ASSERT_EQ(Recognize(qr_frame, 640, 480).text, qr.text);

  const Result both = Recognize(Darker(qr_frame, dm_frame), 640, 480);
  EXPECT_EQ(both.text, qr.text);
  EXPECT_EQ(both.format, QR_CODE);
  EXPECT_EQ(both.confidence, 5);
}

TEST(QuillonTwodTest, UprightCode128IsReportedBeforeQrCode) {
  const auto& code128 = vistrel_test::OnedFixtureNamed("code128_c_digits");
  const auto& qr = TwodFixtureNamed("qr_v02_M_alphanumeric");
  SynthParams bars = Paper(2.5, 500, 240);
  bars.angle_deg = 90;
  bars.quiet_modules = 10;
  const std::vector<uint8_t> bar_frame = SynthFrame({code128.modules}, bars);
  const std::vector<uint8_t> qr_frame = SynthFrame(qr.modules, Paper(3, 200, 240));
  ASSERT_EQ(Recognize(qr_frame, 640, 480).text, qr.text);

  const Result both = Recognize(Darker(bar_frame, qr_frame), 640, 480);
  EXPECT_EQ(both.text, code128.text);
  EXPECT_EQ(both.format, CODE_128);
}

// Frames below 40 pixels a side are not binarized for the two-dimensional
// readers; from 40 on they are.
TEST(QuillonTwodTest, NarrowFramesAreOnlyScannedForBars) {
  const auto& qr = TwodFixtureNamed("qr_v01_L_numeric");
  struct Case {
    int width;
    bool read;
  };
  for (const Case c : {Case{39, false}, Case{40, true}}) {
    // 1.5 pixels a module on a whole-pixel grid: the symbol fits both widths.
    SynthParams p = Paper(1.5, c.width / 2.0, 240);
    p.width = c.width;
    p.quiet_modules = 1;
    p.blur_sigma = 0;
    p.noise_sigma = 0;
    const Result r = Recognize(SynthFrame(qr.modules, p), c.width, 480);
    if (c.read) {
      EXPECT_EQ(r.text, qr.text) << "width " << c.width;
    } else {
      EXPECT_TRUE(r.text.empty()) << "width " << c.width << " read " << r.text;
      EXPECT_TRUE(r.points.empty()) << "width " << c.width;
    }
  }
}

}  // namespace
}  // namespace quillon
