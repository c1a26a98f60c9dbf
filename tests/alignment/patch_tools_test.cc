/*
 * Checks patch matching, corner scoring, colour histograms and feature alignment by comparing them
 * with plain reference code written here, or with scenes whose answer is known in advance. For
 * alignment, a noise scene is rendered twice, unmoved and shifted. Templates and gradients cut
 * from the first are searched in the second, and the record each aligner leaves behind is compared
 * with the shift. Records hold bare pointers into their templates, so templates must outlive the
 * alignment calls. Random inputs come from generators with fixed seeds, and the batched aligner is
 * also held to exact equality with a scalar step loop.
 */
#include "alignment/patch_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "alignment/neon/patch_tools_neon.h"
#include "alignment/neon/pixel_kernels_neon.h"
#include "foundation/android_log_stream.h"
#include "support/captured_log.h"
#include "support/guarded_plane.h"
#include "support/value_noise.h"

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::CapturedLog;
using vistrel_test::Plane;

constexpr float kLargestFloat = 3.4028235e38f;

// ------------------------------------------------------------ test scenes

// A smooth textured scene of two noise octaves, sampled with the scene
// moved by (dx, dy): the content at (x, y) of the unmoved scene appears at
// (x + dx, y + dy).
Plane<unsigned char> SmoothScene(int w, int h, float dx, float dy, uint32_t seed = 7) {
  const float cell = 6.0f;
  Plane<unsigned char> p(w, h, 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = static_cast<float>(x) - dx;
      const float v = static_cast<float>(y) - dy;
      const float value = 128.0f + 70.0f * vistrel_test::ValueNoise(seed, u, v, cell) +
                          70.0f * vistrel_test::ValueNoise(seed + 1, u, v, cell / 2);
      // Clamped before the cast, because a sum of octaves outside 0..255 would wrap around in an
      // unsigned char and put a hard edge into a scene that has to stay smooth.
      const float c = value < 0.0f ? 0.0f : (value > 255.0f ? 255.0f : value);
      p.at(x, y) = static_cast<unsigned char>(std::lround(c));
    }
  }
  return p;
}

// Gradient planes with the same dimensions as the image, filled during construction. The views
// write straight into gx and gy, so the planes are ready for both template cutting and aligner
// calls. The check inside the constructor is non-fatal: a failed gradient call marks the test as
// failed but lets it run on.
struct Gradients {
  Plane<short> gx, gy;
  explicit Gradients(Plane<unsigned char>& image)
      : gx(image.width, image.height, 1), gy(image.width, image.height, 1) {
    NTSubImage<short> x = gx.view();
    NTSubImage<short> y = gy.view();
    EXPECT_TRUE(ImageGradientNEON(image.view(), 0, &x, &y));
  }
};

// An n x n template with its gradients, cut from an image at (left, top).
struct Template {
  // The three arrays are packed row by row without padding: pixel (i, j) of the template sits at
  // index j * n + i in each of them.
  std::vector<unsigned char> pixels;
  std::vector<short> gx, gy;
  Template(Plane<unsigned char>& image, Gradients& g, int left, int top, int n) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        pixels.push_back(image.at(left + i, top + j));
        gx.push_back(g.gx.at(left + i, top + j));
        gy.push_back(g.gy.at(left + i, top + j));
      }
    }
  }
  // Fills in only the position, the template pointers and the size; the other fields keep their
  // initial values. The record borrows the vectors' storage, so this Template must stay alive and
  // unchanged while the record is in use. The n given here must be the one used for cutting.
  NTFeatureAlignInfo Feature(int x, int y, int n) const {
    NTFeatureAlignInfo f;
    f.x = x;
    f.y = y;
    f.templ = pixels.data();
    f.templ_gx = gx.data();
    f.templ_gy = gy.data();
    f.size = n;
    return f;
  }
};

// ------------------------------------------------------------ ZeroMeanSSD

// The margin each supported width needs from every border.
int MarginFor(int n) { return n <= 7 ? 4 : (n <= 9 ? 5 : 6); }

// The zero-mean SSD in exact integer arithmetic: window mean truncated,
// patch mean rounded half up.
float ReferenceSsd(Plane<unsigned char>& image, Plane<unsigned char>& patch, int x, int y) {
  const int n = patch.width;
  const int m = MarginFor(n);
  // Valid columns run from m to width - m - 1. With n = 6 and m = 4 the leftmost window starts at
  // column 4 - 3 = 1, so the outermost column is never part of a window on that side.
  if (x < m || y < m || x >= image.width - m || y >= image.height - m) return kLargestFloat;
  const int h = n / 2;
  long window = 0, psum = 0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      window += image.at(x - h + i, y - h + j);
      psum += patch.at(i, j);
    }
  }
  const long area = static_cast<long>(n) * n;
  // Patch mean minus window mean, each rounded its own way. For 36 pixels summing to 3618 on both
  // sides, the patch gives (7236 + 36) / 72 = 101 and the window 3618 / 36 = 100, so d is 1
  // although the contents are equal.
  const long d = (2 * psum + area) / (2 * area) - window / area;
  long ssd = 0;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // Adding d removes both means at once: (image - window mean) - (patch - patch mean).
      const long e = image.at(x - h + i, y - h + j) - patch.at(i, j) + d;
      ssd += e * e;
    }
  }
  // The sum stays an exact integer until this one division, so the reference is rounded only here
  // and in the narrowing to float.
  return static_cast<float>(static_cast<double>(ssd) / static_cast<double>(area));
}

// Visits border positions as well as inner ones, so the score and the border sentinel are both
// compared for each width, including the exact row and column where one gives way to the other.
TEST(SsdPatchMatchingTest, EverySupportedWidthAgreesWithTheDirectFormulaAtEveryPosition) {
  std::mt19937 rng(11);
  for (int n = 6; n <= 10; ++n) {
    Plane<unsigned char> image(31, 27, 5);
    image.Randomize(&rng, 0, 255);
    Plane<unsigned char> patch(n, n, 3);
    patch.Randomize(&rng, 0, 255);
    NTSubImage<unsigned char> image_view = image.view();
    NTSubImage<unsigned char> patch_view = patch.view();
    SsdPatchMatching matcher(image_view, patch_view);
    int inside = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const float expected = ReferenceSsd(image, patch, x, y);
        if (expected != kLargestFloat) ++inside;
        EXPECT_FLOAT_EQ(matcher.ZeroMeanSSD(NTImageRef{x, y}), expected)
            << "width " << n << " at " << x << "," << y;
      }
    }
    const int m = MarginFor(n);
    // Guards against a comparison that passes on sentinels alone. Width 6 must yield 23 * 19 = 437
    // real scores, width 10 must yield 19 * 15 = 285.
    EXPECT_EQ(inside, (31 - 2 * m) * (27 - 2 * m)) << "width " << n;
  }
}

TEST(SsdPatchMatchingTest, IdenticalRegionGivesTheRoundingGapOfTheMean) {
  // The patch is copied into the image around (10, 10); patch mean rounded
  // and window mean truncated differ by one exactly when the mean's
  // fraction is one half or more.
  struct Case {
    const char* name;
    int base, raised, raise_by;  // `raised` of the 36 pixels get base + raise_by
    float expected;
  };
  // The means follow from raised * raise_by / 36: one pixel raised by 10 adds 0.28, 18 pixels
  // raised by 1 add exactly 0.5. When the two means differ by one, each pixel contributes 1 and
  // the average over 36 pixels is 1.
  const Case cases[] = {
      {"mean 100.28", 100, 1, 10, 0.0f}, {"mean 100.5", 100, 18, 1, 1.0f},
      {"mean 100.97", 100, 35, 1, 1.0f}, {"mean 100.47", 100, 17, 1, 0.0f},
      {"whole mean 42", 42, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    Plane<unsigned char> image(20, 20, 2);
    std::mt19937 rng(3);
    image.Randomize(&rng, 0, 255);
    Plane<unsigned char> patch(6, 6, 1);
    for (int k = 0; k < 36; ++k) {
      const unsigned char v = static_cast<unsigned char>(c.base + (k < c.raised ? c.raise_by : 0));
      patch.at(k % 6, k / 6) = v;
      // The copy starts at 7 because a 6-pixel window around 10 begins at 10 - 6 / 2. Any other
      // origin would compare the patch with the random surroundings.
      image.at(7 + k % 6, 7 + k / 6) = v;
    }
    NTSubImage<unsigned char> iv = image.view();
    NTSubImage<unsigned char> pv = patch.view();
    SsdPatchMatching matcher(iv, pv);
    EXPECT_FLOAT_EQ(matcher.ZeroMeanSSD(NTImageRef{10, 10}), c.expected) << c.name;
  }
}

// The offset between the means is 37 - 200 = -163, which cancels the pixel difference of 163
// exactly. Both means are whole numbers here, so no rounding gap appears and the score can be
// compared with plain equality.
TEST(SsdPatchMatchingTest, ConstantPatchAgainstConstantRegionIsZero) {
  for (int n = 6; n <= 10; ++n) {
    Plane<unsigned char> image(24, 24);
    image.Fill(200);
    Plane<unsigned char> patch(n, n);
    patch.Fill(37);
    NTSubImage<unsigned char> iv = image.view();
    NTSubImage<unsigned char> pv = patch.view();
    SsdPatchMatching matcher(iv, pv);
    EXPECT_EQ(matcher.ZeroMeanSSD(NTImageRef{12, 12}), 0.0f) << "width " << n;
    EXPECT_EQ(matcher.patch_mean(), 37) << "width " << n;
  }
}

TEST(SsdPatchMatchingTest, SentinelsForBorderPositionsAndUnsupportedPatches) {
  struct Case {
    const char* name;
    int patch_w, patch_h, x, y;
    float expected;
  };
  // The border rows sit just beyond the limit: row 36 is the first one refused for margin 4 in 40
  // rows, and column 35 lies past the last valid column 33 for width 10. The unsupported sizes are
  // tried at the centre, so only the size can cause their result. The 8 x 5 case shows that a
  // supported width is not enough when rows are lacking.
  const Case cases[] = {
      {"3 px from the left", 6, 6, 3, 20, kLargestFloat},
      {"3 px from the bottom", 6, 6, 20, 36, kLargestFloat},
      {"width 10, 5 px from the right", 10, 10, 35, 20, kLargestFloat},
      {"11-px patch", 11, 11, 20, 20, 1.0e9f},
      {"5-px patch", 5, 5, 20, 20, 1.0e9f},
      {"8-px patch only 5 rows high", 8, 5, 20, 20, 1.0e9f},
  };
  Plane<unsigned char> image(40, 40);
  std::mt19937 rng(5);
  image.Randomize(&rng, 0, 255);
  for (const Case& c : cases) {
    Plane<unsigned char> patch(c.patch_w, c.patch_h);
    patch.Randomize(&rng, 0, 255);
    NTSubImage<unsigned char> iv = image.view();
    NTSubImage<unsigned char> pv = patch.view();
    SsdPatchMatching matcher(iv, pv);
    EXPECT_EQ(matcher.ZeroMeanSSD(NTImageRef{c.x, c.y}), c.expected) << c.name;
  }
}

TEST(SsdPatchMatchingTest, NarrowPatchLogsAWarningAtConstruction) {
  struct Case {
    int w, h;
    std::vector<std::string> expected;
  };
  // A side of 1 or 2 triggers the message, while 3 x 3 stays silent even though its score is still
  // the unsupported-size value. The warning therefore doesn't cover all sizes that can't be
  // matched.
  const Case cases[] = {
      {2, 2, {"4 SsdPatchMatchingTools: Things are not going to work with a patchsize of [2 2] !"}},
      {1, 7, {"4 SsdPatchMatchingTools: Things are not going to work with a patchsize of [1 7] !"}},
      {3, 3, {}},
  };
  Plane<unsigned char> image(20, 20);
  image.Fill(9);
  for (const Case& c : cases) {
    Plane<unsigned char> patch(c.w, c.h);
    patch.Fill(9);
    NTSubImage<unsigned char> iv = image.view();
    NTSubImage<unsigned char> pv = patch.view();
    // The capture has to begin before the matcher is built, since the message is written by the
    // constructor.
    CapturedLog log(&aout);
    SsdPatchMatching matcher(iv, pv);
    EXPECT_EQ(log.texts(), c.expected) << c.w << "x" << c.h;
    EXPECT_EQ(matcher.ZeroMeanSSD(NTImageRef{10, 10}), 1.0e9f) << c.w << "x" << c.h;
  }
}

// ------------------------------------------------------------ StScore

struct StReference {
  double score, variance;
};

// The smaller eigenvalue of the gradient tensor and the grey variance over
// the 7 x 7 window at (x, y), in double precision.
StReference ReferenceSt(Plane<unsigned char>& im, int x, int y) {
  double sxx = 0, syy = 0, sxy = 0, si = 0, sii = 0;
  for (int v = y - 3; v <= y + 3; ++v) {
    for (int u = x - 3; u <= x + 3; ++u) {
      const double gx = im.at(u + 1, v) - im.at(u - 1, v);
      const double gy = im.at(u, v + 1) - im.at(u, v - 1);
      sxx += gx * gx;
      syy += gy * gy;
      sxy += gx * gy;
      si += im.at(u, v);
      sii += static_cast<double>(im.at(u, v)) * im.at(u, v);
    }
  }
  // 98 is twice the 49 window pixels, so these are half the mean products of the undivided
  // differences. The score's scale depends on this factor.
  const double a = sxx / 98, c = syy / 98, b = sxy / 98;
  // Closed form for the smaller eigenvalue of the matrix with rows (a, b) and (b, c). It becomes
  // zero when all gradients share one direction: with c = b = 0 it is (a - a) / 2.
  const double score = ((a + c) - std::sqrt((a - c) * (a - c) + 4 * b * b)) / 2;
  return StReference{score, sii / 49 - (si / 49) * (si / 49)};
}

TEST(StScoreTest, FlatEdgeAndCornerWindows) {
  struct Case {
    const char* name;
    int (*pixel)(int x, int y);  // around the position (10, 10)
    bool corner;
  };
  // A straight edge has a large variance but no second gradient direction, so its score must
  // vanish. For the vertical edge the window holds four columns of 50 and three of 150, giving a
  // variance of 100 * 100 * 12 / 49, about 2449, with a score of 0.
  const Case cases[] = {
      {"flat", [](int, int) { return 77; }, false},
      {"vertical edge", [](int x, int) { return x <= 10 ? 50 : 150; }, false},
      {"horizontal edge", [](int, int y) { return y <= 9 ? 20 : 220; }, false},
      {"corner", [](int x, int y) { return x <= 10 && y <= 10 ? 200 : 40; }, true},
      {"checker", [](int x, int y) { return ((x / 2 + y / 2) % 2) ? 180 : 60; }, true},
  };
  for (const Case& c : cases) {
    Plane<unsigned char> im(21, 21, 3);
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 21; ++x) im.at(x, y) = static_cast<unsigned char>(c.pixel(x, y));
    }
    const StReference ref = ReferenceSt(im, 10, 10);
    float variance = -1.0f;
    const float score = StScore(im.view(), NTImageRef{10, 10}, &variance);
    // The absolute part of the tolerance serves the flat window, whose variance is zero; the
    // relative part serves the high-contrast ones.
    EXPECT_NEAR(variance, ref.variance, 1e-3 + 1e-5 * ref.variance) << c.name;
    if (c.corner) {
      EXPECT_GT(score, 10.0f) << c.name;
      EXPECT_NEAR(score, ref.score, 1e-4 * ref.score) << c.name;
    } else {
      EXPECT_NEAR(score, 0.0f, 1e-3f) << c.name;
    }
    // The variance output is optional, and leaving it out must not alter the score by even one
    // bit.
    EXPECT_EQ(StScore(im.view(), NTImageRef{10, 10}, nullptr), score) << c.name;
  }
}

TEST(StScoreTest, PositionsTooCloseToABorderScoreZero) {
  Plane<unsigned char> im(21, 15);
  std::mt19937 rng(2);
  im.Randomize(&rng, 0, 255);
  // One position per side, each a single pixel too close: the score reads from x - 4 to x + 4, so
  // in 21 columns x may run from 4 to 16, and in 15 rows y from 4 to 10. The two positions checked
  // at the end are opposite corners of that valid range.
  const NTImageRef positions[] = {{3, 7}, {10, 3}, {17, 7}, {10, 11}};
  for (const NTImageRef& p : positions) {
    float variance = -1.0f;
    EXPECT_EQ(StScore(im.view(), p, &variance), 0.0f) << p.x << "," << p.y;
    // A refused position must leave the caller's variance as it was, so callers can't rely on it
    // being written.
    EXPECT_EQ(variance, -1.0f) << p.x << "," << p.y;
  }
  EXPECT_GT(StScore(im.view(), NTImageRef{4, 4}, nullptr), 0.0f);
  EXPECT_GT(StScore(im.view(), NTImageRef{16, 10}, nullptr), 0.0f);
}

TEST(StScoreTest, NearlyIsotropicCornersGiveFiniteScores) {
  // A 9 x 9 block unchanged by quarter turns has equal gradient energies in
  // x and y and no cross term; one pixel changed by a little makes the
  // eigenvalues differ by almost nothing, where the discriminant's rounding
  // can fall below zero.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> value(30, 220);
  Plane<unsigned char> base(9, 9);
  for (int v = -4; v <= 4; ++v) {
    for (int u = -4; u <= 4; ++u) {
      // A pixel still holding the guard value hasn't been reached by an earlier quarter turn.
      // Should a drawn value happen to equal the guard, its whole group of four is drawn again, so
      // the symmetry survives.
      if (base.at(u + 4, v + 4) != Plane<unsigned char>::Guard()) continue;
      const unsigned char val = static_cast<unsigned char>(value(rng));
      // Each turn maps (a, b) to (-b, a), for example (1, 0) to (0, 1) to (-1, 0) to (0, -1). All
      // four places receive the same value; the centre simply maps to itself.
      int a = u, b = v;
      for (int turn = 0; turn < 4; ++turn) {
        base.at(a + 4, b + 4) = val;
        const int t = a;
        a = -b;
        b = t;
      }
    }
  }
  int cases = 0;
  for (int py = 1; py <= 7; ++py) {
    for (int px = 1; px <= 7; ++px) {
      for (int delta = 1; delta <= 3; ++delta) {
        // Each case starts from a fresh copy, so only one pixel ever departs from the symmetric
        // block. Values reach at most 220 + 3, so the addition can't overflow a byte.
        Plane<unsigned char> im = base;
        im.at(px, py) = static_cast<unsigned char>(im.at(px, py) + delta);
        const StReference ref = ReferenceSt(im, 4, 4);
        const float score = StScore(im.view(), NTImageRef{4, 4}, nullptr);
        ASSERT_TRUE(std::isfinite(score)) << px << "," << py << " +" << delta;
        // The tolerance is wider than for the plain corners because a square root near zero
        // magnifies small rounding errors in its argument.
        EXPECT_NEAR(score, ref.score, 2e-3 * ref.score) << px << "," << py << " +" << delta;
        ++cases;
      }
    }
  }
  // 7 * 7 changed pixels times 3 increments.
  EXPECT_EQ(cases, 147);
}

// ------------------------------------------------------------ histogram

TEST(ColorHistogramTest, CountsQuantisedPairs) {
  struct Case {
    unsigned int bits;
    int n;
    bool preallocated;
  };
  // The bin count is 2 to the power of bits, with bits above 8 treated as 8, so 12 also gives 256.
  // The preallocated case already has the right size and is filled with stale counts, to show that
  // the buffer is both reused and cleared.
  const Case cases[] = {
      {3, 8, false}, {3, 8, true}, {1, 2, false}, {8, 256, false}, {12, 256, false}};
  std::mt19937 rng(23);
  for (const Case& c : cases) {
    Plane<unsigned char> first(13, 7, 3), second(13, 7, 1);
    first.Randomize(&rng, 0, 255);
    second.Randomize(&rng, 0, 255);
    NTImage<unsigned int> hist;
    const unsigned int* kept = nullptr;
    if (c.preallocated) {
      hist.Allocate(NTImageRef{c.n, c.n});
      for (int i = 0; i < c.n * c.n; ++i) hist.data[i] = 777;
      kept = hist.data;
    }
    ComputeColorHistogram(first.view(), second.view(), c.bits, &hist);
    ASSERT_EQ(hist.width, c.n) << "bits " << c.bits;
    ASSERT_EQ(hist.height, c.n) << "bits " << c.bits;
    if (kept != nullptr) {
      EXPECT_EQ(hist.data, kept) << "bits " << c.bits;
    }
    std::vector<unsigned int> expected(static_cast<size_t>(c.n) * c.n, 0);
    const int shift = 8 - (c.bits < 8 ? static_cast<int>(c.bits) : 8);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 13; ++x) {
        // The first plane selects the column, the second the row. With 3 bits the shift is 5, so
        // first = 200 and second = 100 count in column 6, row 3, which is index 3 * 8 + 6 = 30.
        ++expected[static_cast<size_t>(second.at(x, y) >> shift) * c.n + (first.at(x, y) >> shift)];
      }
    }
    unsigned long total = 0;
    for (int y = 0; y < c.n; ++y) {
      for (int x = 0; x < c.n; ++x) {
        // Histogram rows are addressed through its stride, which need not equal the width, whereas
        // the expected counts are packed.
        const unsigned int got = hist.data[y * hist.stride + x];
        total += got;
        EXPECT_EQ(got, expected[static_cast<size_t>(y) * c.n + x])
            << "bits " << c.bits << " at " << x << "," << y;
      }
    }
    // 13 * 7 pixels, each counted exactly once.
    EXPECT_EQ(total, 91u) << "bits " << c.bits;
  }
}

TEST(ColorHistogramTest, BadRequestsLeaveTheHistogramAlone) {
  struct Case {
    const char* name;
    unsigned int bits;
    int second_w, second_h;
  };
  const Case cases[] = {
      {"bits 0", 0, 10, 6}, {"wider second", 3, 11, 6}, {"lower second", 3, 10, 5}};
  for (const Case& c : cases) {
    Plane<unsigned char> first(10, 6), second(c.second_w, c.second_h);
    first.Fill(3);
    second.Fill(200);
    NTImage<unsigned int> hist;
    // A 4 x 4 histogram fits none of these requests: 3 bits would need 8 x 8. A resize before the
    // arguments are checked would therefore show up in the width, and a clearing or counting pass
    // in the 777s.
    hist.Allocate(NTImageRef{4, 4});
    for (int i = 0; i < 16; ++i) hist.data[i] = 777;
    ComputeColorHistogram(first.view(), second.view(), c.bits, &hist);
    EXPECT_EQ(hist.width, 4) << c.name;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(hist.data[i], 777u) << c.name << " counter " << i;
  }
  Plane<unsigned char> a(5, 5);
  a.Fill(1);
  ComputeColorHistogram(a.view(), a.view(), 3, nullptr);  // must not crash
}

// ------------------------------------------------------------ single-feature aligner

TEST(IntegerPatchAlignTest, TemplateCutAtItsPositionConvergesAtOnce) {
  Plane<unsigned char> image = SmoothScene(64, 48, 0.0f, 0.0f);
  Gradients g(image);
  for (int n : {6, 8, 10}) {
    const Template t(image, g, 20, 15, n);
    NTFeatureAlignInfo f = t.Feature(20, 15, n);
    f.failed = true;  // reset from the position
    EXPECT_TRUE(IntegerPatchAlign(image.view(), g.gx.view(), g.gy.view(), &f)) << "size " << n;
    EXPECT_FALSE(f.failed) << "size " << n;
    EXPECT_EQ(f.x, 20) << "size " << n;
    EXPECT_EQ(f.y, 15) << "size " << n;
    EXPECT_EQ(f.offset_x, 0.0f) << "size " << n;
    EXPECT_EQ(f.offset_y, 0.0f) << "size " << n;
    EXPECT_EQ(f.brightness, 0.0f) << "size " << n;
    EXPECT_EQ(f.error, 0) << "size " << n;
  }
}

// Known scene shifts and how closely the aligner must find them. A shift
// below half a pixel takes one step; a longer one moves the integer
// position, after which the brightness estimated at the old position
// lingers for a step, so those are found less precisely.
struct ShiftCase {
  float dx, dy;
  double max_error, median_error;
};

// Each row holds dx, dy, the bound on every single error and the bound on the median. The first
// two stay below half a pixel in both axes; the others exceed it in at least one and get the
// looser limits.
const ShiftCase kShifts[] = {{0.3f, 0.2f, 0.2, 0.1}, {0.4f, -0.3f, 0.2, 0.1},
                             {1.0f, 0.0f, 0.7, 0.2}, {-1.5f, 0.6f, 0.7, 0.2},
                             {0.2f, 1.8f, 0.7, 0.2}, {-0.7f, -1.2f, 0.7, 0.2}};

std::string ShiftName(const ShiftCase& s) {
  return "shift " + std::to_string(s.dx) + "," + std::to_string(s.dy);
}

// Aligns 8 x 8 templates cut on a grid of the unmoved scene in the moved
// scene, each from its own position, with the single-feature or the
// batched aligner (all features in one call), and checks every estimate.
void ExpectShiftRecovered(const ShiftCase& s, bool batched) {
  const int w = 160, h = 120;
  Plane<unsigned char> reference = SmoothScene(w, h, 0.0f, 0.0f);
  Gradients rg(reference);
  Plane<unsigned char> moved = SmoothScene(w, h, s.dx, s.dy);
  Gradients mg(moved);
  std::vector<Template> templates;
  std::vector<NTFeatureAlignInfo> records;
  // Starting at 8 and ending 16 before the far side leaves at least 8 free pixels around each
  // template, enough for the longest shift of 1.8. This gives 11 columns and 8 rows, 88 features.
  // All templates are built before any record takes pointers into them.
  for (int y = 8; y + 16 <= h; y += 13) {
    for (int x = 8; x + 16 <= w; x += 13) templates.emplace_back(reference, rg, x, y, 8);
  }
  int k = 0;
  for (int y = 8; y + 16 <= h; y += 13) {
    // The loops repeat the order used for cutting, so that k pairs each position with its own
    // template.
    for (int x = 8; x + 16 <= w; x += 13) records.push_back(templates[k++].Feature(x, y, 8));
  }
  // The aligners overwrite x and y, so the starting positions are copied first to measure the
  // shift against.
  const std::vector<NTFeatureAlignInfo> starts = records;
  if (batched) {
    for (NTFeatureAlignInfo& r : records) r.size = 0;  // not read by the batched aligner
    std::vector<NTFeatureAlignInfo*> features;
    // These point into records, which must not grow from here on.
    for (NTFeatureAlignInfo& r : records) features.push_back(&r);
    BulkIntAlignFeatures8(moved.view(), mg.gx.view(), mg.gy.view(), &features);
  } else {
    for (NTFeatureAlignInfo& r : records) {
      EXPECT_TRUE(IntegerPatchAlign(moved.view(), mg.gx.view(), mg.gy.view(), &r))
          << ShiftName(s) << " from " << r.x << "," << r.y;
    }
  }
  std::vector<double> errors;
  for (size_t i = 0; i < records.size(); ++i) {
    const NTFeatureAlignInfo& f = records[i];
    const std::string name =
        ShiftName(s) + " from " + std::to_string(starts[i].x) + "," + std::to_string(starts[i].y);
    EXPECT_FALSE(f.failed) << name;
    // The sub-pixel estimate is the integer position minus the offset. A feature starting at 21
    // and shifted by -1.5 belongs at 19.5, which can be stored as x = 20 with offset 0.5.
    const double error = std::hypot(f.x - f.offset_x - (starts[i].x + s.dx),
                                    f.y - f.offset_y - (starts[i].y + s.dy));
    EXPECT_LT(error, s.max_error) << name;
    errors.push_back(error);
  }
  std::sort(errors.begin(), errors.end());
  // With 88 sorted errors this takes the element at index 44. The tighter limit on it catches a
  // general loss of precision that the bound on single errors would let through.
  EXPECT_LT(errors[errors.size() / 2], s.median_error) << ShiftName(s);
}

TEST(IntegerPatchAlignTest, RecoversKnownShifts) {
  for (const ShiftCase& s : kShifts) ExpectShiftRecovered(s, false);
}

TEST(IntegerPatchAlignTest, FailuresAreReportedAsFailures) {
  Plane<unsigned char> image = SmoothScene(40, 30, 0.0f, 0.0f);
  Gradients g(image);
  const Template t8(image, g, 10, 10, 8);
  struct Case {
    const char* name;
    int x, y;
  };
  // In a 40 x 30 image an 8-pixel window can start no later than column 32 and row 22, so 33 and
  // 23 are the first positions that don't fit.
  const Case outside[] = {{"left of the image", -1, 10},
                          {"window past the right", 33, 10},
                          {"window past the bottom", 10, 23}};
  for (const Case& c : outside) {
    NTFeatureAlignInfo f = t8.Feature(c.x, c.y, 8);
    EXPECT_FALSE(IntegerPatchAlign(image.view(), g.gx.view(), g.gy.view(), &f)) << c.name;
    EXPECT_TRUE(f.failed) << c.name;
    EXPECT_EQ(f.x, c.x) << c.name;
    // The single-feature functions mark a window that was never evaluated with this value; the
    // batched aligner uses 99999999 instead.
    EXPECT_EQ(f.error, 100000000) << c.name;
    // A single step on the same record reads nothing and fails as well.
    f.failed = false;
    EXPECT_FALSE(EsmIterate(image.view(), g.gx.view(), g.gy.view(), &f)) << c.name;
    EXPECT_TRUE(f.failed) << c.name;
    EXPECT_EQ(f.error, 100000000) << c.name;
  }

  // Gradients of another size than the image.
  Plane<short> small(20, 20);
  small.Fill(0);
  NTFeatureAlignInfo f = t8.Feature(10, 10, 8);
  EXPECT_FALSE(IntegerPatchAlign(image.view(), small.view(), g.gy.view(), &f));
  EXPECT_TRUE(f.failed);

  // A flat template on a flat image without damping has no defined step.
  Plane<unsigned char> flat(30, 30);
  flat.Fill(90);
  Gradients fg(flat);
  const Template tf(flat, fg, 10, 10, 8);
  NTFeatureAlignInfo ff = tf.Feature(10, 10, 8);
  EXPECT_FALSE(IntegerPatchAlign(flat.view(), fg.gx.view(), fg.gy.view(), &ff));
  EXPECT_TRUE(ff.failed);
  EXPECT_EQ(ff.x, 10);
  EXPECT_EQ(ff.y, 10);
  // Zero rather than the out-of-image value: the patch was compared and matched, and only solving
  // for the step failed.
  EXPECT_EQ(ff.error, 0);
  // With damping the same system is regular and stays put.
  NTFeatureAlignInfo fd = tf.Feature(10, 10, 8);
  fd.damping = 5;
  EXPECT_TRUE(IntegerPatchAlign(flat.view(), fg.gx.view(), fg.gy.view(), &fd));
  EXPECT_FALSE(fd.failed);
  EXPECT_EQ(fd.offset_x, 0.0f);
}

TEST(IntegerPatchAlignTest, LargePatchMovingOffTheImageFails) {
  // A 10 x 10 template cut at the rightmost column where it fits, searched
  // in the scene moved one pixel to the right: its estimate needs a window
  // that leaves the image, which must fail the feature (instead of reading
  // past the row ends on the next step).
  const int w = 48, h = 32;
  Plane<unsigned char> reference = SmoothScene(w, h, 0.0f, 0.0f);
  Gradients rg(reference);
  Plane<unsigned char> moved = SmoothScene(w, h, 1.0f, 0.0f);
  Gradients mg(moved);
  const Template t(reference, rg, w - 10, 12, 10);
  NTFeatureAlignInfo f = t.Feature(w - 10, 12, 10);
  IntegerPatchAlign(moved.view(), mg.gx.view(), mg.gy.view(), &f);
  EXPECT_TRUE(f.failed);
  // The start column is 38 and the estimate moves it to 39, where ten columns would need column 48
  // of an image ending at 47. The record keeps that outside position, so callers must look at the
  // failed flag before using x.
  EXPECT_EQ(f.x, w - 9);
  // The same template moved one pixel left stays inside and is found.
  Plane<unsigned char> left = SmoothScene(w, h, -1.0f, 0.0f);
  Gradients lg(left);
  NTFeatureAlignInfo fl = t.Feature(w - 10, 12, 10);
  EXPECT_TRUE(IntegerPatchAlign(left.view(), lg.gx.view(), lg.gy.view(), &fl));
  EXPECT_FALSE(fl.failed);
  // The start at 38 moves by -1, so the estimate should be near 37.
  EXPECT_NEAR(fl.x - fl.offset_x, w - 11, 0.25);
}

// ------------------------------------------------------------ batched aligner

TEST(BulkAlignTest, RecoversKnownShifts) {
  for (const ShiftCase& s : kShifts) ExpectShiftRecovered(s, true);
}

// Compares floats with plain equality on purpose, as the batched and scalar paths must agree bit
// for bit in value; a NaN in any float field counts as a difference. Only fields that carry state
// or results are compared, not the template pointers, damping or size.
bool SameRecord(const NTFeatureAlignInfo& a, const NTFeatureAlignInfo& b) {
  return a.x == b.x && a.y == b.y && a.brightness == b.brightness && a.error == b.error &&
         a.done == b.done && a.failed == b.failed && a.offset_x == b.offset_x &&
         a.offset_y == b.offset_y && a.prev_x == b.prev_x && a.prev_y == b.prev_y;
}

// The batched aligner's rules applied feature by feature with the scalar
// step EsmIterate: the vector sums must equal the scalar ones exactly.
void StepwiseBulk(const NTSubImage<unsigned char>& image, const NTSubImage<short>& gx,
                  const NTSubImage<short>& gy, NTFeatureAlignInfo* f) {
  // These values remain in a record that never gets a step, which is how the tests recognise
  // untouched features. The previous position is also one that no estimate can match, so the check
  // for returning to it can't succeed on the first pass.
  f->error = 99999999;
  f->prev_x = f->prev_y = 5555555;
  // An 8-pixel window fits only up to column width - 8 and row height - 8. A failure or done flag
  // already set by the caller is kept.
  f->failed =
      f->failed || f->x < 0 || f->y < 0 || f->x >= image.width - 7 || f->y >= image.height - 7;
  f->done = f->done || f->failed;
  // EsmIterate needs the size, while the batched aligner works without reading it.
  f->size = 8;
  for (int pass = 0; pass < 4 && !f->done; ++pass) {
    EsmIterate(image, gx, gy, f);
    const float fx = static_cast<float>(f->x) - f->offset_x;
    const float fy = static_cast<float>(f->y) - f->offset_y;
    // The cast truncates toward zero, so this rounds half up only for sums that aren't negative.
    // An estimate of -1.2 becomes -0.7 and then 0, hence a feature fails on the low side only from
    // -1.5 downward.
    const int nx = static_cast<int>(fx + 0.5f);
    const int ny = static_cast<int>(fy + 0.5f);
    // Besides standing still, a return to the position before counts as converged. Without that, a
    // feature alternating between 20 and 21 would use up all its passes.
    const bool converged = (nx == f->x && ny == f->y) || (nx == f->prev_x && ny == f->prev_y);
    f->failed = f->failed || nx < 0 || ny < 0 || nx >= image.width - 7 || ny >= image.height - 7;
    // Has to happen before x and y are replaced below, or the check for going back and forth would
    // compare a position with itself.
    f->prev_x = f->x;
    f->prev_y = f->y;
    f->done = converged || f->failed;
    // Even a failed feature ends on a position where the window fits. Failure is decided above
    // from the unclamped values, so clamping can't hide it.
    f->x = std::min(std::max(nx, 0), image.width - 8);
    f->y = std::min(std::max(ny, 0), image.height - 8);
    // Chosen so that x - offset_x gives the estimate back on the next pass: 20.3 is stored as 20
    // with offset -0.3. It uses the unclamped position, so the relation breaks for a feature that
    // was pulled back inside.
    f->offset_x = static_cast<float>(nx) - fx;
    f->offset_y = static_cast<float>(ny) - fy;
  }
}

TEST(BulkAlignTest, MoreFeaturesThanTheTableMatchSeparateCallsAndTheScalarStep) {
  const int w = 200, h = 160;
  Plane<unsigned char> reference = SmoothScene(w, h, 0.0f, 0.0f, 31);
  Gradients rg(reference);
  Plane<unsigned char> moved = SmoothScene(w, h, 0.7f, -1.2f, 31);
  Gradients mg(moved);
  std::mt19937 rng(41);
  // Positions reach three pixels beyond the valid range on each side, and the jitter adds up to
  // two more, so some features start outside and must fail while their neighbours in the same
  // batch succeed.
  std::uniform_int_distribution<int> px(-3, w - 5), py(-3, h - 5), jitter(-2, 2);
  std::uniform_int_distribution<int> coin(0, 9), damping(0, 40);
  std::vector<Template> templates;
  // Reserving the full count keeps the templates in place while records already point into them.
  templates.reserve(2500);
  std::vector<NTFeatureAlignInfo> records;
  for (int i = 0; i < 2500; ++i) {
    const int x = px(rng), y = py(rng);
    // The template is cut from the nearest position that fits, even when the feature itself starts
    // outside.
    const int cx = x < 0 ? 0 : (x > w - 8 ? w - 8 : x);
    const int cy = y < 0 ? 0 : (y > h - 8 ? h - 8 : y);
    templates.emplace_back(reference, rg, cx, cy, 8);
    const int fx = x + jitter(rng);
    const int fy = y + jitter(rng);
    NTFeatureAlignInfo f = templates.back().Feature(fx, fy, 8);
    // About three in ten features get a random damping and one in ten is already done, so vector
    // lanes meet mixed settings and features that must be skipped.
    f.damping = coin(rng) < 3 ? damping(rng) : 0;
    f.brightness = static_cast<float>(jitter(rng)) * 1.5f;
    f.done = coin(rng) == 0;
    records.push_back(f);
  }
  // Both copies are taken before any alignment, so the three runs start from identical records and
  // share the same template data.
  std::vector<NTFeatureAlignInfo> separate = records;
  std::vector<NTFeatureAlignInfo> stepwise = records;
  std::vector<NTFeatureAlignInfo*> all;
  for (NTFeatureAlignInfo& r : records) all.push_back(&r);
  BulkIntAlignFeatures8(moved.view(), mg.gx.view(), mg.gy.view(), &all);
  // Groups of three give 834 calls, the last with a single feature. Equal results show that a
  // feature's outcome doesn't depend on which others share its call or on how full the batch is.
  for (size_t i = 0; i < separate.size(); i += 3) {
    std::vector<NTFeatureAlignInfo*> few;
    for (size_t j = i; j < i + 3 && j < separate.size(); ++j) few.push_back(&separate[j]);
    BulkIntAlignFeatures8(moved.view(), mg.gx.view(), mg.gy.view(), &few);
  }
  int aligned = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_TRUE(SameRecord(records[i], separate[i])) << "feature " << i;
    StepwiseBulk(moved.view(), mg.gx.view(), mg.gy.view(), &stepwise[i]);
    EXPECT_TRUE(SameRecord(records[i], stepwise[i])) << "scalar step, feature " << i;
    // Leaves out features that were done beforehand, since their error still holds the starting
    // value.
    if (!records[i].failed && records[i].error != 99999999) ++aligned;
  }
  // Most features, in every chunk, were really aligned.
  EXPECT_GT(aligned, 1800);
  int aligned_last_chunk = 0;
  for (size_t i = 2000; i < records.size(); ++i) {
    if (!records[i].failed && records[i].error != 99999999) ++aligned_last_chunk;
  }
  EXPECT_GT(aligned_last_chunk, 350);
}

TEST(BulkAlignTest, FeaturesOutsideTheImageFailAndAreDone) {
  const int w = 40, h = 30;
  Plane<unsigned char> image = SmoothScene(w, h, 0.0f, 0.0f);
  Gradients g(image);
  const Template t(image, g, 10, 10, 8);
  struct Case {
    const char* name;
    int x, y;
    bool done_before, failed;
  };
  const Case cases[] = {
      {"left of the image", -1, 10, false, true},
      {"above the image", 10, -3, false, true},
      {"window past the right", w - 7, 10, false, true},
      {"window past the bottom", 10, h - 7, false, true},
      {"done in an earlier call", 10, 10, true, false},
      {"last fitting column and row", w - 8, h - 8, false, false},
  };
  // The fitting feature's template is cut where it starts.
  const Template corner(image, g, w - 8, h - 8, 8);
  std::vector<NTFeatureAlignInfo> records;
  for (const Case& c : cases) {
    // The feature at the last fitting position needs the template cut there, so that it matches
    // exactly and ends with error 0.
    records.push_back((c.x == w - 8 ? corner : t).Feature(c.x, c.y, 8));
    records.back().done = c.done_before;
  }
  std::vector<NTFeatureAlignInfo*> features;
  for (NTFeatureAlignInfo& r : records) features.push_back(&r);
  BulkIntAlignFeatures8(image.view(), g.gx.view(), g.gy.view(), &features);
  for (size_t i = 0; i < records.size(); ++i) {
    const Case& c = cases[i];
    const NTFeatureAlignInfo& f = records[i];
    EXPECT_EQ(f.failed, c.failed) << c.name;
    // A feature done in an earlier call keeps its position and isn't marked as failed, yet its
    // error and previous position are reset like those of a failed one. Callers lose the old error
    // by passing it in again.
    if (c.failed || c.done_before) {
      EXPECT_TRUE(f.done) << c.name;
      EXPECT_EQ(f.x, c.x) << c.name;
      EXPECT_EQ(f.y, c.y) << c.name;
      EXPECT_EQ(f.error, 99999999) << c.name;
      EXPECT_EQ(f.prev_x, 5555555) << c.name;
      EXPECT_EQ(f.offset_x, 0.0f) << c.name;
    } else {
      EXPECT_TRUE(f.done) << c.name;
      EXPECT_EQ(f.x, c.x) << c.name;
      EXPECT_EQ(f.y, c.y) << c.name;
      EXPECT_EQ(f.error, 0) << c.name;
    }
  }

  // Gradients of another size than the image fail every feature.
  Plane<short> small(20, 20);
  small.Fill(0);
  NTFeatureAlignInfo f = t.Feature(10, 10, 8);
  std::vector<NTFeatureAlignInfo*> one{&f};
  BulkIntAlignFeatures8(image.view(), small.view(), g.gy.view(), &one);
  EXPECT_TRUE(f.failed);
  EXPECT_TRUE(f.done);

  // A flat template on a flat image without damping fails instead of
  // jumping to an undefined position.
  Plane<unsigned char> flat(30, 30);
  flat.Fill(90);
  Gradients fg(flat);
  const Template tf(flat, fg, 10, 10, 8);
  NTFeatureAlignInfo ff = tf.Feature(10, 10, 8);
  std::vector<NTFeatureAlignInfo*> flat_one{&ff};
  BulkIntAlignFeatures8(flat.view(), fg.gx.view(), fg.gy.view(), &flat_one);
  EXPECT_TRUE(ff.failed);
  EXPECT_TRUE(ff.done);
  // The position must stay where it was, since a step from a singular system has no meaningful
  // direction or length.
  EXPECT_EQ(ff.x, 10);
  EXPECT_EQ(ff.y, 10);
}

TEST(BulkAlignTest, EmptyVectorLogsAndReturns) {
  Plane<unsigned char> image(16, 16);
  image.Fill(0);
  Plane<short> gx(16, 16), gy(16, 16);
  std::vector<NTFeatureAlignInfo*> none;
  CapturedLog log(&aout);
  BulkIntAlignFeatures8(image.view(), gx.view(), gy.view(), &none);
  // Comparing the whole list also rules out any further message after the early return.
  EXPECT_EQ(log.texts(), std::vector<std::string>{"4 no features to bulk-align! Returning!"});
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
