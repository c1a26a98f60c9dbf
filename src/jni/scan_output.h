// What BarcodeScanner.scan hands to Java for one recognition, made from the
// recognizer's Result. Plain C++ with no JNI dependency, so it can be tested
// without a JVM.
#ifndef VISTREL_JNI_SCAN_OUTPUT_H_
#define VISTREL_JNI_SCAN_OUTPUT_H_

#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/result.h"
#include "jni/modified_utf8.h"

namespace vistrel {
namespace jni {

struct ScanOutput {
  // A symbol was found: a non-empty text of a known format. When false the
  // other fields are empty.
  bool found = false;
  // The BarcodeFormat enumerator's name ("EAN_13", "QR_CODE", ...), which
  // the Java enum BarcodeFormat mirrors.
  std::string format;
  // The text in modified UTF-8, for NewStringUTF, as quillonDetect stores it.
  std::string text;
  // The result's points in the recognizer's order, x then y for each.
  std::vector<float> points;
};

inline ScanOutput MakeScanOutput(const quillon::Result& result) {
  ScanOutput out;
  const char* name = quillon::BarcodeFormatName(result.format);
  if (result.text.empty() || std::strcmp(name, "UNKNOWN") == 0) return out;
  out.found = true;
  out.format = name;
  out.text = ToModifiedUtf8(result.text);
  out.points.reserve(2 * result.points.size());
  for (const quillon::ResultPoint& p : result.points) {
    out.points.push_back(p.x);
    out.points.push_back(p.y);
  }
  return out;
}

}  // namespace jni
}  // namespace vistrel

#endif  // VISTREL_JNI_SCAN_OUTPUT_H_
