// JNI binding of com.quarnel.android.vistrel.camera.BarcodeScanner: pins the
// luminance plane, runs the recognizer, and stores a newly seen text in the
// Barcode object's info field.
#include <jni.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "barcode/quillon.h"
#include "barcode/result.h"
#include "jni/modified_utf8.h"

namespace {

constexpr char kBarcodeClass[] = "com/quarnel/android/vistrel/Barcode";
constexpr char kInfoField[] = "info";
constexpr char kStringSignature[] = "Ljava/lang/String;";

// True when an exception is pending; clears it so that none reaches the
// caller. Only JNI's own failures (out of memory, missing class or field)
// raise one here.
bool ClearedException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

// Recognizes the frame; an empty text when nothing was found or the frame
// could not be pinned.
std::string RecognizeFrame(JNIEnv* env, jbyteArray frame, jint width, jint height) {
  jbyte* bytes = env->GetByteArrayElements(frame, nullptr);
  if (bytes == nullptr) {
    ClearedException(env);
    return std::string();
  }
  quillon::Result result;
  quillon::Quillon::Recognize(width, height, reinterpret_cast<unsigned char*>(bytes), &result);
  // The frame is only read: nothing is copied back.
  env->ReleaseByteArrayElements(frame, bytes, JNI_ABORT);
  return result.text;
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

}  // namespace

// Returns true when the frame holds a barcode whose text differs from
// barcode.info, after storing that text there. A frame without a barcode
// returns false and leaves barcode untouched, as does bad input: a null or
// too short frame, a non-positive size, or a null barcode.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_quarnel_android_vistrel_camera_BarcodeScanner_quillonDetect(
    JNIEnv* env, jclass /*scanner*/, jbyteArray frame, jint width, jint height,
    jobject barcode) {
  if (frame == nullptr || barcode == nullptr || width <= 0 || height <= 0) return JNI_FALSE;
  // 64-bit product: width × height cannot wrap, and a frame larger than any
  // Java array is rejected here.
  const int64_t needed = static_cast<int64_t>(width) * height;
  if (static_cast<int64_t>(env->GetArrayLength(frame)) < needed) return JNI_FALSE;

  const std::string text = RecognizeFrame(env, frame, width, height);
  if (text.empty()) return JNI_FALSE;
  // Compared and stored in the form NewStringUTF takes and
  // GetStringUTFChars gives back.
  return StoreIfNew(env, barcode, vistrel::jni::ToModifiedUtf8(text)) ? JNI_TRUE : JNI_FALSE;
}
