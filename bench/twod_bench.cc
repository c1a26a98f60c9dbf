// Our recognizer on two-dimensional symbols against the peers, on the same
// 640 x 480 grey frames:
//   qr2, qr3, qr4   a QR Code of version 2, 3 or 4; ours against ZBar with
//                   every symbology enabled
//   dm16 ... dm32   a square Data Matrix symbol of 16 x 16 up to 32 x 32
//                   modules; ours against libdmtx (first symbol, no timeout)
//   none            no symbol, but edges, blotches and strokes, so that ours
//                   runs all four passes (rows, columns, QR Code, Data
//                   Matrix); ours against ZBar's full scan
// The symbols are the module grids of the independent encoders' fixtures
// (tests/fixtures/twod/), placed on a camera-like frame by the test
// support's frame synthesizer. Every benchmark first checks that its reader
// returns the fixture's text (nothing for "none") and reports an error
// instead of a time when it does not. The figure that counts is the ratio
// of the two times on each frame (bench/run_twod.sh prints it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_main.h"
#include "barcode/barcode_format.h"
#include "barcode/quillon.h"
#include "barcode/result.h"

#ifdef VISTREL_HAVE_TEST_SUPPORT
#include "support/synth_frame.h"
#include "support/twod_fixture.h"
#endif

#ifdef VISTREL_HAVE_ZBAR
#include "zbar_scanner.h"
#endif

#ifdef VISTREL_HAVE_DMTX
#include <dmtx.h>
#endif

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

enum class Peer { kZbar, kDmtx };

struct Frame {
  std::string name;         // "qr2", "dm16", "none"
  std::string source;       // what the frame shows
  std::string text;         // the text every reader must return; empty for none
  Peer peer;
  std::vector<uint8_t> pixels;  // kWidth x kHeight
};

std::string Printable(const std::string& text) {
  if (text.empty()) return "nothing";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// ---- ours

std::string OurText(Frame* frame) {
  quillon::Result result;
  quillon::Quillon::Recognize(kWidth, kHeight, frame->pixels.data(), &result);
  return result.text;
}

void BM_Quillon(benchmark::State& state, Frame* frame) {
  if (OurText(frame) != frame->text) {
    state.SkipWithError(("quillon did not read " + Printable(frame->text)).c_str());
    return;
  }
  quillon::Result result;
  for (auto _ : state) {
    quillon::Quillon::Recognize(kWidth, kHeight, frame->pixels.data(), &result);
    benchmark::DoNotOptimize(result.text.data());
  }
  if (result.text != frame->text) state.SkipWithError("quillon's reading changed");
  state.SetLabel(Printable(result.text));
}

// ---- ZBar

#ifdef VISTREL_HAVE_ZBAR
using vistrel_bench::ZbarScanner;

std::string ZbarText(Frame* frame) {
  ZbarScanner zbar(frame->pixels, kWidth, kHeight);
  zbar.Scan();
  return zbar.Data();
}

void BM_Zbar(benchmark::State& state, Frame* frame) {
  ZbarScanner zbar(frame->pixels, kWidth, kHeight);
  zbar.Scan();
  if (zbar.Data() != frame->text) {
    state.SkipWithError(("zbar did not read " + Printable(frame->text)).c_str());
    return;
  }
  int found = 0;
  for (auto _ : state) {
    found = zbar.Scan();
    benchmark::DoNotOptimize(found);
  }
  if (zbar.Data() != frame->text) state.SkipWithError("zbar's reading changed");
  state.SetLabel(Printable(zbar.Data()));
}
#endif

// ---- libdmtx

#ifdef VISTREL_HAVE_DMTX
// One full read as an application does it: a decoder over the frame, the
// first region found (no timeout) and its message. The image record wraps
// the frame's bytes (8-bit grey) without copying them.
std::string DmtxRead(DmtxImage* image) {
  std::string text;
  DmtxDecode* decode = dmtxDecodeCreate(image, 1);
  if (decode == nullptr) return text;
  DmtxRegion* region = dmtxRegionFindNext(decode, nullptr);
  if (region != nullptr) {
    DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined);
    if (message != nullptr) {
      text.assign(reinterpret_cast<const char*>(message->output),
                  static_cast<size_t>(message->outputIdx));
      dmtxMessageDestroy(&message);
    }
    dmtxRegionDestroy(&region);
  }
  dmtxDecodeDestroy(&decode);
  return text;
}

struct DmtxFrame {
  explicit DmtxFrame(Frame* frame)
      : image(dmtxImageCreate(frame->pixels.data(), kWidth, kHeight, DmtxPack8bppK)) {}
  ~DmtxFrame() {
    if (image != nullptr) dmtxImageDestroy(&image);
  }
  DmtxFrame(const DmtxFrame&) = delete;
  DmtxFrame& operator=(const DmtxFrame&) = delete;
  DmtxImage* image;
};

std::string DmtxText(Frame* frame) {
  DmtxFrame dmtx(frame);
  return dmtx.image == nullptr ? "" : DmtxRead(dmtx.image);
}

void BM_Dmtx(benchmark::State& state, Frame* frame) {
  DmtxFrame dmtx(frame);
  if (dmtx.image == nullptr || DmtxRead(dmtx.image) != frame->text) {
    state.SkipWithError(("libdmtx did not read " + Printable(frame->text)).c_str());
    return;
  }
  std::string text;
  for (auto _ : state) {
    text = DmtxRead(dmtx.image);
    benchmark::DoNotOptimize(text.data());
  }
  if (text != frame->text) state.SkipWithError("libdmtx's reading changed");
  state.SetLabel(Printable(text));
}
#endif

// ---- frames

#ifdef VISTREL_HAVE_TEST_SUPPORT
// Texts that both peers hand back byte for byte as we do: printable ASCII.
bool PlainText(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

// A symbol upright in the middle of the frame, under mild camera blur and
// noise.
std::vector<uint8_t> SymbolFrame(const vistrel_test::TwodFixture& fixture, double module_px) {
  vistrel_test::SynthParams params;
  params.width = kWidth;
  params.height = kHeight;
  params.module_px = module_px;
  params.quiet_modules = 4;
  params.blur_sigma = 0.6;
  params.noise_sigma = 2.0;
  params.seed = 7;
  return vistrel_test::SynthFrame(fixture.modules, params);
}

std::vector<Frame> MakeFrames() {
  std::vector<Frame> frames;
  // The first plain-text QR Code fixture of each version.
  for (int version : {2, 3, 4}) {
    for (const vistrel_test::TwodFixture& f : vistrel_test::TwodFixtures("qrcode")) {
      if (f.version != version || !PlainText(f.text)) continue;
      frames.push_back({"qr" + std::to_string(version),
                        f.name + " at 4 px/module", f.text, Peer::kZbar, SymbolFrame(f, 4.0)});
      break;
    }
  }
  // The first plain-text square Data Matrix fixture of each size 16 .. 32.
  for (int size = 16; size <= 32; size += 2) {
    for (const vistrel_test::TwodFixture& f : vistrel_test::TwodFixtures("datamatrix")) {
      if (f.columns != size || f.rows != size || !PlainText(f.text)) continue;
      frames.push_back({"dm" + std::to_string(size), f.name + " at 5 px/module", f.text,
                        Peer::kDmtx, SymbolFrame(f, 5.0)});
      break;
    }
  }
  vistrel_test::SynthParams clutter;
  clutter.width = kWidth;
  clutter.height = kHeight;
  clutter.blur_sigma = 0.6;
  clutter.noise_sigma = 2.0;
  clutter.seed = 11;
  frames.push_back({"none", "clutter without a symbol", "", Peer::kZbar,
                    vistrel_test::ClutterFrame(clutter)});
  return frames;
}
#else
std::vector<Frame> MakeFrames() {
  std::fprintf(stderr, "twod_bench: built without the test support library (tests off): no frames\n");
  return {};
}
#endif

}  // namespace

namespace vistrel_bench {

const char* SetUp() {
  static std::vector<Frame> frames = MakeFrames();
  for (Frame& frame : frames) {
    std::fprintf(stderr, "frame %-5s %s, text %s\n  ours:    %s\n", frame.name.c_str(),
                 frame.source.c_str(), Printable(frame.text).c_str(),
                 Printable(OurText(&frame)).c_str());
#ifdef VISTREL_HAVE_ZBAR
    if (frame.peer == Peer::kZbar) {
      std::fprintf(stderr, "  zbar:    %s\n", Printable(ZbarText(&frame)).c_str());
    }
#endif
#ifdef VISTREL_HAVE_DMTX
    if (frame.peer == Peer::kDmtx) {
      std::fprintf(stderr, "  libdmtx: %s\n", Printable(DmtxText(&frame)).c_str());
    }
#endif
  }
  for (Frame& frame : frames) {
    benchmark::RegisterBenchmark(("quillon/" + frame.name).c_str(), BM_Quillon, &frame)
        ->Unit(benchmark::kMicrosecond);
#ifdef VISTREL_HAVE_ZBAR
    if (frame.peer == Peer::kZbar) {
      benchmark::RegisterBenchmark(("zbar/" + frame.name).c_str(), BM_Zbar, &frame)
          ->Unit(benchmark::kMicrosecond);
    }
#endif
#ifdef VISTREL_HAVE_DMTX
    if (frame.peer == Peer::kDmtx) {
      benchmark::RegisterBenchmark(("dmtx/" + frame.name).c_str(), BM_Dmtx, &frame)
          ->Unit(benchmark::kMicrosecond);
    }
#endif
  }
  return nullptr;
}

}  // namespace vistrel_bench
