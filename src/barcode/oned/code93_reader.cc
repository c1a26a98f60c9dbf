#include "barcode/oned/code93_reader.h"

#include <cstring>

#include "barcode/oned/code93_tables.h"

namespace quillon {
namespace {

const int kMinLength = 4;  // at least two data characters and C and K
const int kAlphabetSize = 47;  // characters a check may stand for: all but '*'

// The table index of a pattern, or -1.
int IndexOfPattern(int word) {
  for (int i = 0; kCode93Patterns[i] != 0; ++i) {
    if (kCode93Patterns[i] == word) return i;
  }
  return -1;
}

int IndexOfCharacter(char c) {
  const char* hit = std::strchr(kCode93Alphabet, c);
  return hit != nullptr && c != '\0' ? static_cast<int>(hit - kCode93Alphabet) : -1;
}

// Resolves the shift pairs of full ASCII: a ($), b (%), c (/), d (+)
// followed by a letter. False on a pair outside the table or a shift
// character at the end.
bool ExpandFullAscii(const std::string& encoded, std::string* decoded) {
  decoded->clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char shift = encoded[i];
    if (shift < 'a' || shift > 'd') {
      decoded->push_back(shift);
      continue;
    }
    if (i + 1 >= encoded.size()) return false;
    const char c = encoded[++i];
    int out = -1;
    switch (shift) {
      case 'd':  // (+): lower case letters
        if (c >= 'A' && c <= 'Z') out = c + 32;
        break;
      case 'a':  // ($): control codes 1-26
        if (c >= 'A' && c <= 'Z') out = c - 64;
        break;
      case 'b':  // (%): the remaining controls and punctuation
        if (c >= 'A' && c <= 'E') {
          out = c - 38;  // ESC FS GS RS US
        } else if (c >= 'F' && c <= 'J') {
          out = c - 11;  // ; < = > ?
        } else if (c >= 'K' && c <= 'O') {
          out = c + 16;  // [ \ ] ^ _
        } else if (c >= 'P' && c <= 'T') {
          out = c + 43;  // { | } ~ DEL
        } else if (c == 'U') {
          out = 0;
        } else if (c == 'V') {
          out = '@';
        } else if (c == 'W') {
          out = '`';
        }
        break;
      case 'c':  // (/): punctuation
        if (c >= 'A' && c <= 'O') {
          out = c - 32;  // ! " # $ % & ' ( ) * + , - . /
        } else if (c == 'Z') {
          out = ':';
        }
        break;
    }
    if (out < 0) return false;
    decoded->push_back(static_cast<char>(out));
  }
  return true;
}

}  // namespace

int Code93Reader::ModulePattern(const ImageRow& row, int p) {
  const int n = static_cast<int>(row.runs.size());
  if (p < 0 || p + 5 >= n) return -1;
  const int* w = row.runs.data() + p;
  int sum = 0;
  for (int k = 0; k < 6; ++k) sum += w[k];
  if (sum <= 0) return -1;
  int word = 0;
  for (int k = 0; k < 6; ++k) {
    // Nearest whole number of modules, 9 * w / sum, in 1/256 module.
    const int scaled = (w[k] * 2304) / sum;
    int modules = scaled >> 8;
    if ((scaled & 255) >= 128) ++modules;
    if (modules < 1 || modules > 4) return -1;
    for (int m = 0; m < modules; ++m) word = (word << 1) | (k % 2 == 0 ? 1 : 0);
  }
  return word;
}

bool Code93Reader::IsStartStop(const ImageRow& row, int p) {
  const int n = static_cast<int>(row.runs.size());
  if (p < 0 || p + 5 >= n) return false;
  const int* w = row.runs.data() + p;
  long long sum = 0;
  for (int k = 0; k < 6; ++k) sum += w[k];
  if (sum <= 0) return false;
  // ModulePattern rounds s = floor(2304 w / sum) to whole modules: one
  // module is 128 <= s < 384, four are 896 <= s < 1152; floor(x) >= a and
  // floor(x) < b for whole a, b are x >= a and x < b.
  auto modules_are = [sum](int width, int low, int high) {
    const long long scaled = 2304LL * width;
    return scaled >= low * sum && scaled < high * sum;
  };
  if (!modules_are(w[4], 896, 1152)) return false;
  for (int k : {0, 1, 2, 3, 5}) {
    if (!modules_are(w[k], 128, 384)) return false;
  }
  return true;
}

bool Code93Reader::CheckCharacterMatches(const std::string& text, int position, int maxWeight) {
  if (position < 0 || position >= static_cast<int>(text.size())) return false;
  int weight = 1;
  int total = 0;
  for (int i = position - 1; i >= 0; --i) {
    const int index = IndexOfCharacter(text[i]);
    if (index < 0) return false;
    total += index * weight;
    if (++weight > maxWeight) weight = 1;
  }
  return text[position] == kCode93Alphabet[total % kAlphabetSize];
}

void Code93Reader::DecodeRow(const ImageRow& row, Result* result) {
  result->Clear();
  const int n = static_cast<int>(row.runs.size());

  int p = 1;
  bool found = false;
  for (; p + 35 < n; p += 2) {
    if (IsStartStop(row, p)) {
      found = true;
      break;
    }
  }
  if (!found) return;

  std::string text;
  int q = p + 6;
  for (;;) {
    if (q + 5 >= n) return;
    const int index = IndexOfPattern(ModulePattern(row, q));
    if (index < 0) return;
    const char c = kCode93Alphabet[index];
    text.push_back(c);
    q += 6;
    if (c == '*') break;
  }
  text.pop_back();

  // q is now the stop character's termination bar.
  const int length = static_cast<int>(text.size());
  if (q >= n || length < kMinLength) return;
  if (!CheckCharacterMatches(text, length - 2, 20)) return;
  if (!CheckCharacterMatches(text, length - 1, 15)) return;
  text.resize(length - 2);

  std::string decoded;
  if (!ExpandFullAscii(text, &decoded)) return;
  UpdateResult(decoded, CODE_93, p, q, row, result);
}

}  // namespace quillon
