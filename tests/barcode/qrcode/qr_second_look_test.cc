// The recognizer's second look for QR Codes, on frames where the finder
// search with its single choice of three patterns finds nothing that
// decodes: large, turned, defocused frames, a finder-like square beside the
// symbol, a finder pattern lost to uneven light, a large version that no
// single transform fits, and a symbol seen in a mirror.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/local_block_binarizer.h"
#include "barcode/pix.h"
#include "barcode/qrcode/qrcode_reader.h"
#include "barcode/qrcode/second_look.h"
#include "barcode/quillon.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace {

using vistrel_test::SynthFrame;
using vistrel_test::SynthParams;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtureNamed;

// What the fixed passes alone make of the frame: the block binarizer and the
// QR Code reader.
std::string FirstPass(std::vector<uint8_t>* frame, int width, int height) {
  Pix grey{8, width, height, width, frame->data()};
  Pix* binary = LocalBlockBinarizer::Binarize(&grey);
  Result result;
  if (binary != nullptr) QrcodeReader::Decode(binary, &result);
  LocalBlockBinarizer::FreePix(binary);
  return result.text;
}

std::string Recognized(std::vector<uint8_t>* frame, int width, int height) {
  Result result;
  Quillon::Recognize(width, height, frame->data(), &result);
  return result.text;
}

// The module rows with a margin of light modules, and a finder pattern (7 × 7
// ring and centre) drawn in the margin beside the symbol's middle, gap
// modules away from it.
std::vector<std::string> WithDecoy(const TwodFixture& f, int gap) {
  const int margin = gap + 7 + 2;
  const int n = f.columns + 2 * margin;
  std::vector<std::string> rows(n, std::string(n, '0'));
  for (int y = 0; y < f.rows; ++y) rows[y + margin].replace(margin, f.columns, f.modules[y]);
  const int top = margin + f.rows / 2 - 3;
  const int left = margin + f.columns + gap;
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool ring = y == 0 || y == 6 || x == 0 || x == 6;
      const bool centre = y >= 2 && y <= 4 && x >= 2 && x <= 4;
      rows[top + y][left + x] = ring || centre ? '1' : '0';
    }
  }
  return rows;
}

// The module rows as seen in a mirror: rows and columns swapped.
std::vector<std::string> Mirrored(const std::vector<std::string>& rows) {
  std::vector<std::string> out(rows[0].size(), std::string(rows.size(), '0'));
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) out[x][y] = rows[y][x];
  }
  return out;
}

TEST(QrSecondLookTest, ReadsWhatTheFirstPassMisses) {
  struct Case {
    const char* name;
    const char* fixture;
    int width, height;
    double module_px, angle, blur;
    int decoy_gap;  // modules between the symbol and a finder-like square, 0 none
    double x, y, perspective, falloff;
    int ink, paper;
    // A light label ending `quiet` modules past the symbol, on a `surround`
    // grey; a symbol seen in a mirror (printed on the back of a clear label,
    // or in a front camera's mirrored picture), whose grid reads right only
    // with rows and columns swapped.
    int quiet = 4;
    int surround = 120;
    bool mirrored = false;
  } cases[] = {
      {"a large frame, turned and out of focus", "qr_v03_Q_byte", 1000, 1333, 8.0, 35, 2.0, 0, -1,
       -1, 0, 0.2, 35, 215},
      {"a large frame, large modules, turned and out of focus", "qr_v05_L_numeric", 1000, 1333,
       12.0, 35, 2.0, 0, -1, -1, 0, 0.2, 35, 215},
      {"a finder-like square beside it", "qr_v03_Q_byte", 640, 480, 4.0, 8, 0.8, 3, -1, -1, 0, 0.2,
       35, 215},
      {"a finder-like square beside it, turned", "qr_v02_M_alphanumeric", 640, 480, 4.5, 61, 0.8, 2,
       -1, -1, 0, 0.2, 35, 215},
      {"off centre in falling light: one finder pattern lost", "qr_v06_M_alphanumeric", 640, 480,
       2.79, -2.4, 0.82, 0, 142, 312, 0, 0.45, 100, 210},
      {"a large version, slanted", "qr_v19_Q_byte", 640, 480, 3.3, 80, 1.0, 0, 330, 240, -0.1, 0.3,
       120, 200},
      {"a large version, slanted the other way", "qr_v21_L_numeric", 640, 480, 3.3, 80, 1.0, 0, 330,
       240, 0.1, 0.3, 120, 200},
      {"mirrored", "qr_v03_Q_byte", 640, 480, 4.0, 0, 0.8, 0, -1, -1, 0, 0.2, 35, 215, 4, 120,
       true},
      {"mirrored, turned a quarter, at the edge of a light label", "qr_v04_H_mixed", 640, 480, 4.8,
       91, 1.0, 0, -1, -1, 0, 0.2, 35, 215, 2, 45, true},
      {"mirrored, turned, at the edge of a light label", "qr_v06_M_alphanumeric", 640, 480, 4.0, 23,
       0.9, 0, -1, -1, 0, 0.2, 35, 215, 1, 45, true},
      {"mirrored, a large version", "qr_v10_M_alphanumeric", 640, 480, 3.0, 7, 0.8, 0, -1, -1, 0,
       0.2, 35, 215, 4, 120, true},
  };
  int first_pass_missed = 0;
  for (const Case& c : cases) {
    const TwodFixture& f = TwodFixtureNamed(c.fixture);
    SynthParams p;
    p.width = c.width;
    p.height = c.height;
    p.module_px = c.module_px;
    p.angle_deg = c.angle;
    p.quiet_modules = c.quiet;
    p.background = c.surround;
    p.blur_sigma = c.blur;
    p.noise_sigma = 3;
    p.center_x = c.x;
    p.center_y = c.y;
    p.perspective = c.perspective;
    p.light_falloff = c.falloff;
    p.dark = c.ink;
    p.light = c.paper;
    std::vector<std::string> rows = c.decoy_gap > 0 ? WithDecoy(f, c.decoy_gap) : f.modules;
    std::vector<uint8_t> frame = SynthFrame(c.mirrored ? Mirrored(rows) : rows, p);
    if (FirstPass(&frame, p.width, p.height).empty()) {
      ++first_pass_missed;
    } else {
      ADD_FAILURE() << c.name << ": the first pass reads it";
    }
    EXPECT_EQ(Recognized(&frame, p.width, p.height), f.text) << c.name;
  }
  EXPECT_EQ(first_pass_missed, static_cast<int>(sizeof(cases) / sizeof(cases[0])));
}

TEST(QrSecondLookTest, SmallFramesAndNoSymbolGiveNothing) {
  for (int side : {1, 7, 39, 40, 41, 480}) {
    std::vector<uint8_t> flat(static_cast<size_t>(side) * side, 128);
    Pix grey{8, side, side, side, flat.data()};
    Pix* binary = LocalBlockBinarizer::Binarize(&grey);
    Result result;
    QrcodeSecondLook::Decode(grey, binary, &result);
    LocalBlockBinarizer::FreePix(binary);
    EXPECT_TRUE(result.text.empty()) << side;
  }
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SynthParams p;
    p.width = 960;
    p.height = 720;
    p.seed = seed;
    p.noise_sigma = 3;
    std::vector<uint8_t> frame = vistrel_test::ClutterFrame(p);
    Pix grey{8, p.width, p.height, p.width, frame.data()};
    Pix* binary = LocalBlockBinarizer::Binarize(&grey);
    Result result;
    QrcodeSecondLook::Decode(grey, binary, &result);
    LocalBlockBinarizer::FreePix(binary);
    EXPECT_TRUE(result.text.empty()) << "seed " << seed << " read " << result.text;
  }
}

}  // namespace
}  // namespace quillon
