// Row kernels of the preview-frame conversions. Each exists as a plain C++
// form, the reference, which the compiler vectorises on x86, and as a NEON
// twin (suffix NEON) that runs on ARM processors with NEON. x86 builds also
// carry AVX2 forms (suffix AVX2), which run when platform::HasAvx2() says so:
// the reference loops compiled for AVX2, except ArgbToNv21RowsAVX2, which is
// written with AVX2 intrinsics. A vector twin handles any width: the vector
// loop takes the largest multiple of its step and the reference form does the
// rest of the row, so all forms give identical bytes.
//
// All kernels take widths in pixels (even where a chroma row is involved) and
// assume that outputs do not overlap inputs.
#ifndef VISTREL_PREVIEW_PREVIEW_ROWS_H_
#define VISTREL_PREVIEW_PREVIEW_ROWS_H_

#include <cstddef>
#include <cstdint>

namespace vistrel {
namespace preview {

// YUV to RGB: BT.601 video range, scaled by 1024. c = 1192 (Y - 16), or 0 for
// Y <= 16; r = c + 1634 V, g = c - 833 V - 400 U, b = c + 2066 U (V and U
// centred on 128); each channel 0 when negative, else min(value, 262143) >> 10.
constexpr int kYuvLumaScale = 1192;
constexpr int kYuvLumaOffset = 16;
constexpr int kYuvVToR = 1634;
constexpr int kYuvVToG = 833;
constexpr int kYuvUToG = 400;
constexpr int kYuvUToB = 2066;
constexpr int kYuvChannelMax = 262143;
constexpr int kYuvShift = 10;

// RGB to YUV: Y = ((263 R + 516 G + 100 B) >> 10) + 16 per pixel; from the sums
// of a 2 x 2 block, V = 128 + ((450 R - 377 G - 73 B) >> 12) and
// U = 128 + ((-152 R - 298 G + 449 B) >> 12), arithmetic shifts.
constexpr int kRgbRToY = 263;
constexpr int kRgbGToY = 516;
constexpr int kRgbBToY = 100;
constexpr int kRgbYShift = 10;
constexpr int kRgbYOffset = 16;
constexpr int kRgbRToV = 450;
constexpr int kRgbGToV = 377;
constexpr int kRgbBToV = 73;
constexpr int kRgbRToU = 152;
constexpr int kRgbGToU = 298;
constexpr int kRgbBToU = 449;
constexpr int kRgbChromaShift = 12;

// Two luminance rows y0, y1 and the chroma row vu (width / 2 pairs V, U)
// that they share, converted into the ARGB rows out0, out1 (0xAARRGGBB,
// alpha 0xFF). width is even.
void Nv21ToArgbRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* vu, uint32_t* out0,
                    uint32_t* out1, int width);
void Nv21ToArgbRowsNEON(const uint8_t* y0, const uint8_t* y1, const uint8_t* vu, uint32_t* out0,
                        uint32_t* out1, int width);

// Two ARGB rows in0, in1 converted into the luminance rows y0, y1 and their
// chroma row vu (one pair per 2 x 2 block). width is even.
void ArgbToNv21Rows(const uint32_t* in0, const uint32_t* in1, uint8_t* y0, uint8_t* y1,
                    uint8_t* vu, int width);
void ArgbToNv21RowsNEON(const uint32_t* in0, const uint32_t* in1, uint8_t* y0, uint8_t* y1,
                        uint8_t* vu, int width);

// One destination luminance row of dst_width pixels, each the truncated mean
// of a 2 x 2 block of the two source rows s0, s1 (2 dst_width pixels each).
void HalveLumaRow(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width);
void HalveLumaRowNEON(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width);

// One destination chroma row of dst_width bytes (dst_width / 2 pairs), each
// pair the truncated mean, byte by byte, of the 2 x 2 source pairs it covers
// in the source chroma rows s0, s1 (2 dst_width bytes each). dst_width is even.
void HalveChromaRow(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width);
void HalveChromaRowNEON(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width);

// True when all size bytes from p on are zero; stops at the first block
// holding a non-zero byte.
bool AllZero(const uint8_t* p, size_t size);
bool AllZeroNEON(const uint8_t* p, size_t size);

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The AVX2 forms exist in this build; call them only when
// platform::HasAvx2() is true.
#define VISTREL_PREVIEW_HAVE_AVX2 1
void Nv21ToArgbRowsAVX2(const uint8_t* y0, const uint8_t* y1, const uint8_t* vu, uint32_t* out0,
                        uint32_t* out1, int width);
void ArgbToNv21RowsAVX2(const uint32_t* in0, const uint32_t* in1, uint8_t* y0, uint8_t* y1,
                        uint8_t* vu, int width);
void HalveLumaRowAVX2(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width);
void HalveChromaRowAVX2(const uint8_t* s0, const uint8_t* s1, uint8_t* dst, int dst_width);
bool AllZeroAVX2(const uint8_t* p, size_t size);
#else
#define VISTREL_PREVIEW_HAVE_AVX2 0
#endif

}  // namespace preview
}  // namespace vistrel

#endif  // VISTREL_PREVIEW_PREVIEW_ROWS_H_
