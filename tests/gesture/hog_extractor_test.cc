// The pieces of the gesture detector: the nearest-neighbour scaling, the
// window classifier's sparse terms and the HOG cells, descriptors and window
// scores, each against plain forms written here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gesture/gesture_model.h"
#include "gesture/hog_extractor.h"
#include "gesture/patch_classifier.h"
#include "gesture/tamsel_gesture_detector.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Layout of the weight table: 8 rows of 6 cells, 16 values a cell, 4 orientation bins in each of 4
// block groups. A row is therefore 6 * 16 = 96 values, and the last weight, (7, 5, 3, 3), is 672 +
// 80 + 12 + 3 = 767, just before the bias at 768.
int WeightIndex(int row, int col, int group, int bin) {
  return row * 96 + col * 16 + group * 4 + bin;
}

// --- resize

// Source byte of pixel (x, y), channel c: distinct for every byte below.
unsigned char SourceByte(int x, int y, int c) {
  // The terms cannot run into each other while c stays below 5 and x below 10. The largest value
  // used is 150 + 15 + 3 = 168 in the 4 x 4 case, so nothing wraps; a bigger source image would
  // need other factors.
  return static_cast<unsigned char>(50 * y + 5 * x + c);
}

TEST(GestureResizeTest, TakesTheNearestSourcePixelHalvesAwayFromZeroClamped) {
  struct Case {
    const char* name;
    int src_cols, src_rows, dst_cols, dst_rows;
    // Worked out by hand as round(destination index * source size / destination size), limited to
    // the last source index.
    std::vector<int> sx, sy;  // the source column of each destination column, row of each row
  };
  const Case cases[] = {
      // column scale 5/3: 0, 1.67, 3.33; row scale 1.5: 0, 1.5
      {"shrink 5x3 to 3x2", 5, 3, 3, 2, {0, 2, 3}, {0, 2}},
      // scale 0.4: 0, 0.4, 0.8, 1.2, 1.6 -> 2 clamped; rows 0.5: 0, 0.5, 1, 1.5 -> 2 clamped
      {"grow 2x2 to 5x4", 2, 2, 5, 4, {0, 0, 1, 1, 1}, {0, 1, 1, 1}},
      {"same size", 3, 2, 3, 2, {0, 1, 2}, {0, 1}},
      {"halve 4x4", 4, 4, 2, 2, {0, 2}, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes;
    for (int y = 0; y < c.src_rows; ++y) {
      for (int x = 0; x < c.src_cols; ++x) {
        for (int ch = 0; ch < 4; ++ch) bytes.push_back(SourceByte(x, y, ch));
      }
    }
    // The source has four channels and the result three, so the index check below also shows that
    // the fourth byte is skipped and not carried into the next pixel.
    const Mat src(c.src_rows, c.src_cols, 4, bytes.data(), false);
    // An owned old buffer is released (the leak checker would see it).
    Mat dst(1, 1, 3, static_cast<unsigned char*>(std::malloc(3)), true);
    resize(src, dst, Size{c.dst_cols, c.dst_rows});
    ASSERT_EQ(dst.rows, c.dst_rows);
    ASSERT_EQ(dst.cols, c.dst_cols);
    ASSERT_EQ(dst.channels, 3);
    ASSERT_TRUE(dst.owns);
    for (int y = 0; y < c.dst_rows; ++y) {
      for (int x = 0; x < c.dst_cols; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          // The index assumes packed rows of dst_cols * 3 bytes, with no padding at the row ends.
          EXPECT_EQ(dst.data[(y * c.dst_cols + x) * 3 + ch], SourceByte(c.sx[x], c.sy[y], ch))
              << "pixel " << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

// One dst goes through all three calls, so each call also starts from what the last one left:
// first a borrowed buffer, then null data twice.
TEST(GestureResizeTest, EmptySizeOrSourceIsSafe) {
  unsigned char borrowed[3] = {1, 2, 3};
  Mat dst(1, 1, 3, borrowed, false);  // not owned: must not be freed
  std::vector<unsigned char> bytes(4 * 4 * 3, 77);
  const Mat src(4, 4, 3, bytes.data(), false);
  // One zero side is enough to empty the result: the requested 5 rows are reported as 0 too.
  resize(src, dst, Size{0, 5});
  EXPECT_EQ(dst.rows, 0);
  EXPECT_EQ(dst.cols, 0);
  EXPECT_EQ(dst.data, nullptr);
  EXPECT_FALSE(dst.owns);

  resize(src, dst, Size{40000, 40000});  // 4.8e9 bytes: does not fit
  EXPECT_EQ(dst.data, nullptr);

  // With no source pixels to copy, the destination still gets the requested size, filled with
  // zeros.
  const Mat empty;
  resize(empty, dst, Size{3, 2});
  ASSERT_EQ(dst.rows, 2);
  ASSERT_EQ(dst.cols, 3);
  for (int i = 0; i < 2 * 3 * 3; ++i) EXPECT_EQ(dst.data[i], 0) << "byte " << i;
}

// --- PatchClassifier

TEST(GestureClassifierTest, TermsAreTheWeightsAboveTheThresholdInWindowOrder) {
  // The weights are set out of table order on purpose, (1, 0, 0, 1) before (0, 5, 3, 2), so the
  // order of the terms must come from the table scan: row, then column, group and bin.
  std::vector<float> values(PatchClassifier::kValues, 0.0f);
  values[WeightIndex(0, 0, 0, 0)] = 1e-5f;  // not above the threshold
  values[WeightIndex(0, 0, 0, 1)] = -1.5e-5f;
  values[WeightIndex(1, 0, 0, 1)] = 2.0f;
  values[WeightIndex(0, 5, 3, 2)] = 0.25f;
  values[WeightIndex(7, 5, 3, 3)] = -3.0f;
  values[768] = 0.5f;
  const PatchClassifier classifier(values.data());

  // The full table is kept unpruned, including the entry at the threshold and the bias; only the
  // term list leaves values out. Exact comparison is right because the floats are copied, not
  // computed.
  EXPECT_EQ(classifier.weights, values);
  EXPECT_EQ(classifier.bias, 0.5f);
  EXPECT_EQ(classifier.width, 6);
  EXPECT_EQ(classifier.height, 8);
  const WeightTerm expected[] = {
      {0, 0, 0, 1, -1.5e-5f}, {0, 5, 3, 2, 0.25f}, {1, 0, 0, 1, 2.0f}, {7, 5, 3, 3, -3.0f}};
  ASSERT_EQ(classifier.terms.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const WeightTerm& t = classifier.terms[i];
    EXPECT_EQ(t.row, expected[i].row) << "term " << i;
    EXPECT_EQ(t.col, expected[i].col) << "term " << i;
    EXPECT_EQ(t.group, expected[i].group) << "term " << i;
    EXPECT_EQ(t.bin, expected[i].bin) << "term " << i;
    EXPECT_EQ(t.weight, expected[i].weight) << "term " << i;
  }
}

TEST(GestureClassifierTest, BuiltInModelIsTheTable) {
  const std::vector<float> table(kGestureModel, kGestureModel + PatchClassifier::kValues);
  const PatchClassifier built_in;
  const PatchClassifier from_null(nullptr);
  const PatchClassifier from_table(kGestureModel);
  // The default constructor and an explicit null must both select the built-in table. Comparing
  // the number of terms with a classifier given that table directly shows that the sparse list is
  // built on these paths too.
  for (const PatchClassifier* c : {&built_in, &from_null}) {
    EXPECT_EQ(c->weights, table);
    EXPECT_EQ(c->bias, kGestureModel[768]);
    EXPECT_EQ(c->terms.size(), from_table.terms.size());
  }
}

// --- HOG

// A 3-channel image, 3 bytes a pixel.
struct Rgb {
  int cols, rows;
  std::vector<unsigned char> bytes;
  Rgb(int cols_, int rows_, unsigned char fill = 0)
      : cols(cols_), rows(rows_), bytes(static_cast<size_t>(cols_) * rows_ * 3, fill) {}
  // Writable access for building images. The const form below returns int and serves the reference
  // code, which takes its image const and subtracts neighbouring values.
  unsigned char& at(int x, int y, int c) {
    return bytes[(static_cast<size_t>(y) * cols + x) * 3 + c];
  }
  int get(int x, int y, int c) const { return bytes[(static_cast<size_t>(y) * cols + x) * 3 + c]; }
};

// The Mat only borrows the image's bytes, so the image has to outlive the Compute call. The
// extractor is returned by value with its cells and descriptors filled.
HogExtractor<8, 4> Hog(Rgb& image) {
  HogExtractor<8, 4> hog;
  const Mat mat(image.rows, image.cols, 3, image.bytes.data(), false);
  hog.Compute(mat);
  return hog;
}

TEST(HogExtractorTest, OnePixelGradientVotesForItsOrientationWithTheStrongestChannel) {
  struct Case {
    const char* name;
    // Opposite directions share a bin, since orientation is taken modulo half a turn: (5, 0) and
    // (-5, 0) both vote in bin 0.
    int d[3][2];  // (dx, dy) of each channel at pixel (0, 0)
    int bin;      // -1: no vote
    double magnitude;
  };
  const Case cases[] = {
      {"0 deg", {{5, 0}, {0, 0}, {0, 0}}, 0, 5},
      {"45 deg", {{5, 5}, {0, 0}, {0, 0}}, 1, 5 * std::sqrt(2.0)},
      {"90 deg", {{0, 5}, {0, 0}, {0, 0}}, 2, 5},
      {"135 deg", {{-5, 5}, {0, 0}, {0, 0}}, 3, 5 * std::sqrt(2.0)},
      {"180 deg", {{-5, 0}, {0, 0}, {0, 0}}, 0, 5},
      {"225 deg", {{-5, -5}, {0, 0}, {0, 0}}, 1, 5 * std::sqrt(2.0)},
      {"270 deg", {{0, -5}, {0, 0}, {0, 0}}, 2, 5},
      {"315 deg", {{5, -5}, {0, 0}, {0, 0}}, 3, 5 * std::sqrt(2.0)},
      // The approximated angle puts dx = 3|dy| (and |dy| = 3|dx|) exactly on a
      // bin boundary; the boundary belongs to the bin of the larger angle.
      {"(3,1) on 1/8 turn", {{3, 1}, {0, 0}, {0, 0}}, 1, std::sqrt(10.0)},
      {"(1,3) on 3/8 turn", {{1, 3}, {0, 0}, {0, 0}}, 2, std::sqrt(10.0)},
      {"(-1,3) on 5/8 turn", {{-1, 3}, {0, 0}, {0, 0}}, 3, std::sqrt(10.0)},
      {"(-3,1) on 7/8 turn", {{-3, 1}, {0, 0}, {0, 0}}, 0, std::sqrt(10.0)},
      {"(-3,-1) on 9/8 turn", {{-3, -1}, {0, 0}, {0, 0}}, 1, std::sqrt(10.0)},
      {"(-1,-3) on 11/8 turn", {{-1, -3}, {0, 0}, {0, 0}}, 2, std::sqrt(10.0)},
      {"(1,-3) on 13/8 turn", {{1, -3}, {0, 0}, {0, 0}}, 3, std::sqrt(10.0)},
      {"(3,-1) on 15/8 turn", {{3, -1}, {0, 0}, {0, 0}}, 0, std::sqrt(10.0)},
      {"(4,1) below the boundary", {{4, 1}, {0, 0}, {0, 0}}, 0, std::sqrt(17.0)},
      {"(2,1) above the boundary", {{2, 1}, {0, 0}, {0, 0}}, 1, std::sqrt(5.0)},
      {"strongest channel wins", {{1, 0}, {0, 3}, {2, 2}}, 2, 3},
      {"last channel strongest", {{3, 0}, {0, 0}, {0, -4}}, 2, 4},
      {"tie: first channel", {{3, 0}, {0, 3}, {0, 0}}, 0, 3},
      {"tie after a zero channel", {{0, 0}, {0, -4}, {4, 0}}, 2, 4},
      {"no gradient", {{0, 0}, {0, 0}, {0, 0}}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a 2 x 2 image only pixel (0, 0) has a gradient; pixel (1, 1) is
    // nobody's neighbour.
    Rgb image(2, 2);
    // Gradients are forward differences, right neighbour minus pixel and lower neighbour minus
    // pixel. Starting from 128 leaves room for negative steps in an unsigned byte: dx = -5 is
    // stored as 123.
    for (int ch = 0; ch < 3; ++ch) {
      image.at(0, 0, ch) = 128;
      image.at(1, 0, ch) = static_cast<unsigned char>(128 + c.d[ch][0]);
      image.at(0, 1, ch) = static_cast<unsigned char>(128 + c.d[ch][1]);
      // The extreme value makes a mistake visible: if the last row or column were given gradients,
      // this pixel would add large votes to the cell.
      image.at(1, 1, ch) = 255;
    }
    const HogExtractor<8, 4> hog = Hog(image);
    // Sizes round up, so even a 2 x 2 image has one (partial) cell.
    ASSERT_EQ(hog.cellRows, 1);
    ASSERT_EQ(hog.cellCols, 1);
    // All four bins are checked, so a vote split between neighbouring bins fails, and a case with
    // bin -1 demands that every bin is zero.
    for (int b = 0; b < 4; ++b) {
      EXPECT_NEAR(hog.Cell(0, 0)[b], b == c.bin ? c.magnitude : 0.0, 1e-5) << "bin " << b;
    }
  }
}

// The HOG written as the plain loops, for images whose gradients all lie at
// multiples of 45 degrees (every channel takes one of two levels), where the
// orientation is exact.
struct ReferenceHog {
  // Both vectors are row by row, index cy * cellCols + cx. Border cells have an entry in
  // descriptors as well, which stays zero.
  int cellRows, cellCols;
  std::vector<std::array<double, 4>> cells;
  std::vector<std::array<double, 16>> descriptors;
};

ReferenceHog ComputeReference(const Rgb& image) {
  ReferenceHog ref;
  // Partial cells at the right and bottom count: 17 columns give (17 + 7) / 8 = 3 cells, the last
  // one a single pixel wide.
  ref.cellRows = (image.rows + 7) / 8;
  ref.cellCols = (image.cols + 7) / 8;
  ref.cells.assign(static_cast<size_t>(ref.cellRows) * ref.cellCols, {});
  ref.descriptors.assign(ref.cells.size(), {});
  // The last row and column have no lower or right neighbour, so they cast no votes. A 1 x 1 image
  // still has its one cell, all zero.
  for (int y = 0; y + 1 < image.rows; ++y) {
    for (int x = 0; x + 1 < image.cols; ++x) {
      int best = -1, best_square = 0, best_dx = 0, best_dy = 0;
      for (int c = 0; c < 3; ++c) {
        const int dx = image.get(x + 1, y, c) - image.get(x, y, c);
        const int dy = image.get(x, y + 1, c) - image.get(x, y, c);
        // The strict comparison, starting from 0, settles two cases: on a tie the earlier channel
        // stays, and a pixel without any gradient leaves best at -1 and is skipped.
        if (dx * dx + dy * dy > best_square) {
          best = c;
          best_square = dx * dx + dy * dy;
          best_dx = dx;
          best_dy = dy;
        }
      }
      if (best < 0) continue;
      const double eighths = std::atan2(best_dy, best_dx) / (kPi / 4);
      const long octant = std::lround(eighths);
      // Guards the premise of this reference: an image with other angles would fail here instead
      // of being compared against a rounded orientation.
      EXPECT_NEAR(eighths, octant, 1e-9) << "not a multiple of 45 degrees";
      // atan2 gives octants from -4 to 4 and % keeps the sign, hence the added 4. For (-5, -5) the
      // octant is -3, which becomes (-3 + 4) % 4 = 1, the same bin as 45 degrees.
      const int bin = static_cast<int>(((octant % 4) + 4) % 4);
      ref.cells[static_cast<size_t>(y / 8) * ref.cellCols + x / 8][bin] += std::sqrt(best_square);
    }
  }
  // Sum of the squared bins of one cell; four of these make up a block's normaliser.
  auto energy = [&](int cx, int cy) {
    double e = 0;
    for (double v : ref.cells[static_cast<size_t>(cy) * ref.cellCols + cx]) e += v * v;
    return e;
  };
  // Only cells with a neighbour on every side get a descriptor, as the blocks reach one cell out
  // each way. With fewer than 3 cells across or down the loops do not run: 17 x 9 pixels are 3 x 2
  // cells and give none.
  for (int cy = 1; cy <= ref.cellRows - 2; ++cy) {
    for (int cx = 1; cx <= ref.cellCols - 2; ++cx) {
      const size_t i = static_cast<size_t>(cy) * ref.cellCols + cx;
      for (int g = 0; g < 4; ++g) {
        // Blocks: top-left, top-right, bottom-left, bottom-right.
        const int bx = cx - 1 + (g & 1), by = cy - 1 + (g >> 1);
        const double s =
            energy(bx, by) + energy(bx + 1, by) + energy(bx, by + 1) + energy(bx + 1, by + 1);
        // A flat block would divide by zero, so its four values stay 0. In the images used here
        // any vote is at least 60, so s is either 0 or at least 3600 and the exact cut-off makes
        // no difference.
        if (s <= 0.01) continue;
        // The same four bins of this cell are written once per block, each time divided by that
        // block's norm; the neighbours only affect the scale.
        for (int b = 0; b < 4; ++b) ref.descriptors[i][g * 4 + b] = ref.cells[i][b] / std::sqrt(s);
      }
    }
  }
  return ref;
}

TEST(HogExtractorTest, CellsAndDescriptorsMatchThePlainForm) {
  struct Case {
    const char* name;
    int cols, rows;
    int block;  // side of the squares of equal colour
  };
  const Case cases[] = {
      {"1 x 1", 1, 1, 1},          {"7 x 5", 7, 5, 1},
      {"8 x 8", 8, 8, 1},          {"17 x 9", 17, 9, 1},
      {"24 x 24", 24, 24, 2},      {"33 x 41 blocks", 33, 41, 3},
      {"50 x 19 fine", 50, 19, 1}, {"64 x 40 coarse", 64, 40, 9},
  };
  // Channels 0 and 1 share a level so that their gradients tie; channel 2's
  // is lower.
  const int levels[3] = {90, 90, 60};
  // One generator runs through all the cases, so adding or reordering cases changes the images of
  // those that follow.
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb image(c.cols, c.rows);
    // Rounded up so that cut-off squares at the right and bottom edges have their own bits: 41
    // rows of 3-pixel squares need 14.
    const int block_cols = (c.cols + c.block - 1) / c.block,
              block_rows = (c.rows + c.block - 1) / c.block;
    std::vector<int> bits(static_cast<size_t>(block_cols) * block_rows * 3);
    for (int& b : bits) b = random() & 1;
    for (int y = 0; y < c.rows; ++y) {
      for (int x = 0; x < c.cols; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          const int bit =
              bits[(static_cast<size_t>(y / c.block) * block_cols + x / c.block) * 3 + ch];
          image.at(x, y, ch) = static_cast<unsigned char>(30 + bit * levels[ch]);
        }
      }
    }
    const HogExtractor<8, 4> hog = Hog(image);
    const ReferenceHog ref = ComputeReference(image);
    ASSERT_EQ(hog.cellRows, ref.cellRows);
    ASSERT_EQ(hog.cellCols, ref.cellCols);
    ASSERT_EQ(hog.descriptorRows, ref.cellRows);
    ASSERT_EQ(hog.descriptorCols, ref.cellCols);
    ASSERT_EQ(hog.cells.size(), ref.cells.size());
    ASSERT_EQ(hog.descriptors.size(), ref.cells.size());
    for (int cy = 0; cy < ref.cellRows; ++cy) {
      for (int cx = 0; cx < ref.cellCols; ++cx) {
        const size_t i = static_cast<size_t>(cy) * ref.cellCols + cx;
        for (int b = 0; b < 4; ++b) {
          // The tolerance grows with the value because a cell adds up to 64 votes of up to 90 *
          // sqrt 2, about 8100 in total, where float rounding exceeds a fixed 1e-5.
          EXPECT_NEAR(hog.Cell(cx, cy)[b], ref.cells[i][b], 1e-5 * (1 + ref.cells[i][b]))
              << "cell " << cx << "," << cy;
        }
        for (int e = 0; e < 16; ++e) {
          EXPECT_NEAR(hog.Descriptor(cx, cy)[e], ref.descriptors[i][e], 1e-5)
              << "descriptor " << cx << "," << cy << " element " << e;
        }
      }
    }
  }
}

TEST(HogExtractorTest, BorderCellsKeepZeroDescriptorsAndBuffersAreReset) {
  // A busy image: every cell has gradients, yet the border cells' descriptors
  // stay zero; a second, smaller image leaves nothing of the first behind.
  Rgb busy(40, 32);
  std::mt19937 random(3);
  for (unsigned char& b : busy.bytes) b = static_cast<unsigned char>(random());
  HogExtractor<8, 4> hog = Hog(busy);
  ASSERT_EQ(hog.cellCols, 5);
  ASSERT_EQ(hog.cellRows, 4);
  for (int cy = 0; cy < 4; ++cy) {
    for (int cx = 0; cx < 5; ++cx) {
      const bool border = cx == 0 || cy == 0 || cx == 4 || cy == 3;
      float sum = 0;
      for (float v : hog.Descriptor(cx, cy)) sum += std::fabs(v);
      // Checks both directions: a border cell must sum to exactly zero, and an inner cell of this
      // noisy image must not.
      EXPECT_EQ(sum == 0.0f, border) << "cell " << cx << "," << cy;
    }
  }
  Rgb flat(24, 24, 100);
  const Mat mat(flat.rows, flat.cols, 3, flat.bytes.data(), false);
  // The same extractor is used again, going from 20 cells to 9. Index 4, the centre, is an inner
  // cell of the new grid, so values left over from the first image would show there.
  hog.Compute(mat);
  ASSERT_EQ(hog.cells.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    for (int b = 0; b < 4; ++b) EXPECT_EQ(hog.cells[i][b], 0.0f) << "cell " << i;
    for (int e = 0; e < 16; ++e) EXPECT_EQ(hog.descriptors[i][e], 0.0f) << "cell " << i;
  }
}

TEST(HogExtractorTest, EvaluateIsTheDenseDotProductPlusBias) {
  std::mt19937 random(11);
  // The smallest magnitude, 0.01, is far above the 1e-5 term threshold. No non-zero weight is
  // dropped from the sparse list, so the sparse and dense sums cover the same products.
  std::uniform_real_distribution<float> weight(0.01f, 2.0f);
  std::vector<float> values(PatchClassifier::kValues);
  for (float& v : values) {
    const unsigned kind = random() % 3;  // a third each: zero, positive, negative
    v = kind == 0 ? 0.0f : kind == 1 ? weight(random) : -weight(random);
  }
  const PatchClassifier classifier(values.data());

  Rgb image(100, 120);
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      for (int c = 0; c < 3; ++c) {
        // smooth waves with noise, so that the descriptors are varied
        const double wave = 100 + 60 * std::sin(0.3 * x + c) * std::cos(0.2 * y - c);
        // The wave lies between 40 and 160 and the noise adds at most 39, so the sum stays below
        // 200 and does not wrap in the byte.
        image.at(x, y, c) = static_cast<unsigned char>(wave + random() % 40);
      }
    }
  }
  const HogExtractor<8, 4> hog = Hog(image);
  int windows = 0;
  // Windows here start at cell 0 and run to the last cell, so they also take in border cells,
  // whose zero descriptors add nothing to either sum.
  for (int y = 0; y + 8 <= hog.cellRows; ++y) {
    for (int x = 0; x + 6 <= hog.cellCols; ++x) {
      double dense = values[768];
      for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 6; ++col) {
          for (int e = 0; e < 16; ++e) {
            // Element e of a descriptor is group * 4 + bin, the same order as inside a cell of the
            // weight table, so both can be walked with one index.
            dense += static_cast<double>(values[row * 96 + col * 16 + e]) *
                     hog.Descriptor(x + col, y + row)[e];
          }
        }
      }
      EXPECT_NEAR(hog.Evaluate(classifier, x, y), dense, 1e-4 * (1 + std::fabs(dense)))
          << "window " << x << "," << y;
      ++windows;
    }
  }
  // Makes sure that the loops really ran: 100 x 120 pixels are 13 x 15 cells, giving 13 - 6 + 1 =
  // 8 positions across and 15 - 8 + 1 = 8 down.
  EXPECT_EQ(windows, 8 * 8);  // 13 x 15 cells
}

}  // namespace
