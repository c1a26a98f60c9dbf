#include "barcode/datamatrix/detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "barcode/datamatrix/data_matrix_reader.h"
#include "barcode/datamatrix/decoder.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace datamatrix {
namespace {

using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtures;

// A white 1-bit image whose buffer is exactly stride * height bytes.
struct BitImage {
  BitImage(int w, int h) : bytes(static_cast<size_t>((w + 7) / 8) * h, 0) {
    pix = {1, w, h, (w + 7) / 8, bytes.data()};
  }
  BitImage(const BitImage& other) : bytes(other.bytes), pix(other.pix) { pix.data = bytes.data(); }
  BitImage& operator=(const BitImage& other) {
    bytes = other.bytes;
    pix = other.pix;
    pix.data = bytes.data();
    return *this;
  }
  void Set(int x, int y) { bytes[y * pix.stride + (x >> 3)] |= 0x80 >> (x & 7); }
  std::vector<unsigned char> bytes;
  Pix pix;
};

// A symbol drawn at `scale` pixels per module, turned clockwise (on screen)
// by `degrees` about its centre, which sits at the image centre.
struct Drawing {
  BitImage image{1, 1};
  float scale = 0;
  float cos_a = 1, sin_a = 0;
  float width = 0, height = 0;  // of the upright symbol, in pixels

  // Where the symbol's own point (u, v) (pixels from its top-left corner)
  // lands in the image.
  Point Map(float u, float v) const {
    const float du = u - width / 2, dv = v - height / 2;
    return {image.pix.width / 2.f + cos_a * du - sin_a * dv,
            image.pix.height / 2.f + sin_a * du + cos_a * dv};
  }
};

// Each image pixel takes the colour of the module under its centre. The
// image leaves at least `margin` modules of white all round and is never
// smaller than 48 x 48.
Drawing Draw(const std::vector<std::string>& modules, int scale, int margin, double degrees) {
  Drawing d;
  const int rows = static_cast<int>(modules.size());
  const int columns = static_cast<int>(modules[0].size());
  const double w = columns * scale, h = rows * scale;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const double box_w = std::fabs(c) * w + std::fabs(s) * h;
  const double box_h = std::fabs(s) * w + std::fabs(c) * h;
  const int iw = std::max(48, static_cast<int>(std::ceil(box_w - 1e-6)) + 2 * margin * scale);
  const int ih = std::max(48, static_cast<int>(std::ceil(box_h - 1e-6)) + 2 * margin * scale);
  d.image = BitImage(iw, ih);
  d.scale = static_cast<float>(scale);
  d.cos_a = static_cast<float>(c);
  d.sin_a = static_cast<float>(s);
  d.width = static_cast<float>(w);
  d.height = static_cast<float>(h);
  for (int y = 0; y < ih; ++y) {
    for (int x = 0; x < iw; ++x) {
      const double dx = x + 0.5 - iw / 2.0, dy = y + 0.5 - ih / 2.0;
      const double u = c * dx + s * dy + w / 2, v = -s * dx + c * dy + h / 2;
      if (u < 0 || v < 0 || u >= w || v >= h) continue;
      if (modules[static_cast<int>(v / scale)][static_cast<int>(u / scale)] == '1') {
        d.image.Set(x, y);
      }
    }
  }
  return d;
}

// The outer corners D, C, A, B of the drawn symbol, in the detector's order.
std::vector<Point> OuterCorners(const Drawing& d) {
  return {d.Map(d.width, d.height), d.Map(0, d.height), d.Map(0, 0), d.Map(d.width, 0)};
}

float Distance(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); }

const std::vector<TwodFixture>& Symbols() {
  const std::vector<TwodFixture>& all = TwodFixtures("datamatrix");
  EXPECT_FALSE(all.empty()) << "no Data Matrix fixtures";
  return all;
}

// The fixture with the fewest modules along its longer side.
const TwodFixture& Smallest() {
  const std::vector<TwodFixture>& all = Symbols();
  return *std::min_element(all.begin(), all.end(), [](const TwodFixture& a, const TwodFixture& b) {
    return std::max(a.columns, a.rows) < std::max(b.columns, b.rows);
  });
}

// True when the decoder reads the fixture's own grid: only then can a
// drawing of it be expected to give the fixture's text.
bool GridDecodes(const TwodFixture& f) {
  Result direct;
  Decoder::Decode(vistrel_test::GridFromFixture(f), f.columns, f.rows, &direct);
  return !direct.text.empty();
}

struct Drawn {
  int scale;
  double degrees;
};

// Draws every fixture as `how` says and checks detector and reader:
// module counts, the four corners near D, C, A, B, the fixture's text and,
// when `exact_grid`, the sampled grid.
void CheckAll(const std::vector<Drawn>& how, bool exact_grid) {
  int decoded = 0;
  for (const TwodFixture& f : Symbols()) {
    const bool readable = GridDecodes(f);
    for (const Drawn& h : how) {
      const std::string name = f.name + " at " + std::to_string(h.scale) + " px, " +
                               std::to_string(static_cast<int>(h.degrees)) + " degrees";
      Drawing d = Draw(f.modules, h.scale, 2, h.degrees);
      DetectorResult detected;
      ASSERT_TRUE(Detector::Detect(&d.image.pix, &detected)) << name;
      EXPECT_EQ(detected.columns, f.columns) << name;
      EXPECT_EQ(detected.rows, f.rows) << name;
      ASSERT_EQ(detected.points.size(), 4u) << name;
      const std::vector<Point> corners = OuterCorners(d);
      const char* labels[4] = {"D", "C", "A", "B"};
      for (int k = 0; k < 4; ++k) {
        EXPECT_LT(Distance(detected.points[k], corners[k]), 1.5f * h.scale)
            << name << ": corner " << labels[k] << " at " << detected.points[k].x << ", "
            << detected.points[k].y << ", want near " << corners[k].x << ", " << corners[k].y;
      }
      if (exact_grid && detected.columns == f.columns && detected.rows == f.rows) {
        EXPECT_EQ(detected.roundedBits, vistrel_test::GridFromFixture(f)) << name;
      }

      Result result;
      DataMatrixReader::Decode(&d.image.pix, &result);
      ASSERT_EQ(result.points.size(), 4u) << name;
      for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(result.points[k].x, detected.points[k].x) << name;
        EXPECT_FLOAT_EQ(result.points[k].y, detected.points[k].y) << name;
      }
      if (!readable) continue;  // the decoder's own tests cover it
      EXPECT_EQ(result.text, f.text) << name;
      EXPECT_EQ(result.format, BarcodeFormat::DATA_MATRIX) << name;
      ++decoded;
    }
  }
  EXPECT_GT(decoded, 0);
}

TEST(DmDetectorTest, CountTransitionsWalksTruncatedCoordinates) {
  BitImage image(8, 8);
  // Column 2: black on rows 0, 2, 4, 6; column 3 stays white.
  for (int y = 0; y < 8; y += 2) image.Set(2, y);
  // Row 7: black at x 1, 2, 5.
  image.Set(1, 7);
  image.Set(5, 7);
  struct Case {
    const char* name;
    Point from, to;
    int want;
  };
  const Case cases[] = {
      // x 2.9 is column 2 (not 3); rows 0..4, the end row excluded.
      {"column 2.9 down", {2.9f, 0}, {2.9f, 5}, 4},
      {"column 3 down", {3, 0}, {3, 5}, 0},
      {"column 2 up from row 6", {2, 6.99f}, {2, 0}, 5},
      // Row 7 from x 0: white, black 1..2, white 3..4, black 5, white 6.
      {"row 7", {0, 7}, {7, 7}, 4},
      {"row 7 from x -0.5", {-0.5f, 7}, {7, 7}, 4},
      {"single point", {2, 2}, {2, 2}, 0},
      {"from at x = width", {8, 7}, {0, 7}, -1},
      {"to at x = width", {0, 7}, {8, 7}, -1},
      {"to at y = height", {2, 0}, {2, 8}, -1},
      {"from at x = -1", {-1, 0}, {2, 0}, -1},
      {"not a number", {NAN, 0}, {2, 0}, -1},
      {"far away", {1e30f, 0}, {2, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Detector::CountTransitions(&image.pix, c.from, c.to), c.want) << c.name;
  }
}

TEST(DmDetectorTest, InsideImageAndRoundedDistance) {
  BitImage image(50, 60);
  EXPECT_TRUE(Detector::InsideImage(&image.pix, {0, 1}));
  EXPECT_FALSE(Detector::InsideImage(&image.pix, {10, 0}));
  EXPECT_TRUE(Detector::InsideImage(&image.pix, {49.9f, 59.9f}));
  EXPECT_FALSE(Detector::InsideImage(&image.pix, {50, 10}));
  EXPECT_FALSE(Detector::InsideImage(&image.pix, {10, 60}));
  EXPECT_FALSE(Detector::InsideImage(&image.pix, {-0.1f, 10}));
  EXPECT_FALSE(Detector::InsideImage(&image.pix, {NAN, 10}));

  EXPECT_EQ(Detector::RoundedDistance({0, 0}, {3, 4}), 5);
  EXPECT_EQ(Detector::RoundedDistance({1, 1}, {2.5f, 3}), 3);  // 2.5 rounds up
  EXPECT_EQ(Detector::RoundedDistance({0, 0}, {0.3f, 0.3f}), 0);
  EXPECT_EQ(Detector::RoundedDistance({10, 10}, {10, 3.6f}), 6);
}

TEST(DmDetectorTest, UprightSymbolsGiveTheirGrid) {
  bool saw_rectangle = false;
  for (const TwodFixture& f : Symbols()) saw_rectangle = saw_rectangle || f.columns != f.rows;
  EXPECT_TRUE(saw_rectangle) << "no rectangular fixture";
  CheckAll({{4, 0}, {5, 0}, {6, 0}}, true);
}

TEST(DmDetectorTest, TurnedSymbolsAreReadInTheirOwnOrientation) {
  CheckAll({{5, 90}, {5, 180}, {5, 270}, {6, 90}, {6, 180}, {6, 270}}, true);
}

TEST(DmDetectorTest, RotatedSymbolsDecode) {
  CheckAll({{4, 15}, {4, 30}, {5, 10}, {5, 20}, {5, 30}, {6, 20}}, false);
}

TEST(DmDetectorTest, SymbolsNearFortyFiveDegreesAreNeverMisread) {
  // Sides close to the corner searches' diagonals may put a found corner on
  // the wrong module, so these need not decode; what is read must be right.
  for (const TwodFixture& f : Symbols()) {
    if (!GridDecodes(f)) continue;
    for (double degrees : {35.0, 40.0, 45.0, 50.0, 135.0}) {
      Drawing d = Draw(f.modules, 5, 2, degrees);
      Result result;
      DataMatrixReader::Decode(&d.image.pix, &result);
      if (!result.text.empty()) {
        EXPECT_EQ(result.text, f.text) << f.name << " at " << degrees << " degrees";
      }
      EXPECT_TRUE(result.points.empty() || result.points.size() == 4u) << f.name;
    }
  }
}

TEST(DmDetectorTest, SymbolsOutsideTheSearchAreNotLocated) {
  const TwodFixture& f = Smallest();
  struct Case {
    std::string name;
    int scale;
    int image_size;
    int x0, y0;  // symbol's top-left pixel
  };
  const int small = (40 - 4) / std::max(f.columns, f.rows);  // fits inside the box
  const Case cases[] = {
      {"inside the central box", std::max(1, small), 100, -1, -1},
      {"in a corner of the image", 3, 400, 4 * 3, 4 * 3},
  };
  for (const Case& c : cases) {
    BitImage image(c.image_size, c.image_size);
    const int x0 = c.x0 >= 0 ? c.x0 : (c.image_size - f.columns * c.scale) / 2;
    const int y0 = c.y0 >= 0 ? c.y0 : (c.image_size - f.rows * c.scale) / 2;
    for (int y = 0; y < f.rows * c.scale; ++y) {
      for (int x = 0; x < f.columns * c.scale; ++x) {
        if (f.modules[y / c.scale][x / c.scale] == '1') image.Set(x0 + x, y0 + y);
      }
    }
    DetectorResult detected;
    EXPECT_FALSE(Detector::Detect(&image.pix, &detected)) << c.name;
    Result result;
    DataMatrixReader::Decode(&image.pix, &result);
    EXPECT_TRUE(result.text.empty()) << c.name;
    EXPECT_TRUE(result.points.empty()) << c.name;
  }
}

TEST(DmDetectorTest, SymbolJoinedToTheImageEdgeIsNotLocated) {
  const TwodFixture& f = Smallest();
  Drawing d = Draw(f.modules, 5, 2, 0);
  // A black bar from the solid left side to the image's left edge.
  const Point c = d.Map(0, d.height - 1);
  for (int x = 0; x <= static_cast<int>(c.x); ++x) {
    for (int y = static_cast<int>(c.y) - 2; y <= static_cast<int>(c.y); ++y) d.image.Set(x, y);
  }
  DetectorResult detected;
  EXPECT_FALSE(Detector::Detect(&d.image.pix, &detected));
}

TEST(DataMatrixReaderTest, LocatedSymbolThatDoesNotDecodeKeepsItsCorners) {
  // The symbol's frame is intact but every data module is inverted.
  const TwodFixture& f = Smallest();
  std::vector<std::string> modules = f.modules;
  for (int y = 1; y + 1 < f.rows; ++y) {
    for (int x = 1; x + 1 < f.columns; ++x) modules[y][x] = modules[y][x] == '1' ? '0' : '1';
  }
  Drawing d = Draw(modules, 5, 2, 0);
  Result result;
  result.text = "stale";
  DataMatrixReader::Decode(&d.image.pix, &result);
  EXPECT_TRUE(result.text.empty());
  EXPECT_TRUE(result.raw_bytes.empty());
  EXPECT_EQ(result.confidence, -1);
  ASSERT_EQ(result.points.size(), 4u);
  const std::vector<Point> corners = OuterCorners(d);
  for (int k = 0; k < 4; ++k) {
    EXPECT_LT(Distance({result.points[k].x, result.points[k].y}, corners[k]), 1.5f * d.scale)
        << "corner " << k;
  }
}

TEST(DataMatrixReaderTest, NothingFoundLeavesTheResultCleared) {
  BitImage image(120, 80);
  Result result;
  result.text = "stale";
  result.points.push_back({1, 2});
  result.confidence = 7;
  DataMatrixReader::Decode(&image.pix, &result);
  EXPECT_TRUE(result.text.empty());
  EXPECT_TRUE(result.points.empty());
  EXPECT_EQ(result.confidence, -1);
  EXPECT_EQ(result.format, BarcodeFormat::QR_CODE);
}

TEST(DmDetectorTest, DegenerateCornersDoNotBreakTheDetector) {
  // A bar three pixels wide: the corners pulled inwards from its top-left and
  // top-right pixels coincide (distance 0 between two corners).
  BitImage image(100, 100);
  for (int y = 25; y <= 75; ++y) {
    for (int x = 49; x <= 51; ++x) image.Set(x, y);
  }
  DetectorResult detected;
  if (Detector::Detect(&image.pix, &detected)) {
    ASSERT_EQ(detected.points.size(), 4u);
    for (const Point& p : detected.points) {
      EXPECT_TRUE(p.x > -1 && p.x < 100 && p.y > -1 && p.y < 100) << p.x << ", " << p.y;
    }
    EXPECT_EQ(detected.roundedBits.size(),
              static_cast<size_t>(detected.columns) * detected.rows);
  }
  Result result;
  DataMatrixReader::Decode(&image.pix, &result);
  EXPECT_TRUE(result.text.empty());
}

TEST(DataMatrixReaderTest, RandomImagesGiveNothingOrFourPointsInside) {
  // Noise of several densities and sizes, with and without a white margin.
  std::mt19937 random(20240601);
  for (int trial = 0; trial < 300; ++trial) {
    const int width = 41 + static_cast<int>(random() % 90);
    const int height = 41 + static_cast<int>(random() % 90);
    const unsigned density = 1 + random() % 7;  // of 8
    const int margin = static_cast<int>(random() % 8);
    BitImage image(width, height);
    for (int y = margin; y < height - margin; ++y) {
      for (int x = margin; x < width - margin; ++x) {
        if (random() % 8 < density) image.Set(x, y);
      }
    }
    Result result;
    DataMatrixReader::Decode(&image.pix, &result);
    const std::string name = "trial " + std::to_string(trial);
    ASSERT_TRUE(result.points.empty() || result.points.size() == 4u) << name;
    for (const ResultPoint& p : result.points) {
      EXPECT_GT(p.x, -1.f) << name;
      EXPECT_LT(p.x, static_cast<float>(width)) << name;
      EXPECT_GT(p.y, -1.f) << name;
      EXPECT_LT(p.y, static_cast<float>(height)) << name;
    }
  }
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
