// Turning decoded bytes into text that JNI's NewStringUTF accepts.
// Plain C++ with no JNI dependency, so it can be tested without a JVM.
#ifndef VISTREL_JNI_MODIFIED_UTF8_H_
#define VISTREL_JNI_MODIFIED_UTF8_H_

#include <cstdint>
#include <string>

namespace vistrel {
namespace jni {

// Returns bytes that are valid modified UTF-8 with no zero byte, so that they
// can be handed to NewStringUTF and compared byte for byte with what
// GetStringUTFChars returns:
// - ASCII 0x01..0x7F and well-formed 2- and 3-byte UTF-8 sequences (also
//   encoded surrogates, which modified UTF-8 uses) are kept;
// - a zero byte (U+0000) becomes C0 80, modified UTF-8's form of it;
// - a well-formed 4-byte sequence (a supplementary character) becomes its
//   surrogate pair, each half as a 3-byte sequence, which is how modified
//   UTF-8 writes such a character;
// - every other byte — a stray continuation byte, an overlong form, a lead
//   byte of a truncated or malformed sequence, 0xF5..0xFF — is replaced by
//   U+FFFD, and decoding resumes at the next byte.
// UTF-8 input without zero bytes or supplementary characters comes back
// unchanged.
inline std::string ToModifiedUtf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  const size_t n = in.size();
  auto byte = [&](size_t i) { return static_cast<uint8_t>(in[i]); };
  auto cont = [&](size_t i) { return i < n && (byte(i) & 0xC0) == 0x80; };
  auto put3 = [&](uint32_t c) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  };
  size_t i = 0;
  while (i < n) {
    const uint8_t b = byte(i);
    if (b >= 0x01 && b <= 0x7F) {
      out.push_back(static_cast<char>(b));
      i += 1;
    } else if (b == 0) {
      out.push_back(static_cast<char>(0xC0));
      out.push_back(static_cast<char>(0x80));
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      out.append(in, i, 2);
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2) &&
               (b != 0xE0 || byte(i + 1) >= 0xA0)) {
      out.append(in, i, 3);
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3) &&
               (b != 0xF0 || byte(i + 1) >= 0x90) && (b != 0xF4 || byte(i + 1) <= 0x8F)) {
      const uint32_t c = (static_cast<uint32_t>(b & 0x07) << 18) |
                         (static_cast<uint32_t>(byte(i + 1) & 0x3F) << 12) |
                         (static_cast<uint32_t>(byte(i + 2) & 0x3F) << 6) |
                         static_cast<uint32_t>(byte(i + 3) & 0x3F);
      const uint32_t v = c - 0x10000;
      put3(0xD800 | (v >> 10));
      put3(0xDC00 | (v & 0x3FF));
      i += 4;
    } else {
      put3(0xFFFD);
      i += 1;
    }
  }
  return out;
}

// True if bytes are what NewStringUTF accepts: modified UTF-8 with no zero
// byte (NUL as C0 80, no 4-byte sequences; surrogate halves as 3-byte
// sequences are allowed).
inline bool IsModifiedUtf8(const std::string& in) {
  const size_t n = in.size();
  auto byte = [&](size_t i) { return static_cast<uint8_t>(in[i]); };
  auto cont = [&](size_t i) { return i < n && (byte(i) & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < n) {
    const uint8_t b = byte(i);
    if (b >= 0x01 && b <= 0x7F) {
      i += 1;
    } else if (b == 0xC0 && i + 1 < n && byte(i + 1) == 0x80) {
      i += 2;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2) &&
               (b != 0xE0 || byte(i + 1) >= 0xA0)) {
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace jni
}  // namespace vistrel

#endif  // VISTREL_JNI_MODIFIED_UTF8_H_
