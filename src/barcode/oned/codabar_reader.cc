#include "barcode/oned/codabar_reader.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "barcode/oned/codabar_tables.h"

namespace quillon {
namespace {

// Wide elements average 1.5 … 4 times the narrow ones.
const float kMinWideRatio = 1.5f;
const float kMaxWideRatio = 4.0f;
// Every element within these fractions of the average of its kind.
const float kMaxElementRatio = 1.7f;
const float kMinWideElementRatio = 0.172f;
const float kMinNarrowElementRatio = 0.129f;

const int kElements = 7;
const int kMinTextLength = 3;

// The character of each word of seven bits (first element highest), '!'
// where none has it.
const char* CharactersByWord() {
  static const std::array<char, 128> table = [] {
    std::array<char, 128> t;
    t.fill('!');
    for (int k = 0; kCodabarCharacterEncodings[k] != 0; ++k) {
      if (t[kCodabarCharacterEncodings[k]] == '!') {
        t[kCodabarCharacterEncodings[k]] = kCodabarAlphabet[k];
      }
    }
    return t;
  }();
  return table.data();
}

int BitCount(int word) {
  int count = 0;
  for (; word != 0; word &= word - 1) ++count;
  return count;
}

bool IsStopCharacter(char c) {
  return c != '\0' && std::strchr(kCodabarStopCharacters, c) != nullptr;
}

}  // namespace

bool CodabarReader::WidthsFit(const int* w, int wide) {
  const int wide_count = BitCount(wide);
  if (wide_count <= 0 || wide_count >= kElements) return false;
  bool is_wide[kElements];
  for (int k = 0; k < kElements; ++k) is_wide[k] = ((wide >> (kElements - 1 - k)) & 1) != 0;
  int narrow_sum = 0;
  int wide_sum = 0;
  for (int k = 0; k < kElements; ++k) {
    if (is_wide[k]) {
      wide_sum += w[k];
    } else {
      narrow_sum += w[k];
    }
  }
  const float narrow_avg = static_cast<float>(narrow_sum) / (kElements - wide_count);
  const float wide_avg = static_cast<float>(wide_sum) / wide_count;
  if (!(wide_avg >= kMinWideRatio * narrow_avg && wide_avg <= kMaxWideRatio * narrow_avg)) {
    return false;
  }
  for (int k = 0; k < kElements; ++k) {
    const float width = static_cast<float>(w[k]);
    if (is_wide[k]) {
      if (width < kMinWideElementRatio * wide_avg || width > kMaxElementRatio * wide_avg) {
        return false;
      }
    } else if (width < kMinNarrowElementRatio * narrow_avg ||
               width > kMaxElementRatio * narrow_avg) {
      return false;
    }
  }
  for (int i = 0; i < kElements; ++i) {
    for (int j = i + 2; j < kElements; j += 2) {
      if (is_wide[i] != is_wide[j]) continue;
      if (!(static_cast<float>(std::abs(w[i] - w[j])) < narrow_avg)) return false;
    }
  }
  return true;
}

char CodabarReader::ClassifyCodabarCharacter(const ImageRow& row, int p) {
  if (p < 0 || static_cast<size_t>(p) + kElements > row.runs.size()) return '!';
  const int* w = row.runs.data() + p;
  // The wide elements are the widest ones down to some width, taken as
  // they grow one distinct width at a time, until there are three or more;
  // only sets of two and then three are tried. The set of the c widest
  // (when no other element is as wide as its narrowest) holds the elements
  // with fewer than c wider ones, so one count of the wider elements of
  // each gives both sets.
  int two = 0;
  int three = 0;
  for (int k = 0; k < kElements; ++k) {
    int wider = 0;
    for (int j = 0; j < kElements; ++j) wider += w[j] > w[k] ? 1 : 0;
    const int bit = 1 << (kElements - 1 - k);
    if (wider <= 1) two |= bit;
    if (wider <= 2) three |= bit;
  }
  const char* characters = CharactersByWord();
  if (BitCount(two) == 2) {
    const char c = characters[two];
    if (c != '!' && WidthsFit(w, two)) return c;
  }
  if (BitCount(three) == 3) {
    const char c = characters[three];
    if (c != '!' && WidthsFit(w, three)) return c;
  }
  return '!';
}

void CodabarReader::DecodeRow(const ImageRow& row, Result* result) {
  Decode(row, false, result);
}

void CodabarReader::DecodeAtFirstBar(const ImageRow& row, Result* result) {
  Decode(row, true, result);
}

void CodabarReader::Decode(const ImageRow& row, bool first_bar_only, Result* result) {
  result->Clear();
  const std::vector<int>& runs = row.runs;
  const std::vector<int>& starts = row.starts;
  const int n = static_cast<int>(runs.size());

  // The start: the first character behind a white run at least half as wide
  // as itself with its gap. A character other than A … D (a start character
  // blurred into another) needs white at least as wide as itself with its
  // gap, also at the beginning of the line: behind a narrower gap, or where
  // the line begins inside the symbol, it is more likely a data character of
  // a symbol whose left part is lost (cut off by the edge of the view, washed
  // out by glare), which would be read as its right-hand characters alone.
  int i = 1;
  for (;; i += 2) {
    if (i + 38 >= n) return;
    const int width = starts[i + 7] + runs[i + 7] - starts[i];
    if (i == 1 || runs[i - 1] >= width / 2) {
      const char c = ClassifyCodabarCharacter(row, i);
      if (c != '!' && (IsStopCharacter(c) || runs[i - 1] >= width)) break;
    }
    if (first_bar_only) return;
  }

  // Seven elements and a gap per character, up to the first stop character.
  std::string text;
  int j = i + 8;
  for (;; j += 8) {
    if (j + 7 >= n) return;
    const char c = ClassifyCodabarCharacter(row, j);
    if (c == '!') return;
    if (IsStopCharacter(c)) break;
    text.push_back(c);
  }

  // Unless the stop character ends the row, the white run after it must be
  // at least twice as wide as the stop character with the gap before it.
  if (j + 7 < n - 1 && starts[j + 6] + runs[j + 6] - starts[j - 1] > runs[j + 7] / 2) return;
  if (static_cast<int>(text.size()) < kMinTextLength) return;
  UpdateResult(text, CODABAR, i + 8, j + 7, row, result);
}

}  // namespace quillon
