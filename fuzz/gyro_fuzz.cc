// The vision gyro on streams of frames whose size may change at any frame:
// VisionGyroWrapper (the native object behind the Java VisionGyro) and
// NTVisionGyro, the estimator, on reduced images of any two sizes.
// Input: operations, each an opcode byte followed by its arguments (below);
// bytes past the end of the input read as 0. The opcode's top bit chooses
// the alignment for the operation and on: refined (set) or the default, so
// both modes and switches between them mid-stream come up. Frames are windows of a
// textured scene (fuzz_scene.h) moved by the input, with input bytes pasted
// over them; each is exactly width x height bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "alignment/nt_image.h"
#include "alignment/vision_gyro.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_scene.h"

namespace {

using vistrel::client_vision::GyroMatrix;
using vistrel::client_vision::NTImage;
using vistrel::client_vision::NTImageRef;
using vistrel::client_vision::NTVisionGyro;
using vistrel::client_vision::Transform2D;
using vistrel::client_vision::VisionGyroOptions;
using vistrel::client_vision::VisionGyroWrapper;
using vistrel_fuzz::ByteReader;

constexpr int kMaxOperations = 32;
// Keeps a run quick while every reduction factor (1, 2, 4, 8, 16) comes up:
// widths up to 700, heights cut so that a frame stays within this.
constexpr int kMaxPixels = 40000;

// A frame side from one or two bytes: most often near a reduction boundary
// (39/40, 79/80, 159/160, 319/320) or tiny, now and then at the limits of
// what the gyro takes or beyond them, else anything up to 700.
int ReadSide(ByteReader* in) {
  static const int kNear[] = {1, 2, 3, 4, 7, 8, 15, 16, 17, 31, 32, 39, 40, 41, 63, 64,
                              79, 80, 81, 127, 159, 160, 161, 319, 320, 321, 640};
  static const int kLimits[] = {8191, 8192, 16383, 16384, 16385, 32767, 32768, 600000,
                                16000000};
  const uint8_t mode = in->Byte();
  if (mode & 1) return kNear[(mode >> 1) % (sizeof(kNear) / sizeof(kNear[0]))];
  if ((mode & 15) == 2) return kLimits[(mode >> 4) % (sizeof(kLimits) / sizeof(kLimits[0]))];
  return 1 + in->Word() % 700;
}

// The matrix the wrapper hands out must be an affine map whose upper-left
// block is a rotation (the reduction scales both axes alike), with last row
// (0, 0, 1); every element finite.
void CheckRigid(const float* m) {
  for (int i = 0; i < 9; ++i) FUZZ_CHECK(std::isfinite(m[i]));
  FUZZ_CHECK(m[6] == 0.0f && m[7] == 0.0f && m[8] == 1.0f);
  FUZZ_CHECK(std::fabs(m[0] - m[4]) < 1e-3f && std::fabs(m[1] + m[3]) < 1e-3f);
  FUZZ_CHECK(std::fabs(m[0] * m[0] + m[1] * m[1] - 1.0f) < 1e-3f);
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

void Render(ByteReader* in, int* origin_x, int* origin_y, int width, int height,
            std::vector<uint8_t>* frame) {
  *origin_x += static_cast<int8_t>(in->Byte()) % 9;
  *origin_y += static_cast<int8_t>(in->Byte()) % 9;
  vistrel_fuzz::RenderScene(*origin_x, *origin_y, width, height, frame);
  vistrel_fuzz::PasteBytes(in, frame);
}

// An aligned reduced image of the given size with scene contents.
void FillImage(ByteReader* in, int* origin_x, int* origin_y, int width, int height,
               NTImage<unsigned char>* image) {
  std::vector<uint8_t> pixels;
  Render(in, origin_x, origin_y, width, height, &pixels);
  image->Allocate(NTImageRef{width, height});
  for (int y = 0; y < height; ++y) {
    std::memcpy(image->Row(y), pixels.data() + static_cast<size_t>(y) * width, width);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  VisionGyroWrapper wrapper;
  NTVisionGyro gyro;
  std::vector<uint8_t> frame;
  int origin_x = 0, origin_y = 0;
  int last_width = 0, last_height = 0;

  for (int op = 0; op < kMaxOperations && in.remaining() > 0; ++op) {
    const uint8_t opcode = in.Byte();
    VisionGyroOptions options;
    options.refine = (opcode & 0x80) != 0;
    wrapper.SetOptions(options);
    gyro.set_options(options);
    FUZZ_CHECK(wrapper.options().refine == options.refine);
    switch (opcode % 6) {
      case 0:
      case 1:
      case 2: {  // the wrapper's next frame, of a new size or the last one
        int width = last_width, height = last_height;
        if (width == 0 || (in.Byte() & 3) == 0) {
          width = ReadSide(&in);
          height = ReadSide(&in);
        }
        if (!VisionGyroWrapper::AcceptsFrameSize(width, height)) {
          // Beyond the limits: skipped before a byte of the frame is read
          // (here one byte), nothing changes.
          const int factor = wrapper.factor();
          const bool valid = wrapper.valid();
          const unsigned char pixel = 0;
          wrapper.NextFrame(&pixel, width, height);
          FUZZ_CHECK(wrapper.factor() == factor && wrapper.valid() == valid);
          break;
        }
        if (static_cast<long>(width) * height > kMaxPixels) {
          height = std::max(1, kMaxPixels / width);
        }
        Render(&in, &origin_x, &origin_y, width, height, &frame);
        std::vector<uint8_t> exact(frame);
        wrapper.NextFrame(exact.data(), width, height);
        last_width = width;
        last_height = height;
        FUZZ_CHECK(wrapper.factor() >= 1 && wrapper.factor() <= 16);
        break;
      }
      case 3: {  // what the Java side reads
        float m[9];
        wrapper.FillArrayWithLastTransformConverted((in.Byte() & 1) != 0, m);
        if (!wrapper.valid()) {
          static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
          FUZZ_CHECK(std::memcmp(m, kIdentity, sizeof(m)) == 0);
        }
        CheckRigid(m);
        wrapper.FillArrayWithLastTransformConverted(false, nullptr);
        break;
      }
      case 4: {  // the estimator on two reduced images of any sizes
        const int pw = 1 + in.Byte() % 48, ph = 1 + in.Byte() % 48;
        const bool same = in.Byte() & 1;
        const int cw = same ? pw : 1 + in.Byte() % 48, ch = same ? ph : 1 + in.Byte() % 48;
        NTImage<unsigned char> previous, current;
        FillImage(&in, &origin_x, &origin_y, pw, ph, &previous);
        FillImage(&in, &origin_x, &origin_y, cw, ch, &current);
        gyro.set_start_from_last(in.Byte() & 1);
        FUZZ_CHECK(gyro.ComputeAlignment(previous, current));
        FUZZ_CHECK(gyro.last_width() == cw && gyro.last_height() == ch);
        const GyroMatrix m = gyro.GetLastTransformConverted(1 << (in.Byte() % 5), in.Byte() & 1);
        FUZZ_CHECK(m(2, 0) == 0.0f && m(2, 1) == 0.0f && m(2, 2) == 1.0f);
        break;
      }
      default: {  // an empty image changes nothing
        NTImage<unsigned char> empty, some;
        FillImage(&in, &origin_x, &origin_y, 1 + in.Byte() % 16, 1 + in.Byte() % 16, &some);
        const Transform2D before = gyro.last_transform();
        const int w = gyro.last_width(), h = gyro.last_height();
        FUZZ_CHECK(!gyro.ComputeAlignment(empty, some));
        FUZZ_CHECK(!gyro.ComputeAlignment(some, empty));
        FUZZ_CHECK(gyro.last_width() == w && gyro.last_height() == h);
        const Transform2D& after = gyro.last_transform();
        for (int i = 0; i < 4; ++i) FUZZ_CHECK(SameBits(before.A(i / 2, i % 2), after.A(i / 2, i % 2)));
        FUZZ_CHECK(SameBits(before.t.x(), after.t.x()) && SameBits(before.t.y(), after.t.y()));
        break;
      }
    }
  }
  return 0;
}
