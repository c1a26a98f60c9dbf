// JNI binding of com.quarnel.android.vistrel.ObjectTracker. The Java object
// keeps, in its int field nativeObjectTracker, a handle of the process-wide
// handle table (0 for none); every method looks its tracker up through that
// handle, checks the Java arguments, calls one tracker operation and copies
// the results back.
//
// Bad input never reaches the tracker and writes nothing: with no tracker
// (field 0, a stale or made-up handle), a null or too short frame, a null
// id, a box with a coordinate that is not finite or beyond +-65536, an
// unregistered id, or a null or short output array, a method gives its
// neutral result: nothing done, the output array unchanged, 0, false or an
// empty array. A motion prior shorter than 6 floats counts as none. No Java
// exception is raised; one left by a failed JNI call is cleared.
#include <jni.h>

#include <atomic>
#include <new>
#include <string>

#include "foundation/geometry.h"
#include "jni/handle_table.h"
#include "jni/jni_support.h"
#include "tracking/feature.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"

namespace {

using vistrel::BoundingBox;
using vistrel::client_vision::kMaxFeaturesPerFrame;
using vistrel::client_vision::ObjectTracker;
using vistrel::client_vision::TrackedObject;
using vistrel::jni::AsSamples;
using vistrel::jni::ClearPendingException;
using vistrel::jni::HandleTable;
using vistrel::jni::HoldsAtLeast;
using vistrel::jni::NewArray;
using vistrel::jni::ProcessHandleTable;
using vistrel::jni::ScopedBytes;

constexpr int kFeatureFloats = 7;
constexpr int kPackedValues = 4;
constexpr int kMotionPriorFloats = 6;
constexpr int kBoxFloats = 4;

// The Java field that holds the tracker's handle, and its identity, looked
// up on first use from whichever object comes first (there is a single
// Java class).
struct ObjectTrackerField {
  const char* const name;
  std::atomic<jfieldID> id;
};
ObjectTrackerField object_tracker_field = {"nativeObjectTracker", {nullptr}};

// The field's identity, or null when the object's class has no int field
// of that name: then every method finds no tracker and does nothing.
jfieldID TrackerField(JNIEnv* env, jobject object) {
  jfieldID id = object_tracker_field.id.load(std::memory_order_acquire);
  if (id != nullptr) return id;
  jclass object_class = env->GetObjectClass(object);
  if (object_class == nullptr) {
    ClearPendingException(env);
    return nullptr;
  }
  id = env->GetFieldID(object_class, object_tracker_field.name, "I");
  env->DeleteLocalRef(object_class);
  if (id == nullptr) {
    ClearPendingException(env);
    return nullptr;
  }
  object_tracker_field.id.store(id, std::memory_order_release);
  return id;
}

HandleTable::Handle GetHandle(JNIEnv* env, jobject object) {
  jfieldID field = TrackerField(env, object);
  return field == nullptr ? HandleTable::kNoHandle : env->GetIntField(object, field);
}

using TrackerLease = HandleTable::Lease<ObjectTracker>;

// The object's tracker, held for the call (a release on another thread
// waits for it), or empty when its field holds 0 or a handle that is stale
// or not a tracker's.
TrackerLease get_object_tracker(JNIEnv* env, jobject object) {
  return ProcessHandleTable().Acquire<ObjectTracker>(GetHandle(env, object));
}

// Registers tracker and stores its handle in the object's field. Returns
// false, registering and storing nothing, when that is not possible; the
// caller still owns the tracker then.
bool set_object_tracker(JNIEnv* env, jobject object, ObjectTracker* tracker) {
  jfieldID field = TrackerField(env, object);
  if (field == nullptr) return false;
  const HandleTable::Handle handle = ProcessHandleTable().Register(tracker);
  if (handle == HandleTable::kNoHandle) return false;
  env->SetIntField(object, field, handle);
  return true;
}

// Unregisters the object's tracker and stores 0 in its field; returns the
// tracker for the caller to free, or null when there was none (a stale or
// foreign handle is just cleared).
ObjectTracker* take_object_tracker(JNIEnv* env, jobject object) {
  jfieldID field = TrackerField(env, object);
  if (field == nullptr) return nullptr;
  ObjectTracker* tracker =
      ProcessHandleTable().Remove<ObjectTracker>(env->GetIntField(object, field));
  env->SetIntField(object, field, HandleTable::kNoHandle);
  return tracker;
}

// True when frame can hold one of the tracker's frames.
bool HoldsFrame(JNIEnv* env, jbyteArray frame, const ObjectTracker& tracker) {
  return vistrel::jni::HoldsFrame(env, frame, tracker.frame_width(), tracker.frame_height());
}

// The box of four Java floats; false when the tracker does not accept it (a
// coordinate NaN, infinite or beyond +-65536, which no position in a frame
// can be).
bool MakeBox(jfloat left, jfloat top, jfloat right, jfloat bottom, BoundingBox* box) {
  if (!ObjectTracker::AcceptsBox(BoundingBox(left, top, right, bottom))) return false;
  *box = BoundingBox(left, top, right, bottom);
  return true;
}

// Writes the box into out[0..3] when out holds 4 floats.
void WriteBox(JNIEnv* env, jfloatArray out, const BoundingBox& box) {
  if (!HoldsAtLeast(env, out, kBoxFloats)) return;
  const jfloat values[kBoxFloats] = {box.left_, box.top_, box.right_, box.bottom_};
  vistrel::jni::WriteRegion(env, out, values, kBoxFloats);
}

// The modified UTF-8 bytes of a Java string, read and released at once.
// False for a null string or when the characters cannot be read.
bool ReadId(JNIEnv* env, jstring id, std::string* out) {
  if (id == nullptr) return false;
  const vistrel::jni::ScopedUtfChars chars(env, id);
  if (!chars.ok()) return false;
  try {
    out->assign(chars.get());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The target under the id string, or null when the object has no tracker,
// the id is null or not registered; *tracker holds the tracker while the
// target is used.
const TrackedObject* FindTarget(JNIEnv* env, jobject object, jstring id, TrackerLease* tracker) {
  *tracker = get_object_tracker(env, object);
  if (!*tracker) return nullptr;
  std::string key;
  if (!ReadId(env, id, &key)) return nullptr;
  return (*tracker)->GetObject(key);
}

}  // namespace

// Creates the object's tracker for frames of width x height. A tracker the
// object already holds is released first. A side below 16 or above 16384,
// or more than 2^26 pixels, leaves the object without a tracker (field 0),
// as does a failed allocation.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_ObjectTracker_initNative(
    JNIEnv* env, jobject thiz, jint width, jint height) {
  delete take_object_tracker(env, thiz);
  if (!ObjectTracker::AcceptsFrameSize(width, height)) return;
  ObjectTracker* tracker = nullptr;
  try {
    tracker = new ObjectTracker(width, height);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!set_object_tracker(env, thiz, tracker)) delete tracker;
}

// Switches the tracker's robust mode on or off from the next frame on;
// without a tracker nothing is done.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_ObjectTracker_setRobustNative(
    JNIEnv* env, jobject thiz, jboolean robust) {
  TrackerLease tracker = get_object_tracker(env, thiz);
  if (!tracker) return;
  vistrel::client_vision::ObjectTrackerOptions options = tracker->options();
  options.robust = robust != JNI_FALSE;
  tracker->SetOptions(options);
}

// Whether the tracker runs in its robust mode; false without a tracker.
extern "C" JNIEXPORT jboolean JNICALL Java_com_quarnel_android_vistrel_ObjectTracker_isRobustNative(
    JNIEnv* env, jobject thiz) {
  const TrackerLease tracker = get_object_tracker(env, thiz);
  return tracker && tracker->options().robust ? JNI_TRUE : JNI_FALSE;
}

// Feeds the next frame (width x height bytes at the start of frame) with
// its timestamp. motionPrior, when it holds at least 6 floats, is a 2 x 3
// affine matrix predicting the frame's motion; a null or shorter array
// means no prior (the frame is still processed). A null or too short frame
// is ignored.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_ObjectTracker_nextFrameNative(
    JNIEnv* env, jobject thiz, jbyteArray frame, jlong timestamp, jfloatArray motionPrior) {
  TrackerLease tracker = get_object_tracker(env, thiz);
  if (!tracker || !HoldsFrame(env, frame, *tracker)) return;

  jfloat prior[kMotionPriorFloats];
  bool has_prior = false;
  if (HoldsAtLeast(env, motionPrior, kMotionPriorFloats)) {
    has_prior = vistrel::jni::ReadRegion(env, motionPrior, kMotionPriorFloats, prior);
  }

  const ScopedBytes pixels(env, frame);
  if (!pixels.ok()) return;
  // Memory the frame cannot get leaves it out; it never ends the app.
  try {
    tracker->NextFrame(AsSamples(pixels.get()), timestamp, has_prior ? prior : nullptr);
  } catch (const std::bad_alloc&) {
  }
}

// Frees the object's tracker, if any, and stores 0 in its field. Safe to
// call any number of times.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_releaseMemoryNative(JNIEnv* env, jobject thiz) {
  delete take_object_tracker(env, thiz);
}

// 7 floats per feature of the newest frame step (only those followed
// successfully when onlyFound): first-frame x, y, +1 found or -1 lost,
// second-frame x, y, score, type. Empty without a tracker or before the
// second frame; null only when the array cannot be created.
extern "C" JNIEXPORT jfloatArray JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_getFeaturesNative(JNIEnv* env, jobject thiz,
                                                                 jboolean onlyFound) {
  jfloat values[kMaxFeaturesPerFrame * kFeatureFloats];
  int count = 0;
  if (const TrackerLease tracker = get_object_tracker(env, thiz)) {
    count = tracker->GetFeatures(onlyFound != JNI_FALSE, values);
  }
  if (count < 0 || count > kMaxFeaturesPerFrame) count = 0;
  return NewArray<jfloatArray>(env, values, count * kFeatureFloats);
}

// 8 bytes per feature followed successfully in the newest frame step:
// first-frame x, y, second-frame x, y, each times scale in 1/32 pixel, as
// unsigned 16-bit values stored low byte first. Empty without a tracker or
// before the second frame; null only when the array cannot be created.
extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_getFeaturesPacked(JNIEnv* env, jobject thiz,
                                                                 jfloat scale) {
  unsigned short values[kMaxFeaturesPerFrame * kPackedValues];
  int count = 0;
  if (const TrackerLease tracker = get_object_tracker(env, thiz)) {
    count = tracker->GetFeaturesPacked(values, scale);
  }
  if (count < 0 || count > kMaxFeaturesPerFrame) count = 0;
  // Byte order fixed here, whatever the host's.
  jbyte bytes[kMaxFeaturesPerFrame * kPackedValues * 2];
  const int value_count = count * kPackedValues;
  for (int i = 0; i < value_count; ++i) {
    bytes[2 * i] = static_cast<jbyte>(values[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<jbyte>((values[i] >> 8) & 0xFF);
  }
  return NewArray<jbyteArray>(env, bytes, value_count * 2);
}

// Writes into out[0..3] the box (left, top, right, bottom) of the frame at
// timestamp carried to the newest frame. Without a tracker, with an out
// shorter than 4 floats or an unusable coordinate, out is left unchanged.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_getCurrentPositionNative(
    JNIEnv* env, jobject thiz, jlong timestamp, jfloat left, jfloat top, jfloat right,
    jfloat bottom, jfloatArray out) {
  const TrackerLease tracker = get_object_tracker(env, thiz);
  BoundingBox box;
  if (!tracker || !MakeBox(left, top, right, bottom, &box)) return;
  WriteBox(env, out, tracker->TrackBox(box, timestamp));
}

// A drawing hook that draws nothing; the two ints are ignored.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_ObjectTracker_drawNative(
    JNIEnv* env, jobject thiz, jint /*first*/, jint /*second*/, jboolean flag) {
  if (const TrackerLease tracker = get_object_tracker(env, thiz)) {
    tracker->Draw(flag != JNI_FALSE);
  }
}

// Forgets the target; an unregistered or null id is ignored.
extern "C" JNIEXPORT void JNICALL Java_com_quarnel_android_vistrel_ObjectTracker_forgetNative(
    JNIEnv* env, jobject thiz, jstring id) {
  TrackerLease tracker = get_object_tracker(env, thiz);
  std::string key;
  if (!tracker || !ReadId(env, id, &key)) return;
  tracker->ForgetTarget(key);
}

// Adds the appearance of the box in frame (a full frame of the tracker's
// size, not necessarily the last one fed) to the target, which is created
// at that box when new.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_registerAppearanceInFrameNative(
    JNIEnv* env, jobject thiz, jstring id, jfloat left, jfloat top, jfloat right, jfloat bottom,
    jbyteArray frame) {
  TrackerLease tracker = get_object_tracker(env, thiz);
  BoundingBox box;
  if (!tracker || !MakeBox(left, top, right, bottom, &box) ||
      !HoldsFrame(env, frame, *tracker)) {
    return;
  }
  std::string key;
  if (!ReadId(env, id, &key)) return;
  const ScopedBytes pixels(env, frame);
  if (!pixels.ok()) return;
  try {
    tracker->RegisterObjectFromFrame(key, AsSamples(pixels.get()), box);
  } catch (const std::bad_alloc&) {
  }
}

// The host measured the target at the box in the frame of timestamp; the
// box is carried to the newest frame and becomes the target's position. An
// unregistered id is ignored.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_setPreviousPositionNative(
    JNIEnv* env, jobject thiz, jstring id, jfloat left, jfloat top, jfloat right, jfloat bottom,
    jlong timestamp) {
  TrackerLease tracker = get_object_tracker(env, thiz);
  BoundingBox box;
  std::string key;
  if (!tracker || !MakeBox(left, top, right, bottom, &box) ||
      !ReadId(env, id, &key) || !tracker->HaveObject(key)) {
    return;
  }
  tracker->SetPreviousPositionOfObject(key, box, timestamp);
}

// The target's latest appearance correlation; 0 for an unregistered id.
extern "C" JNIEXPORT jfloat JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_getCurrentCorrelation(JNIEnv* env, jobject thiz,
                                                                      jstring id) {
  TrackerLease tracker;
  const TrackedObject* target = FindTarget(env, thiz, id, &tracker);
  return target == nullptr ? 0.0f : target->correlation_;
}

// Whether the target still counts as visible; false for an unregistered id.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_isObjectVisible(JNIEnv* env, jobject thiz,
                                                                jstring id) {
  TrackerLease tracker;
  const TrackedObject* target = FindTarget(env, thiz, id, &tracker);
  return target != nullptr && target->IsVisible() ? JNI_TRUE : JNI_FALSE;
}

// Writes the target's box (left, top, right, bottom) into out[0..3]; out is
// left unchanged for an unregistered id or when it is shorter than 4.
extern "C" JNIEXPORT void JNICALL
Java_com_quarnel_android_vistrel_ObjectTracker_getTrackedPositionNative(JNIEnv* env,
                                                                         jobject thiz,
                                                                         jstring id,
                                                                         jfloatArray out) {
  TrackerLease tracker;
  const TrackedObject* target = FindTarget(env, thiz, id, &tracker);
  if (target == nullptr) return;
  WriteBox(env, out, target->position_);
}
