// The vote of the scanning driver, on frames whose symbols are painted on
// chosen scan lines only (every other line is flat and skipped).
#include "barcode/oned_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "barcode/binary_bitmap.h"
#include "barcode/oned_binarizer.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

const int kWidth = 640, kHeight = 480;
const int kPx = 2, kLeft = 100;

class PaintedFrame {
 public:
  PaintedFrame() : grey_(static_cast<size_t>(kWidth) * kHeight, 220) {}
  void Paint(const std::string& modules, std::initializer_list<int> rows) {
    for (int y : rows)
      for (size_t m = 0; m < modules.size(); ++m)
        if (modules[m] == '1')
          for (int k = 0; k < kPx; ++k) grey_[y * kWidth + kLeft + m * kPx + k] = 30;
  }
  Result Decode(bool rotated = false) {
    Pix pix{8, kWidth, kHeight, kWidth, grey_.data()};
    BinaryBitmap bitmap(new OnedBinarizer(&pix));
    bitmap.rotated = rotated;
    Result result;
    OnedReader::Decode(bitmap, &result);
    return result;
  }

 private:
  std::vector<uint8_t> grey_;
};

std::string Modules(const char* name) { return vistrel_test::OnedFixtureNamed(name).modules; }

TEST(OnedReaderVoteTest, ShortSymbolsNeedThreeSightings) {
  struct Case {
    const char* fixture;
    std::vector<int> rows;
    const char* text;  // nullptr: nothing reported
    int confidence;
  } cases[] = {
      {"upce_01234565", {240, 237}, nullptr, -1},
      {"upce_01234565", {240, 237, 243}, "01234565", 3},
      {"ean8_96385074", {240, 237}, nullptr, -1},
      {"ean8_96385074", {240, 237, 243, 234}, "96385074", 4},
      {"ean13_4006381333931", {300}, "4006381333931", 1},
      {"code39_code39", {240, 3}, "CODE39 TEST", 2},  // both on scan lines, far apart
  };
  for (const Case& c : cases) {
    PaintedFrame frame;
    const std::string modules = Modules(c.fixture);
    for (int y : c.rows) frame.Paint(modules, {y});
    const Result r = frame.Decode();
    const std::string name = std::string(c.fixture) + " on " + std::to_string(c.rows.size());
    if (!c.text) {
      EXPECT_TRUE(r.text.empty()) << name << " read " << r.text;
      EXPECT_EQ(r.confidence, -1) << name;
      continue;
    }
    EXPECT_EQ(r.text, c.text) << name;
    EXPECT_EQ(r.confidence, c.confidence) << name;
    EXPECT_EQ(r.points.size(), 2u * c.rows.size()) << name;
  }
}

TEST(OnedReaderVoteTest, EqualCountsGoToTheSmallerKey) {
  PaintedFrame frame;
  frame.Paint(Modules("ean13_9780201379624"), {240, 237});
  frame.Paint(Modules("ean13_4006381333931"), {243, 234});
  const Result r = frame.Decode();
  EXPECT_EQ(r.text, "4006381333931");
  EXPECT_EQ(r.confidence, 2);
  // The more often seen text wins over the smaller key.
  frame.Paint(Modules("ean13_9780201379624"), {246});
  EXPECT_EQ(frame.Decode().text, "9780201379624");
}

TEST(OnedReaderVoteTest, FiveAgreeingLinesEndTheScan) {
  PaintedFrame frame;
  const std::string modules = Modules("code128_b_hello");
  frame.Paint(modules, {240, 237, 243, 234, 246, 231, 249});
  const Result r = frame.Decode();
  EXPECT_EQ(r.text, "Hello World");
  EXPECT_EQ(r.confidence, 5);
  ASSERT_EQ(r.points.size(), 10u);
  const float rows[] = {240, 237, 243, 234, 246};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(r.points[2 * i].y, rows[i]);
}

TEST(OnedReaderVoteTest, BackwardSightingsAreMirroredBack) {
  PaintedFrame frame;
  std::string modules = Modules("code128_b_hello");
  std::reverse(modules.begin(), modules.end());
  frame.Paint(modules, {240, 237, 243, 234});
  const Result r = frame.Decode();
  EXPECT_EQ(r.text, "Hello World");
  EXPECT_EQ(r.format, CODE_128);
  EXPECT_EQ(r.confidence, 4);
  ASSERT_EQ(r.points.size(), 8u);
  // Read backwards, the symbol begins at the painted right end.
  const float right = static_cast<float>(kLeft + modules.size() * kPx);
  for (size_t i = 0; i < r.points.size(); i += 2) {
    EXPECT_NEAR(r.points[i].x, right, 2.0f);
    EXPECT_NEAR(r.points[i + 1].x, kLeft, 2.0f);
  }
}

TEST(OnedReaderVoteTest, RotatedBitmapScansColumns) {
  // A symbol painted along rows is not found by the column pass.
  PaintedFrame frame;
  frame.Paint(Modules("ean13_4006381333931"), {240, 237, 243, 234, 246});
  EXPECT_TRUE(frame.Decode(true).text.empty());
  EXPECT_EQ(frame.Decode(false).confidence, 5);
}

TEST(OnedReaderTest, EverySymbolHasTheRunsTheDriverRequires) {
  // The driver skips lines of fewer than kMinRuns runs (or kMinRuns - 1,
  // which reversal may lengthen by one). Every fixture symbol, the shortest
  // of each symbology among them, must keep more than that in both
  // directions, and the readers must read it from such a line.
  for (const vistrel_test::OnedFixture& f : vistrel_test::OnedFixtures()) {
    ImageRow row = vistrel_test::RowFromModules(f.modules, 2, 10);
    Result found;
    OnedReader::DecodeLine(row, &found);
    EXPECT_EQ(found.text, f.text) << f.name;
    EXPECT_GE(static_cast<int>(row.runs.size()), OnedReader::kMinRuns) << f.name;
    row.Reverse();
    EXPECT_GE(static_cast<int>(row.runs.size()), OnedReader::kMinRuns) << f.name << " reversed";
  }
}

}  // namespace
}  // namespace quillon
