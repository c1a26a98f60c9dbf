// Conversions of camera preview frames: NV21 to rotated ARGB for display,
// ARGB back to NV21, a half-size NV21 frame, and a test for an all-zero
// luminance plane. Integer fixed point throughout; stateless, so calls on
// different threads may run at once.
//
// NV21 frame of W x H (both even): W * H luminance bytes, then H / 2 chroma
// rows of W bytes, each holding W / 2 pairs V, U covering a 2 x 2 block.
// ARGB image: W * H pixels 0xAARRGGBB, row after row.
//
// Every function checks its sizes first: a null pointer, width or height
// <= 0, an odd size where NV21 needs an even one, or a buffer shorter than
// the frame makes it return false without reading or writing anything.
// Sizes count elements: bytes for frames and planes, pixels for ARGB images.
// A longer buffer is used up to the size of its frame only. Inputs and
// outputs must not overlap.
#ifndef VISTREL_PREVIEW_PREVIEW_FRAME_H_
#define VISTREL_PREVIEW_PREVIEW_FRAME_H_

#include <cstddef>
#include <cstdint>

namespace vistrel {
namespace preview {

// Bytes of an NV21 frame of width x height, or 0 when the size is not a
// valid NV21 size (non-positive or odd) or overflows.
size_t Nv21FrameSize(int width, int height);

// Writes argb (width * height pixels) from the NV21 frame yuv. rotation 90
// turns the image a quarter counter-clockwise, 270 a quarter clockwise
// (both height pixels wide and width high), 180 half a turn; any other
// value leaves it unrotated.
bool ConvertYuvToRotatedARGB8888(const uint8_t* yuv, size_t yuv_size, uint32_t* argb,
                                 size_t argb_size, int width, int height, int rotation);

// Writes the NV21 frame yuv from argb (alpha ignored).
bool ConvertARGB8888ToYuv(const uint32_t* argb, size_t argb_size, uint8_t* yuv,
                          size_t yuv_size, int width, int height);

// Writes destination, an NV21 frame of width x height, as the 2 x 2 means
// of source, an NV21 frame of 2 width x 2 height.
bool DownsampleYuvFrameByHalf(const uint8_t* source, size_t source_size, uint8_t* destination,
                              size_t destination_size, int width, int height);

// True when the first width * height bytes of frame (the luminance plane)
// could all be read and are all zero.
bool IsEmpty(const uint8_t* frame, size_t frame_size, int width, int height);

}  // namespace preview
}  // namespace vistrel

#endif  // VISTREL_PREVIEW_PREVIEW_FRAME_H_
