// What the bindings share in their dealings with the JVM: clearing the
// exception a failed JNI call leaves, checking array lengths before any
// element is touched, holding array elements and string characters for the
// length of one call, and making arrays from native values.
//
// Every failure is a result (a false, a null, an ok() that is false), never
// a pending Java exception: whatever a JNI call raised is cleared before the
// helper returns. Header only, so that the tests can drive it through a
// JNIEnv of their own without a JVM.
#ifndef VISTREL_JNI_JNI_SUPPORT_H_
#define VISTREL_JNI_JNI_SUPPORT_H_

#include <jni.h>

#include <cstddef>
#include <cstdint>

namespace vistrel {
namespace jni {

// Clears the exception a failed JNI call left pending; true when there was
// one. Only JNI's own failures (out of memory, a missing class, field or
// method, an index beyond an array) raise one in the bindings.
inline bool ClearPendingException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// True when array is not null and holds at least count elements. The count
// is 64-bit, so that a product of two jints cannot wrap, and one beyond
// any Java array's length fails.
inline bool HoldsAtLeast(JNIEnv* env, jarray array, int64_t count) {
  return array != nullptr && static_cast<int64_t>(env->GetArrayLength(array)) >= count;
}

// True when both sides are positive and frame holds width × height
// elements. The array's length is read only once the sizes pass.
inline bool HoldsFrame(JNIEnv* env, jarray frame, jint width, jint height) {
  return width > 0 && height > 0 && HoldsAtLeast(env, frame, static_cast<int64_t>(width) * height);
}

// The length of a non-null array, as a size.
inline size_t LengthOf(JNIEnv* env, jarray array) {
  const jsize length = env->GetArrayLength(array);
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// Java's signed bytes as the library's unsigned 8-bit samples.
inline unsigned char* AsSamples(jbyte* bytes) { return reinterpret_cast<unsigned char*>(bytes); }

// How held elements are given back: kReadOnly (JNI_ABORT) drops any change,
// the array was only read; kCommit (mode 0) copies the elements back when
// the JVM handed out a copy, for an array that receives output.
enum class Release : jint { kReadOnly = JNI_ABORT, kCommit = 0 };

// The JNI functions of one primitive array type, so that the scoped access
// and the array creation below are written once for all of them.
template <typename JavaArray>
struct ArrayFunctions;

#define VISTREL_JNI_ARRAY_FUNCTIONS(JavaArray, JavaElement, Type)                             \
  template <>                                                                                 \
  struct ArrayFunctions<JavaArray> {                                                          \
    using Element = JavaElement;                                                              \
    static Element* GetElements(JNIEnv* env, JavaArray array) {                               \
      return env->Get##Type##ArrayElements(array, nullptr);                                   \
    }                                                                                         \
    static void ReleaseElements(JNIEnv* env, JavaArray array, Element* elements, jint mode) { \
      env->Release##Type##ArrayElements(array, elements, mode);                               \
    }                                                                                         \
    static JavaArray New(JNIEnv* env, jsize length) { return env->New##Type##Array(length); } \
    static void GetRegion(JNIEnv* env, JavaArray array, jsize length, Element* values) {      \
      env->Get##Type##ArrayRegion(array, 0, length, values);                                  \
    }                                                                                         \
    static void SetRegion(JNIEnv* env, JavaArray array, jsize length, const Element* values) { \
      env->Set##Type##ArrayRegion(array, 0, length, values);                                  \
    }                                                                                         \
  };

VISTREL_JNI_ARRAY_FUNCTIONS(jbyteArray, jbyte, Byte)
VISTREL_JNI_ARRAY_FUNCTIONS(jintArray, jint, Int)
VISTREL_JNI_ARRAY_FUNCTIONS(jfloatArray, jfloat, Float)

#undef VISTREL_JNI_ARRAY_FUNCTIONS

// The elements of a Java array, pinned (or copied) with
// Get<Type>ArrayElements for the length of one call and released with
// Release<Type>ArrayElements when the object goes, in the mode given at
// construction or kCommit once Commit() was called. A failed pin (ok()
// false) leaves no exception pending and releases nothing.
template <typename JavaArray>
class ScopedArrayElements {
 public:
  using Functions = ArrayFunctions<JavaArray>;
  using Element = typename Functions::Element;

  ScopedArrayElements(JNIEnv* env, JavaArray array, Release release = Release::kReadOnly)
      : env_(env), array_(array), release_(release),
        elements_(Functions::GetElements(env, array)) {
    if (elements_ == nullptr) ClearPendingException(env);
  }
  ~ScopedArrayElements() {
    if (elements_ != nullptr) {
      Functions::ReleaseElements(env_, array_, elements_, static_cast<jint>(release_));
    }
  }
  ScopedArrayElements(const ScopedArrayElements&) = delete;
  ScopedArrayElements& operator=(const ScopedArrayElements&) = delete;

  bool ok() const { return elements_ != nullptr; }
  Element* get() const { return elements_; }
  // The elements are released with kCommit: what was written reaches Java.
  void Commit() { release_ = Release::kCommit; }

 private:
  JNIEnv* env_;
  JavaArray array_;
  Release release_;
  Element* elements_;
};

using ScopedBytes = ScopedArrayElements<jbyteArray>;
using ScopedInts = ScopedArrayElements<jintArray>;
using ScopedFloats = ScopedArrayElements<jfloatArray>;

// A primitive array held in a critical region (GetPrimitiveArrayCritical)
// for one native call, released with the mode given. No JNI call may
// happen while it is held. A failed pin leaves no exception pending.
class ScopedCriticalArray {
 public:
  ScopedCriticalArray(JNIEnv* env, jarray array, Release release)
      : env_(env), array_(array), release_(release),
        elements_(env->GetPrimitiveArrayCritical(array, nullptr)) {
    if (elements_ == nullptr) ClearPendingException(env);
  }
  ~ScopedCriticalArray() {
    if (elements_ != nullptr) {
      env_->ReleasePrimitiveArrayCritical(array_, elements_, static_cast<jint>(release_));
    }
  }
  ScopedCriticalArray(const ScopedCriticalArray&) = delete;
  ScopedCriticalArray& operator=(const ScopedCriticalArray&) = delete;

  bool ok() const { return elements_ != nullptr; }
  void* get() const { return elements_; }

 private:
  JNIEnv* env_;
  jarray array_;
  Release release_;
  void* elements_;
};

// The modified UTF-8 characters of a non-null Java string
// (GetStringUTFChars), zero-terminated, released when the object goes. A
// failed read (ok() false) leaves no exception pending.
class ScopedUtfChars {
 public:
  ScopedUtfChars(JNIEnv* env, jstring text)
      : env_(env), text_(text), chars_(env->GetStringUTFChars(text, nullptr)) {
    if (chars_ == nullptr) ClearPendingException(env);
  }
  ~ScopedUtfChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
  }
  ScopedUtfChars(const ScopedUtfChars&) = delete;
  ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;

  bool ok() const { return chars_ != nullptr; }
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* chars_;
};

// Copies values[0 .. length) into the start of array, which must hold
// them; false, with the exception cleared, when JNI refuses.
template <typename JavaArray>
bool WriteRegion(JNIEnv* env, JavaArray array,
                 const typename ArrayFunctions<JavaArray>::Element* values, jsize length) {
  ArrayFunctions<JavaArray>::SetRegion(env, array, length, values);
  return !ClearPendingException(env);
}

// Copies the first length elements of array into values; false, with the
// exception cleared, when JNI refuses (values then holds nothing usable).
template <typename JavaArray>
bool ReadRegion(JNIEnv* env, JavaArray array, jsize length,
                typename ArrayFunctions<JavaArray>::Element* values) {
  ArrayFunctions<JavaArray>::GetRegion(env, array, length, values);
  return !ClearPendingException(env);
}

// A new Java array holding values[0 .. length), or null, with the exception
// cleared, when it cannot be created. An empty array is made without a
// region copy.
template <typename JavaArray>
JavaArray NewArray(JNIEnv* env, const typename ArrayFunctions<JavaArray>::Element* values,
                   jsize length) {
  JavaArray array = ArrayFunctions<JavaArray>::New(env, length);
  if (array == nullptr) {
    ClearPendingException(env);
    return nullptr;
  }
  if (length > 0) ArrayFunctions<JavaArray>::SetRegion(env, array, length, values);
  return array;
}

}  // namespace jni
}  // namespace vistrel

#endif  // VISTREL_JNI_JNI_SUPPORT_H_
