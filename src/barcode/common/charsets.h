// Character sets that symbols carry text in, and their conversion to UTF-8.
#ifndef VISTREL_BARCODE_COMMON_CHARSETS_H_
#define VISTREL_BARCODE_COMMON_CHARSETS_H_

#include <string>

namespace quillon {

enum class Charset {
  kIso8859_1,
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,
  kIso8859_9,
  kIso8859_10,
  kIso8859_11,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kWindows1250,
  kWindows1251,
  kWindows1252,
  kWindows1256,
  kShiftJis,  // JIS X 0208 in Shift JIS form, with one-byte katakana
  kGb2312,    // EUC-CN
  kGb18030,
  kBig5,
  kEucKr,
  kUtf8,
  kUtf16Be,
  kUsAscii,
};

// The character set an ECI value names: 1 and 3 ISO-8859-1, 4..18
// ISO-8859-(n - 2) except 14, 20 Shift JIS, 21..24 Windows-1250, 1251, 1252
// and 1256, 25 UTF-16BE, 26 UTF-8, 27 US-ASCII, 28 Big5,
// 30 EUC-KR, 29, 31 and 32 (GB 2312, GBK, GB 18030) GB 18030, which holds
// the other two; every other value ISO-8859-1.
Charset CharsetForEci(int eci);

// Decodes bytes in charset to UTF-8. The result is always valid UTF-8
// (a NUL byte becomes U+0000). What does not decode becomes U+FFFD:
// - single-byte sets: one per byte without a character (US-ASCII: every
//   byte from 0x80);
// - multi-byte sets (bytes below 0x80 are ASCII; in Shift JIS 0xA1..0xDF are
//   one-byte katakana): a lead byte followed by a byte in the set's trail
//   range is one sequence, consumed whole and giving one U+FFFD when it has
//   no character; a lead byte without a fitting trail byte (or at the end),
//   and a byte that is neither lead nor character, gives one U+FFFD and
//   decoding goes on with the next byte. GB18030's four-byte codes are
//   sequences of lead, 0x30..0x39, lead, 0x30..0x39;
// - UTF-8: one per maximal invalid subpart (an ill-formed prefix of a
//   sequence, or a byte that starts none); surrogates and code points above
//   U+10FFFF are invalid;
// - UTF-16BE: one per unpaired surrogate and one for an odd last byte.
std::string DecodeToUtf8(const std::string& bytes, Charset charset);

// True if bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

// True if bytes are valid UTF-8 holding at least one multi-byte sequence
// (text that is UTF-8 rather than ASCII or a guess at ISO-8859-1).
bool HasMultiByteUtf8(const std::string& bytes);

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_CHARSETS_H_
