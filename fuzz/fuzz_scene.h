// Camera-like grey frames for the tracker and gyro targets: a fixed
// textured scene seen through a window that the input moves, with bytes of
// the input pasted over it. Random bytes alone give frames without
// structure, on which the trackers find no corners and follow nothing; a
// moving scene lets features be found, followed and lost, boxes move and
// the aligner converge, while the pasted bytes still disturb every frame.
#ifndef VISTREL_FUZZ_FUZZ_SCENE_H_
#define VISTREL_FUZZ_FUZZ_SCENE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"

namespace vistrel_fuzz {

// The scene's grey value at (x, y), any integers: blocks of 7 x 5 pixels
// of hashed brightness over a diagonal ramp, so that corners are found
// everywhere and no two places look alike.
uint8_t SceneAt(int x, int y);

// The width x height window of the scene whose top-left corner is at
// (origin_x, origin_y). Built without coverage instrumentation
// (fuzz_support.cc), like every per-pixel loop of the targets' own.
void RenderScene(int origin_x, int origin_y, int width, int height, std::vector<uint8_t>* frame);

// Pastes a run of input bytes over the frame: a start position (two
// bytes), a length (one byte, 0 .. 255), then that many bytes (0 past the
// end of the input). A length byte of 0 pastes nothing.
inline void PasteBytes(ByteReader* in, std::vector<uint8_t>* frame) {
  if (frame->empty()) return;
  const size_t start = in->Word() % frame->size();
  const size_t length = in->Byte();
  for (size_t i = 0; i < length; ++i) {
    const uint8_t value = in->Byte();
    if (start + i < frame->size()) (*frame)[start + i] = value;
  }
}

// A float from four input bytes taken as its bit pattern: NaN, infinities,
// denormals and huge values all come up.
inline float RawFloat(ByteReader* in) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits = bits << 8 | in->Byte();
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace vistrel_fuzz

#endif  // VISTREL_FUZZ_FUZZ_SCENE_H_
