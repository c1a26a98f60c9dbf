// The preview conversions computed pixel by pixel from the fixed-point
// formulas of preview/preview_rows.h, for preview_fuzz to compare against,
// and the loops that fill and scan its buffers. Built without coverage
// instrumentation (fuzz_support.cc): these loops run over every pixel and
// tell the fuzzer nothing about the input.
#ifndef VISTREL_FUZZ_PREVIEW_REFERENCE_H_
#define VISTREL_FUZZ_PREVIEW_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"

namespace vistrel_fuzz {

// Fills n bytes: input bytes while they last, then xorshift output seeded by
// what was read (and by seed), so that any size can be filled from a short
// input.
class Filler {
 public:
  Filler(ByteReader* in, uint32_t seed) : in_(in), state_(0x9E3779B9u ^ seed) {}
  uint8_t Next();
  void Fill(uint8_t* out, size_t n);
  // Pixels 0xAARRGGBB; alpha_too false leaves alpha 0.
  void Fill(uint32_t* out, size_t n, bool alpha_too);

 private:
  ByteReader* in_;
  uint32_t state_;
};

// The unrotated ARGB image (w x h) of an NV21 frame.
std::vector<uint32_t> ExpectedArgb(const uint8_t* yuv, int w, int h);
// True when argb holds expected (w x h, unrotated) turned by rotation: 90
// a quarter counter-clockwise, 180 half a turn, 270 a quarter clockwise,
// anything else not at all.
bool MatchesRotated(const uint32_t* argb, const std::vector<uint32_t>& expected, int rotation,
                    int w, int h);
// The NV21 frame (w x h, both even) of an ARGB image.
std::vector<uint8_t> ExpectedNv21(const uint32_t* argb, int w, int h);
// The half-size NV21 frame (w x h) of a 2w x 2h one.
std::vector<uint8_t> ExpectedHalf(const uint8_t* source, int w, int h);
// One halved luminance row (n pixels) of two rows of 2n, and one halved
// chroma row (n bytes, n even) of two chroma rows of 2n bytes.
std::vector<uint8_t> ExpectedHalfLuma(const uint8_t* s0, const uint8_t* s1, size_t n);
std::vector<uint8_t> ExpectedHalfChroma(const uint8_t* s0, const uint8_t* s1, size_t n);

bool AllAre(const uint8_t* p, size_t n, uint8_t value);
bool AllAre(const uint32_t* p, size_t n, uint32_t value);

}  // namespace vistrel_fuzz

#endif  // VISTREL_FUZZ_PREVIEW_REFERENCE_H_
