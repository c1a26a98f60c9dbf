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

#include <cstdint>
#include <new>
#include <type_traits>

#include "alignment/vision_gyro.h"
#include "jni/handle_table.h"

namespace {

using vistrel::client_vision::VisionGyroWrapper;
using vistrel::jni::HandleTable;
using vistrel::jni::ProcessHandleTable;

constexpr jsize kTransformFloats = 9;
static_assert(std::is_same<jfloat, float>::value, "the wrapper writes Java floats directly");
static_assert(sizeof(jbyte) == sizeof(unsigned char), "frames are read as bytes");

// Clears an exception that a failed JNI call left pending, so that none
// reaches the caller.
void ClearException(JNIEnv* env) {
  if (env->ExceptionCheck()) env->ExceptionClear();
}

// The gyro of handle, held for the call (a destroy on another thread waits
// for it), or empty.
HandleTable::Lease<VisionGyroWrapper> FindGyro(jint handle) {
  return ProcessHandleTable().Acquire<VisionGyroWrapper>(handle);
}

// True when array is not null and holds at least count elements.
bool HoldsAtLeast(JNIEnv* env, jarray array, int64_t count) {
  return array != nullptr && static_cast<int64_t>(env->GetArrayLength(array)) >= count;
}

// A primitive array pinned in a critical region for one wrapper call, and
// released with the mode given (JNI_ABORT: nothing copied back; 0: the
// elements are copied back if the JVM made a copy). No JNI call may happen
// while it is held.
class CriticalArray {
 public:
  CriticalArray(JNIEnv* env, jarray array, jint release_mode)
      : env_(env), array_(array), mode_(release_mode),
        elements_(env->GetPrimitiveArrayCritical(array, nullptr)) {
    if (elements_ == nullptr) ClearException(env);
  }
  ~CriticalArray() {
    if (elements_ != nullptr) env_->ReleasePrimitiveArrayCritical(array_, elements_, mode_);
  }
  CriticalArray(const CriticalArray&) = delete;
  CriticalArray& operator=(const CriticalArray&) = delete;

  bool ok() const { return elements_ != nullptr; }
  void* get() const { return elements_; }

 private:
  JNIEnv* env_;
  jarray array_;
  jint mode_;
  void* elements_;
};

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
      !HoldsAtLeast(env, frame, static_cast<int64_t>(width) * height)) {
    return;
  }
  CriticalArray pixels(env, frame, JNI_ABORT);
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
    env->SetFloatArrayRegion(transform, 0, kTransformFloats, kIdentity);
    ClearException(env);
    return;
  }
  CriticalArray out(env, transform, 0);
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
