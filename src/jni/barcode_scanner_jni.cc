// JNI binding of com.quarnel.android.vistrel.camera.BarcodeScanner: pins the
// luminance plane and runs the recognizer; quillonDetect stores a newly seen
// text in the Barcode object's info field, scan returns the whole result as a
// ScanResult.
#include <jni.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "barcode/quillon.h"
#include "barcode/result.h"
#include "jni/modified_utf8.h"
#include "jni/scan_output.h"

namespace {

constexpr char kBarcodeClass[] = "com/quarnel/android/vistrel/Barcode";
constexpr char kInfoField[] = "info";
constexpr char kStringSignature[] = "Ljava/lang/String;";
constexpr char kScanResultClass[] = "com/quarnel/android/vistrel/camera/ScanResult";
constexpr char kScanResultConstructor[] = "(Ljava/lang/String;Ljava/lang/String;[F)V";
static_assert(std::is_same<jfloat, float>::value, "points are copied as Java floats");

// True when an exception is pending; clears it so that none reaches the
// caller. Only JNI's own failures (out of memory, missing class or field)
// raise one here.
bool ClearedException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// True when frame is an array of at least width × height bytes, both sizes
// positive.
bool FrameFits(JNIEnv* env, jbyteArray frame, jint width, jint height) {
  if (frame == nullptr || width <= 0 || height <= 0) return false;
  // 64-bit product: width × height cannot wrap, and a frame larger than any
  // Java array is rejected here.
  const int64_t needed = static_cast<int64_t>(width) * height;
  return static_cast<int64_t>(env->GetArrayLength(frame)) >= needed;
}

// Recognizes a frame that FrameFits; result is left cleared (empty text)
// when nothing was found or the frame could not be pinned.
void RecognizeFrame(JNIEnv* env, jbyteArray frame, jint width, jint height,
                    quillon::Result* result) {
  result->Clear();
  jbyte* bytes = env->GetByteArrayElements(frame, nullptr);
  if (bytes == nullptr) {
    ClearedException(env);
    return;
  }
  quillon::Quillon::Recognize(width, height, reinterpret_cast<unsigned char*>(bytes), result);
  // The frame is only read: nothing is copied back.
  env->ReleaseByteArrayElements(frame, bytes, JNI_ABORT);
}

// True when the Java string holds exactly these modified UTF-8 bytes.
// Sets *failed when the characters could not be read.
bool SameText(JNIEnv* env, jstring old_text, const std::string& text, bool* failed) {
  *failed = false;
  const jsize old_length = env->GetStringUTFLength(old_text);
  const char* old_chars = env->GetStringUTFChars(old_text, nullptr);
  if (old_chars == nullptr) {
    ClearedException(env);
    *failed = true;
    return false;
  }
  const bool same = static_cast<size_t>(old_length) == text.size() &&
                    std::memcmp(old_chars, text.data(), text.size()) == 0;
  env->ReleaseStringUTFChars(old_text, old_chars);
  return same;
}

// Stores text in barcode.info unless it already holds the same text.
// Returns true exactly when the field was replaced.
bool StoreIfNew(JNIEnv* env, jobject barcode, const std::string& text) {
  jclass barcode_class = env->FindClass(kBarcodeClass);
  if (barcode_class == nullptr) {
    ClearedException(env);
    return false;
  }
  jfieldID info_field = env->GetFieldID(barcode_class, kInfoField, kStringSignature);
  env->DeleteLocalRef(barcode_class);
  if (info_field == nullptr) {
    ClearedException(env);
    return false;
  }

  jstring old_text = static_cast<jstring>(env->GetObjectField(barcode, info_field));
  // A null info means no text has been reported yet: any text is new.
  if (old_text != nullptr) {
    bool failed = false;
    const bool same = SameText(env, old_text, text, &failed);
    env->DeleteLocalRef(old_text);
    if (same || failed) return false;
  }

  jstring new_text = env->NewStringUTF(text.c_str());
  if (new_text == nullptr) {
    ClearedException(env);
    return false;
  }
  env->SetObjectField(barcode, info_field, new_text);
  env->DeleteLocalRef(new_text);
  return true;
}

// A new ScanResult(format, text, points), or null when one of the JNI calls
// fails (out of memory, class or constructor missing, the constructor
// throwing). No JNI call follows a failed one but clearing and deleting.
jobject NewScanResult(JNIEnv* env, const vistrel::jni::ScanOutput& out) {
  jclass result_class = env->FindClass(kScanResultClass);
  if (result_class == nullptr) {
    ClearedException(env);
    return nullptr;
  }
  const jsize count = static_cast<jsize>(out.points.size());
  jobject result = nullptr;
  jstring format = nullptr;
  jstring text = nullptr;
  jfloatArray points = nullptr;
  jmethodID constructor = env->GetMethodID(result_class, "<init>", kScanResultConstructor);
  if (constructor != nullptr && (format = env->NewStringUTF(out.format.c_str())) != nullptr &&
      (text = env->NewStringUTF(out.text.c_str())) != nullptr &&
      (points = env->NewFloatArray(count)) != nullptr) {
    env->SetFloatArrayRegion(points, 0, count, out.points.data());
    result = env->NewObject(result_class, constructor, format, text, points);
  }
  if (ClearedException(env)) {
    if (result != nullptr) env->DeleteLocalRef(result);
    result = nullptr;
  }
  if (points != nullptr) env->DeleteLocalRef(points);
  if (text != nullptr) env->DeleteLocalRef(text);
  if (format != nullptr) env->DeleteLocalRef(format);
  env->DeleteLocalRef(result_class);
  return result;
}

}  // namespace

// Returns true when the frame holds a barcode whose text differs from
// barcode.info, after storing that text there. A frame without a barcode
// returns false and leaves barcode untouched, as does bad input: a null or
// too short frame, a non-positive size, or a null barcode.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_quarnel_android_vistrel_camera_BarcodeScanner_quillonDetect(
    JNIEnv* env, jclass /*scanner*/, jbyteArray frame, jint width, jint height,
    jobject barcode) {
  if (barcode == nullptr || !FrameFits(env, frame, width, height)) return JNI_FALSE;

  quillon::Result result;
  RecognizeFrame(env, frame, width, height, &result);
  if (result.text.empty()) return JNI_FALSE;
  // Compared and stored in the form NewStringUTF takes and
  // GetStringUTFChars gives back.
  return StoreIfNew(env, barcode, vistrel::jni::ToModifiedUtf8(result.text)) ? JNI_TRUE
                                                                              : JNI_FALSE;
}

// Returns a ScanResult with the format, text and points of the symbol in the
// frame, or null when there is none. Bad input gives null too: a null or too
// short frame, or a non-positive size.
extern "C" JNIEXPORT jobject JNICALL
Java_com_quarnel_android_vistrel_camera_BarcodeScanner_scan(
    JNIEnv* env, jclass /*scanner*/, jbyteArray frame, jint width, jint height) {
  if (!FrameFits(env, frame, width, height)) return nullptr;
  quillon::Result result;
  RecognizeFrame(env, frame, width, height, &result);
  const vistrel::jni::ScanOutput out = vistrel::jni::MakeScanOutput(result);
  if (!out.found) return nullptr;
  return NewScanResult(env, out);
}
