// Our preview-frame conversions against libyuv on the same buffers:
//   nv21_argb_rot0    NV21 -> ARGB               vs NV21ToARGB
//   nv21_argb_rot90   NV21 -> ARGB, quarter turn vs NV21ToARGB + ARGBRotate
//   nv21_argb_rot180  NV21 -> ARGB, half turn    vs NV21ToARGB + ARGBRotate
//   nv21_argb_rot270  NV21 -> ARGB, quarter turn vs NV21ToARGB + ARGBRotate
//   argb_nv21         ARGB -> NV21               vs ARGBToNV21
//   nv21_half         half-size NV21 of a frame  vs NV12Scale with box filter
//                     (the VU plane scales like a UV plane)
//   is_empty          all-zero luminance plane   vs memcmp with a zero plane
// at 1280x720 and 1920x1080 (the frame size; for nv21_half the source).
// Each benchmark is named CASE/IMPLEMENTATION/SIZE with IMPLEMENTATION
// "ours" or "peer"; bench/run_preview.sh prints the ratios ours / peer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_main.h"
#include "preview/preview_frame.h"

#ifdef VISTREL_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

namespace pv = vistrel::preview;

// Times in-memory frame conversions and registers them as benchmarks by name. SetUp calls
// Register, which pairs each benchmark body with a frame size and, for NV21 to ARGB, a rotation. A
// body builds its input and output buffers before the timed loop, runs one conversion per
// iteration into the same output, and reports its throughput after the loop. An ours body and its
// peer build their input with the same seed and length, or both with zeros, so the two times
// compare work on identical bytes.
struct FrameSize {
  int width;
  int height;
};

// Sides and half sides are all even (1280x720 halves to 640x360, 1920x1080 to 960x540), so halving
// leaves no remainder and an interleaved VU row is exactly as wide as a luma row. The bodies below
// rely on both. Register takes index 1 for the is_empty case, so the order matters.
constexpr FrameSize kSizes[] = {{1280, 720}, {1920, 1080}};

std::string SizeName(const FrameSize& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Keeps the low eight bits of each draw. The generator's sequence is fixed by the standard, so
// equal n and seed give equal bytes in every run.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// One full 32-bit draw per pixel, so the alpha byte is random too.
std::vector<uint32_t> RandomPixels(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = static_cast<uint32_t>(rng());
  return v;
}

// Must run after the timed loop, when the iteration count is final. The callers pass the pixel
// count of the larger frame, not the size of their buffers, so bytes per second reads as pixels
// per second: 921600 per iteration at 1280x720.
void SetBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes));
}

void OursNv21ToArgb(benchmark::State& state, FrameSize s, int rotation) {
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  const std::vector<uint8_t> yuv = RandomBytes(pv::Nv21FrameSize(s.width, s.height), 1);
  // One size serves every rotation, since a quarter turn swaps the sides but keeps the pixel
  // count. The vector is zero-filled here, so its memory is first written outside the timed loop.
  std::vector<uint32_t> argb(pixels);
  for (auto _ : state) {
    const bool ok = pv::ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(),
                                                    argb.size(), s.width, s.height, rotation);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(argb.data());
    // Makes the compiler treat the written pixels as observed, so the stores of an iteration can't
    // be dropped.
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}

void OursArgbToNv21(benchmark::State& state, FrameSize s) {
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  const std::vector<uint32_t> argb = RandomPixels(pixels, 2);
  std::vector<uint8_t> yuv(pv::Nv21FrameSize(s.width, s.height));
  for (auto _ : state) {
    const bool ok =
        pv::ConvertARGB8888ToYuv(argb.data(), argb.size(), yuv.data(), yuv.size(), s.width,
                                 s.height);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(yuv.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}

void OursHalf(benchmark::State& state, FrameSize s) {
  const int w = s.width / 2, h = s.height / 2;
  const std::vector<uint8_t> source = RandomBytes(pv::Nv21FrameSize(s.width, s.height), 3);
  std::vector<uint8_t> destination(pv::Nv21FrameSize(w, h));
  for (auto _ : state) {
    // The sizes passed are those of the half-size destination, not of the source.
    const bool ok = pv::DownsampleYuvFrameByHalf(source.data(), source.size(),
                                                 destination.data(), destination.size(), w, h);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  // Counts source pixels, as PeerHalf does, so both rates share one scale.
  SetBytes(state, static_cast<size_t>(s.width) * s.height);
}

void OursIsEmpty(benchmark::State& state, FrameSize s) {
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  // An all-zero frame gives a scan no early way out: the whole luma plane has to be read before
  // the answer is known.
  const std::vector<uint8_t> frame(pv::Nv21FrameSize(s.width, s.height), 0);
  for (auto _ : state) {
    bool empty = pv::IsEmpty(frame.data(), frame.size(), s.width, s.height);
    benchmark::DoNotOptimize(empty);
  }
  SetBytes(state, pixels);
}

void PeerIsEmpty(benchmark::State& state, FrameSize s) {
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  const std::vector<uint8_t> frame(pv::Nv21FrameSize(s.width, s.height), 0);
  // The reference plane covers luma only, so the comparison stops before the chroma bytes.
  const std::vector<uint8_t> zeros(pixels, 0);
  for (auto _ : state) {
    bool empty = std::memcmp(frame.data(), zeros.data(), pixels) == 0;
    benchmark::DoNotOptimize(empty);
  }
  SetBytes(state, pixels);
}

#ifdef VISTREL_HAVE_LIBYUV
// Our rotation values name the turn of the image on screen: 90 a quarter
// counter-clockwise, 270 a quarter clockwise. libyuv's modes count clockwise.
libyuv::RotationMode PeerMode(int rotation) {
  switch (rotation) {
    case 90:
      return libyuv::kRotate270;
    case 180:
      return libyuv::kRotate180;
    case 270:
      return libyuv::kRotate90;
    default:
      return libyuv::kRotate0;
  }
}

// The unrotated case converts straight into argb. The others take two passes inside the timed
// loop, a conversion into upright and then a rotation into argb.
void PeerNv21ToArgb(benchmark::State& state, FrameSize s, int rotation) {
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  const std::vector<uint8_t> yuv = RandomBytes(pv::Nv21FrameSize(s.width, s.height), 1);
  std::vector<uint32_t> argb(pixels);
  std::vector<uint32_t> upright(rotation == 0 ? 0 : pixels);
  // The VU plane starts right after the luma: at 1280x720, at byte 921600.
  const uint8_t* const vu = yuv.data() + pixels;
  const bool turned = rotation == 90 || rotation == 270;
  for (auto _ : state) {
    if (rotation == 0) {
      libyuv::NV21ToARGB(yuv.data(), s.width, vu, s.width,
                         reinterpret_cast<uint8_t*>(argb.data()), 4 * s.width, s.width,
                         s.height);
    } else {
      libyuv::NV21ToARGB(yuv.data(), s.width, vu, s.width,
                         reinterpret_cast<uint8_t*>(upright.data()), 4 * s.width, s.width,
                         s.height);
      // Strides are in bytes, four per pixel. After a quarter turn a destination row is as long as
      // the source is high, so 1280x720 gives rows of 720 pixels and a stride of 2880. The width
      // and height passed are still those of the source.
      libyuv::ARGBRotate(reinterpret_cast<const uint8_t*>(upright.data()), 4 * s.width,
                         reinterpret_cast<uint8_t*>(argb.data()),
                         4 * (turned ? s.height : s.width), s.width, s.height,
                         PeerMode(rotation));
    }
    benchmark::DoNotOptimize(argb.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}

void PeerArgbToNv21(benchmark::State& state, FrameSize s) {
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  const std::vector<uint32_t> argb = RandomPixels(pixels, 2);
  std::vector<uint8_t> yuv(pv::Nv21FrameSize(s.width, s.height));
  for (auto _ : state) {
    libyuv::ARGBToNV21(reinterpret_cast<const uint8_t*>(argb.data()), 4 * s.width, yuv.data(),
                       s.width, yuv.data() + pixels, s.width, s.width, s.height);
    benchmark::DoNotOptimize(yuv.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}

void PeerHalf(benchmark::State& state, FrameSize s) {
  const int w = s.width / 2, h = s.height / 2;
  const size_t pixels = static_cast<size_t>(s.width) * s.height;
  const std::vector<uint8_t> source = RandomBytes(pv::Nv21FrameSize(s.width, s.height), 3);
  std::vector<uint8_t> destination(pv::Nv21FrameSize(w, h));
  for (auto _ : state) {
    // The destination's chroma follows its own luma, at byte 230400 for 640x360, and its rows are
    // w bytes long like the luma rows.
    libyuv::NV12Scale(source.data(), s.width, source.data() + pixels, s.width, s.width,
                      s.height, destination.data(), w,
                      destination.data() + static_cast<size_t>(w) * h, w, w, h,
                      libyuv::kFilterBox);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, pixels);
}
#endif

// Registers 26 benchmarks with libyuv and 14 without. Values after the function are kept with the
// benchmark and passed to it behind the state.
void Register() {
  for (const FrameSize& s : kSizes) {
    const std::string size = SizeName(s);
    for (int rotation : {0, 90, 180, 270}) {
      const std::string name = "nv21_argb_rot" + std::to_string(rotation);
      benchmark::RegisterBenchmark((name + "/ours/" + size).c_str(), OursNv21ToArgb, s,
                                   rotation);
#ifdef VISTREL_HAVE_LIBYUV
      benchmark::RegisterBenchmark((name + "/peer/" + size).c_str(), PeerNv21ToArgb, s,
                                   rotation);
#endif
    }
    benchmark::RegisterBenchmark(("argb_nv21/ours/" + size).c_str(), OursArgbToNv21, s);
    benchmark::RegisterBenchmark(("nv21_half/ours/" + size).c_str(), OursHalf, s);
#ifdef VISTREL_HAVE_LIBYUV
    benchmark::RegisterBenchmark(("argb_nv21/peer/" + size).c_str(), PeerArgbToNv21, s);
    benchmark::RegisterBenchmark(("nv21_half/peer/" + size).c_str(), PeerHalf, s);
#endif
  }
  // isEmpty's figure is wanted at 1920x1080 only.
  const FrameSize full = kSizes[1];
  benchmark::RegisterBenchmark(("is_empty/ours/" + SizeName(full)).c_str(), OursIsEmpty, full);
  // Registered in every build, since this peer needs only memcmp.
  benchmark::RegisterBenchmark(("is_empty/peer/" + SizeName(full)).c_str(), PeerIsEmpty, full);
}

}  // namespace

namespace vistrel_bench {

// Returns null when the libyuv peers are built in, otherwise a notice for the caller.
const char* SetUp() {
  Register();
#ifdef VISTREL_HAVE_LIBYUV
  return nullptr;
#else
  return "preview_bench: built without libyuv; only our conversions run";
#endif
}

}  // namespace vistrel_bench
