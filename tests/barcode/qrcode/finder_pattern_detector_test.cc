#include "barcode/qrcode/finder_pattern_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "barcode/local_block_binarizer.h"
#include "support/bit_image.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace qrcode {
namespace {

using vistrel_test::BitImage;
using vistrel_test::DrawFinderPattern;

TEST(FinderPatternDetectorTest, IsFinderRatio) {
  struct Case {
    const char* name;
    int counts[5];
    bool expected;
  };
  const Case kCases[] = {
      {"1:1:3:1:1 at one pixel", {1, 1, 3, 1, 1}, true},
      {"1:1:3:1:1 at two pixels", {2, 2, 6, 2, 2}, true},
      {"outer black runs within 0.7 module", {3, 2, 6, 2, 2}, true},
      {"outer black runs apart by a module", {2, 1, 3, 1, 1}, false},
      {"centre of one module", {2, 2, 2, 2, 2}, false},
      {"zero first run", {0, 2, 6, 2, 2}, false},
      {"zero white run", {2, 0, 6, 2, 2}, false},
      {"zero centre", {2, 2, 0, 2, 2}, false},
      {"zero last run", {2, 2, 6, 2, 0}, false},
      {"white runs apart", {2, 1, 6, 3, 2}, false},
      {"centre too wide", {2, 2, 10, 2, 2}, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(detail::IsFinderRatio(c.counts), c.expected) << c.name;
  }
}

void ExpectCentre(const FinderPatterns::Centre& p, float x, float y, float size,
                  const std::string& what) {
  EXPECT_FLOAT_EQ(p.x, x) << what;
  EXPECT_FLOAT_EQ(p.y, y) << what;
  EXPECT_FLOAT_EQ(p.moduleSize, size) << what;
}

TEST(FinderPatternDetectorTest, ThreePatternsAreNamedByCornerInEveryInputOrder) {
  std::vector<FinderCandidate> base = {
      {10, 10, 3.0f, 2}, {110, 10, 3.1f, 2}, {10, 110, 3.2f, 2}};
  std::vector<int> order = {0, 1, 2};
  do {
    std::vector<FinderCandidate> candidates;
    for (int i : order) candidates.push_back(base[i]);
    const std::string what =
        "order " + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
    FinderPatterns patterns;
    ASSERT_TRUE(detail::SelectFinderPatterns(&candidates, &patterns)) << what;
    ExpectCentre(patterns.topLeft, 10, 10, 3.0f, what);
    ExpectCentre(patterns.topRight, 110, 10, 3.1f, what);
    ExpectCentre(patterns.bottomLeft, 10, 110, 3.2f, what);
    EXPECT_FLOAT_EQ(patterns.bottomRight.x, 110) << what;
    EXPECT_FLOAT_EQ(patterns.bottomRight.y, 110) << what;
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST(FinderPatternDetectorTest, SelectionDropsSizeOutliersThenPrefersConfirmed) {
  struct Case {
    const char* name;
    std::vector<FinderCandidate> candidates;
    float droppedX, droppedY;
  };
  const Case kCases[] = {
      // The outlier is the most confirmed one: only the size filter drops it.
      {"size outlier", {{10, 10, 3.0f, 2}, {300, 300, 9.0f, 5}, {110, 10, 3.1f, 2},
                        {10, 110, 2.9f, 2}}, 300, 300},
      // Sizes agree; the one seen least often goes.
      {"least confirmed", {{10, 10, 3.0f, 3}, {110, 10, 3.0f, 4}, {200, 200, 3.0f, 1},
                           {10, 110, 3.0f, 2}}, 200, 200},
      // Same confirmations; the size furthest from the mean goes (3.5 is
      // within the 20 % limit of the first filter).
      {"tie broken by size", {{10, 10, 3.0f, 2}, {110, 10, 3.0f, 2}, {10, 110, 3.0f, 2},
                              {200, 200, 3.5f, 2}}, 200, 200},
  };
  for (const Case& c : kCases) {
    std::vector<FinderCandidate> candidates = c.candidates;
    FinderPatterns patterns;
    ASSERT_TRUE(detail::SelectFinderPatterns(&candidates, &patterns)) << c.name;
    EXPECT_EQ(candidates.size(), 3u) << c.name;
    for (const FinderPatterns::Centre* p :
         {&patterns.topLeft, &patterns.topRight, &patterns.bottomLeft}) {
      EXPECT_FALSE(p->x == c.droppedX && p->y == c.droppedY) << c.name;
    }
    ExpectCentre(patterns.topLeft, 10, 10, 3.0f, c.name);
  }
}

TEST(FinderPatternDetectorTest, FewerThanThreeCandidatesLeaveTheOutputAlone) {
  std::vector<FinderCandidate> candidates = {{10, 10, 3, 2}, {110, 10, 3, 2}};
  FinderPatterns patterns;
  patterns.topLeft = {-7, -7, -7};
  EXPECT_FALSE(detail::SelectFinderPatterns(&candidates, &patterns));
  EXPECT_FLOAT_EQ(patterns.topLeft.x, -7);
}

TEST(FinderPatternDetectorTest, DetectsDrawnPatternsInEachOrientation) {
  // Three patterns of 3-pixel modules with their centres at the corners of
  // a square of 90 pixels, the top-left one at each image corner in turn.
  struct Case {
    const char* name;
    float tlX, tlY, trX, trY, blX, blY;
  };
  const Case kCases[] = {
      {"upright", 30, 30, 120, 30, 30, 120},
      {"quarter turn", 120, 30, 120, 120, 30, 30},
      {"half turn", 120, 120, 30, 120, 120, 30},
      {"three quarters", 30, 120, 30, 30, 120, 120},
  };
  for (const Case& c : kCases) {
    BitImage image(160, 160);
    const float xs[3] = {c.tlX, c.trX, c.blX};
    const float ys[3] = {c.tlY, c.trY, c.blY};
    for (int i = 0; i < 3; ++i) {
      DrawFinderPattern(&image, static_cast<int>(xs[i]) - 10, static_cast<int>(ys[i]) - 10, 3);
    }
    Pix pix = image.pix();
    FinderPatterns patterns;
    ASSERT_TRUE(FinderPatternDetector::Detect(&pix, &patterns)) << c.name;
    // A pattern drawn from pixel x - 10 covers [x - 10, x + 11): centre x + 0.5.
    EXPECT_NEAR(patterns.topLeft.x, c.tlX + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topLeft.y, c.tlY + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topRight.x, c.trX + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topRight.y, c.trY + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.bottomLeft.x, c.blX + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.bottomLeft.y, c.blY + 0.5, 0.01) << c.name;
    EXPECT_NEAR(patterns.topLeft.moduleSize, 3.0, 0.01) << c.name;
    EXPECT_NEAR(patterns.bottomRight.x, c.trX - c.tlX + c.blX, 1.0) << c.name;
    EXPECT_NEAR(patterns.bottomRight.y, c.trY - c.tlY + c.blY, 1.0) << c.name;
  }
}

TEST(FinderPatternDetectorTest, LargePatternsAtEveryBitOffset) {
  // 22-pixel modules: the centres are 66 pixels of black and the gaps more
  // than 64 of white, so the scans pass whole words and bytes of one colour
  // as well as single bits, from every offset within a byte. The top-right
  // pattern ends at the image's right edge (of no whole byte), where the
  // last run of a row ends.
  const int kModule = 22;
  const int kSide = 7 * kModule;
  for (int left = 0; left <= 9; ++left) {
    const int width = left + 300 + kSide;
    BitImage image(width, 470);
    DrawFinderPattern(&image, left, 10, kModule);
    DrawFinderPattern(&image, left + 300, 10, kModule);
    DrawFinderPattern(&image, left, 300, kModule);
    Pix pix = image.pix();
    FinderPatterns patterns;
    ASSERT_TRUE(FinderPatternDetector::Detect(&pix, &patterns)) << "left " << left;
    const float centre = kSide / 2.0f;
    EXPECT_NEAR(patterns.topLeft.x, left + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topLeft.y, 10 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topRight.x, left + 300 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topRight.y, 10 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.bottomLeft.x, left + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.bottomLeft.y, 300 + centre, 0.01) << "left " << left;
    EXPECT_NEAR(patterns.topLeft.moduleSize, kModule, 0.01) << "left " << left;
  }
}

TEST(FinderPatternDetectorTest, PatternsAtTheTopEdge) {
  // With 2-pixel modules and the patterns' top edge on row 0, the scans from
  // row 2 on cross their centres and the upward count may end at the edge
  // in the outer black ring. Cut two rows more and the white ring reaches
  // the edge: no pattern can be confirmed.
  for (int top : {0, -2}) {
    BitImage image(120, 120);
    DrawFinderPattern(&image, 10, top, 2);
    DrawFinderPattern(&image, 80, top, 2);
    DrawFinderPattern(&image, 10, 70, 2);
    Pix pix = image.pix();
    FinderPatterns patterns;
    const bool found = FinderPatternDetector::Detect(&pix, &patterns);
    EXPECT_EQ(found, top == 0) << "top " << top;
    if (found) {
      EXPECT_NEAR(patterns.topLeft.y, 7.0, 0.01);
      EXPECT_NEAR(patterns.topRight.x, 87.0, 0.01);
    }
  }
}

// The search as it reads a row pixel by pixel: the plain form of
// FinderSearch's scan (which takes whole runs), and of its confirmations, to
// hold the detector's candidates and results to.
class ReferenceSearch {
 public:
  ReferenceSearch(const Pix& image, bool exhaustive) : image_(image), exhaustive_(exhaustive) {}

  void Scan() {
    const int width = image_.width;
    const int height = image_.height;
    int skip = 3;
    bool jumped = false;
    bool done = false;
    for (int row = 2; row < height && !done; row += skip) {
      int c[5] = {0, 0, 0, 0, 0};
      int state = 0;
      for (int j = 0; j < width; ++j) {
        const bool black = Black(j, row);
        if (black == ((state & 1) == 0)) {
          ++c[state];
        } else if (black) {
          ++state;
          ++c[state];
        } else if (state != 4) {
          ++state;
          ++c[state];
        } else if (detail::IsFinderRatio(c) && Confirm(c, row, j)) {
          skip = 2;
          bool endRow = false;
          if (exhaustive_) {
          } else if (jumped) {
            done = HaveThreeConfirmed();
          } else if (candidates.size() >= 2) {
            const FinderCandidate* first = nullptr;
            const FinderCandidate* second = nullptr;
            for (const FinderCandidate& cand : candidates) {
              if (cand.confirmations < 2.0f) continue;
              if (first == nullptr) {
                first = &cand;
              } else {
                second = &cand;
                break;
              }
            }
            if (second != nullptr) {
              jumped = true;
              const int span = static_cast<int>(std::fabs(first->x - second->x) -
                                                std::fabs(first->y - second->y));
              const int jump = span >> 1;
              if (jump > c[2]) {
                row += jump - c[2] - 2;
                endRow = true;
              }
            }
          }
          for (int k = 0; k < 5; ++k) c[k] = 0;
          state = 0;
          if (endRow) break;
        } else {
          c[0] = c[2];
          c[1] = c[3];
          c[2] = c[4];
          c[3] = 1;
          c[4] = 0;
          state = 3;
        }
      }
      if (detail::IsFinderRatio(c) && Confirm(c, row, width)) {
        skip = c[0];
        if (jumped) done = HaveThreeConfirmed();
      }
      if (exhaustive_) skip = 2;
    }
  }

  std::vector<FinderCandidate> candidates;

 private:
  bool Black(int x, int y) const {
    return (image_.data[y * image_.stride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
  }
  static float Centre(const int c[5], int end) {
    return static_cast<float>(end - c[4] - c[3]) - c[2] / 2.0f;
  }
  // The five runs through (x, y) across the row (or down the column), the
  // centre run's other end
  // and the counts' limits as the detector has them (vertically the total
  // may stray by 2/5 of the scan's, horizontally by 1/5).
  bool Cross(int x, int y, bool across, int maxRun, int scanTotal, int slack,
             float* centre) const {
    const int size = across ? image_.width : image_.height;
    auto at = [&](int p) { return across ? Black(p, y) : Black(x, p); };
    const int start = across ? x : y;
    int c[5] = {0, 0, 0, 0, 0};
    int p = start;
    while (p >= 0 && at(p)) ++c[2], --p;
    if (p < 0) return false;
    while (p >= 0 && !at(p) && c[1] <= maxRun) ++c[1], --p;
    if (p < 0 || c[1] > maxRun) return false;
    while (p >= 0 && at(p) && c[0] <= maxRun) ++c[0], --p;
    if (c[0] > maxRun) return false;
    p = start + 1;
    while (p < size && at(p)) ++c[2], ++p;
    if (p >= size) return false;
    while (p < size && !at(p) && c[3] < maxRun) ++c[3], ++p;
    if (p >= size || c[3] >= maxRun) return false;
    while (p < size && at(p) && c[4] < maxRun) ++c[4], ++p;
    if (c[4] >= maxRun) return false;
    const int total = c[0] + c[1] + c[2] + c[3] + c[4];
    if (5 * std::abs(total - scanTotal) >= slack * scanTotal) return false;
    if (!detail::IsFinderRatio(c)) return false;
    *centre = Centre(c, p);
    return true;
  }
  bool Confirm(const int c[5], int row, int end) {
    const int total = c[0] + c[1] + c[2] + c[3] + c[4];
    float cx = Centre(c, end);
    float cy;
    if (!Cross(static_cast<int>(cx), row, false, c[2], total, 2, &cy)) return false;
    if (!Cross(static_cast<int>(cx), static_cast<int>(cy), true, c[2], total, 1, &cx)) {
      return false;
    }
    const float size = total / 7.0f;
    for (FinderCandidate& cand : candidates) {
      if (std::fabs(cx - cand.x) <= cand.moduleSize && std::fabs(cy - cand.y) <= size) {
        const float d = std::fabs(size - cand.moduleSize);
        if (d <= cand.moduleSize || d <= 1.0f) {
          cand.confirmations += 1.0f;
          return true;
        }
      }
    }
    candidates.push_back({cx, cy, size, 1.0f});
    return true;
  }
  bool HaveThreeConfirmed() const {
    int confirmed = 0;
    float sum = 0.0f;
    for (const FinderCandidate& c : candidates) {
      if (c.confirmations >= 2.0f) {
        ++confirmed;
        sum += c.moduleSize;
      }
    }
    if (confirmed < 3) return false;
    const float average = sum / candidates.size();
    float spread = 0.0f;
    for (const FinderCandidate& c : candidates) spread += std::fabs(c.moduleSize - average);
    return spread <= 0.05f * sum;
  }

  const Pix& image_;
  bool exhaustive_;
};

// What the reference found against what the detector finds, counted over
// many images so that a test can tell it compared something.
struct Agreement {
  int images = 0;
  int candidates = 0;  // of the exhaustive scans
  int detected = 0;    // images where Detect found three
};

// FindCandidates and Detect on the image give exactly what the reference
// search does, to the last bit of every float.
void ExpectSameAsReference(Pix* image, const std::string& what, Agreement* agreement) {
  ReferenceSearch exhaustive(*image, true);
  exhaustive.Scan();
  std::vector<FinderCandidate> found = {{-1, -1, -1, -1}};
  FinderPatternDetector::FindCandidates(image, &found);
  ASSERT_EQ(found.size(), exhaustive.candidates.size()) << what;
  for (size_t i = 0; i < found.size(); ++i) {
    const FinderCandidate& a = found[i];
    const FinderCandidate& e = exhaustive.candidates[i];
    EXPECT_TRUE(a.x == e.x && a.y == e.y && a.moduleSize == e.moduleSize &&
                a.confirmations == e.confirmations)
        << what << ": candidate " << i << " (" << a.x << ", " << a.y << ", " << a.moduleSize
        << ", " << a.confirmations << ") against (" << e.x << ", " << e.y << ", "
        << e.moduleSize << ", " << e.confirmations << ")";
  }

  ReferenceSearch quick(*image, false);
  quick.Scan();
  FinderPatterns expected, actual;
  std::fill_n(reinterpret_cast<float*>(&expected), sizeof(expected) / sizeof(float), -7.0f);
  std::fill_n(reinterpret_cast<float*>(&actual), sizeof(actual) / sizeof(float), -7.0f);
  const bool expectedFound = detail::SelectFinderPatterns(&quick.candidates, &expected);
  const bool actualFound = FinderPatternDetector::Detect(image, &actual);
  ASSERT_EQ(actualFound, expectedFound) << what;
  const float* a = reinterpret_cast<const float*>(&actual);
  const float* e = reinterpret_cast<const float*>(&expected);
  for (size_t i = 0; i < sizeof(actual) / sizeof(float); ++i) {
    EXPECT_EQ(a[i], e[i]) << what << ": Detect's value " << i;
  }
  ++agreement->images;
  agreement->candidates += static_cast<int>(found.size());
  if (actualFound) ++agreement->detected;
}

// A 1-bit image of any stride, whose bits past the width in each row may be
// set: the scan must read no pixel there.
class PackedImage {
 public:
  PackedImage(int width, int height, int extraBytes)
      : width_(width), height_(height), stride_((width + 7) / 8 + extraBytes),
        data_(static_cast<size_t>(stride_) * height + 1, 0) {}
  void Set(int x, int y) { data_[y * stride_ + (x >> 3)] |= 0x80 >> (x & 7); }
  void Clear(int x, int y) { data_[y * stride_ + (x >> 3)] &= ~(0x80 >> (x & 7)); }
  // Sets the bits past the width at random, or all of them without a
  // random sequence.
  void FillPadding(std::mt19937* random) {
    for (int y = 0; y < height_; ++y) {
      for (int x = width_; x < 8 * stride_; ++x) {
        if (random == nullptr || ((*random)() & 1)) Set(x, y);
      }
    }
  }
  Pix pix() { return Pix{1, width_, height_, stride_, data_.data()}; }

 private:
  int width_, height_, stride_;
  std::vector<unsigned char> data_;
};

TEST(FinderPatternDetectorTest, ScanMatchesThePixelByPixelReferenceOnRandomImages) {
  // Widths below, at and across multiples of 8 and 64, single rows and
  // columns; noise of every density, blocks of noise (runs of several
  // pixels that line up from row to row), stripes as of text, and finder
  // patterns of random sizes, some cut by the edges.
  const int kSizes[][2] = {{1, 1},   {1, 40},  {40, 1},  {2, 2},    {3, 3},   {7, 7},
                           {8, 3},   {9, 9},   {21, 21}, {63, 20},  {64, 20}, {65, 20},
                           {100, 100}, {127, 61}, {128, 64}, {129, 70}, {200, 150}, {333, 97}};
  std::mt19937 random(20240611);
  Agreement agreement;
  for (const auto& size : kSizes) {
    const int width = size[0];
    const int height = size[1];
    for (int kind = 0; kind < 4; ++kind) {
      for (int trial = 0; trial < (kind == 3 ? 40 : 12); ++trial) {
        const int extra = trial % 3;
        PackedImage image(width, height, extra);
        const double density = std::uniform_real_distribution<double>(0.02, 0.98)(random);
        std::bernoulli_distribution ink(density);
        const int cellWidth = 1 + random() % 6;
        const int cellHeight = 1 + random() % 6;
        if (kind == 0) {
          for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
              if (ink(random)) image.Set(x, y);
            }
          }
        } else if (kind == 1 || kind == 3) {
          // Noise in cells; kind 3 adds finder patterns over it.
          std::vector<char> cells(((width + cellWidth - 1) / cellWidth + 1) *
                                  ((height + cellHeight - 1) / cellHeight + 1));
          const int across = (width + cellWidth - 1) / cellWidth + 1;
          for (char& cell : cells) cell = ink(random);
          for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
              if (cells[(y / cellHeight) * across + x / cellWidth]) image.Set(x, y);
            }
          }
        } else {
          // Vertical strokes of random widths and gaps, each over a random
          // span of rows.
          for (int x = 0; x < width;) {
            const int stroke = 1 + random() % 5;
            const int gap = 1 + random() % 7;
            const int top = random() % (height + 1);
            const int bottom = top + random() % (height + 1);
            for (int y = top; y < std::min(bottom, height); ++y) {
              for (int k = x; k < std::min(x + stroke, width); ++k) image.Set(k, y);
            }
            x += stroke + gap;
          }
        }
        if (kind == 3) {
          // Finder patterns over the noise, most in a light margin of a
          // module, a few pixels off the ideal sizes here and there.
          const int patterns = 1 + random() % 5;
          for (int p = 0; p < patterns; ++p) {
            const int module = 1 + random() % 4;
            const int margin = random() % 4 != 0 ? module : 0;
            // A third of them end at the right edge, where the last run of
            // a row ends and the bits after it are no pixels.
            const int left = random() % 3 == 0
                                 ? width - 7 * module
                                 : static_cast<int>(random() % (width + 8)) - 8;
            const int top = static_cast<int>(random() % (height + 8)) - 8;
            for (int y = -margin; y < 7 * module + margin; ++y) {
              for (int x = -margin; x < 7 * module + margin; ++x) {
                const int mx = x < 0 ? -1 : x / module, my = y < 0 ? -1 : y / module;
                const bool dark = (mx == 0 || mx == 6 || my == 0 || my == 6 ||
                                   (mx >= 2 && mx <= 4 && my >= 2 && my <= 4)) &&
                                  mx >= 0 && my >= 0 && mx <= 6 && my <= 6;
                const int px = left + x, py = top + y;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                if (random() % 50 == 0 ? !dark : dark) {
                  image.Set(px, py);
                } else {
                  image.Clear(px, py);
                }
              }
            }
          }
        }
        if (trial % 2 == 1) image.FillPadding(&random);
        Pix pix = image.pix();
        ExpectSameAsReference(&pix,
                              std::to_string(width) + "x" + std::to_string(height) + " kind " +
                                  std::to_string(kind) + " trial " + std::to_string(trial),
                              &agreement);
      }
    }
  }
  // That many were found: the comparison covered confirmed patterns, and
  // Detect's jumps and early ends, not only rows without any.
  EXPECT_GT(agreement.candidates, 300) << agreement.images << " images";
  EXPECT_GT(agreement.detected, 10) << agreement.images << " images";
}

TEST(FinderPatternDetectorTest, ScanMatchesThePixelByPixelReferenceOnZintSymbols) {
  // Each QR Code symbol zint made, drawn module by module into a clean
  // 1-bit image at several sizes and offsets, and placed in camera-like
  // frames (turned, blurred, noisy) that the block binarizer turns to 1 bit.
  Agreement agreement;
  for (const vistrel_test::TwodFixture& f : vistrel_test::TwodFixtures("qrcode")) {
    if (f.encoder.find("zint") == std::string::npos) continue;
    for (int module = 1; module <= 4; ++module) {
      const int quiet = 2 + module;
      const int left = quiet * module + module % 3;
      const int width = f.columns * module + 2 * left + 5;
      const int height = f.rows * module + 2 * quiet * module;
      PackedImage image(width, height, 0);
      for (int y = 0; y < f.rows * module; ++y) {
        for (int x = 0; x < f.columns * module; ++x) {
          if (f.modules[y / module][x / module] == '1') image.Set(left + x, quiet * module + y);
        }
      }
      Pix pix = image.pix();
      ExpectSameAsReference(&pix, f.name + " drawn at module " + std::to_string(module),
                            &agreement);
    }
    const double kAngles[] = {0.0, 7.0, 45.0};
    for (int k = 0; k < 3; ++k) {
      vistrel_test::SynthParams p;
      p.width = 321;
      p.height = 243;
      p.module_px = 1.5 + k;
      p.angle_deg = kAngles[k];
      p.blur_sigma = 0.7;
      p.noise_sigma = 4.0;
      p.quiet_modules = 4;
      p.seed = 11 + k;
      std::vector<uint8_t> frame = vistrel_test::SynthFrame(f.modules, p);
      Pix grey{8, p.width, p.height, p.width, frame.data()};
      Pix* binary = LocalBlockBinarizer::Binarize(&grey);
      ASSERT_NE(binary, nullptr);
      ExpectSameAsReference(binary, f.name + " in a frame, angle " + std::to_string(kAngles[k]),
                            &agreement);
      LocalBlockBinarizer::FreePix(binary);
    }
  }
  EXPECT_GT(agreement.images, 0);
  EXPECT_GT(agreement.detected, agreement.images / 2);
}

TEST(FinderPatternDetectorTest, RowsEndAtTheWidthWhateverTheBitsAfterIt) {
  // Three patterns, the top-right one ending at the right edge, in images of
  // every width across a 64-pixel word, the bits after the width clear or
  // set (and a few bytes more of the stride set): the same patterns, and
  // the reference's candidates.
  Agreement agreement;
  for (int width = 50; width <= 140; ++width) {
    for (int extra : {0, 3}) {
      for (bool set : {false, true}) {
        const int module = 1 + width % 3;
        PackedImage image(width, 30 * module, extra);
        const int side = 7 * module;
        const int corners[3][2] = {{1, 1}, {width - side, 1}, {1, 20 * module}};
        for (const int* corner : corners) {
          for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
              const int mx = x / module, my = y / module;
              if (mx == 0 || mx == 6 || my == 0 || my == 6 ||
                  (mx >= 2 && mx <= 4 && my >= 2 && my <= 4)) {
                image.Set(corner[0] + x, corner[1] + y);
              }
            }
          }
        }
        if (set) image.FillPadding(nullptr);
        Pix pix = image.pix();
        const std::string what = "width " + std::to_string(width) + " extra " +
                                 std::to_string(extra) + (set ? " set" : " clear");
        ExpectSameAsReference(&pix, what, &agreement);
        FinderPatterns patterns;
        if (FinderPatternDetector::Detect(&pix, &patterns)) {
          EXPECT_NEAR(patterns.topRight.x, width - side / 2.0f, 0.01) << what;
        }
      }
    }
  }
  // Detect misses a few of these layouts, as the pixel-by-pixel form does.
  EXPECT_GT(agreement.detected, agreement.images * 3 / 4);
}

TEST(FinderPatternDetectorTest, TheScansQuickTestTurnsAwayNoFinderRatio) {
  // The scan tests five runs first for a middle run of more than a quarter
  // of them and outer runs of each colour within an eighth of them of each
  // other; IsFinderRatio must never hold where that fails. Every five counts
  // up to 18, and counts near 1:1:3:1:1 at large modules.
  auto quick = [](const int c[5]) {
    const int total = c[0] + c[1] + c[2] + c[3] + c[4];
    return 4 * c[2] > total && 8 * std::abs(c[0] - c[4]) < total &&
           8 * std::abs(c[1] - c[3]) < total;
  };
  int ratios = 0;
  int c[5];
  for (c[0] = 1; c[0] <= 18; ++c[0]) {
    for (c[1] = 1; c[1] <= 18; ++c[1]) {
      for (c[2] = 1; c[2] <= 18; ++c[2]) {
        for (c[3] = 1; c[3] <= 18; ++c[3]) {
          for (c[4] = 1; c[4] <= 18; ++c[4]) {
            if (!detail::IsFinderRatio(c)) continue;
            ++ratios;
            ASSERT_TRUE(quick(c)) << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " "
                                  << c[4];
          }
        }
      }
    }
  }
  EXPECT_GT(ratios, 1000);
  std::mt19937 random(7);
  for (int trial = 0; trial < 2000000; ++trial) {
    const int module = 1 + random() % 20000;
    const int spread = 1 + module / 2;
    const int ideal[5] = {1, 1, 3, 1, 1};
    for (int k = 0; k < 5; ++k) {
      c[k] = std::max(1, ideal[k] * module + static_cast<int>(random() % (2 * spread + 1)) -
                             spread);
    }
    if (detail::IsFinderRatio(c)) {
      ASSERT_TRUE(quick(c)) << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4];
    }
  }
}

TEST(FinderPatternDetectorTest, TooFewPatternsOrTinyImages) {
  BitImage two(120, 120);
  DrawFinderPattern(&two, 10, 10, 3);
  DrawFinderPattern(&two, 80, 10, 3);
  Pix pix = two.pix();
  FinderPatterns patterns;
  EXPECT_FALSE(FinderPatternDetector::Detect(&pix, &patterns));
  for (int size : {0, 1, 2, 3}) {
    BitImage tiny(size, size);
    for (int i = 0; i < size; ++i) tiny.Set(i, i);
    Pix p = tiny.pix();
    EXPECT_FALSE(FinderPatternDetector::Detect(&p, &patterns)) << "size " << size;
  }
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
