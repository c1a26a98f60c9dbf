// The recognizer's Result turned into what BarcodeScanner.scan gives Java.
#include "jni/scan_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel {
namespace jni {
namespace {

quillon::Result MakeResult(quillon::BarcodeFormat format, const std::string& text,
                           const std::vector<quillon::ResultPoint>& points) {
  quillon::Result result;
  result.format = format;
  result.text = text;
  result.raw_bytes = text;
  result.points = points;
  result.confidence = 3;
  return result;
}

TEST(ScanOutputTest, FoundResultGivesFormatNameTextAndPointsInOrder) {
  const struct {
    const char* name;
    quillon::Result result;
    const char* format;
    std::string text;
    std::vector<float> points;
  } cases[] = {
      {"two line ends of a one-dimensional symbol",
       MakeResult(quillon::EAN_13, "4006381333931", {{101.f, 240.f}, {539.5f, 240.f}}), "EAN_13",
       "4006381333931", {101.f, 240.f, 539.5f, 240.f}},
      {"QR Code corners and finder centres",
       MakeResult(quillon::QR_CODE, "Quick",
                  {{10, 90}, {10, 10}, {90, 10}, {90, 90}, {20, 80}, {20, 20}, {80, 20}, {75, 75}}),
       "QR_CODE", "Quick", {10, 90, 10, 10, 90, 10, 90, 90, 20, 80, 20, 20, 80, 20, 75, 75}},
      {"no points", MakeResult(quillon::DATA_MATRIX, "x", {}), "DATA_MATRIX", "x", {}},
      {"NUL and a character beyond the BMP in modified UTF-8",
       MakeResult(quillon::QR_CODE, std::string("a\0\xf0\x9f\x98\x80", 6), {{1, 2}}), "QR_CODE",
       "a\xc0\x80\xed\xa0\xbd\xed\xb8\x80", {1, 2}},
      {"bytes that are not UTF-8 replaced", MakeResult(quillon::CODE_128, "caf\xe9", {{3, 4}}),
       "CODE_128", "caf\xef\xbf\xbd", {3, 4}},
  };
  for (const auto& c : cases) {
    const ScanOutput out = MakeScanOutput(c.result);
    EXPECT_TRUE(out.found) << c.name;
    EXPECT_EQ(c.format, out.format) << c.name;
    EXPECT_EQ(c.text, out.text) << c.name;
    EXPECT_EQ(c.points, out.points) << c.name;
  }
}

TEST(ScanOutputTest, EmptyTextOrUnknownFormatIsNothingFound) {
  const struct {
    const char* name;
    quillon::Result result;
  } cases[] = {
      {"cleared result", quillon::Result()},
      {"points without text (a located, undecoded QR Code)",
       MakeResult(quillon::QR_CODE, "", {{10, 90}, {10, 10}, {90, 10}, {90, 90}})},
      {"format below the first enumerator",
       MakeResult(static_cast<quillon::BarcodeFormat>(0), "text", {{1, 2}})},
      {"format past the last enumerator",
       MakeResult(static_cast<quillon::BarcodeFormat>(12), "text", {{1, 2}})},
  };
  for (const auto& c : cases) {
    const ScanOutput out = MakeScanOutput(c.result);
    EXPECT_FALSE(out.found) << c.name;
    EXPECT_TRUE(out.format.empty()) << c.name;
    EXPECT_TRUE(out.text.empty()) << c.name;
    EXPECT_TRUE(out.points.empty()) << c.name;
  }
}

}  // namespace
}  // namespace jni
}  // namespace vistrel
