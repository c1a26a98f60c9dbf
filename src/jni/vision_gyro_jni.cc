// JNI binding of com.quarnel.android.vistrel.VisionGyro, whose natives are
// static. The Java object keeps the int that constructNative returns, a
// handle of the process-wide handle table (0 for none), and passes it to
// every other method, which looks its gyro up through it, checks the Java
// arguments, pins the array for the one wrapper call and releases it.
//
// Bad input never reaches the gyro and writes nothing: a zero, stale,
// made-up or foreign handle (another binding's object), a null frame, a
// width or height <= 0, a frame shorter than width * height bytes, or a
// null transform array or one shorter than 9 floats. The one exception is
// obtainVgTransformNative without a gyro: an array of at least 9 floats
// then receives the identity, as from a gyro that has seen a single frame.
// No Java exception is raised; one left by a failed JNI call is cleared.
#include <jni.h>

#include <new>
#include <type_traits>

#include "alignment/vision_gyro.h"
#include "jni/handle_table.h"
#include "jni/jni_support.h"

namespace {

using vistrel::client_vision::VisionGyroWrapper;
using vistrel::jni::HandleTable;
using vistrel::jni::HoldsAtLeast;
using vistrel::jni::ProcessHandleTable;
using vistrel::jni::Release;
using vistrel::jni::ScopedCriticalArray;

constexpr jsize kTransformFloats = 9;
static_assert(std::is_same<jfloat, float>::value, "the wrapper writes Java floats directly");
static_assert(sizeof(jbyte) == sizeof(unsigned char), "frames are read as bytes");

// The gyro of handle, held for the call (a destroy on another thread waits
// for it), or empty.
HandleTable::Lease<VisionGyroWrapper> FindGyro(jint handle) {
  return ProcessHandleTable().Acquire<VisionGyroWrapper>(handle);
}

}  // namespace

// A new gyro; returns its handle, or 0 when it cannot be created or
// registered.
extern "C" JNIEXPORT jint JNICALL
Java_com_quarnel_android_vistrel_VisionGyro_constructNative(JNIEnv* /*env*/, jclass /*unused*/) {
  VisionGyroWrapper* gyro = nullptr;
  try {
    gyro = new VisionGyroWrapper();
  } catch (const std::bad_alloc&) {
    return HandleTable::kNoHandle;
  }
  const HandleTable::Handle handle = ProcessHandleTable().Register(gyro);
  if (handle == HandleTable::kNoHandle) delete gyro;
  return handle;
}

// Feeds the next frame: its first width * height bytes are a grey image of
// width columns and height rows. Ignored without a gyro, for a null frame,
// a side below 1 or above 16384, more than 2^26 pixels, or a frame shorter
// than width * height.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_VisionGyro_nextFrameNative(
    JNIEnv* env, jclass /*unused*/, jint handle, jbyteArray frame, jint width, jint height) {
  const auto gyro = FindGyro(handle);
  if (!gyro || !VisionGyroWrapper::AcceptsFrameSize(width, height) ||
      !vistrel::jni::HoldsFrame(env, frame, width, height)) {
    return;
  }
  // A frame pinned in a critical region for the one call, only read.
  const ScopedCriticalArray pixels(env, frame, Release::kReadOnly);
  if (!pixels.ok()) return;
  // Memory the frame's reduction cannot get leaves the frame out; it never
  // ends the app.
  try {
    gyro->NextFrame(static_cast<const unsigned char*>(pixels.get()), width, height);
  } catch (const std::bad_alloc&) {
  }
}

// Writes the last frame-to-frame transform, a 3 x 3 matrix row by row, into
// transform[0..8]: full-resolution pixels of the previous frame to those of
// the current one, from the top-left pixel or, with relativeToCenter, from
// the image centre. The identity before a second frame and without a gyro;
// nothing is written into a null array or one shorter than 9 floats.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_VisionGyro_obtainVgTransformNative(JNIEnv* env,
                                                                    jclass /*unused*/,
                                                                    jint handle,
                                                                    jfloatArray transform,
                                                                    jboolean relativeToCenter) {
  if (!HoldsAtLeast(env, transform, kTransformFloats)) return;
  const auto gyro = FindGyro(handle);
  if (!gyro) {
    static const jfloat kIdentity[kTransformFloats] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    vistrel::jni::WriteRegion(env, transform, kIdentity, kTransformFloats);
    return;
  }
  // Held in a critical region for the one call; the transform reaches Java.
  const ScopedCriticalArray out(env, transform, Release::kCommit);
  if (!out.ok()) return;
  gyro->FillArrayWithLastTransformConverted(relativeToCenter != JNI_FALSE,
                                            static_cast<float*>(out.get()));
}

// Turns the refined alignment on or off from the next frame on; the last
// transform stays. A zero, stale or foreign handle is ignored.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_VisionGyro_setRefineNative(
    JNIEnv* /*env*/, jclass /*unused*/, jint handle, jboolean refine) {
  const auto gyro = FindGyro(handle);
  if (!gyro) return;
  vistrel::client_vision::VisionGyroOptions options = gyro->options();
  options.refine = refine != JNI_FALSE;
  gyro->SetOptions(options);
}

// Frees the gyro. A zero, stale or foreign handle is ignored, so calling it
// twice is safe.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_VisionGyro_destroyNative(
    JNIEnv* /*env*/, jclass /*unused*/, jint handle) {
  delete ProcessHandleTable().Remove<VisionGyroWrapper>(handle);
}
