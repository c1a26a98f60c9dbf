// Our barcode recognizer against ZBar on the same 640 x 480 grey frames:
//   ean13  a clear EAN-13 across the middle (samples/ean13.png, or drawn
//          here from zint's module dump at 3 pixels per module)
//   blobs  no barcode, but random dark and light blobs everywhere, so that
//          every scanned line binarizes into many runs that every reader
//          must try: the worst case of a frame without a symbol
// The figure that counts is the ratio of the two times on each frame
// (bench/run_barcode.sh prints it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_main.h"
#include "barcode/barcode_format.h"
#include "barcode/quillon.h"
#include "barcode/result.h"
#include "vistrel/image_io.h"

#ifdef VISTREL_HAVE_ZBAR
#include "zbar_scanner.h"
#endif

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Frame {
  std::string name;
  std::string source;
  std::vector<unsigned char> pixels;  // kWidth x kHeight
};

// The module string of a one-row zint --dump file: hex digits to bits, the
// padding zeros of the last digit dropped (the symbol ends in a bar).
std::string ZintModules(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  std::string modules;
  for (char c : line) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    for (int b = 3; b >= 0; --b) modules.push_back((v >> b) & 1 ? '1' : '0');
  }
  const size_t last = modules.find_last_of('1');
  modules.resize(last == std::string::npos ? 0 : last + 1);
  return modules;
}

Frame Ean13Frame() {
  Frame frame{"ean13", "", {}};
  vistrel::tool::GreyImage image;
  std::string error;
  const std::string sample = std::string(VISTREL_SAMPLES_DIR) + "/ean13.png";
  if (vistrel::tool::ReadGreyImage(sample, &image, &error) && image.width == kWidth &&
      image.height == kHeight) {
    frame.source = sample;
    frame.pixels = image.pixels;
    return frame;
  }
  // Bars of 3 pixels per module centred on a light frame, rows 140 to 340.
  const std::string dump = std::string(VISTREL_FIXTURE_DIR) + "/oned/ean13_4006381333931.txt";
  const std::string modules = ZintModules(dump);
  frame.source = dump + " at 3 px/module";
  frame.pixels.assign(kWidth * kHeight, 210);
  const int left = (kWidth - 3 * static_cast<int>(modules.size())) / 2;
  for (int y = 140; y < 340; ++y) {
    for (size_t m = 0; m < modules.size(); ++m) {
      if (modules[m] != '1') continue;
      for (int p = 0; p < 3; ++p) frame.pixels[y * kWidth + left + 3 * m + p] = 30;
    }
  }
  return frame;
}

// Random discs of random grey on mid grey, with a little noise;
// deterministic.
Frame BlobFrame() {
  Frame frame{"blobs", "420 random discs, radius 3 to 30, with noise", {}};
  frame.pixels.assign(kWidth * kHeight, 128);
  uint32_t state = 20240601u;
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 8) % range);
  };
  for (int i = 0; i < 420; ++i) {
    const int cx = next(kWidth);
    const int cy = next(kHeight);
    const int r = 3 + next(28);
    const int grey = next(2) ? 20 + next(60) : 180 + next(70);
    for (int y = cy - r; y <= cy + r; ++y) {
      if (y < 0 || y >= kHeight) continue;
      for (int x = cx - r; x <= cx + r; ++x) {
        if (x < 0 || x >= kWidth || (x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
        frame.pixels[y * kWidth + x] = static_cast<unsigned char>(grey);
      }
    }
  }
  for (unsigned char& p : frame.pixels) {
    const int v = p + next(17) - 8;
    p = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return frame;
}

std::string OurReading(Frame* frame) {
  quillon::Result result;
  quillon::Quillon::Recognize(kWidth, kHeight, frame->pixels.data(), &result);
  if (result.text.empty()) return "nothing";
  return std::string(quillon::BarcodeFormatName(result.format)) + " " + result.text;
}

void BM_Quillon(benchmark::State& state, Frame* frame) {
  quillon::Result result;
  for (auto _ : state) {
    quillon::Quillon::Recognize(kWidth, kHeight, frame->pixels.data(), &result);
    benchmark::DoNotOptimize(result.text.data());
  }
  state.SetLabel(result.text.empty() ? "nothing" : result.text);
}

#ifdef VISTREL_HAVE_ZBAR
using vistrel_bench::ZbarScanner;

void BM_ZBar(benchmark::State& state, Frame* frame) {
  ZbarScanner zbar(frame->pixels, kWidth, kHeight);
  int found = 0;
  for (auto _ : state) {
    found = zbar.Scan();
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(found > 0 ? zbar.Described() : "nothing");
}
#endif

}  // namespace

namespace vistrel_bench {

const char* SetUp() {
  static std::vector<Frame> frames = {Ean13Frame(), BlobFrame()};
  for (Frame& frame : frames) {
    std::fprintf(stderr, "frame %-6s %s\n  ours: %s\n", frame.name.c_str(), frame.source.c_str(),
                 OurReading(&frame).c_str());
#ifdef VISTREL_HAVE_ZBAR
    ZbarScanner zbar(frame.pixels, kWidth, kHeight);
    zbar.Scan();
    std::fprintf(stderr, "  zbar: %s\n", zbar.Described().c_str());
#endif
  }
  for (Frame& frame : frames) {
    benchmark::RegisterBenchmark(("quillon/" + frame.name).c_str(), BM_Quillon, &frame)
        ->Unit(benchmark::kMicrosecond);
#ifdef VISTREL_HAVE_ZBAR
    benchmark::RegisterBenchmark(("zbar/" + frame.name).c_str(), BM_ZBar, &frame)
        ->Unit(benchmark::kMicrosecond);
#endif
  }
  return nullptr;
}

}  // namespace vistrel_bench
