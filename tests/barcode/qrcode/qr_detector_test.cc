// The QR Code detector and reader on symbols made by independent encoders,
// drawn into 1-bit images at a few module sizes and angles.
#include "barcode/qrcode/detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "barcode/qrcode/qrcode_reader.h"
#include "support/bit_image.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace qrcode {
namespace {

using vistrel_test::BitImage;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtures;

const double kPi = 3.14159265358979323846;

// A module grid drawn centred in a white image, rotated clockwise (image
// rows grow downwards) by `angle` degrees about its centre: each pixel takes
// the module under its centre.
struct Drawing {
  Drawing(const std::vector<std::string>& rows, double module, double angle, int quiet)
      : dim(static_cast<int>(rows.size())),
        module(module),
        c(std::cos(angle * kPi / 180)),
        s(std::sin(angle * kPi / 180)),
        image(Side(rows.size(), module, angle, quiet), Side(rows.size(), module, angle, quiet)) {
    cx = image.width() / 2.0;
    cy = image.height() / 2.0;
    for (int py = 0; py < image.height(); ++py) {
      for (int px = 0; px < image.width(); ++px) {
        const double dx = px + 0.5 - cx, dy = py + 0.5 - cy;
        const double u = (c * dx + s * dy) / module + dim / 2.0;
        const double v = (-s * dx + c * dy) / module + dim / 2.0;
        const int mu = static_cast<int>(std::floor(u)), mv = static_cast<int>(std::floor(v));
        if (mu >= 0 && mv >= 0 && mu < dim && mv < dim && rows[mv][mu] == '1') image.Set(px, py);
      }
    }
  }
  static int Side(size_t dim, double module, double angle, int quiet) {
    const double a = angle * kPi / 180;
    const double side = (dim + 2.0 * quiet) * module;
    int n = static_cast<int>(std::ceil(side * (std::fabs(std::cos(a)) + std::fabs(std::sin(a))) - 1e-6));
    // Keep module edges off pixel centres when the symbol is upright.
    if ((n - static_cast<int>(std::lround(dim * module))) % 2 != 0) ++n;
    return n;
  }
  // The image position of grid point (u, v), in module units.
  ResultPoint Map(double u, double v) const {
    const double du = (u - dim / 2.0) * module, dv = (v - dim / 2.0) * module;
    return {static_cast<float>(cx + c * du - s * dv), static_cast<float>(cy + s * du + c * dv)};
  }

  int dim;
  double module, c, s, cx = 0, cy = 0;
  BitImage image;
};

std::vector<unsigned char> Grid(const std::vector<std::string>& rows) {
  std::vector<unsigned char> grid;
  for (const std::string& row : rows) {
    for (char ch : row) grid.push_back(ch == '1' ? 1 : 0);
  }
  return grid;
}

double Distance(const ResultPoint& a, const ResultPoint& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

TEST(QrDetectorTest, EstimateDimension) {
  struct Case {
    const char* name;
    float a, b;  // centre-to-centre distances in modules
    float moduleSize;
    int expected;  // 0: no symbol
  };
  const Case kCases[] = {
      {"14 and 14: version 1", 14, 14, 2.0f, 21},
      {"16 and 16: 23 is 3 mod 4", 16, 16, 2.0f, 0},
      {"17 and 17: 24 rounds up", 17, 17, 2.0f, 25},
      {"19 and 19: 26 rounds down", 19, 19, 2.0f, 25},
      {"14 and 15: integer mean", 14, 15, 2.0f, 21},
      {"16.5 rounds away from zero", 16.5f, 16.5f, 2.0f, 25},
      {"13.6 rounds to 14", 13.6f, 14.4f, 3.0f, 21},
      {"version 40", 170, 170, 1.5f, 177},
      {"beyond version 40", 175, 175, 1.5f, 0},
      {"below version 1", 10, 10, 2.0f, 0},
      {"module size 0.9", 14, 14, 0.9f, 0},
      {"module size exactly one", 14, 14, 1.0f, 21},
  };
  for (const Case& c : kCases) {
    int dimension = -1;
    const bool ok =
        detail::EstimateDimension(c.a * c.moduleSize, c.b * c.moduleSize, c.moduleSize, &dimension);
    EXPECT_EQ(ok, c.expected != 0) << c.name;
    if (ok) {
      EXPECT_EQ(dimension, c.expected) << c.name;
    } else {
      EXPECT_EQ(dimension, -1) << c.name;
    }
  }
}

struct Pose {
  const char* name;
  double module;
  double angle;
};

// How far the reported points lie from where the symbol was drawn, in
// modules: the largest error of the four corners and that of the pattern
// centres (finder patterns and, when reported, the alignment pattern).
struct PointErrors {
  double corners = 0;
  double centres = 0;
};

PointErrors Errors(const Drawing& d, const std::vector<ResultPoint>& points) {
  const int n = d.dim;
  const ResultPoint truth[] = {d.Map(0, n),         d.Map(0, 0),         d.Map(n, 0),
                               d.Map(n, n),         d.Map(3.5, n - 3.5), d.Map(3.5, 3.5),
                               d.Map(n - 3.5, 3.5), d.Map(n, n),         d.Map(n - 6.5, n - 6.5)};
  PointErrors e;
  for (size_t i = 0; i < points.size() && i < 9; ++i) {
    if (i == 7) continue;  // an estimate, not a drawn feature
    const double err = Distance(points[i], truth[i]) / d.module;
    (i < 4 ? e.corners : e.centres) = std::max(i < 4 ? e.corners : e.centres, err);
  }
  return e;
}

int WrongModules(const std::vector<unsigned char>& read, const std::vector<unsigned char>& want) {
  if (read.size() != want.size()) return static_cast<int>(want.size());
  int wrong = 0;
  for (size_t i = 0; i < want.size(); ++i) wrong += read[i] != want[i];
  return wrong;
}

// Upright and slightly tilted symbols of every fixture up to version 10:
// found, dimension right, 8 points for version 1 and 9 with the alignment
// pattern otherwise, corners within a module and pattern centres within half
// a module of where they were drawn, and both grids read back exactly.
TEST(QrDetectorTest, LocatesAndSamplesDrawnSymbols) {
  const Pose kPoses[] = {
      {"2px upright", 2, 0}, {"3px upright", 3, 0}, {"4px upright", 4, 0},
      {"4px half turn", 4, 180}, {"4px tilted 8", 4, 8},
  };
  int tried = 0;
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    if (f.version > 10) continue;
    const std::vector<unsigned char> expected = Grid(f.modules);
    for (const Pose& pose : kPoses) {
      const std::string what = f.name + " " + pose.name;
      Drawing d(f.modules, pose.module, pose.angle, 4);
      Pix pix = d.image.pix();
      DetectorResult r;
      ++tried;
      const size_t points = f.version == 1 ? 8 : 9;
      if (!Detector::Detect(&pix, &r) || r.dimension != f.columns || r.points.size() != points) {
        ADD_FAILURE() << what << ": dimension " << r.dimension << ", " << r.points.size()
                      << " points";
        continue;
      }
      const PointErrors e = Errors(d, r.points);
      EXPECT_LT(e.corners, 1.0) << what;
      EXPECT_LT(e.centres, 0.5) << what;
      EXPECT_EQ(WrongModules(r.roundedBits, expected), 0) << what;
      EXPECT_EQ(WrongModules(r.truncatedBits, expected), 0) << what;
    }
  }
  EXPECT_GT(tried, 100);
}

// Turned symbols. The finder search accepts runs near 1:1:3:1:1 within 0.7
// module and stops at the first three candidates seen twice, so a data
// pattern that looks like a finder pattern now and then wins over a real one;
// most symbols must still read, and every one that reads must be located
// where it was drawn.
TEST(QrcodeReaderTest, ReadsTurnedSymbols) {
  const Pose kPoses[] = {
      {"3px quarter turn", 3, 90}, {"3px three quarters", 3, 270}, {"3px -10", 3, -10},
      {"4px -20", 4, -20},         {"4px 33", 4, 33},              {"4px 135", 4, 135},
  };
  for (const Pose& pose : kPoses) {
    int total = 0, read = 0;
    for (const TwodFixture& f : TwodFixtures("qrcode")) {
      if (f.version > 10) continue;
      ++total;
      const std::string what = f.name + " " + pose.name;
      Drawing d(f.modules, pose.module, pose.angle, 4);
      Pix pix = d.image.pix();
      Result result;
      QrcodeReader::Decode(&pix, &result);
      if (result.text != f.text) continue;
      ++read;
      EXPECT_EQ(result.points.size(), f.version == 1 ? 8u : 9u) << what;
      const PointErrors e = Errors(d, result.points);
      EXPECT_LT(e.corners, 1.0) << what;
      EXPECT_LT(e.centres, 0.5) << what;
    }
    EXPECT_GE(read, total * 9 / 10) << pose.name << ": " << read << " of " << total;
  }
}

// The estimated fourth corner moves by the alignment pattern's offset from
// where the parallelogram put it.
TEST(QrDetectorTest, FourthCornerFollowsTheAlignmentPattern) {
  // The bottom-right corner is pulled in, so the parallelogram estimate is
  // off by more than a module.
  const TwodFixture* fixture = nullptr;
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    if (f.version == 3) fixture = &f;
  }
  ASSERT_NE(fixture, nullptr);
  const int n = fixture->columns;
  const double m = 4, quiet = 4;
  const int side = static_cast<int>((n + 2 * quiet) * m);
  BitImage image(side, side);
  // A projective view that squeezes the grid towards its bottom-right
  // corner: pixel (x, y) in modules shows grid point (x, y) / w.
  for (int py = 0; py < side; ++py) {
    for (int px = 0; px < side; ++px) {
      const double x = (px + 0.5) / m - quiet, y = (py + 0.5) / m - quiet;
      const double w = 1.0 - 0.25 * (x + y) / (2.0 * n);
      const double u = x / w, v = y / w;
      const int mu = static_cast<int>(std::floor(u)), mv = static_cast<int>(std::floor(v));
      if (mu >= 0 && mv >= 0 && mu < n && mv < n && fixture->modules[mv][mu] == '1') {
        image.Set(px, py);
      }
    }
  }
  Pix pix = image.pix();
  DetectorResult r;
  ASSERT_TRUE(Detector::Detect(&pix, &r));
  ASSERT_EQ(r.points.size(), 9u);
  const ResultPoint& bl = r.points[4];
  const ResultPoint& tl = r.points[5];
  const ResultPoint& tr = r.points[6];
  const ResultPoint& br = r.points[7];
  const ResultPoint& align = r.points[8];
  const float px = tr.x - tl.x + bl.x, py = tr.y - tl.y + bl.y;
  const float f = 1.0f - 3.0f / (4 * 3 + 10);
  const int estX = static_cast<int>(tl.x + f * (px - tl.x));
  const int estY = static_cast<int>(tl.y + f * (py - tl.y));
  EXPECT_GT(std::hypot(align.x - estX, align.y - estY), m);
  EXPECT_NEAR(br.x, px + (align.x - estX), 1e-3);
  EXPECT_NEAR(br.y, py + (align.y - estY), 1e-3);
  int wrong = 0;
  const std::vector<unsigned char> expected = Grid(fixture->modules);
  for (size_t i = 0; i < expected.size(); ++i) wrong += r.roundedBits[i] != expected[i];
  EXPECT_EQ(wrong, 0);
}

// Every fixture, upright: exact text, 8 or 9 points. At 2 pixels per module
// all of them read; at 3 and 4 pixels data patterns in the largest symbols
// can pass for finder patterns (see above), so most must read.
TEST(QrcodeReaderTest, ReadsEveryFixture) {
  const std::vector<TwodFixture>& fixtures = TwodFixtures("qrcode");
  ASSERT_GT(fixtures.size(), 40u);
  for (double module : {2.0, 3.0, 4.0}) {
    int read = 0;
    for (const TwodFixture& f : fixtures) {
      const std::string what = f.name + " at " + std::to_string(module);
      Drawing d(f.modules, module, 0, 4);
      Pix pix = d.image.pix();
      Result result;
      QrcodeReader::Decode(&pix, &result);
      if (module == 2.0) {
        EXPECT_EQ(result.text, f.text) << what;
      }
      if (result.text != f.text) continue;
      ++read;
      EXPECT_EQ(result.format, QR_CODE) << what;
      EXPECT_EQ(result.points.size(), f.version == 1 ? 8u : 9u) << what;
    }
    EXPECT_GE(read, static_cast<int>(fixtures.size()) * 9 / 10) << module << " px: " << read;
  }
}

TEST(QrcodeReaderTest, SymbolFillingTheWholeImage) {
  // No quiet zone: the finder patterns touch the image edges and the outward
  // measurements end there.
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    if (f.version != 1 && f.version != 4) continue;
    Drawing d(f.modules, 3, 0, 0);
    Pix pix = d.image.pix();
    Result result;
    QrcodeReader::Decode(&pix, &result);
    EXPECT_EQ(result.text, f.text) << f.name;
  }
}

// Every module outside the finder patterns, their separators and the
// bottom-right alignment pattern flipped: located, but nothing decodes.
TEST(QrcodeReaderTest, LocatedSymbolThatDoesNotDecode) {
  for (int version : {1, 2}) {
    const TwodFixture* fixture = nullptr;
    for (const TwodFixture& f : TwodFixtures("qrcode")) {
      if (f.version == version) fixture = &f;
    }
    ASSERT_NE(fixture, nullptr) << version;
    std::vector<std::string> rows = fixture->modules;
    const int n = fixture->columns;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const bool finder = (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
        const bool alignment = version > 1 && std::abs(x - (n - 7)) <= 2 && std::abs(y - (n - 7)) <= 2;
        if (!finder && !alignment) rows[y][x] = rows[y][x] == '1' ? '0' : '1';
      }
    }
    Drawing d(rows, 3, 0, 4);
    Pix pix = d.image.pix();
    Result result;
    result.text = "stale";
    result.confidence = 7;
    QrcodeReader::Decode(&pix, &result);
    EXPECT_EQ(result.text, "") << version;
    EXPECT_EQ(result.raw_bytes, "") << version;
    EXPECT_EQ(result.format, QR_CODE) << version;
    EXPECT_EQ(result.confidence, -1) << version;
    EXPECT_EQ(result.points.size(), version == 1 ? 8u : 9u) << version;
  }
}

TEST(QrcodeReaderTest, NothingFoundInBlankOrTinyImages) {
  for (int size : {0, 1, 7, 40}) {
    BitImage image(size, size);
    Pix pix = image.pix();
    Result result;
    result.text = "stale";
    QrcodeReader::Decode(&pix, &result);
    EXPECT_EQ(result.text, "") << size;
    EXPECT_TRUE(result.points.empty()) << size;
  }
}

// Random images and crops that cut a symbol anywhere: every read stays
// inside the image (checked by the sanitizer build), and a result has 0, 8
// or 9 points.
TEST(QrcodeReaderTest, RandomImagesAndCrops) {
  std::mt19937 rng(12345);
  for (int i = 0; i < 300; ++i) {
    const int width = 1 + static_cast<int>(rng() % 90);
    const int height = 1 + static_cast<int>(rng() % 90);
    const unsigned density = 1 + rng() % 7;
    BitImage image(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (rng() % 8 < density) image.Set(x, y);
      }
    }
    Pix pix = image.pix();
    Result result;
    QrcodeReader::Decode(&pix, &result);
    const size_t points = result.points.size();
    EXPECT_TRUE(points == 0 || points == 8 || points == 9) << "random " << i;
  }
  const TwodFixture* fixture = nullptr;
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    if (f.version == 2) fixture = &f;
  }
  ASSERT_NE(fixture, nullptr);
  Drawing d(fixture->modules, 2, 10, 1);
  const int full = d.image.width();
  for (int i = 0; i < 200; ++i) {
    const int left = static_cast<int>(rng() % full), top = static_cast<int>(rng() % full);
    const int width = 1 + static_cast<int>(rng() % (full - left));
    const int height = 1 + static_cast<int>(rng() % (full - top));
    BitImage crop(width, height);
    Pix src = d.image.pix();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int sx = left + x, sy = top + y;
        if (src.data[sy * src.stride + sx / 8] & (0x80 >> (sx % 8))) crop.Set(x, y);
      }
    }
    Pix pix = crop.pix();
    Result result;
    QrcodeReader::Decode(&pix, &result);
    const size_t points = result.points.size();
    EXPECT_TRUE(points == 0 || points == 8 || points == 9) << "crop " << i;
  }
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
