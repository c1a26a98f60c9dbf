/*
 * Reads the codewords as a bit stream of segments, each opened by a 4-bit mode, and builds up the
 * symbol's text. Digits, alphanumerics, two-byte characters and bytes under an ECI are appended as
 * they are read. Bytes without an ECI are set aside, because their encoding depends on whether
 * Kanji or an ECI turns up anywhere in the symbol, and are inserted at the end. The mode loop
 * carries the FNC1 and ECI settings from one segment to later ones. The result is written after
 * all checks have passed.
 */
#include "barcode/qrcode/decoded_bit_stream_parser.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "barcode/common/bit_source.h"
#include "barcode/common/encodings.h"

namespace quillon {
namespace qrcode {

namespace {

const char kAlphanumeric[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
const int kAlphanumericCount = 45;
const char kGroupSeparator = 0x1D;

enum Mode {
  kTerminator = 0,
  kNumeric = 1,
  kAlphanumericMode = 2,
  kStructuredAppend = 3,
  kByte = 4,
  kFnc1First = 5,
  kEci = 7,
  kKanji = 8,
  kFnc1Second = 9,
  kHanzi = 13,
};

// Width of the character count of a mode; column 0, 1, 2 for versions
// 1-9, 10-26, 27-40.
int CountBits(int mode, int column) {
  static const int kNumericBits[3] = {10, 12, 14};
  static const int kAlphanumericBits[3] = {9, 11, 13};
  static const int kByteBits[3] = {8, 16, 16};
  static const int kKanjiBits[3] = {8, 10, 12};
  switch (mode) {
    case kNumeric: return kNumericBits[column];
    case kAlphanumericMode: return kAlphanumericBits[column];
    case kByte: return kByteBits[column];
    case kKanji:
    case kHanzi: return kKanjiBits[column];
    default: return 0;
  }
}

// The character count; 0 for a mode without one.
int ReadCount(const BitSource& source, int mode, int column) {
  const int bits = CountBits(mode, column);
  return bits > 0 ? source.Read(bits) : 0;
}

// The checks here rely on available dropping below zero once a read has gone past the end.
bool Exhausted(const BitSource& source) { return source.available < 0; }

bool DecodeNumeric(const BitSource& source, int count, std::string* text) {
  while (count >= 3) {
    const int v = source.Read(10);
    // Testing inside the loop stops a large count from running on after the data ends. The shorter
    // reads below are not tested here, since Decode makes the same test after its loop.
    if (Exhausted(source)) return false;
    if (v > 999) return false;
    // Three digits share 10 bits, and leading zeros must survive: v = 45 gives 0, 4, 5.
    text->push_back(static_cast<char>('0' + v / 100));
    text->push_back(static_cast<char>('0' + (v / 10) % 10));
    text->push_back(static_cast<char>('0' + v % 10));
    count -= 3;
  }
  if (count == 2) {
    const int v = source.Read(7);
    if (v > 99) return false;
    text->push_back(static_cast<char>('0' + v / 10));
    text->push_back(static_cast<char>('0' + v % 10));
  } else if (count == 1) {
    const int v = source.Read(4);
    if (v > 9) return false;
    text->push_back(static_cast<char>('0' + v));
  }
  return true;
}

bool DecodeAlphanumeric(const BitSource& source, int count, bool fnc1, std::string* text) {
  const size_t start = text->size();
  while (count >= 2) {
    const int v = source.Read(11);
    if (Exhausted(source)) return false;
    // A pair is stored as first * 45 + second: v = 462 gives 10 and 12, the characters A and C.
    // Eleven bits reach 2047, so values from 2025 up would index past the table and are refused.
    const int first = v / kAlphanumericCount;
    if (first >= kAlphanumericCount) return false;
    text->push_back(kAlphanumeric[first]);
    text->push_back(kAlphanumeric[v % kAlphanumericCount]);
    count -= 2;
  }
  if (count == 1) {
    const int v = source.Read(6);
    if (v >= kAlphanumericCount) return false;
    text->push_back(kAlphanumeric[v]);
  }
  // Under FNC1 a doubled percent sign means a literal one and a single one means the separator:
  // A%%B%C becomes A%B, separator, C. Starting at start leaves the text of earlier segments alone.
  // Erasing the second sign keeps it from being taken for a separator on the next pass.
  if (fnc1) {
    for (size_t i = start; i < text->size(); ++i) {
      if ((*text)[i] != '%') continue;
      if (i + 1 < text->size() && (*text)[i + 1] == '%') {
        text->erase(i + 1, 1);
      } else {
        (*text)[i] = kGroupSeparator;
      }
    }
  }
  return true;
}

// Two-byte characters of 13 bits each (Kanji and GB2312 segments).
bool DecodeDoubleByte(const BitSource& source, int count, int divisor, int lowLimit,
                      int lowOffset, int highOffset, std::string* bytes) {
  bytes->reserve(static_cast<size_t>(count) * 2);
  for (int i = 0; i < count; ++i) {
    const int v = source.Read(13);
    if (Exhausted(source)) return false;
    // The quotient becomes the high byte and the remainder the low byte, then an offset moves the
    // pair into its code range. With the Kanji parameters, v = 200 gives 0x0108 + 0x8140 = 0x8248,
    // and v = 5952 gives 0x1F00 + 0xC140 = 0xE040.
    int w = ((v / divisor) << 8) | (v % divisor);
    w += w < lowLimit ? lowOffset : highOffset;
    bytes->push_back(static_cast<char>((w >> 8) & 0xFF));
    bytes->push_back(static_cast<char>(w & 0xFF));
  }
  return true;
}

// A byte segment read without an ECI, converted once the whole symbol is
// known: it goes into the text at `at`.
struct PendingBytes {
  // Byte offset into the text without any pending bytes, so neighbouring byte segments share one
  // value.
  size_t at;
  std::string bytes;
};

// Text for a byte segment without an ECI. A symbol that also holds Kanji
// segments was written by a Shift JIS encoder, whose byte segments carry the
// rest of its text (one-byte katakana, for one) in Shift JIS too; otherwise,
// and where the bytes are no Shift JIS, the default reading applies.
std::string DefaultByteText(const std::string& bytes, bool shiftJisSymbol) {
  if (shiftJisSymbol) {
    const std::string text = Encodings::Decode(bytes, kEncodingShiftJisMode);
    // These three bytes are U+FFFD in UTF-8, the replacement character, taken as the sign that the
    // bytes did not decode as Shift JIS.
    if (text.find("\xEF\xBF\xBD") == std::string::npos) return text;
  }
  return Encodings::ConvertToUTF8(bytes);
}

}  // namespace

bool DecodedBitStreamParser::Decode(const std::vector<unsigned char>& bytes,
                                    const Version& version, Result* result) {
  if (result == nullptr) return false;
  const BitSource source(bytes);
  const int column = version.number <= 9 ? 0 : (version.number <= 26 ? 1 : 2);
  std::string text;
  bool fnc1 = false;
  int eci = -1;
  bool sawEci = false;
  bool sawKanji = false;
  std::vector<PendingBytes> pending;

  // Fewer than four bits cannot hold a mode, so the segments may end without a terminator.
  while (source.available >= 4) {
    const int mode = source.Read(4);
    if (mode == kTerminator) break;
    if (mode > 13 || mode == 6 || mode == 10 || mode == 11 || mode == 12) return false;
    switch (mode) {
      case kNumeric: {
        const int count = ReadCount(source, mode, column);
        if (!DecodeNumeric(source, count, &text)) return false;
        break;
      }
      case kAlphanumericMode: {
        const int count = ReadCount(source, mode, column);
        if (!DecodeAlphanumeric(source, count, fnc1, &text)) return false;
        break;
      }
      case kStructuredAppend:
        source.Read(16);  // sequence number and parity, not reported
        break;
      case kByte: {
        const int count = ReadCount(source, mode, column);
        // The whole segment must be present before it is read. The count has at most 16 bits, so 8
        // * count fits an int.
        if (Exhausted(source) || source.available < 8 * count) return false;
        std::string segment;
        segment.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) segment.push_back(static_cast<char>(source.Read(8)));
        if (eci >= 0) {
          text += Encodings::Decode(segment, eci);
        } else {
          pending.push_back({text.size(), std::move(segment)});
        }
        break;
      }
      case kFnc1First:
        // This stays set for the rest of the symbol and changes how later alphanumeric segments
        // treat percent signs.
        fnc1 = true;
        break;
      case kFnc1Second:
        // An 8-bit application indicator follows; it is not part of the text.
        source.Read(8);
        fnc1 = true;
        break;
      case kEci: {
        const int b = source.Read(8);
        // The leading bits of the first byte give the length: 0 for one byte, 10 for two, 110 for
        // three. Bytes 0x83 0xE8 give (3 << 8) | 0xE8 = 1000. The value holds for later byte
        // segments until another ECI replaces it.
        if ((b & 0x80) == 0) {
          eci = b;
        } else if ((b & 0xC0) == 0x80) {
          eci = ((b & 0x3F) << 8) | source.Read(8);
        } else if ((b & 0xE0) == 0xC0) {
          eci = ((b & 0x1F) << 16) | source.Read(16);
        } else {
          return false;
        }
        sawEci = true;
        break;
      }
      case kKanji: {
        sawKanji = true;
        const int count = ReadCount(source, mode, column);
        std::string segment;
        if (!DecodeDoubleByte(source, count, 0xC0, 0x1F00, 0x8140, 0xC140, &segment)) return false;
        text += Encodings::Decode(segment, kEncodingShiftJisMode);
        break;
      }
      case kHanzi: {
        const int subset = source.Read(4);
        if (subset != 1) break;
        const int count = ReadCount(source, mode, column);
        std::string segment;
        if (!DecodeDoubleByte(source, count, 0x60, 0x3BF, 0xA1A1, 0xA6A1, &segment)) return false;
        text += Encodings::Decode(segment, kEncodingGb2312Mode);
        break;
      }
      default:
        return false;
    }
  }
  // This catches a read past the end in the last segment, before anything is stored in result.
  if (Exhausted(source)) return false;
  // From the last so that the earlier places stay right.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    // An ECI anywhere in the symbol, even after this segment, turns the Shift JIS reading off.
    // Segments sharing an offset also come out in order: for text 1234 with A and B both at 2, B
    // goes in first, then A in front of it, giving 12AB34.
    text.insert(it->at, DefaultByteText(it->bytes, sawKanji && !sawEci));
  }

  result->text = text;
  result->raw_bytes.assign(bytes.begin(), bytes.end());
  result->format = QR_CODE;
  result->confidence = 5;
  return true;
}

}  // namespace qrcode
}  // namespace quillon
