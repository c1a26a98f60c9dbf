// JNI binding of com.quarnel.android.vistrel.camera.PreviewFrame: checks the
// arrays against the frame sizes, pins them, runs one conversion and
// releases them. Bad input (a null array, a size that is not positive or
// not even where NV21 needs it, an array shorter than its frame) returns
// before anything is pinned, so the output array keeps what it held.
#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "jni/jni_support.h"
#include "preview/preview_frame.h"

namespace {

namespace preview = vistrel::preview;

using vistrel::jni::AsSamples;
using vistrel::jni::LengthOf;
using vistrel::jni::ScopedBytes;
using vistrel::jni::ScopedInts;

// width × height pixels, or 0 when either is not positive. 64-bit: the
// product cannot wrap, and one larger than any Java array fails the
// length checks.
uint64_t PixelCount(jint width, jint height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

// Java's signed ints as the library's unsigned pixels.
uint32_t* Pixels(jint* elements) { return reinterpret_cast<uint32_t*>(elements); }

}  // namespace

// Converts the NV21 frame yuv (width × height, both even) into argb
// (width × height pixels), turned by rotation: 90 a quarter
// counter-clockwise, 180 half a turn, 270 a quarter clockwise, any other
// value not at all.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_camera_PreviewFrame_convertYuvToRotatedARGB8888(
    JNIEnv* env, jclass /*preview_frame*/, jbyteArray yuv, jintArray argb, jint width,
    jint height, jint rotation) {
  if (yuv == nullptr || argb == nullptr) return;
  const size_t frame = preview::Nv21FrameSize(width, height);
  if (frame == 0) return;
  const size_t yuv_length = LengthOf(env, yuv);
  const size_t argb_length = LengthOf(env, argb);
  if (yuv_length < frame || argb_length < PixelCount(width, height)) return;

  ScopedBytes in(env, yuv);
  if (!in.ok()) return;
  ScopedInts out(env, argb);
  if (!out.ok()) return;
  if (preview::ConvertYuvToRotatedARGB8888(AsSamples(in.get()), yuv_length, Pixels(out.get()),
                                           argb_length, width, height, rotation)) {
    out.Commit();
  }
}

// Converts argb (width × height pixels, alpha ignored) into the NV21 frame
// yuv; width and height must be even.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_camera_PreviewFrame_convertARGB8888ToYuv(
    JNIEnv* env, jclass /*preview_frame*/, jintArray argb, jbyteArray yuv, jint width,
    jint height) {
  if (argb == nullptr || yuv == nullptr) return;
  const size_t frame = preview::Nv21FrameSize(width, height);
  if (frame == 0) return;
  const size_t argb_length = LengthOf(env, argb);
  const size_t yuv_length = LengthOf(env, yuv);
  if (argb_length < PixelCount(width, height) || yuv_length < frame) return;

  ScopedInts in(env, argb);
  if (!in.ok()) return;
  ScopedBytes out(env, yuv);
  if (!out.ok()) return;
  if (preview::ConvertARGB8888ToYuv(Pixels(in.get()), argb_length, AsSamples(out.get()), yuv_length,
                                    width, height)) {
    out.Commit();
  }
}

// Writes destination, an NV21 frame of width × height (both even), as the
// 2 × 2 means of source, an NV21 frame of twice that width and height.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_camera_PreviewFrame_downsampleYuvFrameByHalf(
    JNIEnv* env, jclass /*preview_frame*/, jbyteArray source, jbyteArray destination,
    jint width, jint height) {
  if (source == nullptr || destination == nullptr) return;
  const size_t frame = preview::Nv21FrameSize(width, height);
  if (frame == 0) return;
  // The source is twice as wide and high; a size whose double does not fit
  // an int has no source array that could hold it.
  constexpr jint kMaxHalf = INT32_MAX / 2;
  if (width > kMaxHalf || height > kMaxHalf) return;
  const size_t source_frame = preview::Nv21FrameSize(2 * width, 2 * height);
  if (source_frame == 0) return;
  const size_t source_length = LengthOf(env, source);
  const size_t destination_length = LengthOf(env, destination);
  if (source_length < source_frame || destination_length < frame) return;

  ScopedBytes in(env, source);
  if (!in.ok()) return;
  ScopedBytes out(env, destination);
  if (!out.ok()) return;
  if (preview::DownsampleYuvFrameByHalf(AsSamples(in.get()), source_length, AsSamples(out.get()),
                                        destination_length, width, height)) {
    out.Commit();
  }
}

// True when the luminance plane, the first width × height bytes of frame,
// is all zero. A null or too short frame, or a size that is not positive,
// gives false: only a plane read whole can be called empty.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_quarnel_android_vistrel_camera_PreviewFrame_isEmpty(JNIEnv* env,
                                                             jclass /*preview_frame*/,
                                                             jbyteArray frame, jint width,
                                                             jint height) {
  if (frame == nullptr) return JNI_FALSE;
  const uint64_t pixels = PixelCount(width, height);
  if (pixels == 0) return JNI_FALSE;
  const size_t length = LengthOf(env, frame);
  if (length < pixels) return JNI_FALSE;

  ScopedBytes plane(env, frame);
  if (!plane.ok()) return JNI_FALSE;
  return preview::IsEmpty(AsSamples(plane.get()), length, width, height) ? JNI_TRUE : JNI_FALSE;
}
