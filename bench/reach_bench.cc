// How many symbols the recognizer reads, against the peers, with the
// misreads counted: on a folder of photographs with their expected texts,
// and on generated camera-like frames at three levels of difficulty, plus a
// set of frames without any symbol where every report is a false one.
//
//   reach_bench [--photos DIR] [--frames N] [--negatives N] [--seed S]
//               [--only FORMAT|none] [--dmtx-timeout MS] [--dump DIR] [--verbose]
//
// Photographs: DIR/truth.tsv lists file, format, text and the texts also
// accepted (separated by '|'), escaped as `vistrel scan` escapes them; the
// images lie in DIR or DIR/images. Colour becomes luma.
//
// Generated frames: the symbols of the zint fixtures (tests/fixtures/oned)
// and of the two-dimensional fixtures (tests/fixtures/twod, those whose
// text is printable ASCII, so that the peers' text conventions do not
// matter) placed on 640 x 480 frames by the test support's synthesizer and
// sent through a JPEG round trip; every frame's parameters are drawn from
// the seed within the level's ranges, so a run is repeatable.
//
// Each reader's outcome on a frame is correct (the text is the expected or
// an also-accepted one, in the expected format, where EAN-13 beginning with
// 0 is the same symbol as UPC-A), misread (a text that is not correct) or
// missed (nothing). ZBar scans the whole image with every symbology on and
// counts as correct when any symbol it reports is; it has no Data Matrix
// reader. libdmtx looks for its first symbol with a time limit, on Data
// Matrix frames and on the frames without a symbol only. The Markdown
// tables go to stdout; each photograph's outcome per reader, every misread
// and false report (and with --verbose every generated frame's outcome) go
// to stderr. --dump writes the generated frames as PGM files to look at.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// libjpeg needs size_t and FILE declared first.
#include <jpeglib.h>

#include "barcode/barcode_format.h"
#include "barcode/quillon.h"
#include "barcode/result.h"
#include "reach_peers.h"
#include "reach_scenes.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"
#include "support/zint_fixture.h"
#include "vistrel/image_io.h"
#include "vistrel/text_escape.h"

namespace {

using vistrel_bench::Reading;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

const char* const kOned[] = {"EAN_13", "EAN_8",  "UPC_A", "UPC_E",  "CODE_128",
                             "CODE_39", "CODE_93", "ITF",  "CODABAR"};
const char* const kFormats[] = {"EAN_13",  "EAN_8",   "UPC_A", "UPC_E",   "CODE_128",   "CODE_39",
                                "CODE_93", "ITF",     "CODABAR", "QR_CODE", "DATA_MATRIX"};
constexpr char kOnedTotal[] = "1-D total";

bool IsOned(const std::string& format) {
  for (const char* f : kOned) {
    if (format == f) return true;
  }
  return false;
}

// ---- options

struct Options {
  std::string photos;
  int frames = 40;
  int negatives = 60;
  uint32_t seed = 1;
  std::string only;  // a format name, "none" for the negative set alone
  int dmtx_timeout_ms = 300;
  bool verbose = false;
  std::string dump;  // folder for the generated frames as PGM, empty: none
};

[[noreturn]] void Usage(const char* message) {
  std::fprintf(stderr,
               "reach_bench: %s\n"
               "usage: reach_bench [--photos DIR] [--frames N] [--negatives N] [--seed S]\n"
               "                   [--only FORMAT|none] [--dmtx-timeout MS] [--dump DIR] [--verbose]\n",
               message);
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("missing value after " + arg).c_str());
      return argv[++i];
    };
    if (arg == "--photos") {
      o.photos = value();
    } else if (arg == "--frames") {
      o.frames = std::atoi(value().c_str());
    } else if (arg == "--negatives") {
      o.negatives = std::atoi(value().c_str());
    } else if (arg == "--seed") {
      o.seed = static_cast<uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    } else if (arg == "--only") {
      o.only = value();
    } else if (arg == "--dmtx-timeout") {
      o.dmtx_timeout_ms = std::atoi(value().c_str());
    } else if (arg == "--dump") {
      o.dump = value();
    } else if (arg == "--verbose") {
      o.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage("measures how many symbols the readers read");
    } else {
      Usage(("unknown argument " + arg).c_str());
    }
  }
  if (o.frames < 0 || o.negatives < 0 || o.dmtx_timeout_ms <= 0) Usage("bad count or timeout");
  return o;
}

bool Selected(const Options& o, const std::string& format) {
  return o.only.empty() || o.only == format;
}

// ---- readers

enum ReaderId { kOurs = 0, kZbar = 1, kDmtx = 2, kReaderCount = 3 };
const char* const kReaderNames[] = {"ours", "ZBar", "libdmtx"};

bool Available(int reader) {
  switch (reader) {
    case kOurs: return true;
#ifdef VISTREL_HAVE_ZBAR
    case kZbar: return true;
#endif
#ifdef VISTREL_HAVE_DMTX
    case kDmtx: return true;
#endif
    default: return false;
  }
}

// Whether the reader is run on a frame of that format ("" for a frame
// without a symbol).
bool RunsOn(int reader, const std::string& format) {
  if (!Available(reader)) return false;
  if (reader == kZbar) return format != "DATA_MATRIX";
  if (reader == kDmtx) return format == "DATA_MATRIX" || format.empty();
  return true;
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One call of the reader on the frame; *ms gets its wall time.
std::vector<Reading> Run(int reader, const std::vector<uint8_t>& pixels, int width, int height,
                         const Options& options, double* ms) {
  std::vector<Reading> readings;
  if (reader == kOurs) {
    std::vector<uint8_t> copy = pixels;  // the recognizer takes a writable buffer
    quillon::Result result;
    const double start = NowMs();
    quillon::Quillon::Recognize(width, height, copy.data(), &result);
    *ms = NowMs() - start;
    if (!result.text.empty()) {
      readings.push_back({quillon::BarcodeFormatName(result.format), result.text});
    }
    return readings;
  }
#ifdef VISTREL_HAVE_ZBAR
  if (reader == kZbar) {
    static vistrel_bench::ZbarReader zbar;
    const double start = NowMs();
    readings = zbar.Read(pixels.data(), width, height);
    *ms = NowMs() - start;
    return readings;
  }
#endif
#ifdef VISTREL_HAVE_DMTX
  if (reader == kDmtx) {
    const double start = NowMs();
    readings = vistrel_bench::DmtxRead(pixels.data(), width, height, options.dmtx_timeout_ms);
    *ms = NowMs() - start;
    return readings;
  }
#endif
  (void)options;
  *ms = 0;
  return readings;
}

// ---- outcomes

enum Outcome { kCorrect = 0, kMisread = 1, kMissed = 2 };
const char* const kOutcomeNames[] = {"correct", "misread", "missed"};

struct Truth {
  std::string format;              // our format name; empty: no symbol
  std::vector<std::string> texts;  // the expected text first, then the also-accepted ones
};

// An EAN-13 symbol whose first digit is 0 is the UPC-A symbol of the other
// twelve digits; both sides are compared in the UPC-A form.
std::pair<std::string, std::string> Canonical(const std::string& format, const std::string& text) {
  if ((format == "EAN_13" || format == "UPC_A") && text.size() >= 13 && text[0] == '0') {
    return {"UPC_A", text.substr(1)};
  }
  return {format, text};
}

bool IsCorrect(const Reading& reading, const Truth& truth) {
  const auto got = Canonical(reading.format, reading.text);
  for (const std::string& text : truth.texts) {
    if (got == Canonical(truth.format, text)) return true;
  }
  return false;
}

Outcome Classify(const std::vector<Reading>& readings, const Truth& truth) {
  if (readings.empty()) return kMissed;
  if (truth.format.empty()) return kMisread;
  for (const Reading& r : readings) {
    if (IsCorrect(r, truth)) return kCorrect;
  }
  return kMisread;
}

std::string Escaped(const std::string& text) { return vistrel::tool::EscapeText(text); }

std::string Describe(const std::vector<Reading>& readings) {
  std::string out;
  for (const Reading& r : readings) {
    if (!out.empty()) out += " + ";
    out += r.format + " \"" + Escaped(r.text) + "\"";
  }
  return out;
}

// ---- tallies

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Tally {
  int count = 0;
  bool ran[kReaderCount] = {false, false, false};
  int outcomes[kReaderCount][3] = {};
  std::vector<double> ms[kReaderCount];
};

// One table: a tally per row name, and the paired times of ours and ZBar on
// the frames both ran on.
struct Table {
  std::map<std::string, Tally> rows;
  Tally all;  // every frame of the table
  std::vector<double> pair_ours, pair_zbar;
};

// Runs every reader that takes the frame, records the outcomes and returns
// a one-line description of them.
std::string Measure(const std::vector<uint8_t>& pixels, int width, int height, const Truth& truth,
                    const Options& options, Table* table) {
  const std::string row = truth.format.empty() ? "none" : truth.format;
  Tally* tallies[3] = {&table->rows[row], &table->all,
                       IsOned(truth.format) ? &table->rows[kOnedTotal] : nullptr};
  for (Tally* t : tallies) {
    if (t != nullptr) ++t->count;
  }
  std::string line;
  double ours_ms = NAN, zbar_ms = NAN;
  for (int reader = 0; reader < kReaderCount; ++reader) {
    if (!RunsOn(reader, truth.format)) continue;
    double ms = 0;
    const std::vector<Reading> readings = Run(reader, pixels, width, height, options, &ms);
    const Outcome outcome = Classify(readings, truth);
    for (Tally* t : tallies) {
      if (t == nullptr) continue;
      t->ran[reader] = true;
      ++t->outcomes[reader][outcome];
      t->ms[reader].push_back(ms);
    }
    if (reader == kOurs) ours_ms = ms;
    if (reader == kZbar) zbar_ms = ms;
    char head[64];
    std::snprintf(head, sizeof(head), "  %s %s (%.1f ms)", kReaderNames[reader],
                  truth.format.empty() && outcome == kMisread ? "false report"
                                                              : kOutcomeNames[outcome],
                  ms);
    line += head;
    if (outcome == kMisread) line += " " + Describe(readings);
  }
  if (!std::isnan(ours_ms) && !std::isnan(zbar_ms)) {
    table->pair_ours.push_back(ours_ms);
    table->pair_zbar.push_back(zbar_ms);
  }
  return line;
}

std::string Cell(const Tally& t, int reader) {
  if (!t.ran[reader]) return "-";
  char s[48];
  std::snprintf(s, sizeof(s), "%d / %d / %d", t.outcomes[reader][kCorrect],
                t.outcomes[reader][kMisread], t.outcomes[reader][kMissed]);
  return s;
}

std::string MsCell(const Tally& t, int reader) {
  if (!t.ran[reader] || t.ms[reader].empty()) return "-";
  char s[32];
  const double m = Median(t.ms[reader]);
  std::snprintf(s, sizeof(s), m < 10 ? "%.2f" : "%.1f", m);
  return s;
}

void PrintTable(const std::string& title, const std::string& unit, const Table& table) {
  std::printf("### %s\n\n", title.c_str());
  std::printf("| symbology | %ss | ours c / m / x | ZBar c / m / x | libdmtx c / m / x | "
              "ours ms | ZBar ms | libdmtx ms |\n",
              unit.c_str());
  std::printf("|---|--:|--:|--:|--:|--:|--:|--:|\n");
  std::vector<std::string> names(std::begin(kFormats), std::end(kFormats));
  names.push_back(kOnedTotal);
  for (const std::string& name : names) {
    auto it = table.rows.find(name);
    if (it == table.rows.end() || it->second.count == 0) continue;
    const Tally& t = it->second;
    const bool bold = name == kOnedTotal;
    std::printf("| %s%s%s | %d | %s | %s | %s | %s | %s | %s |\n", bold ? "**" : "",
                name.c_str(), bold ? "**" : "", t.count, Cell(t, kOurs).c_str(),
                Cell(t, kZbar).c_str(), Cell(t, kDmtx).c_str(), MsCell(t, kOurs).c_str(),
                MsCell(t, kZbar).c_str(), MsCell(t, kDmtx).c_str());
  }
  std::string times;
  for (int reader = 0; reader < kReaderCount; ++reader) {
    if (!table.all.ran[reader]) continue;
    times += std::string(times.empty() ? "" : ", ") + kReaderNames[reader] + " " +
             MsCell(table.all, reader) + " ms";
  }
  std::printf("\nMedian time per %s: %s (on the %ss each reader ran on).\n\n", unit.c_str(),
              times.c_str(), unit.c_str());
}

// ---- JPEG

// The frame after a JPEG round trip at the quality given (grey JPEG, as the
// luma plane of a camera's JPEG).
std::vector<uint8_t> JpegRoundTrip(const std::vector<uint8_t>& grey, int width, int height,
                                   int quality) {
  jpeg_compress_struct c;
  jpeg_error_mgr c_err;
  c.err = jpeg_std_error(&c_err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&grey[size_t(c.next_scanline) * width]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);

  jpeg_decompress_struct d;
  jpeg_error_mgr d_err;
  d.err = jpeg_std_error(&d_err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, buffer, size);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&d);
  std::vector<uint8_t> out(size_t(width) * height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out[size_t(d.output_scanline) * width];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::free(buffer);
  return out;
}

// ---- photographs

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.push_back("");
  return parts;
}

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

// Returns false when the folder has no readable truth.tsv.
bool MeasurePhotos(const Options& options, Table* table) {
  const std::string dir = options.photos;
  std::ifstream in(dir + "/truth.tsv");
  if (!in) {
    std::fprintf(stderr, "reach_bench: cannot open %s/truth.tsv\n", dir.c_str());
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 3) {
      std::fprintf(stderr, "reach_bench: skipped a line of truth.tsv: %s\n", line.c_str());
      continue;
    }
    Truth truth;
    truth.format = f[1];
    if (!Selected(options, truth.format)) continue;
    truth.texts.push_back(vistrel_test::Unescape(f[2]));
    if (f.size() > 3 && !f[3].empty()) {
      for (const std::string& also : Split(f[3], '|')) {
        if (!also.empty()) truth.texts.push_back(vistrel_test::Unescape(also));
      }
    }
    std::string path = dir + "/" + f[0];
    if (!FileExists(path)) path = dir + "/images/" + f[0];
    vistrel::tool::GreyImage image;
    std::string error;
    if (!vistrel::tool::ReadGreyImage(path, &image, &error)) {
      std::fprintf(stderr, "reach_bench: %s: %s\n", f[0].c_str(), error.c_str());
      continue;
    }
    const std::vector<uint8_t> pixels(image.pixels.begin(), image.pixels.end());
    const std::string outcome =
        Measure(pixels, image.width, image.height, truth, options, table);
    std::fprintf(stderr, "photo %s %s \"%s\" %dx%d:%s\n", f[0].c_str(), truth.format.c_str(),
                 f[2].c_str(), image.width, image.height, outcome.c_str());
  }
  return true;
}

// ---- generated frames

struct Symbol {
  std::string name;
  std::string text;
  std::vector<std::string> rows;  // module rows; one row for a 1-D symbol
};

bool PrintableAscii(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

std::vector<Symbol> SymbolsOf(const std::string& format) {
  std::vector<Symbol> symbols;
  if (format == "QR_CODE" || format == "DATA_MATRIX") {
    for (const vistrel_test::TwodFixture& f :
         vistrel_test::TwodFixtures(format == "QR_CODE" ? "qrcode" : "datamatrix")) {
      if (PrintableAscii(f.text)) symbols.push_back({f.name, f.text, f.modules});
    }
  } else {
    for (const vistrel_test::OnedFixture& f : vistrel_test::OnedFixtures()) {
      if (f.format == format) symbols.push_back({f.name, f.text, {f.modules}});
    }
  }
  return symbols;
}

// The ranges a level draws its frames from.
struct Level {
  const char* name;
  const char* description;
  double module_lo, module_hi;        // 1-D, pixels a module
  double module2_lo, module2_hi;      // 2-D
  bool upright;                       // angle 0 or 90 exactly
  double tilt;                        // else, when not any_angle: 0 or 90 plus up to this
  bool any_angle;
  double perspective;                 // up to
  double blur_lo, blur_hi;
  double falloff_lo, falloff_hi;
  double contrast_lo, contrast_hi;    // ink-paper difference, grey levels
  double noise;
  int jpeg_lo, jpeg_hi;
};

const Level kLevels[] = {
    {"L0", "clean: upright (0 or 90 degrees), 1.6-3 px a module (2-D 3-5), no blur, noise 2, "
           "full contrast, JPEG q 95",
     1.6, 3.0, 3.0, 5.0, true, 0, false, 0, 0, 0, 0, 0, 180, 180, 2, 95, 95},
    {"L1", "moderate: tilted up to 6 degrees around 0 or 90, 1.5-3.5 px a module (2-D 2.5-5), "
           "blur 0.4-0.9, light falloff 0.2-0.4, ink contrast 110-150, noise 4, JPEG q 85",
     1.5, 3.5, 2.5, 5.0, false, 6, false, 0, 0.4, 0.9, 0.2, 0.4, 110, 150, 4, 85, 85},
    {"L2", "hard: any angle, perspective up to 0.25, 1.2-4 px a module (2-D 2-5), blur 0.8-1.4, "
           "falloff up to 0.5, ink contrast 60-90, noise 6, JPEG q 60-75",
     1.2, 4.0, 2.0, 5.0, false, 0, true, 0.25, 0.8, 1.4, 0.0, 0.5, 60, 90, 6, 60, 75},
};

uint32_t MixSeed(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t h = a * 0x9e3779b1u;
  for (uint32_t v : {b, c, d}) {
    h ^= v + 0x7f4a7c15u + (h << 6) + (h >> 2);
    h *= 0x85ebca6bu;
    h ^= h >> 13;
  }
  return h;
}

// The largest module size at which the symbol with its quiet zone, turned
// by the angle and enlarged by the keystone, fits inside the frame.
double LargestModule(const Symbol& s, int quiet, double bar_height, double angle_deg,
                     double perspective) {
  const double a = angle_deg * 3.14159265358979323846 / 180.0;
  const double c = std::abs(std::cos(a)), sn = std::abs(std::sin(a));
  const double grow = 1.0 + std::abs(perspective);
  const double cols = double(s.rows[0].size()) + 2 * quiet;
  // Extents along the symbol: u = cols * m; v = rows * m, or for a 1-D
  // symbol the bar height plus the quiet zone.
  const bool one_row = s.rows.size() == 1;
  const double v_per_m = one_row ? 2.0 * quiet : double(s.rows.size()) + 2 * quiet;
  const double v_fixed = one_row ? bar_height * kHeight : 0.0;
  double best = 1e9;
  const double limits[2] = {kWidth - 8.0, kHeight - 8.0};
  const double per_m[2] = {grow * (c * cols + sn * v_per_m), grow * (sn * cols + c * v_per_m)};
  const double fixed[2] = {grow * sn * v_fixed, grow * c * v_fixed};
  for (int k = 0; k < 2; ++k) best = std::min(best, (limits[k] - fixed[k]) / per_m[k]);
  return best;
}

void MeasureGenerated(const Options& options, int level_index, Table* table) {
  const Level& level = kLevels[level_index];
  for (int format_index = 0; format_index < int(std::size(kFormats)); ++format_index) {
    const std::string format = kFormats[format_index];
    if (!Selected(options, format)) continue;
    const std::vector<Symbol> symbols = SymbolsOf(format);
    if (symbols.empty()) continue;
    const bool twod = !IsOned(format);
    for (int i = 0; i < options.frames; ++i) {
      std::mt19937 rng(MixSeed(options.seed, uint32_t(level_index), uint32_t(format_index),
                               uint32_t(i)));
      std::uniform_real_distribution<double> uni(0.0, 1.0);
      auto in = [&](double lo, double hi) { return lo + (hi - lo) * uni(rng); };
      vistrel_test::SynthParams p;
      p.width = kWidth;
      p.height = kHeight;
      if (level.upright) {
        p.angle_deg = uni(rng) < 0.5 ? 0 : 90;
      } else if (level.any_angle) {
        p.angle_deg = in(0, 360);
      } else {
        p.angle_deg = (uni(rng) < 0.5 ? 0 : 90) + in(-level.tilt, level.tilt);
      }
      p.perspective = level.perspective > 0 ? in(-level.perspective, level.perspective) : 0;
      p.blur_sigma = in(level.blur_lo, level.blur_hi);
      p.light_falloff = in(level.falloff_lo, level.falloff_hi);
      const double contrast = in(level.contrast_lo, level.contrast_hi);
      p.light = int(std::lround(level_index == 0 ? 215 : in(170, 225)));
      p.dark = int(std::lround(std::max(0.0, p.light - contrast)));
      p.background = int(std::lround(in(60, 180)));
      p.noise_sigma = level.noise;
      p.quiet_modules = twod ? (level_index == 0 ? 4 : int(in(2, 4.99)))
                             : (level_index == 0 ? 10 : int(in(7, 10.99)));
      p.bar_height = level_index == 2 ? in(0.12, 0.3) : in(0.2, 0.35);
      p.seed = rng();
      const int quality = int(std::lround(in(level.jpeg_lo, level.jpeg_hi)));
      const double lo = twod ? level.module2_lo : level.module_lo;
      const double hi = twod ? level.module2_hi : level.module_hi;
      const double wanted = in(lo, hi);
      // The fixtures in turn; one that does not fit at the level's smallest
      // module size gives way to the next.
      const Symbol* symbol = nullptr;
      double largest = 0;
      for (size_t k = 0; k < symbols.size() && symbol == nullptr; ++k) {
        const Symbol& s = symbols[(size_t(i) + k) % symbols.size()];
        largest = LargestModule(s, p.quiet_modules, p.bar_height, p.angle_deg, p.perspective);
        if (largest >= lo) symbol = &s;
      }
      if (symbol == nullptr) continue;
      p.module_px = std::min(wanted, largest);
      // Anywhere the symbol fits.
      const double a = p.angle_deg * 3.14159265358979323846 / 180.0;
      const double grow = 1.0 + std::abs(p.perspective);
      const double u = (double(symbol->rows[0].size()) + 2 * p.quiet_modules) * p.module_px;
      const double v = symbol->rows.size() == 1
                           ? p.bar_height * kHeight + 2 * p.quiet_modules * p.module_px
                           : (double(symbol->rows.size()) + 2 * p.quiet_modules) * p.module_px;
      const double ex = grow * (std::abs(std::cos(a)) * u + std::abs(std::sin(a)) * v);
      const double ey = grow * (std::abs(std::sin(a)) * u + std::abs(std::cos(a)) * v);
      p.center_x = in(std::min(kWidth / 2.0, ex / 2 + 2), std::max(kWidth / 2.0, kWidth - ex / 2 - 2));
      p.center_y =
          in(std::min(kHeight / 2.0, ey / 2 + 2), std::max(kHeight / 2.0, kHeight - ey / 2 - 2));

      const std::vector<uint8_t> frame =
          JpegRoundTrip(vistrel_test::SynthFrame(symbol->rows, p), kWidth, kHeight, quality);
      if (!options.dump.empty()) {
        vistrel_test::WritePgm(options.dump + "/" + level.name + "_" + format + "_" +
                                   std::to_string(i) + ".pgm",
                               frame, kWidth, kHeight);
      }
      Truth truth{format, {symbol->text}};
      const std::string outcome = Measure(frame, kWidth, kHeight, truth, options, table);
      if (options.verbose || outcome.find("misread") != std::string::npos) {
        std::fprintf(stderr,
                     "%s %s #%d %s: %.2f px/module, %.1f deg, at (%.0f, %.0f), persp %.2f, "
                     "blur %.2f, falloff %.2f, ink %d paper %d, q %d:%s\n",
                     level.name, format.c_str(), i, symbol->name.c_str(), p.module_px,
                     p.angle_deg, p.center_x, p.center_y, p.perspective, p.blur_sigma, p.light_falloff, p.dark, p.light,
                     quality, outcome.c_str());
      }
    }
  }
}

// Per kind of frame without a symbol: our time and ZBar's on each frame,
// each the fastest of three calls (one call's time swings with the caches).
struct KindSpeed {
  std::vector<double> ours, zbar;
};

double FastestOfThree(int reader, const std::vector<uint8_t>& pixels, int width, int height,
                      const Options& options) {
  double best = INFINITY;
  for (int k = 0; k < 3; ++k) {
    double ms = 0;
    Run(reader, pixels, width, height, options, &ms);
    best = std::min(best, ms);
  }
  return best;
}

// Frames without any symbol: the synthesizer's clutter and our textured
// scenes in turn, under varied light, blur, noise and JPEG.
void MeasureNegatives(const Options& options, Table* table,
                      std::map<std::string, KindSpeed>* kinds) {
  constexpr int kKinds = vistrel_bench::kSceneCount + 1;
  for (int i = 0; i < options.negatives; ++i) {
    std::mt19937 rng(MixSeed(options.seed, 99, 0, uint32_t(i)));
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * uni(rng); };
    const int kind = i % kKinds;
    const double falloff = in(0, 0.4), blur = in(0.3, 1.1), noise = in(2, 6);
    const int quality = int(std::lround(in(65, 95)));
    const uint32_t seed = rng();
    std::vector<uint8_t> frame;
    std::string name;
    if (kind == 0) {
      vistrel_test::SynthParams p;
      p.width = kWidth;
      p.height = kHeight;
      p.light_falloff = falloff;
      p.blur_sigma = blur;
      p.noise_sigma = noise;
      p.seed = seed;
      frame = vistrel_test::ClutterFrame(p);
      name = "clutter";
    } else {
      const auto scene = static_cast<vistrel_bench::Scene>(kind - 1);
      frame = vistrel_bench::CameraFrame(vistrel_bench::RenderScene(scene, kWidth, kHeight, seed),
                                         kWidth, kHeight, falloff, blur, noise, seed);
      name = vistrel_bench::SceneName(scene);
    }
    frame = JpegRoundTrip(frame, kWidth, kHeight, quality);
    if (!options.dump.empty()) {
      vistrel_test::WritePgm(options.dump + "/none_" + std::to_string(i) + "_" + name + ".pgm",
                             frame, kWidth, kHeight);
    }
    const std::string outcome = Measure(frame, kWidth, kHeight, Truth{}, options, table);
    std::string speed;
    if (Available(kZbar)) {
      KindSpeed& k = (*kinds)[name];
      k.ours.push_back(FastestOfThree(kOurs, frame, kWidth, kHeight, options));
      k.zbar.push_back(FastestOfThree(kZbar, frame, kWidth, kHeight, options));
      char s[96];
      std::snprintf(s, sizeof(s), "; fastest of three: ours %.2f ms, ZBar %.2f ms, %.1f×",
                    k.ours.back(), k.zbar.back(), k.zbar.back() / k.ours.back());
      speed = s;
    }
    if (options.verbose || outcome.find("false report") != std::string::npos) {
      std::fprintf(stderr, "none #%d %s: blur %.2f, falloff %.2f, noise %.1f, q %d:%s%s\n", i,
                   name.c_str(), blur, falloff, noise, quality, outcome.c_str(), speed.c_str());
    }
  }
}

std::string PeerVersion(int reader) {
#ifdef VISTREL_HAVE_ZBAR
  if (reader == kZbar) {
    unsigned major = 0, minor = 0, patch = 0;
    zbar::zbar_version(&major, &minor, &patch);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  }
#endif
#ifdef VISTREL_HAVE_DMTX
  if (reader == kDmtx) return dmtxVersion();
#endif
  (void)reader;
  return "(not built in)";
}

std::string Ms(double ms) {
  if (std::isnan(ms)) return "-";
  char s[32];
  std::snprintf(s, sizeof(s), ms < 10 ? "%.2f" : "%.1f", ms);
  return s;
}

void SpeedRow(const char* label, const std::vector<double>& ours, const std::vector<double>& zbar,
              const char* goal) {
  if (ours.empty()) return;
  const double o = Median(ours), z = Median(zbar);
  char ratio[32];
  std::snprintf(ratio, sizeof(ratio), "%.1f×", z / o);
  std::printf("| %s | %zu | %s | %s | %s | %s |\n", label, ours.size(), Ms(o).c_str(),
              Ms(z).c_str(), ratio, goal);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  const double start = NowMs();
  std::printf("## Reach\n\n");
  std::printf(
      "Outcomes as correct / misread / missed (c / m / x); an EAN-13 text beginning with 0 "
      "counts as the UPC-A text of the other twelve digits. ZBar %s: every symbology on, the "
      "whole image, correct when any symbol it reports is (its Codabar start and stop "
      "characters dropped, its ISBN readings taken as EAN-13, a bare EAN-2/EAN-5 add-on not "
      "counted as a reading); it has no Data Matrix reader. "
      "libdmtx %s: its first symbol, the search given up after %d ms per image, run on Data "
      "Matrix images and on the frames without a symbol only. Times are the median of one call "
      "per image.\n\n",
      PeerVersion(kZbar).c_str(), PeerVersion(kDmtx).c_str(), options.dmtx_timeout_ms);

  Table photos;
  bool have_photos = false;
  if (!options.photos.empty() && options.only != "none") {
    have_photos = MeasurePhotos(options, &photos);
    if (have_photos) PrintTable("Photographs (" + options.photos + ")", "photo", photos);
  }

  Table levels[3];
  for (int l = 0; l < 3; ++l) {
    if (options.only == "none" || options.frames == 0) break;
    MeasureGenerated(options, l, &levels[l]);
    char title[512];
    std::snprintf(title, sizeof(title), "Generated %s, %s (%d frames a symbology, seed %u)",
                  kLevels[l].name, kLevels[l].description, options.frames, options.seed);
    PrintTable(title, "frame", levels[l]);
  }

  Table negatives;
  std::map<std::string, KindSpeed> kinds;
  if (options.only.empty() || options.only == "none") {
    MeasureNegatives(options, &negatives, &kinds);
    const Tally& t = negatives.all;
    if (t.count > 0) {
      std::printf("### Frames without a symbol (clutter, text, weave, noise, stripes, blobs; "
                  "seed %u)\n\n",
                  options.seed);
      std::printf("| frames | ours false reports | ZBar false reports | libdmtx false reports | "
                  "ours ms | ZBar ms | libdmtx ms |\n|--:|--:|--:|--:|--:|--:|--:|\n");
      auto falses = [&](int reader) {
        return t.ran[reader] ? std::to_string(t.outcomes[reader][kMisread]) : std::string("-");
      };
      std::printf("| %d | %s | %s | %s | %s | %s | %s |\n\n", t.count, falses(kOurs).c_str(),
                  falses(kZbar).c_str(), falses(kDmtx).c_str(), MsCell(t, kOurs).c_str(),
                  MsCell(t, kZbar).c_str(), MsCell(t, kDmtx).c_str());
    }
  }

  if (Available(kZbar)) {
    std::printf("### Speed against ZBar\n\nMedian time per frame on the same frames (every "
                "search tier of ours included; Data Matrix frames left out, ZBar has no "
                "reader for them).\n\n");
    std::printf("| frames | n | ours ms | ZBar ms | ZBar / ours | goal |\n|---|--:|--:|--:|--:|---|\n");
    SpeedRow("generated L0, a clear symbol", levels[0].pair_ours, levels[0].pair_zbar, "≥ 20×");
    std::vector<double> ours, zbar;
    for (const Table& t : levels) {
      ours.insert(ours.end(), t.pair_ours.begin(), t.pair_ours.end());
      zbar.insert(zbar.end(), t.pair_zbar.begin(), t.pair_zbar.end());
    }
    SpeedRow("generated L0-L2, a symbol", ours, zbar, "");
    SpeedRow("without a symbol", negatives.pair_ours, negatives.pair_zbar, "≥ 5×");
    if (have_photos) SpeedRow("photographs (their own sizes)", photos.pair_ours, photos.pair_zbar, "");
    std::printf("\n");
    if (!kinds.empty()) {
      std::printf("Frames without a symbol by kind: the fastest of three calls on each frame, "
                  "ours and ZBar's; the ratio ZBar / ours over the kind's frames (goal: at "
                  "least 5× on every frame).\n\n");
      std::printf("| kind | n | ours ms (mean) | ZBar ms (mean) | ZBar / ours, median | "
                  "ZBar / ours, worst frame |\n|---|--:|--:|--:|--:|--:|\n");
      for (const auto& entry : kinds) {
        const KindSpeed& k = entry.second;
        std::vector<double> ratios;
        double ours_sum = 0, zbar_sum = 0;
        for (size_t i = 0; i < k.ours.size(); ++i) {
          ratios.push_back(k.zbar[i] / k.ours[i]);
          ours_sum += k.ours[i];
          zbar_sum += k.zbar[i];
        }
        const double n = static_cast<double>(k.ours.size());
        std::printf("| %s | %zu | %s | %s | %.1f× | %.1f× |\n", entry.first.c_str(),
                    k.ours.size(), Ms(ours_sum / n).c_str(), Ms(zbar_sum / n).c_str(),
                    Median(ratios), *std::min_element(ratios.begin(), ratios.end()));
      }
      std::printf("\n");
    }
  }
  std::fprintf(stderr, "reach_bench: %.1f s\n", (NowMs() - start) / 1000);
  return 0;
}
