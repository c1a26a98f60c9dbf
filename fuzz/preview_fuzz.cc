// The preview-frame conversions on random sizes (odd, tiny, wide, invalid)
// and rotation values, with every buffer exactly as long as its size says,
// or a little shorter or longer. Each result is compared with the
// fixed-point formulas of preview/preview_rows.h computed pixel by pixel
// (preview_reference.h), and every row kernel form this machine can run
// (reference, NEON twin, AVX2) is compared with the same formulas on the
// same rows.
// Input: an operation byte, width and height (two bytes each, see
// ReadSide), a rotation byte (0 .. 199: 0, 90, 180 or 270; else four more
// bytes for any int), a buffer length byte, then the pixels (bytes past the
// end of the input come from a generator seeded by the input).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "platform/cpu_features.h"
#include "preview/preview_frame.h"
#include "preview/preview_rows.h"
#include "preview_reference.h"

namespace {

namespace pv = vistrel::preview;
using vistrel_fuzz::AllAre;
using vistrel_fuzz::ByteReader;
using vistrel_fuzz::Filler;

// Keeps a run within a few milliseconds: frames are cut to this many
// pixels (a 700-pixel wide frame keeps 28 rows).
constexpr int64_t kMaxPixels = 20000;

// With the top bit set 0 .. 63 (tiny and odd sizes, 0 included), else
// 1 .. 700.
int ReadSide(ByteReader* in) {
  const uint16_t word = in->Word();
  if (word & 0x8000) return word & 0x3F;
  return 1 + word % 700;
}

template <typename T>
bool Same(const T* a, const std::vector<T>& b) {
  return std::memcmp(a, b.data(), b.size() * sizeof(T)) == 0;
}

// --- the row kernel forms ---------------------------------------------------

struct RowForms {
  decltype(&pv::Nv21ToArgbRows) nv21_to_argb;
  decltype(&pv::ArgbToNv21Rows) argb_to_nv21;
  decltype(&pv::HalveLumaRow) halve_luma;
  decltype(&pv::HalveChromaRow) halve_chroma;
  decltype(&pv::AllZero) all_zero;
};

std::vector<RowForms> Forms() {
  std::vector<RowForms> forms = {
      {pv::Nv21ToArgbRows, pv::ArgbToNv21Rows, pv::HalveLumaRow, pv::HalveChromaRow, pv::AllZero},
      {pv::Nv21ToArgbRowsNEON, pv::ArgbToNv21RowsNEON, pv::HalveLumaRowNEON,
       pv::HalveChromaRowNEON, pv::AllZeroNEON}};
#if VISTREL_PREVIEW_HAVE_AVX2
  if (vistrel::platform::HasAvx2()) {
    forms.push_back({pv::Nv21ToArgbRowsAVX2, pv::ArgbToNv21RowsAVX2, pv::HalveLumaRowAVX2,
                     pv::HalveChromaRowAVX2, pv::AllZeroAVX2});
  }
#endif
  return forms;
}

const std::vector<RowForms>& AllForms() {
  static const std::vector<RowForms> forms = Forms();
  return forms;
}

// Every form on the first two rows of an even-sized frame (yuv) and of an
// ARGB image (argb), each row in a buffer of exactly its length.
void CheckRowForms(const std::vector<uint8_t>& yuv, const std::vector<uint32_t>& argb, int w,
                   int h) {
  const size_t n = static_cast<size_t>(w);
  const std::vector<uint8_t> y0(yuv.begin(), yuv.begin() + n);
  const std::vector<uint8_t> y1(yuv.begin() + n, yuv.begin() + 2 * n);
  const std::vector<uint8_t> vu(yuv.begin() + n * h, yuv.begin() + n * h + n);
  const std::vector<uint32_t> a0(argb.begin(), argb.begin() + n);
  const std::vector<uint32_t> a1(argb.begin() + n, argb.begin() + 2 * n);

  std::vector<uint8_t> two_rows(y0);
  two_rows.insert(two_rows.end(), y1.begin(), y1.end());
  two_rows.insert(two_rows.end(), vu.begin(), vu.end());
  const std::vector<uint32_t> argb_expected = vistrel_fuzz::ExpectedArgb(two_rows.data(), w, 2);
  const std::vector<uint32_t> e0(argb_expected.begin(), argb_expected.begin() + n);
  const std::vector<uint32_t> e1(argb_expected.begin() + n, argb_expected.end());
  const std::vector<uint8_t> nv21_expected = vistrel_fuzz::ExpectedNv21(argb.data(), w, 2);
  const std::vector<uint8_t> l0e(nv21_expected.begin(), nv21_expected.begin() + n);
  const std::vector<uint8_t> l1e(nv21_expected.begin() + n, nv21_expected.begin() + 2 * n);
  const std::vector<uint8_t> ce(nv21_expected.begin() + 2 * n, nv21_expected.end());
  const std::vector<uint8_t> half_luma = vistrel_fuzz::ExpectedHalfLuma(y0.data(), y1.data(), n / 2);
  // Chroma rows hold whole pairs: halving them needs a width of 4k.
  const std::vector<uint8_t> half_chroma =
      w % 4 == 0 ? vistrel_fuzz::ExpectedHalfChroma(y0.data(), y1.data(), n / 2)
                 : std::vector<uint8_t>();
  const bool zero = AllAre(y0.data(), n, 0);

  for (const RowForms& form : AllForms()) {
    std::vector<uint32_t> out0(n), out1(n);
    form.nv21_to_argb(y0.data(), y1.data(), vu.data(), out0.data(), out1.data(), w);
    FUZZ_CHECK(Same(out0.data(), e0) && Same(out1.data(), e1));
    std::vector<uint8_t> l0(n), l1(n), c(n);
    form.argb_to_nv21(a0.data(), a1.data(), l0.data(), l1.data(), c.data(), w);
    FUZZ_CHECK(Same(l0.data(), l0e) && Same(l1.data(), l1e) && Same(c.data(), ce));
    // Halving: the two luminance rows, and the same rows as chroma rows.
    std::vector<uint8_t> half(n / 2);
    form.halve_luma(y0.data(), y1.data(), half.data(), w / 2);
    FUZZ_CHECK(Same(half.data(), half_luma));
    if (w % 4 == 0) {
      std::vector<uint8_t> chroma(n / 2);
      form.halve_chroma(y0.data(), y1.data(), chroma.data(), w / 2);
      FUZZ_CHECK(Same(chroma.data(), half_chroma));
    }
    FUZZ_CHECK(form.all_zero(y0.data(), n) == zero);
  }
}

// A buffer length from its frame's length and a mode byte: exact most of
// the time, else one element short, half as long, or longer.
size_t BufferLength(size_t needed, uint8_t mode) {
  switch (mode % 8) {
    case 5:
      return needed > 0 ? needed - 1 : 0;
    case 6:
      return needed / 2;
    case 7:
      return needed + 1 + mode / 8;
    default:
      return needed;
  }
}

// The bytes of an NV21 frame of w x h, or 0 when that is not one.
size_t Nv21Length(int w, int h) {
  if (w <= 0 || h <= 0 || w % 2 != 0 || h % 2 != 0) return 0;
  return static_cast<size_t>(w) * h * 3 / 2;
}

int ReadInt(ByteReader* in) {
  const uint32_t high = in->Word();
  return static_cast<int>(high << 16 | in->Word());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const int op = in.Byte() % 5;
  int w = ReadSide(&in);
  int h = ReadSide(&in);
  const uint8_t rotation_mode = in.Byte();
  const int rotation = rotation_mode < 200 ? 90 * (rotation_mode % 4) : ReadInt(&in);
  const uint8_t length_mode = in.Byte();
  if (w > 0 && static_cast<int64_t>(w) * h > kMaxPixels) h = static_cast<int>(kMaxPixels / w) & ~1;
  Filler fill(&in, static_cast<uint32_t>(size));

  const size_t pixels = w > 0 && h > 0 ? static_cast<size_t>(w) * h : 0;
  const size_t nv21 = Nv21Length(w, h);
  FUZZ_CHECK(pv::Nv21FrameSize(w, h) == nv21);

  switch (op) {
    case 0: {  // NV21 to rotated ARGB
      std::vector<uint8_t> yuv(nv21 > 0 ? BufferLength(nv21, length_mode >> 3) : pixels + 2);
      fill.Fill(yuv.data(), yuv.size());
      const size_t argb_length = BufferLength(pixels, length_mode);
      std::vector<uint32_t> argb(argb_length, 0xDEADBEEFu);
      const bool ok = pv::ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(),
                                                      argb.size(), w, h, rotation);
      FUZZ_CHECK(ok == (nv21 > 0 && yuv.size() >= nv21 && argb_length >= pixels));
      if (!ok) {
        FUZZ_CHECK(AllAre(argb.data(), argb.size(), 0xDEADBEEFu));
        break;
      }
      const std::vector<uint32_t> expected = vistrel_fuzz::ExpectedArgb(yuv.data(), w, h);
      FUZZ_CHECK(vistrel_fuzz::MatchesRotated(argb.data(), expected, rotation, w, h));
      FUZZ_CHECK(AllAre(argb.data() + pixels, argb.size() - pixels, 0xDEADBEEFu));
      std::vector<uint32_t> argb_in(2 * static_cast<size_t>(w));
      fill.Fill(argb_in.data(), argb_in.size(), true);
      CheckRowForms(yuv, argb_in, w, h);
      break;
    }
    case 1: {  // ARGB to NV21
      std::vector<uint32_t> argb(pixels > 0 ? pixels : 1);
      fill.Fill(argb.data(), argb.size(), true);
      const size_t yuv_length = BufferLength(nv21, length_mode);
      std::vector<uint8_t> yuv(yuv_length, 0xA5);
      const bool ok =
          pv::ConvertARGB8888ToYuv(argb.data(), argb.size(), yuv.data(), yuv.size(), w, h);
      FUZZ_CHECK(ok == (nv21 > 0 && yuv_length >= nv21));
      if (!ok) {
        FUZZ_CHECK(AllAre(yuv.data(), yuv.size(), 0xA5));
        break;
      }
      FUZZ_CHECK(Same(yuv.data(), vistrel_fuzz::ExpectedNv21(argb.data(), w, h)));
      FUZZ_CHECK(AllAre(yuv.data() + nv21, yuv.size() - nv21, 0xA5));
      break;
    }
    case 2: {  // half-size NV21; w x h is the destination
      if (static_cast<int64_t>(w) * h * 4 > kMaxPixels) {
        w = std::min(w, 140);
        h = std::min(h, 34);
      }
      const size_t dst = Nv21Length(w, h);
      const size_t src = w > 0 && h > 0 ? Nv21Length(2 * w, 2 * h) : 0;
      std::vector<uint8_t> source(src > 0 ? BufferLength(src, length_mode >> 3) : 7);
      fill.Fill(source.data(), source.size());
      std::vector<uint8_t> destination(BufferLength(dst, length_mode), 0x5A);
      const bool ok = pv::DownsampleYuvFrameByHalf(source.data(), source.size(),
                                                  destination.data(), destination.size(), w, h);
      FUZZ_CHECK(ok == (dst > 0 && source.size() >= src && destination.size() >= dst));
      if (!ok) {
        FUZZ_CHECK(AllAre(destination.data(), destination.size(), 0x5A));
        break;
      }
      FUZZ_CHECK(Same(destination.data(), vistrel_fuzz::ExpectedHalf(source.data(), w, h)));
      FUZZ_CHECK(AllAre(destination.data() + dst, destination.size() - dst, 0x5A));
      break;
    }
    case 3: {  // all-zero luminance planes, with at most a few non-zero bytes
      std::vector<uint8_t> frame(BufferLength(pixels, length_mode));
      const int marks = fill.Next() % 4;
      for (int i = 0; i < marks && !frame.empty(); ++i) {
        const size_t at = (static_cast<size_t>(fill.Next()) << 8 | fill.Next()) % frame.size();
        frame[at] = fill.Next();
      }
      const bool readable = pixels > 0 && frame.size() >= pixels;
      const bool zero = readable && AllAre(frame.data(), pixels, 0);
      FUZZ_CHECK(pv::IsEmpty(frame.empty() ? nullptr : frame.data(), frame.size(), w, h) == zero);
      if (!frame.empty()) {
        const bool all = AllAre(frame.data(), frame.size(), 0);
        for (const RowForms& form : AllForms()) {
          FUZZ_CHECK(form.all_zero(frame.data(), frame.size()) == all);
        }
      }
      break;
    }
    default: {  // any two ints as sizes, with small buffers: nothing is touched
      const int raw_w = ReadInt(&in);
      const int raw_h = ReadInt(&in);
      std::vector<uint8_t> bytes(64, 0x33);
      std::vector<uint32_t> words(64, 0x33333333u);
      const size_t frame = Nv21Length(raw_w, raw_h);
      const bool fits = frame > 0 && frame <= 64;
      FUZZ_CHECK(pv::Nv21FrameSize(raw_w, raw_h) == frame);
      FUZZ_CHECK(pv::ConvertYuvToRotatedARGB8888(bytes.data(), bytes.size(), words.data(),
                                                 words.size(), raw_w, raw_h, rotation) == fits);
      FUZZ_CHECK(pv::ConvertARGB8888ToYuv(words.data(), words.size(), bytes.data(), bytes.size(),
                                          raw_w, raw_h) == fits);
      FUZZ_CHECK(!pv::ConvertYuvToRotatedARGB8888(nullptr, 64, words.data(), 64, 2, 2, rotation));
      FUZZ_CHECK(!pv::ConvertARGB8888ToYuv(words.data(), 64, nullptr, 64, 2, 2));
      FUZZ_CHECK(!pv::DownsampleYuvFrameByHalf(nullptr, 64, bytes.data(), 64, 2, 2));
      FUZZ_CHECK(!pv::IsEmpty(nullptr, 64, 2, 2));
      std::vector<uint8_t> small(64, 0);
      FUZZ_CHECK(pv::DownsampleYuvFrameByHalf(bytes.data(), bytes.size(), small.data(),
                                              small.size(), raw_w, raw_h) ==
                 (frame > 0 && frame * 4 <= 64));
      break;
    }
  }
  return 0;
}
