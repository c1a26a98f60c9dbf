/*
 * Turns two raw readings of the format word into an error-correction level and a mask pattern.
 * Decode passes both readings to DecodeInternal, which searches kFormatInformation and hands the
 * chosen data bits to Initialize. The fields change only on success.
 */
#include "barcode/qrcode/format_information.h"

#include "barcode/qrcode/qr_version_tables.h"

namespace quillon {
namespace qrcode {

namespace {
const int kFormatMask = 0x5412;
const int kMaxCorrectableBits = 3;
}  // namespace

FormatInformation::FormatInformation() : ecLevel(0), ecBits(0), ecLetter(0), maskPattern(0) {}

// Data 13 is binary 01101: the low bits give mask 5 and the high bits 01 give level L.
void FormatInformation::Initialize(int formatData) {
  maskPattern = static_cast<unsigned char>(formatData & 7);
  ecBits = (formatData >> 3) & 3;
  switch (ecBits) {
    case 1: ecLevel = 0; ecLetter = 'L'; break;
    case 0: ecLevel = 1; ecLetter = 'M'; break;
    case 3: ecLevel = 2; ecLetter = 'Q'; break;
    default: ecLevel = 3; ecLetter = 'H'; break;
  }
}

int FormatInformation::NumBitsDiffering(int a, int b) {
  unsigned int v = static_cast<unsigned int>(a ^ b);
  int count = 0;
  while (v != 0) {
    // Clears the lowest set bit, so the loop runs once per differing bit.
    v &= v - 1;
    ++count;
  }
  return count;
}

bool FormatInformation::DecodeInternal(int word1, int word2) {
  int bestDifference = 32;
  int bestData = 0;
  for (int i = 0; kFormatInformation[i][0] != 0; ++i) {
    const int word = kFormatInformation[i][0];
    const int data = kFormatInformation[i][1];
    if (word == word1 || word == word2) {
      Initialize(data);
      return true;
    }
    int difference = NumBitsDiffering(word1, word);
    // On a tie the earlier table entry stays.
    if (difference < bestDifference) {
      bestDifference = difference;
      bestData = data;
    }
    if (word1 != word2) {
      difference = NumBitsDiffering(word2, word);
      if (difference < bestDifference) {
        bestDifference = difference;
        bestData = data;
      }
    }
  }
  if (bestDifference <= kMaxCorrectableBits) {
    Initialize(bestData);
    return true;
  }
  return false;
}

bool FormatInformation::Decode(int word1, int word2) {
  if (DecodeInternal(word1, word2)) return true;
  // Reached only if the plain readings match nothing within three bits.
  return DecodeInternal(word1 ^ kFormatMask, word2 ^ kFormatMask);
}

}  // namespace qrcode
}  // namespace quillon
