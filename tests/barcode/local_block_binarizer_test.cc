#include "barcode/local_block_binarizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace quillon {
namespace {

struct GreyFrame {
  GreyFrame(int width, int height, unsigned char fill)
      : width(width), height(height), pixels(static_cast<size_t>(width) * height, fill) {}
  unsigned char& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  Pix pix() { return Pix{8, width, height, width, pixels.data()}; }
  int width, height;
  std::vector<unsigned char> pixels;
};

struct PixDeleter {
  void operator()(Pix* p) const { LocalBlockBinarizer::FreePix(p); }
};
typedef std::unique_ptr<Pix, PixDeleter> BitPix;

BitPix Binarize(GreyFrame* frame) {
  Pix grey = frame->pix();
  return BitPix(LocalBlockBinarizer::Binarize(&grey));
}

bool Black(const Pix& p, int x, int y) {
  return (p.data[y * p.stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

TEST(LocalBlockBinarizerTest, SizeLimitsAndLayout) {
  struct Case {
    const char* name;
    int width, height;
    bool made;
  } cases[] = {{"39 x 1000", 39, 1000, false}, {"1000 x 39", 1000, 39, false},
               {"40 x 40", 40, 40, true},      {"45 x 41", 45, 41, true},
               {"640 x 480", 640, 480, true}};
  for (const Case& c : cases) {
    GreyFrame frame(c.width, c.height, 180);
    BitPix out = Binarize(&frame);
    ASSERT_EQ(out != nullptr, c.made) << c.name;
    if (!out) continue;
    EXPECT_EQ(out->depth, 1) << c.name;
    EXPECT_EQ(out->width, c.width) << c.name;
    EXPECT_EQ(out->height, c.height) << c.name;
    EXPECT_EQ(out->stride, (c.width + 7) / 8) << c.name;
    // A flat frame has nothing dark in it.
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < out->stride; ++x) ASSERT_EQ(out->data[y * out->stride + x], 0) << c.name;
    }
  }
  LocalBlockBinarizer::FreePix(nullptr);
}

TEST(LocalBlockBinarizerTest, BitLayoutMostSignificantFirstIncludingPartialBlocks) {
  // 45 x 41: five whole block columns and rows plus a partial one of 5
  // columns and of 1 row. A few black pixels on white paper, some of them in
  // the partial blocks, must come out exactly where they are.
  GreyFrame frame(45, 41, 200);
  const int dark[][2] = {{0, 0},  {7, 0},  {8, 0},  {15, 9},  {22, 17}, {39, 39},
                         {40, 3}, {44, 3}, {44, 40}, {0, 40}, {43, 21}, {31, 40}};
  for (const auto& d : dark) frame.at(d[0], d[1]) = 0;
  BitPix out = Binarize(&frame);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->stride, 6);
  for (int y = 0; y < 41; ++y) {
    for (int x = 0; x < 48; ++x) {
      bool expected = false;
      for (const auto& d : dark) expected |= d[0] == x && d[1] == y;
      EXPECT_EQ(Black(*out, x, y), expected) << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(out->data[0], 0x81);  // pixels 0 and 7 of row 0
  EXPECT_EQ(out->data[1], 0x80);  // pixel 8
}

TEST(LocalBlockBinarizerTest, PixelEqualToItsThresholdStaysWhite) {
  // White paper at 200: every block is flat with value 200 >> 1 = 100, so
  // the threshold everywhere is 100. Pixels in the partial blocks (x >= 80,
  // y >= 80) do not enter any block value, so they can probe it exactly.
  struct Case {
    const char* name;
    int x, y;
  } cases[] = {{"right partial block", 82, 10}, {"bottom partial block", 10, 83},
               {"corner partial block", 83, 83}};
  for (const Case& c : cases) {
    for (int grey = 98; grey <= 102; ++grey) {
      GreyFrame frame(84, 84, 200);
      frame.at(c.x, c.y) = static_cast<unsigned char>(grey);
      BitPix out = Binarize(&frame);
      ASSERT_TRUE(out);
      EXPECT_EQ(Black(*out, c.x, c.y), grey < 100) << c.name << " grey " << grey;
    }
  }
  // Inside a whole block: 32 pixels at 102 and 32 at 200 give the block the
  // mean 151, the 5 x 5 window (24 x 100 + 151) / 25 = 102: the 102s stay white.
  // One of them at 101 lowers the mean to 150 but not the threshold: it turns black.
  for (int darker = 0; darker < 2; ++darker) {
    GreyFrame frame(40, 40, 200);
    for (int y = 16; y < 24; ++y) {
      for (int x = 16; x < 20; ++x) frame.at(x, y) = 102;
    }
    if (darker) frame.at(17, 18) = 101;
    BitPix out = Binarize(&frame);
    ASSERT_TRUE(out);
    for (int y = 16; y < 24; ++y) {
      for (int x = 16; x < 20; ++x) {
        EXPECT_EQ(Black(*out, x, y), darker && x == 17 && y == 18)
            << "darker=" << darker << " pixel " << x << "," << y;
      }
    }
  }
}

TEST(LocalBlockBinarizerTest, FlatBlockTakesDarkerNeighboursAverage) {
  // 44 x 44: one smoothed value (the mean of all 25 block values) thresholds
  // every pixel, and the partial blocks at x >= 40 probe it. Paper at 120
  // gives flat blocks of value 60. Block (2, 2) holds 16 pixels at 10 and 48
  // at 34 or 35:
  //  spread 24: flat; half its minimum (5) is below the neighbours' average
  //             (60 + 2 * 60 + 60) / 4 = 60 > 10, so it takes 60; threshold 60.
  //  spread 25: its mean 1840 / 64 = 28 (34s: 1792 / 64 = 28 too);
  //             threshold (24 * 60 + 28) / 25 = 58.
  struct Case {
    const char* name;
    int high;
    bool black57, black59;
  } cases[] = {{"spread 24 is flat", 34, true, true}, {"spread 25 uses its mean", 35, true, false}};
  for (const Case& c : cases) {
    GreyFrame frame(44, 44, 120);
    for (int y = 0; y < 44; ++y) {
      for (int x = 40; x < 44; ++x) frame.at(x, y) = 255;
    }
    for (int i = 0; i < 64; ++i) frame.at(16 + i % 8, 16 + i / 8) = i % 4 == 0 ? 10 : c.high;
    frame.at(41, 5) = 57;
    frame.at(42, 5) = 59;
    frame.at(41, 6) = 60;
    BitPix out = Binarize(&frame);
    ASSERT_TRUE(out);
    EXPECT_EQ(Black(*out, 41, 5), c.black57) << c.name;
    EXPECT_EQ(Black(*out, 42, 5), c.black59) << c.name;
    EXPECT_FALSE(Black(*out, 41, 6)) << c.name;
    // The paper itself is white, the 10s of the block black.
    EXPECT_FALSE(Black(*out, 5, 5)) << c.name;
    EXPECT_TRUE(Black(*out, 16, 16)) << c.name;
  }
}

TEST(LocalBlockBinarizerTest, NeighbourAverageWeighsTheLeftBlockTwice) {
  // 44 x 44 with paper at 120 (flat blocks of value 60). Above block (2, 2)
  // lies a dark block of 0s and 30s (mean 15), left of it a light one of
  // 200s and 255s (mean 227). Block (2, 2) itself is flat (10s and 34s), so
  // it takes (15 + 2 * 227 + 60) / 4 = 132. The single threshold is then
  // (22 * 60 + 15 + 227 + 132) / 25 = 67, probed in the partial blocks.
  GreyFrame frame(44, 44, 120);
  for (int y = 0; y < 44; ++y) {
    for (int x = 40; x < 44; ++x) frame.at(x, y) = 255;
  }
  for (int i = 0; i < 64; ++i) {
    const int dx = i % 8, dy = i / 8;
    frame.at(16 + dx, 8 + dy) = i % 2 ? 30 : 0;     // block (1, 2)
    frame.at(8 + dx, 16 + dy) = i % 2 ? 255 : 200;  // block (2, 1)
    frame.at(16 + dx, 16 + dy) = i % 4 == 0 ? 10 : 34;
  }
  frame.at(41, 30) = 66;
  frame.at(42, 30) = 67;
  BitPix out = Binarize(&frame);
  ASSERT_TRUE(out);
  EXPECT_TRUE(Black(*out, 41, 30));
  EXPECT_FALSE(Black(*out, 42, 30));
}

TEST(LocalBlockBinarizerTest, ThresholdWindowIsCentredOnTheBlock) {
  // 84 x 84 (10 x 10 whole blocks) of paper at 200: every value 100, except
  // one block of 200s and 255s (mean 227) that lifts every 5 x 5 window
  // holding it to (24 * 100 + 227) / 25 = 105. Probes at 102 in the partial
  // blocks turn black exactly where their window holds that block.
  struct Case {
    const char* name;
    bool along_rows;  // block (4, 9) probed down the right edge, else (9, 4) along the bottom
  } cases[] = {{"right edge", true}, {"bottom edge", false}};
  for (const Case& c : cases) {
    GreyFrame frame(84, 84, 200);
    const int bx = c.along_rows ? 9 : 4, by = c.along_rows ? 4 : 9;
    for (int i = 0; i < 64; ++i) frame.at(8 * bx + i % 8, 8 * by + i / 8) = i % 2 ? 255 : 200;
    for (int k = 0; k <= 10; ++k) {
      const int along = 8 * k + (k == 10 ? 1 : 3);
      if (c.along_rows) {
        frame.at(81, along) = 102;
      } else {
        frame.at(along, 81) = 102;
      }
    }
    BitPix out = Binarize(&frame);
    ASSERT_TRUE(out);
    for (int k = 0; k <= 10; ++k) {
      const int along = 8 * k + (k == 10 ? 1 : 3);
      // Window rows (or columns) clamp(k - 2, 0, 5) .. +4 hold block 4 for k <= 6.
      const bool black = c.along_rows ? Black(*out, 81, along) : Black(*out, along, 81);
      EXPECT_EQ(black, k <= 6) << c.name << " block " << k;
    }
  }
}

TEST(LocalBlockBinarizerTest, DarkSquareOnUnevenPaperIsBlackExactlyInside) {
  struct Case {
    const char* name;
    int width, height;
    int left, top, right, bottom;  // square, right and bottom exclusive
    int paper_from, paper_to;      // paper brightness from left to right edge
    int ink;
  } cases[] = {
      {"even paper", 160, 120, 45, 30, 113, 91, 190, 190, 40},
      {"light falls off to the right", 200, 150, 61, 27, 150, 118, 235, 150, 35},
      {"odd size, square near the border", 123, 97, 9, 11, 70, 88, 200, 170, 50},
  };
  std::mt19937 rng(17);
  for (const Case& c : cases) {
    GreyFrame frame(c.width, c.height, 0);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        const int base =
            inside ? c.ink : c.paper_from + (c.paper_to - c.paper_from) * x / (c.width - 1);
        frame.at(x, y) = static_cast<unsigned char>(base - 8 + static_cast<int>(rng() % 17));
      }
    }
    BitPix out = Binarize(&frame);
    ASSERT_TRUE(out) << c.name;
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        if (Black(*out, x, y) != inside) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

}  // namespace
}  // namespace quillon
