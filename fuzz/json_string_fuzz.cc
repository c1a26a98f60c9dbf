// The tool's JSON strings from any bytes: always one valid JSON string of
// valid UTF-8, and, for bytes that are valid UTF-8 already, one that reads
// back as those very bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "vistrel/json_writer.h"

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 (Unicode's table
// of well-formed byte sequences, written out).
size_t SequenceAt(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = byte(i);
  const size_t left = s.size() - i;
  const auto cont = [&](size_t k, unsigned lo, unsigned hi) {
    return k < s.size() && byte(k) >= lo && byte(k) <= hi;
  };
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return left >= 2 && cont(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return cont(i + 1, lo, hi) && cont(i + 2, 0x80, 0xBF) && cont(i + 3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a JSON string stands for, or false when it is no JSON string.
// The writer escapes control bytes only, so \u escapes stay below 0x80.
bool ReadJsonString(const std::string& json, std::string* bytes) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return false;
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(json[i]);
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') {
      bytes->push_back(static_cast<char>(c));
      continue;
    }
    if (++i + 1 >= json.size()) return false;
    switch (json[i]) {
      case '"': bytes->push_back('"'); break;
      case '\\': bytes->push_back('\\'); break;
      case '/': bytes->push_back('/'); break;
      case 'b': bytes->push_back('\b'); break;
      case 'f': bytes->push_back('\f'); break;
      case 'n': bytes->push_back('\n'); break;
      case 'r': bytes->push_back('\r'); break;
      case 't': bytes->push_back('\t'); break;
      case 'u': {
        if (i + 5 >= json.size()) return false;
        int value = 0;
        for (int k = 1; k <= 4; ++k) {
          const int h = HexValue(json[i + k]);
          if (h < 0) return false;
          value = value * 16 + h;
        }
        if (value >= 0x80) return false;
        bytes->push_back(static_cast<char>(value));
        i += 4;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string json = vistrel::tool::JsonString(input);
  FUZZ_CHECK(ValidUtf8(json));
  std::string back;
  FUZZ_CHECK(ReadJsonString(json, &back));
  if (ValidUtf8(input)) FUZZ_CHECK(back == input);
  return 0;
}
