// End to end: QR Code and Data Matrix symbols made by independent encoders
// (zint, qrencode, dmtxwrite), placed into camera-like grey frames and read
// back by the recognizer.
#include "barcode/quillon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/synth_frame.h"
#include "support/twod_fixture.h"

namespace quillon {
namespace {

using vistrel_test::SynthFrame;
using vistrel_test::SynthParams;
using vistrel_test::TwodFixture;
using vistrel_test::TwodFixtures;

const double kPi = 3.14159265358979323846;

// How a symbol is seen: size, pose and the camera's faults.
struct Scene {
  double module_px;
  double angle;        // degrees, counter-clockwise
  double perspective;  // keystone fraction
  double blur;         // Gaussian sigma, pixels
  double noise;        // grey levels
  double falloff;      // light lost towards the far corner
};

std::string Describe(const TwodFixture& f, const Scene& s) {
  char text[200];
  std::snprintf(text, sizeof(text),
                "%s at %.2f px/module, %.1f deg, perspective %.2f, blur %.2f, noise %.1f, "
                "falloff %.2f",
                f.name.c_str(), s.module_px, s.angle, s.perspective, s.blur, s.noise, s.falloff);
  return text;
}

bool IsQr(const TwodFixture& f) { return f.family == "qrcode"; }

// The Data Matrix detector grows an upright white box around the symbol, so
// at any angle the paper must hold the symbol's upright bounding box: half
// the symbol's side of margin and some more. QR Code symbols get 6 modules.
int QuietModules(const TwodFixture& f) {
  return IsQr(f) ? 6 : std::max(f.columns, f.rows) / 2 + 4;
}

SynthParams ParamsFor(const TwodFixture& f, const Scene& s, uint32_t seed) {
  SynthParams p;
  p.module_px = s.module_px;
  p.angle_deg = s.angle;
  p.perspective = s.perspective;
  p.blur_sigma = s.blur;
  p.noise_sigma = s.noise;
  p.light_falloff = s.falloff;
  p.quiet_modules = QuietModules(f);
  p.seed = seed;
  return p;
}

// Where the module-grid point (gx, gy) of the fixture lands in the frame:
// the inverse of the mapping SynthFrame draws with.
ResultPoint FramePoint(const TwodFixture& f, const SynthParams& p, double gx, double gy) {
  const double total_u = f.columns + 2.0 * p.quiet_modules;
  const double total_v = f.rows + 2.0 * p.quiet_modules;
  double u = gx + p.quiet_modules - total_u / 2;
  const double v = gy + p.quiet_modules - total_v / 2;
  u *= 1.0 + p.perspective * (v / (total_v / 2)) / 2;
  const double a = p.angle_deg * kPi / 180.0;
  const double ca = std::cos(a), sa = std::sin(a);
  const double cx = p.center_x < 0 ? p.width / 2.0 : p.center_x;
  const double cy = p.center_y < 0 ? p.height / 2.0 : p.center_y;
  return ResultPoint{static_cast<float>(cx + p.module_px * (ca * u + sa * v)),
                     static_cast<float>(cy + p.module_px * (-sa * u + ca * v))};
}

// True when the symbol with 4 modules of margin lies inside the frame.
bool Fits(const TwodFixture& f, const Scene& s) {
  const SynthParams p = ParamsFor(f, s, 1);
  const double m = 4;
  const double corners[4][2] = {{-m, -m}, {f.columns + m, -m}, {-m, f.rows + m},
                                {f.columns + m, f.rows + m}};
  for (const auto& c : corners) {
    const ResultPoint pt = FramePoint(f, p, c[0], c[1]);
    if (pt.x < 1 || pt.y < 1 || pt.x > p.width - 1 || pt.y > p.height - 1) return false;
  }
  return true;
}

// One frame: empty when it read as wanted, else what went wrong ("not read"
// when nothing was found).
std::string ReadFrame(const TwodFixture& f, const SynthParams& p) {
  std::vector<uint8_t> frame = SynthFrame(f.modules, p);
  Result r;
  Quillon::Recognize(p.width, p.height, frame.data(), &r);
  std::ostringstream why;
  if (r.text.empty()) return "not read";
  if (r.text != f.text) {
    why << "MISREAD as " << BarcodeFormatName(r.format) << " \"" << r.text << "\"";
    return why.str();
  }
  const bool qr = IsQr(f);
  if (r.format != (qr ? QR_CODE : DATA_MATRIX)) why << "format " << r.format << "; ";
  if (r.confidence != 5) why << "confidence " << r.confidence << "; ";
  // The corners the reader reports, against where the symbol was drawn:
  // QR Code bottom-left, top-left, top-right, bottom-right, then the finder
  // centres (and the alignment pattern); Data Matrix bottom-right,
  // bottom-left, top-left, top-right.
  const double w = f.columns, h = f.rows;
  const double qr_corners[4][2] = {{0, h}, {0, 0}, {w, 0}, {w, h}};
  const double dm_corners[4][2] = {{w, h}, {0, h}, {0, 0}, {w, 0}};
  const size_t points = r.points.size();
  if (qr ? (points != 8 && points != 9) : points != 4) {
    why << points << " points; ";
    return why.str();
  }
  const double tolerance = 1.5 * p.module_px + 2;
  for (int i = 0; i < 4; ++i) {
    const double* c = qr ? qr_corners[i] : dm_corners[i];
    const ResultPoint want = FramePoint(f, p, c[0], c[1]);
    if (std::hypot(r.points[i].x - want.x, r.points[i].y - want.y) > tolerance) {
      why << "corner " << i << " at (" << r.points[i].x << ", " << r.points[i].y << "), drawn at ("
          << want.x << ", " << want.y << "); ";
    }
  }
  if (qr) {
    const double centres[3][2] = {{3.5, h - 3.5}, {3.5, 3.5}, {w - 3.5, 3.5}};
    for (int i = 0; i < 3; ++i) {
      const ResultPoint want = FramePoint(f, p, centres[i][0], centres[i][1]);
      const double d = std::hypot(r.points[4 + i].x - want.x, r.points[4 + i].y - want.y);
      if (d > tolerance) why << "finder centre " << i << " off by " << d << " px; ";
    }
  }
  return why.str();
}

// A hand-held camera sees the symbol in successive preview frames that
// differ a little in distance, angle and noise, until one is read. The
// symbol must be read in one of them, and no frame before may give another
// text; the frame that gives the right text must also give the right
// format, confidence and corners. Empty when all that holds.
std::string ReadInFrames(const TwodFixture& f, const Scene& s, int frames, uint32_t seed) {
  std::string failures;
  bool read = false;
  for (int k = 0; k < frames && !read; ++k) {
    // Frames 0, 1, 2, ... at steps of 1.5 % in size and a quarter degree,
    // alternating either side of the scene.
    const int step = (k + 1) / 2 * (k % 2 ? 1 : -1);
    Scene moved = s;
    moved.module_px = s.module_px * (1.0 + 0.015 * step);
    moved.angle = s.angle + 0.25 * step;
    const std::string why = ReadFrame(f, ParamsFor(f, moved, seed * 8 + k));
    if (why.empty()) {
      read = true;
    } else if (why != "not read") {
      failures += "frame " + std::to_string(k) + " " + why + "; ";
    }
  }
  if (!read && failures.empty()) return "not read in any of the frames";
  return failures;
}

// Runs job(i) for i = 0 .. count - 1 on a few threads (the recognizer is
// stateless, so this also runs it concurrently).
void RunParallel(size_t count, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers; ++t) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) job(i);
    });
  }
  for (std::thread& th : threads) th.join();
}

// Every fixture in index order, so that a fixture keeps its pose when
// others are added after it.
std::vector<const TwodFixture*> AllFixtures() {
  std::vector<const TwodFixture*> all;
  for (const char* family : {"qrcode", "datamatrix"}) {
    for (const TwodFixture& f : TwodFixtures(family)) all.push_back(&f);
  }
  std::sort(all.begin(), all.end(),
            [](const TwodFixture* a, const TwodFixture* b) { return a->position < b->position; });
  return all;
}

// QR Code symbols above version 30. The detector measures the module size
// in whole pixels over the 7 modules of a finder pattern, i.e. in steps of
// about 1/7 pixel, and rounds the centre distance over it to a module count;
// beyond 137 modules that count is right only at some module sizes (2.0,
// 2.15, 2.45, 2.55 pixels, ...) and only within a degree of upright.
bool IsLargeQr(const TwodFixture& f) { return IsQr(f) && f.columns > 137; }

// How far from upright (the nearest quarter turn) a symbol reads, in
// degrees. The QR Code detector takes the version from the finder-pattern
// distance over a measured module size, which is off by some percent once
// the symbol is turned; a turn of 45 degrees is still read up to 57 modules
// (version 10). The Data Matrix detector's corner search fails when the
// symbol stands near 45 degrees.
double MaxTilt(const TwodFixture& f) {
  const int n = std::max(f.columns, f.rows);
  if (IsQr(f)) return n <= 57 ? 45 : n <= 97 ? 20 : 5;
  return n <= 48 ? 30 : n <= 80 ? 15 : 5;
}

// The keystone SynthFrame draws keeps the module rows evenly spaced, which a
// projective grid through the symbol's corners does not; the sampling error
// grows with the symbol's size, so larger symbols get less of it.
double MaxPerspective(const TwodFixture& f) {
  return std::min(0.06, 1.5 / std::max(f.columns, f.rows));
}

// The smallest module size that reads: 2 pixels for QR Code; for Data
// Matrix 3.5 pixels (at 3 the corner search and the module count along the
// timing sides fail in about one frame of four), 3 for the sizes above 104
// modules that fit the frame no other way (they read upright), and more for
// the smallest sizes, since the detector's search starts from a 40-pixel box
// that the symbol must cross.
double MinModule(const TwodFixture& f) {
  if (IsQr(f)) return 2.0;
  if (std::max(f.columns, f.rows) > 104) return 3.0;
  return std::max(3.5, 46.0 / std::min(f.columns, f.rows));
}

// The pose of fixture i: an angle from a spread over the whole turn, drawn
// towards the nearest quarter turn as far as MaxTilt asks, and the largest
// module size from 6 pixels down that fits the frame; where not even the
// smallest fits, the angle is drawn further towards upright.
Scene PoseFor(const TwodFixture& f, size_t i) {
  Scene s{};
  const double base = std::fmod(13.0 + 137.508 * static_cast<double>(i), 360.0);
  const double quarter = 90.0 * std::round(base / 90.0);
  const double tilt = std::clamp(base - quarter, -MaxTilt(f), MaxTilt(f));
  for (double pull = 1.0; pull >= 0; pull -= 0.125) {
    s.angle = quarter + tilt * pull;
    for (double m = 6.0; m >= MinModule(f); m -= 0.25) {
      s.module_px = m;
      if (Fits(f, s)) return s;
    }
  }
  s.angle = quarter;
  s.module_px = MinModule(f);
  return s;
}

// The fixture set covers what the readers must handle: every QR Code
// version, level and mask and every mode, every Data Matrix size and
// encodation; each grid has the size its file states.
TEST(TwodFramesTest, FixturesCoverEveryVersionSizeAndMode) {
  std::set<int> versions, masks;
  std::set<char> levels;
  std::set<std::string> modes;
  for (const TwodFixture& f : TwodFixtures("qrcode")) {
    EXPECT_EQ(f.columns, 17 + 4 * f.version) << f.name;
    EXPECT_EQ(f.rows, f.columns) << f.name;
    versions.insert(f.version);
    levels.insert(f.level);
    if (f.mask >= 0) masks.insert(f.mask);
    modes.insert("qr " + f.mode);
  }
  EXPECT_EQ(versions.size(), 40u);
  EXPECT_EQ(levels, (std::set<char>{'H', 'L', 'M', 'Q'}));
  EXPECT_EQ(masks.size(), 8u);
  std::set<std::pair<int, int>> sizes;
  for (const TwodFixture& f : TwodFixtures("datamatrix")) {
    EXPECT_EQ(f.version, 0) << f.name;
    sizes.insert({f.rows, f.columns});
    modes.insert("dm " + f.mode);
    if (!f.data_codewords.empty()) {
      EXPECT_EQ(f.encoder.rfind("dmtxwrite", 0), 0u) << f.name;
    }
  }
  EXPECT_EQ(sizes.size(), 30u);
  for (const char* mode : {"qr numeric", "qr alphanumeric", "qr byte", "qr kanji", "qr eci",
                           "qr gs1", "qr structured_append", "dm ascii", "dm c40", "dm text",
                           "dm x12", "dm edifact", "dm base256", "dm gs1", "dm macro05",
                           "dm macro06"}) {
    EXPECT_EQ(modes.count(mode), 1u) << mode;
  }
  const TwodFixture& f = vistrel_test::TwodFixtureNamed("dm_12x36_ascii");
  EXPECT_EQ(f.columns, 36);
  EXPECT_EQ(f.rows, 12);
  EXPECT_EQ(vistrel_test::GridFromFixture(f).size(), 36u * 12u);
}

// Every fixture, in frames such as a phone camera gives: turned, in mild
// keystone, blurred by up to 0.3 module, with sensor noise of 2 to 4 grey
// levels and light falling off across the frame. (From a noise of about 6
// grey levels on, the 8 x 8 blocks of plain paper are no longer flat for the
// block binarizer, which then thresholds them at their own mean and breaks
// white areas up into speckle; few symbols read then.)
TEST(TwodFramesTest, EveryFixtureReadsInCameraLikeFrames) {
  const std::vector<const TwodFixture*> all = AllFixtures();
  ASSERT_GT(all.size(), 100u);
  std::mutex mutex;
  std::vector<std::string> failures;
  RunParallel(all.size(), [&](size_t i) {
    const TwodFixture& f = *all[i];
    if (IsLargeQr(f)) return;  // LargeQrCodesReadUprightWhileTheCameraZooms
    Scene s = PoseFor(f, i);
    const int phase = static_cast<int>(i % 4);
    s.perspective = MaxPerspective(f) * (phase - 1.5) / 1.5;
    s.blur = std::min(0.9, 0.3 * s.module_px) * (0.5 + 0.5 * ((i / 4) % 2));
    s.noise = 2.0 + static_cast<double>(i % 3);
    s.falloff = 0.1 + 0.1 * static_cast<double>(i % 3);
    // Symbols above 97 modules are read in half the frames or fewer.
    const int frames = f.columns > 97 ? 8 : 3;
    const std::string why = ReadInFrames(f, s, frames, static_cast<uint32_t>(1000 + i));
    if (!why.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      failures.push_back(Describe(f, s) + ": " + why);
    }
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// Versions 31 to 40, upright in each quarter turn, while the camera zooms
// from 2 to 2.6 pixels per module in 12 frames: each symbol must be read in
// at least one frame of each sweep, and no frame may misread.
TEST(TwodFramesTest, LargeQrCodesReadUprightWhileTheCameraZooms) {
  std::vector<const TwodFixture*> large;
  for (const TwodFixture* f : AllFixtures()) {
    if (IsLargeQr(*f)) large.push_back(f);
  }
  ASSERT_GE(large.size(), 12u);
  std::mutex mutex;
  std::vector<std::string> failures;
  RunParallel(large.size(), [&](size_t i) {
    const TwodFixture& f = *large[i];
    Scene s{};
    s.angle = 90.0 * static_cast<double>(i % 4);
    s.blur = 0.3 + 0.1 * static_cast<double>(i % 3);
    s.noise = 2.0 + static_cast<double>(i % 2);
    s.falloff = 0.1 + 0.1 * static_cast<double>(i % 2);
    int read = 0;
    std::string why;
    for (int k = 0; k < 12; ++k) {
      s.module_px = 2.0 + 0.05 * k;
      const std::string frame = ReadFrame(f, ParamsFor(f, s, static_cast<uint32_t>(5000 + 16 * i + k)));
      if (frame.empty()) ++read;
      else if (frame != "not read") why += Describe(f, s) + ": " + frame + "; ";
    }
    if (read == 0) why += Describe(f, s) + ": not read at any module size from 2 to 2.55 px";
    if (!why.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      failures.push_back(why);
    }
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// Small symbols at small modules: every QR Code fixture up to 33 modules
// (version 4) at 2 to 3 pixels per module and any angle (up to 30 degrees
// from upright at 2 pixels), every Data Matrix fixture up to 26 modules at
// 4 pixels (or the smallest module that reads) up to 15 degrees from upright.
TEST(TwodFramesTest, SmallSymbolsReadAtSmallModules) {
  std::vector<const TwodFixture*> small;
  for (const TwodFixture* f : AllFixtures()) {
    if (std::max(f->columns, f->rows) <= (IsQr(*f) ? 33 : 26)) small.push_back(f);
  }
  ASSERT_GE(small.size(), 40u);
  std::mutex mutex;
  std::vector<std::string> failures;
  RunParallel(small.size(), [&](size_t i) {
    const TwodFixture& f = *small[i];
    Scene s{};
    const double base = std::fmod(41.0 + 97.3 * static_cast<double>(i), 360.0);
    const double quarter = 90.0 * std::round(base / 90.0);
    s.module_px = IsQr(f) ? 2.0 + 0.5 * static_cast<double>(i % 3) : std::max(4.0, MinModule(f));
    // At 2 pixels a QR Code symbol turned by more than 30 degrees is missed
    // now and then; so is a Data Matrix symbol at 4 pixels beyond 15.
    const double tilt = IsQr(f) ? (s.module_px < 2.5 ? 30 : MaxTilt(f)) : 15;
    s.angle = quarter + std::clamp(base - quarter, -tilt, tilt);
    s.perspective = MaxPerspective(f) * (static_cast<double>(i % 3) - 1.0) / 2;
    s.blur = 0.25 * s.module_px;
    s.noise = 2.0 + static_cast<double>(i % 2);
    s.falloff = 0.1 + 0.1 * static_cast<double>(i % 2);
    const std::string why = ReadInFrames(f, s, 3, static_cast<uint32_t>(7000 + i));
    if (!why.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      failures.push_back(Describe(f, s) + ": " + why);
    }
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// Frames without a symbol: blotches, edges and text-like strokes, under
// the same blur, noise and light as above. Nothing may be read.
TEST(TwodFramesTest, ClutterFramesGiveNoText) {
  std::mutex mutex;
  std::vector<std::string> failures;
  RunParallel(16, [&](size_t i) {
    SynthParams p;
    p.seed = static_cast<uint32_t>(300 + i);
    p.blur_sigma = 0.25 * static_cast<double>(i % 4);
    p.noise_sigma = 1.5 * static_cast<double>(i % 3);
    p.light_falloff = 0.1 * static_cast<double>(i % 4);
    std::vector<uint8_t> frame = vistrel_test::ClutterFrame(p);
    Result r;
    Quillon::Recognize(p.width, p.height, frame.data(), &r);
    if (!r.text.empty()) {
      std::lock_guard<std::mutex> lock(mutex);
      failures.push_back("clutter seed " + std::to_string(p.seed) + " read as " +
                         BarcodeFormatName(r.format) + " \"" + r.text + "\"");
    }
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// Symbols with a third of their data modules flipped, beyond what the error
// correction repairs, while finder patterns, timing and the Data Matrix L
// stay whole, so that the detectors still find and sample them: the text
// may be recovered or lost, but never be another text.
TEST(TwodFramesTest, DamagedSymbolsAreNeverMisread) {
  const char* names[] = {"qr_v01_L_numeric", "qr_v02_M_alphanumeric", "qr_v03_Q_byte",
                         "qr_v04_H_mixed",   "qr_v05_Q_mask3",        "qr_v07_L_mask4",
                         "qr_byte_utf8",     "qr_kanji_zint",         "dm_10x10_ascii",
                         "dm_16x16_c40",     "dm_18x18_base256",      "dm_22x22_text_shifts",
                         "dm_12x36_x12",     "dm_18x18_edifact",      "dm_8x32_ascii",
                         "dm_32x32_ascii"};
  std::mutex mutex;
  std::vector<std::string> failures;
  int lost = 0;
  const size_t count = sizeof(names) / sizeof(names[0]);
  RunParallel(count * 4, [&](size_t job) {
    const TwodFixture& f = vistrel_test::TwodFixtureNamed(names[job / 4]);
    const int damage = static_cast<int>(job % 4);
    TwodFixture damaged = f;
    std::mt19937 rng(static_cast<uint32_t>(77 + job));
    std::bernoulli_distribution flip(0.15 + 0.1 * damage);
    for (int y = 0; y < f.rows; ++y) {
      for (int x = 0; x < f.columns; ++x) {
        const bool function_module =
            IsQr(f) ? ((x < 9 && y < 9) || (x >= f.columns - 8 && y < 9) ||
                       (x < 9 && y >= f.rows - 8) || x == 6 || y == 6)
                    : (x == 0 || y == 0 || x == f.columns - 1 || y == f.rows - 1);
        if (!function_module && flip(rng)) {
          char& c = damaged.modules[static_cast<size_t>(y)][static_cast<size_t>(x)];
          c = c == '1' ? '0' : '1';
        }
      }
    }
    Scene s{};
    s.module_px = IsQr(f) ? 4.0 : std::max(4.0, MinModule(f));
    s.angle = 5.0 + 90.0 * damage;
    s.blur = 0.6;
    s.noise = 2;
    s.falloff = 0.1;
    const SynthParams p = ParamsFor(f, s, static_cast<uint32_t>(900 + job));
    std::vector<uint8_t> frame = SynthFrame(damaged.modules, p);
    Result r;
    Quillon::Recognize(p.width, p.height, frame.data(), &r);
    std::lock_guard<std::mutex> lock(mutex);
    if (r.text.empty()) ++lost;
    if (!r.text.empty() && r.text != f.text) {
      failures.push_back(Describe(f, s) + " with " + std::to_string(15 + 10 * damage) +
                         " % of the data modules flipped read as " + BarcodeFormatName(r.format) +
                         " \"" + r.text + "\"");
    }
  });
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  // Most of them must be lost: a flip rate this high is beyond repair.
  EXPECT_GT(lost, static_cast<int>(count * 4) / 2);
}

// Frames in which the one-dimensional passes, which run first and accept a
// single sighting, once read a wrong text in the rows or columns of a QR Code
// or Data Matrix symbol: each a sighting on one line with a valid check. The
// two-dimensional symbol's own text, or none, is the only acceptable outcome.
TEST(TwodFramesTest, TwoDimensionalSymbolsAreNotReadAsOneDimensionalOnes) {
  struct Case {
    const char* name;
    double module_px, angle, blur, noise, falloff;
    uint32_t seed;
  };
  const Case cases[] = {
      {"qr_v12_H_mixed", 2.91, 29, 0, 0, 0, 4809},
      {"qr_v26_M_alphanumeric", 3.0, 3, 0, 0, 0, 10564},
      {"qr_v27_Q_byte", 2.06, 61, 0, 0, 0, 11181},
      {"qr_v30_M_alphanumeric", 3.0, 180, 0, 0, 0, 12538},
      {"dm_72x72_ascii", 4.12, 1, 0.5, 3, 0.2, 6750},
      {"dm_72x72_base256_long", 5.0, 268, 0.5, 3, 0.2, 19314},
      {"dm_72x72_base256_long", 5.15, 98, 0.5, 3, 0.2, 19231},
  };
  for (const Case& c : cases) {
    const TwodFixture& f = vistrel_test::TwodFixtureNamed(c.name);
    const Scene s{c.module_px, c.angle, 0.0, c.blur, c.noise, c.falloff};
    const SynthParams p = ParamsFor(f, s, c.seed);
    std::vector<uint8_t> frame = SynthFrame(f.modules, p);
    Result r;
    Quillon::Recognize(p.width, p.height, frame.data(), &r);
    EXPECT_TRUE(r.text.empty() || r.text == f.text)
        << Describe(f, s) << ", seed " << c.seed << ": read as " << BarcodeFormatName(r.format)
        << " \"" << r.text << "\"";
  }
}

}  // namespace
}  // namespace quillon
