// JNI binding of com.quarnel.android.vistrel.camera.BarcodeScanner: pins the
// luminance plane and runs the recognizer; quillonDetect stores a newly seen
// text in the Barcode object's info field, scan returns the whole result as a
// ScanResult.
#include <jni.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "barcode/quillon.h"
#include "barcode/result.h"
#include "jni/jni_support.h"
#include "jni/modified_utf8.h"
#include "jni/scan_output.h"

namespace {

using vistrel::jni::ClearPendingException;

constexpr char kBarcodeClass[] = "com/quarnel/android/vistrel/Barcode";
constexpr char kInfoField[] = "info";
constexpr char kStringSignature[] = "Ljava/lang/String;";
constexpr char kScanResultClass[] = "com/quarnel/android/vistrel/camera/ScanResult";
constexpr char kScanResultConstructor[] = "(Ljava/lang/String;Ljava/lang/String;[F)V";
static_assert(std::is_same<jfloat, float>::value, "points are copied as Java floats");

// Recognizes a frame that HoldsFrame; result is left cleared (empty text)
// when nothing was found or the frame could not be pinned.
void RecognizeFrame(JNIEnv* env, jbyteArray frame, jint width, jint height,
                    quillon::Result* result) {
  result->Clear();
  // The frame is only read: nothing is copied back.
  const vistrel::jni::ScopedBytes bytes(env, frame);
  if (!bytes.ok()) return;
  quillon::Quillon::Recognize(width, height, vistrel::jni::AsSamples(bytes.get()),
                              result);
}

// True when the Java string holds exactly these modified UTF-8 bytes.
// Sets *failed when the characters could not be read.
bool SameText(JNIEnv* env, jstring old_text, const std::string& text, bool* failed) {
  const jsize old_length = env->GetStringUTFLength(old_text);
  const vistrel::jni::ScopedUtfChars old_chars(env, old_text);
  *failed = !old_chars.ok();
  return old_chars.ok() && static_cast<size_t>(old_length) == text.size() &&
         std::memcmp(old_chars.get(), text.data(), text.size()) == 0;
}

// Stores text in barcode.info unless it already holds the same text.
// Returns true exactly when the field was replaced.
bool StoreIfNew(JNIEnv* env, jobject barcode, const std::string& text) {
  jclass barcode_class = env->FindClass(kBarcodeClass);
  if (barcode_class == nullptr) {
    ClearPendingException(env);
    return false;
  }
  jfieldID info_field = env->GetFieldID(barcode_class, kInfoField, kStringSignature);
  env->DeleteLocalRef(barcode_class);
  if (info_field == nullptr) {
    ClearPendingException(env);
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
    ClearPendingException(env);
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
    ClearPendingException(env);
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
      (points = vistrel::jni::NewArray<jfloatArray>(env, out.points.data(), count)) != nullptr) {
    result = env->NewObject(result_class, constructor, format, text, points);
  }
  if (ClearPendingException(env)) {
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
  if (barcode == nullptr || !vistrel::jni::HoldsFrame(env, frame, width, height)) return JNI_FALSE;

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
  if (!vistrel::jni::HoldsFrame(env, frame, width, height)) return nullptr;
  quillon::Result result;
  RecognizeFrame(env, frame, width, height, &result);
  const vistrel::jni::ScanOutput out = vistrel::jni::MakeScanOutput(result);
  if (!out.found) return nullptr;
  return NewScanResult(env, out);
}
