// The locator's side fit around rough rectangles: symbols from the encoder
// fit under defocus, tilt and perspective with the rectangle askew, while
// printed letters, whose outlines have straight neighbouring
// sides as a symbol's L does but whose other sides do not alternate, are
// turned away before the fine fit.
#include "barcode/datamatrix/dm_locator_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/dm_scene.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace datamatrix {
namespace {

using vistrel_test::DmSceneFrame;
using vistrel_test::DmSceneParams;
using vistrel_test::TwodFixtureNamed;

const double kPi = 3.14159265358979323846;

// A clockwise rectangle of half-sizes (hw, hh) around (cx, cy), turned
// counter-clockwise on screen by `angle_deg` as the scene turns its symbol.
Quad Turned(double cx, double cy, double hw, double hh, double angle_deg) {
  const double a = -angle_deg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
  const double local[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  Quad q;
  for (int i = 0; i < 4; ++i) {
    q.corner[i].x = static_cast<float>(cx + ca * local[i][0] - sa * local[i][1]);
    q.corner[i].y = static_cast<float>(cy + sa * local[i][0] + ca * local[i][1]);
  }
  return q;
}

TEST(DmLocatorEdgesTest, FitsSymbolsAroundRoughRectangles) {
  struct Case {
    const char* name;
    double module_px, angle, perspective, blur, askew;
  };
  // The smallest square, the rectangles with eight and twelve rows (their
  // short timing side holds three and five dark modules), under defocus,
  // keystone and a rough rectangle turned off the symbol.
  const Case cases[] = {
      {"dm_10x10_ascii", 4, 0, 0, 1.2, 0},       {"dm_10x10_ascii", 4, 23, 0.15, 1.0, 2},
      {"dm_8x18_ascii", 3, 8, 0, 1.2, -2},       {"dm_8x18_ascii", 4, 140, 0.2, 1.4, 1.5},
      {"dm_8x32_ascii", 3.5, 200, 0.15, 1.3, 2}, {"dm_12x26_ascii", 3, 290, 0.2, 1.2, -1.5},
      {"dm_18x18_ascii", 4, 61, 0.25, 1.5, 2},
  };
  for (const Case& c : cases) {
    const auto& f = TwodFixtureNamed(c.name);
    DmSceneParams p;
    p.width = p.height = 240;
    p.module_px = c.module_px;
    p.angle_deg = c.angle;
    p.perspective = c.perspective;
    p.blur_sigma = c.blur;
    p.noise_sigma = 3;
    std::vector<uint8_t> frame = DmSceneFrame(f.modules, p);
    const Pix grey{8, p.width, p.height, p.width, frame.data()};
    // The rectangle around the symbol's wider bottom side, a little out.
    const double hw = f.columns * c.module_px / 2 + 2.5;
    const double hh = f.modules.size() * c.module_px / 2 + 2.5;
    const Quad rough = Turned(p.width / 2.0, p.height / 2.0, hw, hh, c.angle + c.askew);
    FittedQuad fitted;
    EXPECT_TRUE(LocatorEdges::Fit(grey, rough, true, &fitted))
        << c.name << " angle " << c.angle << " perspective " << c.perspective << " blur "
        << c.blur << " askew " << c.askew;
  }
}

// Strokes on paper: each rectangle is x, y, width, height in pixels; a
// pixel takes the largest share of it any stroke covers, then a [1 2 1]
// blur runs along rows and along columns.
struct Stroke {
  double x, y, w, h;
};

double Overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

std::vector<uint8_t> Print(const std::vector<Stroke>& strokes, int width, int height) {
  const size_t n = static_cast<size_t>(width) * height;
  std::vector<double> ink(n, 0), along(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i % width), y = static_cast<double>(i / width);
    for (const Stroke& st : strokes)
      ink[i] = std::max(ink[i], Overlap(x, x + 1, st.x, st.x + st.w) *
                                    Overlap(y, y + 1, st.y, st.y + st.h));
  }
  auto at = [&](const std::vector<double>& v, int x, int y) {
    x = std::min(std::max(x, 0), width - 1);
    y = std::min(std::max(y, 0), height - 1);
    return v[static_cast<size_t>(y) * width + x];
  };
  for (size_t i = 0; i < n; ++i) {
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    along[i] = (at(ink, x - 1, y) + 2 * at(ink, x, y) + at(ink, x + 1, y)) / 4;
  }
  std::vector<uint8_t> frame(n);
  for (size_t i = 0; i < n; ++i) {
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    const double v = (at(along, x, y - 1) + 2 * at(along, x, y) + at(along, x, y + 1)) / 4;
    frame[i] = static_cast<uint8_t>(std::lround(205 - 165 * v));
  }
  return frame;
}

TEST(DmLocatorEdgesTest, TurnsAwayLettersAndWords) {
  // Letters with a solid L and a straight third or fourth side, which the
  // fine fit would take for a symbol's outline: E (stem, three arms), F,
  // and a frame open at one corner.
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
  };
  const double s = 4;  // stroke width
  const std::vector<Case> cases = {
      {"E", {{20, 20, s, 40}, {20, 20, 28, s}, {20, 38, 22, s}, {20, 56, 28, s}}},
      {"F", {{20, 20, s, 40}, {20, 20, 28, s}, {20, 38, 22, s}}},
      {"box", {{20, 20, s, 40}, {20, 56, 40, s}, {20, 20, 40, s}, {56, 20, s, 24}}},
  };
  const int width = 120, height = 80;
  for (const Case& c : cases) {
    std::vector<uint8_t> frame = Print(c.strokes, width, height);
    const Pix grey{8, width, height, width, frame.data()};
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Stroke& st : c.strokes) {
      x0 = std::min(x0, st.x);
      y0 = std::min(y0, st.y);
      x1 = std::max(x1, st.x + st.w);
      y1 = std::max(y1, st.y + st.h);
    }
    for (double askew : {0.0, 2.0}) {
      const Quad rough =
          Turned((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 + 2.5, (y1 - y0) / 2 + 2.5, askew);
      FittedQuad fitted;
      EXPECT_FALSE(LocatorEdges::Fit(grey, rough, true, &fitted)) << c.name << " askew " << askew;
    }
  }
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
