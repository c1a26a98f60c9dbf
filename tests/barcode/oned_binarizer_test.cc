/*
 * Feeds small hand-made grey images to the line binarizer and checks the alternating white and
 * black runs it returns, or that it refuses the line. The tests fill a byte vector, wrap it in a
 * Pix and ask GetBlackRow for a row or column. The expected numbers fix the conventions of an
 * ImageRow: runs begin with white, starts holds each run's first pixel, and the last pixel of the
 * line belongs to no run.
 */
#include "barcode/oned_binarizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "barcode/binary_bitmap.h"

namespace quillon {
namespace {

// The Pix points into the vector's own storage, so the vector must outlive it and must not be
// resized meanwhile. Rows are packed, hence width again as the distance between them.
Pix GreyPix(std::vector<unsigned char>* bytes, int width, int height) {
  return Pix{8, width, height, width, bytes->data()};
}

TEST(OnedBinarizerTest, WhiteBlackWhiteLine) {
  std::vector<unsigned char> line(30, 200);
  for (int x = 10; x < 20; ++x) line[x] = 20;
  Pix pix = GreyPix(&line, 30, 1);
  OnedBinarizer binarizer(&pix);
  ImageRow row;
  ASSERT_TRUE(binarizer.GetBlackRow(0, false, &row));
  EXPECT_EQ(row.index, 0);
  // The runs add up to 29 because pixel 29 is not counted.
  EXPECT_EQ(row.runs, (std::vector<int>{10, 10, 9}));
  EXPECT_EQ(row.starts, (std::vector<int>{0, 10, 20}));
}

TEST(OnedBinarizerTest, LineStartingBlackKeepsAWhiteFirstPixel) {
  std::vector<unsigned char> line(20, 200);
  for (int x = 0; x < 8; ++x) line[x] = 20;
  Pix pix = GreyPix(&line, 20, 1);
  ImageRow row;
  ASSERT_TRUE(OnedBinarizer(&pix).GetBlackRow(0, false, &row));
  ASSERT_GE(row.runs.size(), 2u);
  // Pixel 0 counts as white although its grey is 20, so the black run covers only pixels 1 to 7.
  EXPECT_EQ(row.runs[0], 1);
  EXPECT_EQ(row.runs[1], 7);
}

TEST(OnedBinarizerTest, LowContrastLinesAreRejected) {
  struct Case {
    const char* name;
    unsigned char a, b;  // alternating grey levels
  } cases[] = {{"two buckets apart", 100, 116}, {"one bucket apart", 100, 108},
               {"constant dark", 10, 10}, {"all black", 0, 0}};
  for (const Case& c : cases) {
    std::vector<unsigned char> line(64);
    // Buckets are 8 greys wide: 100, 108 and 116 fall into buckets 12, 13 and 14, too close
    // together for a threshold.
    for (int x = 0; x < 64; ++x) line[x] = (x / 4) % 2 ? c.a : c.b;
    Pix pix = GreyPix(&line, 64, 1);
    ImageRow row;
    EXPECT_FALSE(OnedBinarizer(&pix).GetBlackRow(0, false, &row)) << c.name;
  }
}

TEST(OnedBinarizerTest, ConstantBrightLineIsOneWhiteRun) {
  // With every count in one bucket no second bucket scores, so the second
  // peak is bucket 0: far enough for a threshold, under which nothing is black.
  std::vector<unsigned char> line(64, 128);
  Pix pix = GreyPix(&line, 64, 1);
  ImageRow row;
  ASSERT_TRUE(OnedBinarizer(&pix).GetBlackRow(0, false, &row));
  EXPECT_EQ(row.runs, (std::vector<int>{63}));
}

TEST(OnedBinarizerTest, ColumnsAreReadDownTheFrame) {
  // 4 columns × 30 rows; column 2 holds the white-black-white pattern.
  std::vector<unsigned char> frame(4 * 30, 200);
  for (int y = 10; y < 20; ++y) frame[y * 4 + 2] = 20;
  Pix pix = GreyPix(&frame, 4, 30);
  BinaryBitmap bitmap(new OnedBinarizer(&pix));
  bitmap.rotated = true;
  EXPECT_EQ(bitmap.Width(), 30);
  EXPECT_EQ(bitmap.Height(), 4);
  ImageRow row;
  ASSERT_TRUE(bitmap.GetBlackRow(2, &row));
  EXPECT_EQ(row.index, 2);
  EXPECT_EQ(row.runs, (std::vector<int>{10, 10, 9}));
  // A column with too little contrast leaves the row empty, index set.
  for (int y = 0; y < 30; ++y) frame[y * 4] = y % 2 ? 100 : 110;
  // The row still holds column 2's runs, so this also checks that a refusal clears them.
  EXPECT_FALSE(bitmap.GetBlackRow(0, &row));
  EXPECT_TRUE(row.runs.empty());
  EXPECT_EQ(row.index, 0);
}

TEST(OnedBinarizerTest, LinesShorterThanThreePixelsAreRejected) {
  // Exact-size heap buffers so that AddressSanitizer sees any read past them.
  struct Case {
    int width, height;
    bool column;
  } cases[] = {{1, 5, false}, {2, 5, false}, {5, 2, true}, {2, 5, true}, {5, 1, true}};
  for (const Case& c : cases) {
    std::vector<unsigned char> frame(static_cast<size_t>(c.width) * c.height);
    // With an odd width the greys alternate down a column too: column 0 of the 5 x 2 frame is 250,
    // 10, so its refusal is not for want of contrast.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 2 ? 10 : 250;
    Pix pix = GreyPix(&frame, c.width, c.height);
    ImageRow row;
    EXPECT_FALSE(OnedBinarizer(&pix).GetBlackRow(0, c.column, &row))
        << c.width << "x" << c.height << (c.column ? " column" : " row");
  }
}

TEST(OnedBinarizerTest, SharpeningKeepsAThinBlurredBarBlack) {
  // A one-pixel bar blurred into its neighbours: 200 200 150 90 150 200 200.
  std::vector<unsigned char> line = {200, 200, 200, 200, 150, 90, 150, 200, 200, 200,
                                     200, 200, 20,  20,  20,  20, 200, 200, 200, 200};
  Pix pix = GreyPix(&line, static_cast<int>(line.size()), 1);
  ImageRow row;
  ASSERT_TRUE(OnedBinarizer(&pix).GetBlackRow(0, false, &row));
  ASSERT_GE(row.runs.size(), 5u);
  // Sharpening computes (4c - l - r) >> 1: the bar's centre gives (360 - 300) >> 1 = 30, while
  // each 150 beside it gives (600 - 290) >> 1 = 155 and turns white.
  EXPECT_EQ(row.starts[1], 5);
  EXPECT_EQ(row.runs[1], 1);
}

}  // namespace
}  // namespace quillon
