// The detector end to end, with models made here (the built-in table is a
// trained model whose values the tests do not rely on): the window ranges per
// scale, the boxes in input pixels, the sort and the overlap thinning, and
// the inputs that give nothing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gesture/gesture_model.h"
#include "gesture/patch_classifier.h"
#include "gesture/tamsel_gesture_detector.h"
#include "support/allocation_counter.h"

namespace {

using Detector = std::unique_ptr<TamselGestureDetector>;

int WeightIndex(int row, int col, int group, int bin) {
  return row * 96 + col * 16 + group * 4 + bin;
}

// Every window scores bias.
std::vector<float> BiasModel(float bias) {
  std::vector<float> values(PatchClassifier::kValues, 0.0f);
  values[768] = bias;
  return values;
}

// Weights 1 on the horizontal (0) and vertical (2) bins of group 3 (the
// block to the bottom right) of window cell (row 3, col 2), bias -0.8: it
// fires where that cell holds both, alone in its block. A lone bright pixel
// inside a cell gives bins (v, v sqrt 2, v, 0), normalised 0.5 + 0.5, score
// 0.2; a 2 x 2 square gives (3v, v sqrt 2, 3v, 0), score 6 / sqrt 20 - 0.8.
constexpr int kFeatureRow = 3;
constexpr int kFeatureCol = 2;
const float kDotScore = 0.2f;
const float kSquareScore = static_cast<float>(6 / std::sqrt(20.0) - 0.8);

std::vector<float> CornerModel() {
  std::vector<float> values = BiasModel(-0.8f);
  values[WeightIndex(kFeatureRow, kFeatureCol, 3, 0)] = 1.0f;
  values[WeightIndex(kFeatureRow, kFeatureCol, 3, 2)] = 1.0f;
  return values;
}

Detector WithModel(const std::vector<float>& values) {
  return Detector(TamselGestureDetector::ConstructWithModel(values.data()));
}

// A black colour image, 3 bytes a pixel (or 4 with random fourth bytes).
struct Frame {
  int width, height, bytes_per_pixel;
  std::vector<unsigned char> bytes;
  Frame(int w, int h, int bpp = 3)
      : width(w), height(h), bytes_per_pixel(bpp), bytes(static_cast<size_t>(w) * h * bpp, 0) {
    if (bpp == 4) {
      std::mt19937 random(5);
      for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = static_cast<unsigned char>(random());
    }
  }
  void Fill(int x0, int y0, int w, int h, unsigned char value) {
    for (int y = y0; y < y0 + h; ++y) {
      for (int x = x0; x < x0 + w; ++x) {
        for (int c = 0; c < 3; ++c)
          bytes[(static_cast<size_t>(y) * width + x) * bytes_per_pixel + c] = value;
      }
    }
  }
  int format() const { return bytes_per_pixel == 4 ? 1 : 2; }
};

std::string Boxes(const std::vector<Detection>& detections) {
  std::string text;
  for (const Detection& d : detections) {
    if (!text.empty()) text += " ";
    text += std::to_string(d.x) + "," + std::to_string(d.y) + "," + std::to_string(d.width) + "," +
            std::to_string(d.height);
  }
  return text;
}

TEST(GestureDetectorTest, ConstructWithAnyArgumentLoadsTheBuiltInModel) {
  Frame frame(360, 300);
  std::mt19937 random(9);
  for (int i = 0; i < 60; ++i) {
    frame.Fill(random() % 330, random() % 270, 4 + random() % 26, 4 + random() % 26,
               static_cast<unsigned char>(random()));
  }
  const Detector reference(TamselGestureDetector::ConstructWithModel(kGestureModel));
  std::vector<Detection> expected;
  const bool expected_found =
      reference->Detect(2, frame.bytes.data(), frame.width, frame.height, 10, &expected);
  const char* paths[] = {nullptr, "", "weights.txt", "/no/such/file"};
  for (const char* path : paths) {
    SCOPED_TRACE(path ? path : "null");
    const Detector detector(TamselGestureDetector::Construct(path));
    ASSERT_NE(detector, nullptr);
    std::vector<Detection> results(1);
    EXPECT_EQ(detector->Detect(2, frame.bytes.data(), frame.width, frame.height, 10, &results),
              expected_found);
    EXPECT_EQ(Boxes(results), Boxes(expected));
  }
  const Detector from_null(TamselGestureDetector::ConstructWithModel(nullptr));
  std::vector<Detection> results;
  EXPECT_EQ(from_null->Detect(2, frame.bytes.data(), frame.width, frame.height, 10, &results),
            expected_found);
  EXPECT_EQ(Boxes(results), Boxes(expected));
}

TEST(GestureDetectorTest, AWindowNeedsNineByElevenCellsAtTheLargestScale) {
  // At scale 1/3 a window position needs 9 x 11 cells: 65 x 81 pixels, hence
  // 195 x 243 input pixels; smaller scales need more.
  struct Case {
    const char* name;
    int width, height;
    const char* boxes;
  };
  const Case cases[] = {
      {"100 x 100", 100, 100, ""},
      {"195 x 243: one window", 195, 243, "24,24,144,192"},
      {"194 x 243", 194, 243, ""},
      {"195 x 242", 195, 242, ""},
      {"243 x 195: landscape", 243, 195, ""},
  };
  const Detector detector = WithModel(BiasModel(1.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame(c.width, c.height);
    std::vector<Detection> results;
    EXPECT_EQ(detector->Detect(2, frame.bytes.data(), c.width, c.height, 100, &results),
              *c.boxes != '\0');
    EXPECT_EQ(Boxes(results), c.boxes);
  }
}

TEST(GestureDetectorTest, UnusableInputGivesFalseAndClearedResults) {
  Frame frame(400, 300, 4);
  struct Case {
    const char* name;
    int format;
    bool pixels;
    int width, height;
  };
  const Case cases[] = {
      {"format 0", 0, true, 400, 300},
      {"format 3", 3, true, 400, 300},
      {"format -1", -1, true, 400, 300},
      {"null pixels", 1, false, 400, 300},
      {"zero width", 1, true, 0, 300},
      {"negative height", 1, true, 400, -300},
      {"byte count beyond int", 1, true, 50000, 50000},
      {"3-byte count beyond int", 2, true, INT_MAX / 4, 2},
  };
  // This model fires on every window, so only the input can give false.
  const Detector detector = WithModel(BiasModel(1.0f));
  std::vector<Detection> results;
  ASSERT_TRUE(detector->Detect(1, frame.bytes.data(), 400, 300, 5, &results));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    results.assign(2, Detection{1, 2, 3, 4, 5.0f});
    EXPECT_FALSE(detector->Detect(c.format, c.pixels ? frame.bytes.data() : nullptr, c.width,
                                  c.height, 5, &results));
    EXPECT_TRUE(results.empty());
  }
}

TEST(GestureDetectorTest, BoxIsTheWindowInInputPixelsAtItsScale) {
  // An 840 x 840 frame shrinks by exactly 3, 4, 5, 6 and 7, the scaled pixel
  // (x, y) being input pixel (kx, ky). A single bright pixel is then seen at
  // scale 1/k only when k divides both its coordinates; each case puts it
  // inside cell (cx, cy) at one scale, so the corner model fires on the one
  // window whose cell (3, 2) is that cell, top-left cell (cx - 2, cy - 3).
  // The 1/6 case is also seen at 1/3, but on a cell corner, where the
  // horizontal and vertical votes fall into different cells.
  struct Case {
    const char* name;
    int x, y;           // the bright pixel
    const char* boxes;  // window (8 (cx - 2) k, 8 (cy - 3) k, 48 k, 64 k)
  };
  const Case cases[] = {
      {"1/3: pixel (51,50), cell (6,6)", 153, 150, "96,72,144,192"},
      {"1/4: pixel (34,61), cell (4,7)", 136, 244, "64,128,192,256"},
      {"1/5: pixel (29,42), cell (3,5)", 145, 210, "40,80,240,320"},
      {"1/6: pixel (52,51), cell (6,6)", 312, 306, "192,144,288,384"},
      // The factor 60/420 is a float slightly above 1/7, so 8 / factor etc.
      // fall just short of 56, 112 and 448 and truncate to one less.
      {"1/7: pixel (29,43), cell (3,5)", 203, 301, "55,111,336,447"},
  };
  const Detector detector = WithModel(CornerModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame(840, 840);
    frame.Fill(c.x, c.y, 1, 1, 200);
    std::vector<Detection> results;
    EXPECT_TRUE(detector->Detect(2, frame.bytes.data(), 840, 840, 10, &results));
    EXPECT_EQ(Boxes(results), c.boxes);
    if (!results.empty()) {
      EXPECT_NEAR(results[0].score, kDotScore, 1e-5);
    }
  }
}

// Frames with windows at scale 1/3 only, which shrinks them by exactly 3: a
// bright pixel (score 0.2) or a 2 x 2 square (score 0.54) in cell (3, 2) of
// the window with top-left cell w.
struct Window {
  int x, y;
};

void AddDot(Frame& frame, Window w) {
  const int x = 8 * (w.x + kFeatureCol) + 3, y = 8 * (w.y + kFeatureRow) + 3;
  frame.Fill(3 * x, 3 * y, 3, 3, 200);
}

void AddSquare(Frame& frame, Window w) {
  const int x = 8 * (w.x + kFeatureCol) + 2, y = 8 * (w.y + kFeatureRow) + 2;
  frame.Fill(3 * x, 3 * y, 6, 6, 200);
}

Frame TwoFeatureFrame(int width, int height, Window dot, Window square, int bytes_per_pixel = 3) {
  Frame frame(width, height, bytes_per_pixel);
  AddDot(frame, dot);
  AddSquare(frame, square);
  return frame;
}

TEST(GestureDetectorTest, WindowsStartAtCellOneAndLeaveTheLastCells) {
  // 195 x 243 is 9 x 11 cells at 1/3: the one window position is (1, 1).
  const Window windows[] = {{1, 1}, {0, 1}, {1, 0}, {2, 1}, {1, 2}};
  const Detector detector = WithModel(CornerModel());
  for (const Window& w : windows) {
    SCOPED_TRACE("dot for window " + std::to_string(w.x) + "," + std::to_string(w.y));
    Frame frame(195, 243);
    AddDot(frame, w);
    std::vector<Detection> results;
    const bool in_range = w.x == 1 && w.y == 1;
    EXPECT_EQ(detector->Detect(2, frame.bytes.data(), 195, 243, 10, &results), in_range);
    EXPECT_EQ(Boxes(results), in_range ? "24,24,144,192" : "");
  }
}

TEST(GestureDetectorTest, BestFirstAndTouchingBoxesThinned) {
  // 384 x 246: 16 x 11 cells at 1/3, windows x = 1 .. 8 in one row;
  // 198 x 480: 9 x 20 cells, windows y = 1 .. 10 in one column. A window box
  // is 144 x 192 at 24 pixels a cell, so windows 6 cells apart across (8
  // down) touch.
  struct Case {
    const char* name;
    int width, height;
    Window dot, square;
    int max_results;
    const char* boxes;
  };
  const Case cases[] = {
      {"touching, the better right", 384, 246, {1, 1}, {7, 1}, 10, "168,24,144,192"},
      {"touching, the better left", 384, 246, {7, 1}, {1, 1}, 10, "24,24,144,192"},
      {"a cell apart across", 384, 246, {1, 1}, {8, 1}, 10, "192,24,144,192 24,24,144,192"},
      {"touching, the better below", 198, 480, {1, 1}, {1, 9}, 10, "24,216,144,192"},
      {"touching, the better above", 198, 480, {1, 9}, {1, 1}, 10, "24,24,144,192"},
      {"a cell apart down", 198, 480, {1, 1}, {1, 10}, 10, "24,240,144,192 24,24,144,192"},
      {"maxResults 0 keeps one", 384, 246, {1, 1}, {8, 1}, 0, "192,24,144,192"},
      {"maxResults 1", 384, 246, {1, 1}, {8, 1}, 1, "192,24,144,192"},
      {"maxResults 2", 384, 246, {1, 1}, {8, 1}, 2, "192,24,144,192 24,24,144,192"},
      {"maxResults -1: no limit", 384, 246, {1, 1}, {8, 1}, -1, "192,24,144,192 24,24,144,192"},
  };
  const Detector detector = WithModel(CornerModel());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame frame = TwoFeatureFrame(c.width, c.height, c.dot, c.square);
    std::vector<Detection> results;
    EXPECT_TRUE(
        detector->Detect(2, frame.bytes.data(), c.width, c.height, c.max_results, &results));
    EXPECT_EQ(Boxes(results), c.boxes);
    ASSERT_FALSE(results.empty());
    EXPECT_NEAR(results[0].score, kSquareScore, 1e-5);
    if (results.size() > 1) {
      EXPECT_NEAR(results[1].score, kDotScore, 1e-5);
    }
  }
}

TEST(GestureDetectorTest, NullResultsStillAnswers) {
  const Frame frame = TwoFeatureFrame(384, 246, {1, 1}, {8, 1});
  EXPECT_TRUE(WithModel(CornerModel())->Detect(2, frame.bytes.data(), 384, 246, 10, nullptr));
  EXPECT_FALSE(WithModel(BiasModel(-1.0f))->Detect(2, frame.bytes.data(), 384, 246, 10, nullptr));
}

TEST(GestureDetectorTest, FourthByteOfEachPixelIsIgnored) {
  // Random fourth bytes would make gradients everywhere if they were read.
  const Frame frame = TwoFeatureFrame(384, 246, {1, 1}, {8, 1}, 4);
  std::vector<Detection> results;
  EXPECT_TRUE(WithModel(CornerModel())->Detect(1, frame.bytes.data(), 384, 246, 10, &results));
  EXPECT_EQ(Boxes(results), "192,24,144,192 24,24,144,192");
}

TEST(GestureDetectorTest, AllocatesNothingOnceItsBuffersHaveGrown) {
  // Every window fires, so the detection lists are as long as they get.
  const Detector detector = WithModel(BiasModel(1.0f));
  std::mt19937 random(1);
  Frame first(640, 480), second(640, 480), small(400, 300);
  for (Frame* f : {&first, &second, &small}) {
    for (unsigned char& b : f->bytes) b = static_cast<unsigned char>(random());
  }
  std::vector<Detection> results;
  ASSERT_TRUE(detector->Detect(2, first.bytes.data(), 640, 480, -1, &results));
  vistrel_test::AllocationCounter::Start();
  const bool again = detector->Detect(2, second.bytes.data(), 640, 480, -1, &results);
  const bool smaller = detector->Detect(2, small.bytes.data(), 400, 300, -1, &results);
  vistrel_test::AllocationCounter::Stop();
  EXPECT_TRUE(again);
  EXPECT_TRUE(smaller);
  EXPECT_EQ(vistrel_test::AllocationCounter::allocations(), 0);
}

}  // namespace
