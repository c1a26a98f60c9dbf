// The targets' own per-pixel loops (fuzz_scene.h, preview_reference.h),
// built with the sanitizers but without coverage instrumentation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_scene.h"
#include "preview/preview_rows.h"
#include "preview_reference.h"

namespace vistrel_fuzz {

// --- the scene ---------------------------------------------------------------

uint8_t SceneAt(int x, int y) {
  // Division truncates toward zero, so negative coordinates are shifted first to round down: x =
  // -1 gives -7 / 7 = -1 and x = -8 gives -14 / 7 = -2. Without the shift, block 0 would also
  // cover -6 .. -1.
  const uint32_t bx = static_cast<uint32_t>(x >= 0 ? x / 7 : (x - 6) / 7);
  const uint32_t by = static_cast<uint32_t>(y >= 0 ? y / 5 : (y - 4) / 5);
  uint32_t h = bx * 0x9E3779B1u ^ (by + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 13;
  // The mask keeps the ramp in 0 .. 63 for negative sums too (-1 gives 63), so the result is at
  // most 40 + 127 + 63 = 230 and the cast never wraps.
  const int ramp = (x + y) & 63;
  return static_cast<uint8_t>(40 + (h & 127) + ramp);
}

void RenderScene(int origin_x, int origin_y, int width, int height, std::vector<uint8_t>* frame) {
  frame->resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame->data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) row[x] = SceneAt(origin_x + x, origin_y + y);
  }
}

// --- filling -----------------------------------------------------------------

uint8_t Filler::Next() {
  // Input bytes are handed out first and also mixed into the state, so the xorshift sequence that
  // follows depends on them and the same input repeats the same fill.
  if (in_->remaining() > 0) {
    const uint8_t b = in_->Byte();
    state_ = state_ * 31 + b;
    return b;
  }
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return static_cast<uint8_t>(state_ >> 8);
}

void Filler::Fill(uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = Next();
}

void Filler::Fill(uint32_t* out, size_t n, bool alpha_too) {
  for (size_t i = 0; i < n; ++i) {
    // Without alpha no byte is drawn for it, so a pixel uses up three bytes, not four.
    const uint32_t a = alpha_too ? Next() : 0;
    // Separate declarators fix the drawing order; three calls inside one expression could run in
    // any order.
    const uint32_t r = Next(), g = Next(), b = Next();
    out[i] = a << 24 | r << 16 | g << 8 | b;
  }
}

// --- the formulas ------------------------------------------------------------

namespace pv = vistrel::preview;

namespace {

uint32_t YuvToArgb(int y, int v, int u) {
  const int c = y <= pv::kYuvLumaOffset ? 0 : pv::kYuvLumaScale * (y - pv::kYuvLumaOffset);
  const int vv = v - 128, uu = u - 128;
  // Red, green, blue, so that channel i lands at bit 16 - 8 * i below.
  const int channels[3] = {c + pv::kYuvVToR * vv, c - pv::kYuvVToG * vv - pv::kYuvUToG * uu,
                           c + pv::kYuvUToB * uu};
  uint32_t argb = 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    // Clamped before the shift: the sign bits of a negative value would otherwise be ORed over the
    // other channels.
    const int value = channels[i] < 0 ? 0 : std::min(channels[i], pv::kYuvChannelMax);
    argb |= static_cast<uint32_t>(value >> pv::kYuvShift) << (16 - 8 * i);
  }
  return argb;
}

int Channel(uint32_t p, int i) { return static_cast<int>((p >> (16 - 8 * i)) & 0xFF); }

}  // namespace

std::vector<uint32_t> ExpectedArgb(const uint8_t* yuv, int w, int h) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  const uint8_t* vu = yuv + static_cast<size_t>(w) * h;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Each 2 x 2 block shares one V, U pair: with w = 8, pixel (5, 3) takes bytes 12 and 13 of
      // the chroma plane. An odd w would push a row's last pair into the next row.
      const uint8_t* pair = vu + static_cast<size_t>(y / 2) * w + (x / 2) * 2;
      out[static_cast<size_t>(y) * w + x] =
          YuvToArgb(yuv[static_cast<size_t>(y) * w + x], pair[0], pair[1]);
    }
  }
  return out;
}

// `expected` is upright, width x height; `argb` holds the turned picture, whose rows are `height`
// pixels long for 90 and 270.
bool MatchesRotated(const uint32_t* argb, const std::vector<uint32_t>& expected, int rotation,
                    int width, int height) {
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      size_t at;
      switch (rotation) {
        case 90:
          // A quarter turn counterclockwise: in a 3 x 2 picture, pixel (0, 0) goes to index 4, the
          // bottom-left corner.
          at = (w - 1 - x) * h + y;
          break;
        case 180:
          at = w * h - 1 - (y * w + x);
          break;
        case 270:
          // Clockwise: the same pixel goes to index 1, the top-right corner.
          at = x * h + (h - 1 - y);
          break;
        default:
          at = y * w + x;
          break;
      }
      if (argb[at] != expected[y * w + x]) return false;
    }
  }
  return true;
}

std::vector<uint8_t> ExpectedNv21(const uint32_t* argb, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * w + x];
      const int luma = ((pv::kRgbRToY * Channel(p, 0) + pv::kRgbGToY * Channel(p, 1) +
                         pv::kRgbBToY * Channel(p, 2)) >> pv::kRgbYShift) + pv::kRgbYOffset;
      out[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(luma);
    }
  }
  uint8_t* vu = out.data() + static_cast<size_t>(w) * h;
  for (int y = 0; y < h; y += 2) {
    for (int x = 0; x < w; x += 2) {
      // Sums over four pixels, up to 1020 a channel and not averaged here; the chroma shift is
      // applied to the whole sum. Both w and h must be even, or the block reaches outside the
      // picture.
      int sum[3] = {0, 0, 0};
      for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
          const uint32_t p = argb[static_cast<size_t>(y + j) * w + x + i];
          for (int c = 0; c < 3; ++c) sum[c] += Channel(p, c);
        }
      }
      // The shift rounds negative sums down, where a division would round them toward zero.
      const int v = 128 + ((pv::kRgbRToV * sum[0] - pv::kRgbGToV * sum[1] -
                            pv::kRgbBToV * sum[2]) >> pv::kRgbChromaShift);
      const int u = 128 + ((-pv::kRgbRToU * sum[0] - pv::kRgbGToU * sum[1] +
                            pv::kRgbBToU * sum[2]) >> pv::kRgbChromaShift);
      uint8_t* pair = vu + static_cast<size_t>(y / 2) * w + x;
      pair[0] = static_cast<uint8_t>(v);
      pair[1] = static_cast<uint8_t>(u);
    }
  }
  return out;
}

std::vector<uint8_t> ExpectedHalfLuma(const uint8_t* s0, const uint8_t* s1, size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    // Added as int, so four bytes cannot overflow; the mean is cut, not rounded: 1, 1, 1, 2 gives
    // 1.
    out[i] = static_cast<uint8_t>((s0[2 * i] + s0[2 * i + 1] + s1[2 * i] + s1[2 * i + 1]) >> 2);
  }
  return out;
}

std::vector<uint8_t> ExpectedHalfChroma(const uint8_t* s0, const uint8_t* s1, size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {  // byte i: V or U of pair i / 2
    // Neighbouring samples of the same kind lie two bytes apart: i = 5 gives s = 9, so bytes 9 and
    // 11 of both rows, all U. n must be even to stay within 2 * n source bytes.
    const size_t s = 2 * (i & ~size_t{1}) + (i & 1);
    out[i] = static_cast<uint8_t>((s0[s] + s0[s + 2] + s1[s] + s1[s + 2]) >> 2);
  }
  return out;
}

// w and h are the size of the result; the source is 2w x 2h.
std::vector<uint8_t> ExpectedHalf(const uint8_t* src, int w, int h) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(w) * h * 3 / 2);
  const size_t sw = 2 * static_cast<size_t>(w);
  for (int y = 0; y < h; ++y) {
    const std::vector<uint8_t> row = ExpectedHalfLuma(src + 2 * y * sw, src + (2 * y + 1) * sw, w);
    out.insert(out.end(), row.begin(), row.end());
  }
  const uint8_t* svu = src + sw * 2 * h;
  // The source has h chroma rows, and each pair of them makes one output row.
  for (int y = 0; y < h / 2; ++y) {
    const std::vector<uint8_t> row = ExpectedHalfChroma(svu + 2 * y * sw, svu + (2 * y + 1) * sw, w);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// True for n = 0.
bool AllAre(const uint8_t* p, size_t n, uint8_t value) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != value) return false;
  }
  return true;
}

// Here n counts 32-bit pixels, not bytes.
bool AllAre(const uint32_t* p, size_t n, uint32_t value) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != value) return false;
  }
  return true;
}

}  // namespace vistrel_fuzz
