// End to end: zint's symbols placed into camera-like frames and read back by
// the recognizer.
#include "barcode/quillon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/synth_frame.h"
#include "support/twod_fixture.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace {

using vistrel_test::OnedFixture;
using vistrel_test::OnedFixtures;
using vistrel_test::SynthFrame;
using vistrel_test::SynthParams;

Result Recognize(std::vector<uint8_t>* frame, int width, int height) {
  Result result;
  Quillon::Recognize(width, height, frame->data(), &result);
  return result;
}

struct Condition {
  const char* name;
  double module_px, angle, blur, noise, falloff, perspective;
};

// Module sizes from 1.8 to 3 pixels, blur, noise, tilt up to 10 degrees
// either way, uneven light, keystone and upright symbols.
const Condition kConditions[] = {
    {"clean 2px", 2.0, 0, 0, 0, 0, 0},
    {"clean 3px", 3.0, 0, 0, 0, 0, 0},
    {"1.8px blur noise", 1.8, 1, 0.5, 3, 0.2, 0},
    {"2px blur noise", 2.0, -2, 0.7, 4, 0.3, 0},
    {"3px strong blur", 3.0, 2, 1.0, 4, 0.2, 0},
    {"2.5px rotated +10", 2.5, 10, 0.7, 4, 0.2, 0},
    {"2.5px rotated -10", 2.5, -10, 0.6, 4, 0.2, 0},
    {"2.5px uneven light", 2.5, 4, 0.6, 4, 0.25, 0},
    {"2.5px keystone", 2.5, -3, 0.6, 4, 0.2, 0.15},
    {"upright 2px", 2.0, 90, 0.7, 4, 0.2, 0},
    {"upright 2.5px rotated", 2.5, -84, 0.6, 3, 0.3, 0},
};

// Code 39 and Codabar want white behind the stop character twice as wide as
// the character; other symbologies read with the usual ten modules.
int QuietModules(const OnedFixture& f) {
  return f.format == "CODE_39" || f.format == "CODABAR" ? 30 : 10;
}

// The wanted module size, or for a symbol too long for the frame the largest
// half-pixel size at which it and its quiet zones fit along the scan line.
double FittingModule(const OnedFixture& f, const Condition& c, const SynthParams& p) {
  const bool upright = std::abs(std::abs(c.angle) - 90) < 20;
  const double span = upright ? p.height : p.width;
  const double modules = f.modules.size() + 2.0 * p.quiet_modules;
  if (c.module_px * modules <= span) return c.module_px;
  return std::floor(2 * span / modules) / 2;
}

// Symbols longer than this many modules with their quiet zones only fit the
// frame at 1.5 to 2 pixels per module; they are read under the milder
// conditions below.
const size_t kLongSymbol = 220;
bool IsLong(const OnedFixture& f) { return f.modules.size() + 2 * QuietModules(f) > kLongSymbol; }

const Condition kLongConditions[] = {
    {"long clean", 3.0, 0, 0, 0, 0, 0},
    {"long blur noise", 3.0, 1, 0.5, 3, 0.1, 0},
    {"long tilted", 3.0, -3, 0.5, 3, 0.1, 0},
};

// A symbol held in front of the camera is seen in successive frames that
// differ in their noise: it must be read in at least one of three, and no
// frame may give a wrong text or format.
void ExpectRead(const OnedFixture& f, const Condition& c, uint32_t seed) {
  const int kFrames = 3;
  SynthParams p;
  p.quiet_modules = QuietModules(f);
  p.module_px = FittingModule(f, c, p);
  p.angle_deg = c.angle;
  p.blur_sigma = c.blur;
  p.noise_sigma = c.noise;
  p.light_falloff = c.falloff;
  p.perspective = c.perspective;
  p.seed = seed * kFrames;
  int read = 0;
  int k = 0;
  for (std::vector<uint8_t>& frame : vistrel_test::SynthFrames({f.modules}, p, kFrames)) {
    const Result r = Recognize(&frame, p.width, p.height);
    ++k;
    if (r.text.empty()) continue;
    EXPECT_EQ(r.text, f.text) << "misread " << f.name << " / " << c.name << " frame " << k;
    EXPECT_STREQ(BarcodeFormatName(r.format), f.format.c_str()) << f.name << " / " << c.name;
    EXPECT_GE(r.confidence, 1);
    EXPECT_EQ(r.points.size(), 2u * static_cast<size_t>(r.confidence)) << f.name;
    ++read;
  }
  EXPECT_GE(read, 1) << "not read: " << f.name << " / " << c.name << " at " << p.module_px
                     << " px";
}

// Runs ExpectRead over every (fixture, condition) pair on a few threads;
// the recognizer is stateless, so this also exercises it concurrently.
template <size_t N>
int ExpectReadAll(bool long_symbols, const Condition (&conditions)[N], uint32_t first_seed) {
  struct Job {
    const OnedFixture* fixture;
    const Condition* condition;
    uint32_t seed;
  };
  std::vector<Job> jobs;
  uint32_t seed = first_seed;
  for (const OnedFixture& f : OnedFixtures()) {
    if (IsLong(f) != long_symbols) continue;
    for (const Condition& c : conditions) jobs.push_back(Job{&f, &c, seed++});
  }
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers; ++t) {
    threads.emplace_back([&] {
      for (size_t j = next++; j < jobs.size(); j = next++)
        ExpectRead(*jobs[j].fixture, *jobs[j].condition, jobs[j].seed);
    });
  }
  for (std::thread& th : threads) th.join();
  return static_cast<int>(jobs.size());
}

TEST(QuillonTest, ReadsEveryZintSymbolInCameraLikeFrames) {
  EXPECT_GT(ExpectReadAll(false, kConditions, 1), 400);
}

TEST(QuillonTest, ReadsLongSymbolsThatJustFitTheFrame) {
  // ITF of 24 and 44 digits, long Code 39, Code 93 and Codabar.
  EXPECT_GE(ExpectReadAll(true, kLongConditions, 5000), 15);
}

TEST(QuillonTest, ClearEan13AcrossTheMiddleEndsAfterFiveSightings) {
  const OnedFixture& f = vistrel_test::OnedFixtureNamed("ean13_4006381333931");
  SynthParams p;
  p.module_px = 3;
  std::vector<uint8_t> frame = SynthFrame({f.modules}, p);
  const Result r = Recognize(&frame, p.width, p.height);
  EXPECT_EQ(r.text, "4006381333931");
  EXPECT_EQ(r.format, EAN_13);
  EXPECT_EQ(r.confidence, 5);
  ASSERT_EQ(r.points.size(), 10u);
  // Rows in scan order, each with the symbol's left edge before its right.
  const float rows[] = {240, 237, 243, 234, 246};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(r.points[2 * i].y, rows[i]);
    EXPECT_LT(r.points[2 * i].x, r.points[2 * i + 1].x);
    EXPECT_NEAR(r.points[2 * i].x, 320 - 95 * 3 / 2.0, 2.0);
  }
}

TEST(QuillonTest, FramesWithoutASymbolGiveNothing) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SynthParams p;
    p.seed = seed;
    p.blur_sigma = 0.3 * (seed % 4);
    p.noise_sigma = 2.0 * (seed % 3);
    p.light_falloff = 0.1 * (seed % 5);
    std::vector<uint8_t> frame = vistrel_test::ClutterFrame(p);
    const Result r = Recognize(&frame, p.width, p.height);
    EXPECT_TRUE(r.text.empty()) << "seed " << seed << " read " << r.text;
    EXPECT_EQ(r.format, QR_CODE);
    EXPECT_EQ(r.confidence, -1);
    // Only a Data Matrix candidate that was located but did not decode
    // leaves points behind: its four corners.
    EXPECT_TRUE(r.points.empty() || r.points.size() == 4u) << "seed " << seed;
  }
}

// A line that enters a tilted ITF symbol through the ends of its bars sees
// white, then whole digit pairs up to the stop pattern: a valid shorter ITF
// symbol. Such a reading must not be reported; the symbol's own text or
// nothing is.
TEST(QuillonTest, TiltedItfIsNotReadAsItsLastDigits) {
  const OnedFixture& f = vistrel_test::OnedFixtureNamed("itf_14");
  int frames = 0;
  for (double angle : {-24.0, -17.0, -12.0, 12.0, 17.0, 24.0, 66.0, 78.0, 102.0, 114.0}) {
    for (double module_px : {2.3, 3.5}) {
      SynthParams p;
      p.module_px = module_px;
      p.angle_deg = angle;
      p.blur_sigma = 0.9;
      p.noise_sigma = 4;
      p.light_falloff = 0.4;
      p.dark = 105;
      p.light = 182;
      p.seed = static_cast<uint32_t>(angle * 10 + module_px * 100 + 1000);
      for (std::vector<uint8_t>& frame : vistrel_test::SynthFrames({f.modules}, p, 4)) {
        const Result r = Recognize(&frame, p.width, p.height);
        EXPECT_TRUE(r.text.empty() || r.text == f.text)
            << "at " << angle << " deg, " << module_px << " px: read " << r.text;
        ++frames;
      }
    }
  }
  EXPECT_EQ(frames, 80);
}

// Frames on which the row and column passes see the symbol on a single line
// and read it wrong: digits misread at under two pixels a module that still
// satisfy the check digit, or a tilted Codabar symbol read from or up to a
// character where the line enters or leaves the bars through their ends.
// The symbol's text or nothing, never another.
TEST(QuillonTest, SingleSightingsAreNotMisread) {
  struct Case {
    const char* fixture;
    uint32_t seed;
    double module_px, angle, blur, falloff;
    int ink, paper;
    double x, y;
  } cases[] = {
      {"ean13_9780201379624", 192, 1.7442, 0.5977, 0.6227, 0.3179, 35, 170, 218, 208},
      {"ean13_9780201379624", 305, 1.7621, -0.8626, 0.5959, 0.2695, 35, 179, 207, 231},
      {"ean13_9780201379624", 347, 1.5613, 0.2820, 0.6946, 0.1994, 43, 169, 366, 313},
      {"codabar_a1234567b", 156, 2.25, 24.3, 0.86, 0.14, 116, 184, 225, 256},
      {"codabar_a1234567b", 242, 2.76, 20.2, 0.87, 0.28, 115, 183, 253, 152},
      {"codabar_c40156d", 235, 2.43, -30.7, 1.02, 0.15, 118, 180, 354, 258},
      {"codabar_c40156d", 274, 2.71, -23.9, 0.86, 0.14, 111, 184, 244, 282},
  };
  for (const Case& c : cases) {
    const OnedFixture& f = vistrel_test::OnedFixtureNamed(c.fixture);
    const bool codabar = f.format == "CODABAR";
    SynthParams p;
    p.module_px = c.module_px;
    p.angle_deg = c.angle;
    p.blur_sigma = c.blur;
    p.light_falloff = c.falloff;
    p.dark = c.ink;
    p.light = c.paper;
    p.center_x = c.x;
    p.center_y = c.y;
    p.noise_sigma = codabar ? 6 : 4;
    p.perspective = codabar ? 0.08 : 0;
    p.quiet_modules = QuietModules(f);
    p.seed = c.seed;
    std::vector<uint8_t> frame = SynthFrame({f.modules}, p);
    const Result r = Recognize(&frame, p.width, p.height);
    EXPECT_TRUE(r.text.empty() || r.text == f.text)
        << c.fixture << ", seed " << c.seed << ": read " << r.text;
  }
}

TEST(QuillonTest, TinyFramesAreScannedWithoutReadingOutside) {
  const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {2, 9}, {9, 2}, {3, 3}, {39, 40}};
  for (const auto& size : sizes) {
    // Exact-size heap buffer so that AddressSanitizer catches any overread.
    std::vector<uint8_t> frame(static_cast<size_t>(size[0]) * size[1]);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = (i * 37) % 2 ? 20 : 230;
    const Result r = Recognize(&frame, size[0], size[1]);
    EXPECT_TRUE(r.text.empty()) << size[0] << "x" << size[1];
  }
  Result r;
  Quillon::Recognize(0, 10, nullptr, &r);
  EXPECT_TRUE(r.text.empty());
}

TEST(QuillonTest, ThreadsRecognizingAtOnceAgreeWithOneThread) {
  std::vector<std::vector<uint8_t>> frames;
  const char* names[] = {"ean13_4006381333931", "code128_abc_mixed", "code39_code39",
                         "itf_14", "codabar_a1234567b", "code93_test"};
  uint32_t seed = 50;
  for (const char* name : names) {
    SynthParams p;
    p.module_px = 2;
    p.angle_deg = 3;
    p.blur_sigma = 0.7;
    p.noise_sigma = 4;
    p.seed = seed++;
    frames.push_back(SynthFrame({vistrel_test::OnedFixtureNamed(name).modules}, p));
  }
  // Frames that only the wider search reads: a symbol held at an angle, a
  // small Data Matrix symbol without a light margin.
  SynthParams turned;
  turned.module_px = 2.4;
  turned.angle_deg = 40;
  turned.seed = seed++;
  frames.push_back(SynthFrame({vistrel_test::OnedFixtureNamed("ean13_9780201379624").modules},
                              turned));
  SynthParams small;
  small.module_px = 4.5;
  small.angle_deg = 17;
  small.quiet_modules = 1;
  small.background = 90;
  small.seed = seed++;
  frames.push_back(SynthFrame(vistrel_test::TwodFixtureNamed("dm_14x14_ascii").modules, small));
  SynthParams empty;
  empty.seed = 5;
  frames.push_back(vistrel_test::ClutterFrame(empty));

  std::vector<std::string> single;
  for (std::vector<uint8_t>& f : frames) single.push_back(Recognize(&f, 640, 480).text);
  EXPECT_EQ(single[single.size() - 3], "9780201379624");
  EXPECT_FALSE(single[single.size() - 2].empty());

  const int kThreads = 6, kRounds = 4;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < frames.size(); ++i) {
          const size_t k = (i + t) % frames.size();
          Result r;
          Quillon::Recognize(640, 480, frames[k].data(), &r);
          seen[t].push_back(std::to_string(k) + ":" + r.text);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), frames.size() * kRounds);
    for (size_t j = 0; j < seen[t].size(); ++j) {
      const size_t k = (j % frames.size() + t) % frames.size();
      EXPECT_EQ(seen[t][j], std::to_string(k) + ":" + single[k]) << "thread " << t;
    }
  }
}

// A one-dimensional result's points are frame pixels, x the column, whether
// the symbol was read along the rows or, standing upright, along the columns.
TEST(QuillonTest, PointsLieOnTheSymbolInTheFrame) {
  const OnedFixture& f = vistrel_test::OnedFixtureNamed("code128_abc_mixed");
  for (double angle : {0.0, 90.0, -90.0}) {
    SynthParams p;
    p.module_px = 2;
    p.angle_deg = angle;
    p.center_x = 260;
    p.center_y = 220;
    p.blur_sigma = 0.6;
    p.noise_sigma = 3;
    p.seed = 80;
    std::vector<uint8_t> frame = SynthFrame({f.modules}, p);
    const Result r = Recognize(&frame, p.width, p.height);
    ASSERT_EQ(r.text, f.text) << "angle " << angle;
    ASSERT_FALSE(r.points.empty());
    // The symbol's extent along its bars' normal, and across, in the frame.
    const bool upright = angle != 0.0;
    const double along = f.modules.size() * p.module_px / 2 + 2;
    const double across = p.bar_height * p.height / 2 + 2;
    const double half_x = upright ? across : along;
    const double half_y = upright ? along : across;
    for (const ResultPoint& q : r.points) {
      EXPECT_LE(std::abs(q.x - p.center_x), half_x) << "angle " << angle << ": x " << q.x;
      EXPECT_LE(std::abs(q.y - p.center_y), half_y) << "angle " << angle << ": y " << q.y;
    }
  }
}

// A camera buffer with padded rows reads exactly as its packed copy, whatever
// the padding holds, and the recognizer leaves the buffer as it was.
TEST(QuillonTest, StridedFramesReadAsTheirPackedCopies) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
  };
  std::vector<Case> cases;
  SynthParams p;
  p.module_px = 2;
  p.angle_deg = 3;
  p.blur_sigma = 0.7;
  p.noise_sigma = 4;
  p.seed = 70;
  auto oned = [&p](const char* name) {
    return SynthFrame({vistrel_test::OnedFixtureNamed(name).modules}, p);
  };
  cases.push_back({"ean13 rows", oned("ean13_4006381333931")});
  p.angle_deg = 88;
  cases.push_back({"code128 columns", oned("code128_abc_mixed")});
  p.angle_deg = 40;
  p.module_px = 2.4;
  cases.push_back({"ean13 at an angle", oned("ean13_9780201379624")});
  p.angle_deg = 8;
  p.module_px = 4;
  p.quiet_modules = 4;
  cases.push_back({"qr", SynthFrame(vistrel_test::TwodFixtureNamed("qr_v03_Q_byte").modules, p)});
  cases.push_back({"data matrix", SynthFrame(vistrel_test::TwodFixtureNamed("dm_14x14_ascii").modules, p)});
  SynthParams empty;
  empty.seed = 6;
  cases.push_back({"clutter", vistrel_test::ClutterFrame(empty)});

  const int width = 640, height = 480;
  for (Case& c : cases) {
    const Result packed = Recognize(&c.frame, width, height);
    if (std::string(c.name) != "clutter") {
      EXPECT_FALSE(packed.text.empty()) << c.name;
    }
    for (int pad : {1, 13, width}) {
      const int stride = width + pad;
      std::vector<uint8_t> padded(static_cast<size_t>(stride) * height);
      for (int y = 0; y < height; ++y) {
        std::copy_n(c.frame.begin() + static_cast<ptrdiff_t>(y) * width, width,
                    padded.begin() + static_cast<ptrdiff_t>(y) * stride);
        for (int x = width; x < stride; ++x) {
          padded[static_cast<size_t>(y) * stride + x] = (x + y) % 2 ? 0 : 255;
        }
      }
      const std::vector<uint8_t> before = padded;
      Result strided;
      strided.text = "stale";
      Quillon::Recognize(width, height, padded.data(), stride, &strided);
      EXPECT_EQ(strided.text, packed.text) << c.name << " stride " << stride;
      EXPECT_EQ(strided.format, packed.format) << c.name << " stride " << stride;
      EXPECT_EQ(strided.confidence, packed.confidence) << c.name << " stride " << stride;
      ASSERT_EQ(strided.points.size(), packed.points.size()) << c.name << " stride " << stride;
      for (size_t i = 0; i < packed.points.size(); ++i) {
        EXPECT_EQ(strided.points[i].x, packed.points[i].x) << c.name << " point " << i;
        EXPECT_EQ(strided.points[i].y, packed.points[i].y) << c.name << " point " << i;
      }
      EXPECT_TRUE(padded == before) << c.name << ": the frame was written to";
    }
    // Packed, through the read-only call.
    const std::vector<uint8_t> before = c.frame;
    Result read_only;
    const unsigned char* read_only_frame = c.frame.data();
    Quillon::Recognize(width, height, read_only_frame, &read_only);
    EXPECT_EQ(read_only.text, packed.text) << c.name;
    EXPECT_TRUE(c.frame == before) << c.name << ": the frame was written to";
  }

  // A stride below the width (or none) is refused with a cleared result.
  std::vector<uint8_t>& frame = cases[0].frame;
  for (int stride : {width - 1, 0, -width}) {
    Result r;
    r.text = "stale";
    r.confidence = 4;
    Quillon::Recognize(width, height, frame.data(), stride, &r);
    EXPECT_TRUE(r.text.empty()) << "stride " << stride;
    EXPECT_EQ(r.confidence, -1) << "stride " << stride;
  }
  Result r;
  Quillon::Recognize(width, height, nullptr, width + 4, &r);
  EXPECT_TRUE(r.text.empty());
}

}  // namespace
}  // namespace quillon
