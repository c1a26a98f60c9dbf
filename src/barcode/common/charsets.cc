/*
 * Turns text bytes of a given character set into UTF-8, putting U+FFFD where nothing decodes.
 * DecodeToUtf8 dispatches to a UTF-8, UTF-16BE or multi-byte decoder, or handles single-byte sets
 * itself through a 128-entry upper-half table. The multi-byte path forms a code from lead and
 * trail bytes and finds its code point by binary search over sorted runs. UTF-8 decoding and
 * validation share one sequence parser, so both agree on what is well-formed. The functions keep
 * no state between calls.
 */
#include "barcode/common/charsets.h"

#include <cstdint>

#include "barcode/common/charset_tables.h"

namespace quillon {
namespace {

namespace t = charset_tables;

constexpr uint32_t kReplacement = 0xFFFD;

// Writes one to four bytes by the size of cp: U+20AC becomes E2 82 AC. Surrogates and values above
// 0x10FFFF are not rejected here, so callers must not pass them; DecodeUtf16Be replaces lone
// surrogates first.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// char may be signed; without the cast, bytes from 0x80 could turn negative and fail the range
// tests.
inline uint8_t ByteAt(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

// A table is indexed by byte - 0x80. Null means the set has none, which DecodeToUtf8 takes as byte
// equals code point once US-ASCII has been dealt with.
const uint16_t* SingleByteTable(Charset charset) {
  switch (charset) {
    case Charset::kIso8859_2: return t::kIso8859_2Table;
    case Charset::kIso8859_3: return t::kIso8859_3Table;
    case Charset::kIso8859_4: return t::kIso8859_4Table;
    case Charset::kIso8859_5: return t::kIso8859_5Table;
    case Charset::kIso8859_6: return t::kIso8859_6Table;
    case Charset::kIso8859_7: return t::kIso8859_7Table;
    case Charset::kIso8859_8: return t::kIso8859_8Table;
    case Charset::kIso8859_9: return t::kIso8859_9Table;
    case Charset::kIso8859_10: return t::kIso8859_10Table;
    case Charset::kIso8859_11: return t::kIso8859_11Table;
    case Charset::kIso8859_13: return t::kIso8859_13Table;
    case Charset::kIso8859_14: return t::kIso8859_14Table;
    case Charset::kIso8859_15: return t::kIso8859_15Table;
    case Charset::kIso8859_16: return t::kIso8859_16Table;
    case Charset::kWindows1250: return t::kWindows1250Table;
    case Charset::kWindows1251: return t::kWindows1251Table;
    case Charset::kWindows1252: return t::kWindows1252Table;
    case Charset::kWindows1256: return t::kWindows1256Table;
    default: return nullptr;
  }
}

// Code point of a two-byte code, or U+FFFD.
uint32_t Lookup(const t::CodeTable& table, uint32_t code) {
  // The runs must be sorted by first code. The search ends one past the last run starting at or
  // below code, so lo - 1 is the sole candidate and lo == 0 means code lies before them all.
  int lo = 0;
  int hi = table.run_count;  // first run whose first code is above code
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (table.runs[mid].first <= code) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return kReplacement;
  const t::CodeRun& run = table.runs[lo - 1];
  const uint32_t i = code - run.first;
  // The code falls in the gap after the run. For a plain run with first 0x8140, count 10 and value
  // 0x4E00, code 0x8143 gives 0x4E03, while 0x8150 has i = 16 and gives U+FFFD.
  if (i >= run.count) return kReplacement;
  // A flagged value is no code point: kIrregular makes the remaining bits a start index into flat,
  // and kFromBase sends the same code to the base table.
  if (run.value & t::kIrregular) return table.flat[(run.value & ~t::kIrregular) + i];
  if (run.value & t::kFromBase) return table.base != nullptr ? Lookup(*table.base, code) : kReplacement;
  return run.value + i;
}

// Same search as Lookup, but keyed by the linear index of a four-byte code and with plain runs
// only.
uint32_t LookupGb18030FourByte(uint32_t index) {
  int lo = 0;
  int hi = t::kGb18030FourByteRunCount;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (t::kGb18030FourByteRuns[mid].first <= index) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return kReplacement;
  const t::LinearRun& run = t::kGb18030FourByteRuns[lo - 1];
  const uint32_t i = index - run.first;
  return i < run.count ? run.code_point + i : kReplacement;
}

// Describes the two-byte codes of one set; a trail byte must lie in the trail range and outside
// the gap.
struct MultiByteSet {
  const t::CodeTable* table;
  uint8_t lead_lo, lead_hi;  // lead bytes
  uint8_t trail_lo, trail_hi;  // trail bytes, less the gap below
  uint8_t gap_lo, gap_hi;      // bytes inside the trail range that are no trail (lo > hi: none)
};

bool IsIn(uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; }

// Shift JIS leads form two ranges, with the one-byte katakana between them, so a single
// lead_lo..lead_hi pair cannot describe them.
bool IsShiftJisLead(uint8_t b) { return IsIn(b, 0x81, 0x9F) || IsIn(b, 0xE0, 0xFC); }

std::string DecodeMultiByte(const std::string& bytes, Charset charset) {
  MultiByteSet set{};
  switch (charset) {
    case Charset::kShiftJis: set = {&t::kShiftJisTable, 0x81, 0xFC, 0x40, 0xFC, 0x7F, 0x7F}; break;
    case Charset::kGb2312: set = {&t::kGb2312Table, 0xA1, 0xFE, 0xA1, 0xFE, 1, 0}; break;
    case Charset::kGb18030: set = {&t::kGb18030Table, 0x81, 0xFE, 0x40, 0xFE, 0x7F, 0x7F}; break;
    case Charset::kBig5: set = {&t::kBig5Table, 0x81, 0xFE, 0x40, 0xFE, 0x7F, 0xA0}; break;
    // EUC-KR is the fallback; DecodeToUtf8 calls this with the five multi-byte sets alone.
    default: set = {&t::kEucKrTable, 0xA1, 0xFE, 0xA1, 0xFE, 1, 0}; break;
  }
  const bool sjis = charset == Charset::kShiftJis;
  std::string out;
  // Two-byte codes mostly grow to three UTF-8 bytes. This is a capacity hint; one-byte katakana
  // take three bytes each and may exceed it.
  out.reserve(bytes.size() * 3 / 2);
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = ByteAt(bytes, i);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (sjis && IsIn(b, 0xA1, 0xDF)) {
      // Katakana map in order from U+FF61: 0xB1 gives 0xFF61 + 0x10 = U+FF71.
      AppendUtf8(0xFF61 + (b - 0xA1), &out);
      ++i;
      continue;
    }
    const bool lead = sjis ? IsShiftJisLead(b) : IsIn(b, set.lead_lo, set.lead_hi);
    if (lead && i + 1 < n) {
      const uint8_t b2 = ByteAt(bytes, i + 1);
      // A digit as second byte can only begin a four-byte code, as two-byte trails start at 0x40.
      // If the rest does not fit, control drops to the replacement below and the digit is read
      // again as ASCII.
      if (charset == Charset::kGb18030 && IsIn(b2, 0x30, 0x39)) {
        if (i + 3 < n && IsIn(ByteAt(bytes, i + 2), 0x81, 0xFE) && IsIn(ByteAt(bytes, i + 3), 0x30, 0x39)) {
          // Mixed-radix number with digits of 126, 10, 126 and 10 values: 81 30 84 31 gives (0 *
          // 126 + 3) * 10 + 1 = 31.
          const uint32_t index =
              (((b - 0x81) * 10u + (b2 - 0x30)) * 126u + (ByteAt(bytes, i + 2) - 0x81)) * 10u +
              (ByteAt(bytes, i + 3) - 0x30);
          AppendUtf8(LookupGb18030FourByte(index), &out);
          i += 4;
          continue;
        }
      } else if (IsIn(b2, set.trail_lo, set.trail_hi) && !IsIn(b2, set.gap_lo, set.gap_hi)) {
        AppendUtf8(Lookup(*set.table, (static_cast<uint32_t>(b) << 8) | b2), &out);
        i += 2;
        continue;
      }
    }
    AppendUtf8(kReplacement, &out);
    // Only one byte is skipped, so a byte that did not fit as trail is decoded afresh: in Big5, A4
    // 20 gives U+FFFD and a space.
    ++i;
  }
  return out;
}

// Length of the well-formed UTF-8 sequence at i, or 0 with *bad set to the
// length of the maximal invalid subpart there (at least 1).
size_t Utf8SequenceAt(const std::string& s, size_t i, uint32_t* cp, size_t* bad) {
  const uint8_t b = ByteAt(s, i);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t len;
  uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
  // C0 and C1 are left out since they could only start overlong forms of ASCII.
  if (IsIn(b, 0xC2, 0xDF)) {
    len = 2;
    *cp = b & 0x1F;
  } else if (IsIn(b, 0xE0, 0xEF)) {
    len = 3;
    *cp = b & 0x0F;
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
    // surrogate.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (IsIn(b, 0xF0, 0xF4)) {
    len = 4;
    *cp = b & 0x07;
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
    // U+10FFFF.
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t k = 1; k < len; ++k) {
    // Running out of input counts as a mismatch. In E2 82 41 the check fails at k = 2, so two
    // bytes are reported bad and 41 is left for the next call.
    if (i + k >= s.size() || !IsIn(ByteAt(s, i + k), k == 1 ? lo : 0x80, k == 1 ? hi : 0xBF)) {
      *bad = k;
      return 0;
    }
    *cp = (*cp << 6) | (ByteAt(s, i + k) & 0x3F);
  }
  return len;
}

std::string DecodeUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    uint32_t cp = 0;
    size_t bad = 0;
    const size_t len = Utf8SequenceAt(bytes, i, &cp, &bad);
    if (len > 0) {
      // Well-formed bytes are copied as they are. Either len or bad is at least 1, so the loop
      // always advances.
      out.append(bytes, i, len);
      i += len;
    } else {
      AppendUtf8(kReplacement, &out);
      i += bad;
    }
  }
  return out;
}

std::string DecodeUtf16Be(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const size_t n = bytes.size();
  size_t i = 0;
  while (i + 1 < n) {
    const uint32_t u = (static_cast<uint32_t>(ByteAt(bytes, i)) << 8) | ByteAt(bytes, i + 1);
    // Stepping past the first unit now means that a high surrogate without a partner leaves the
    // following unit to be decoded on its own.
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const uint32_t u2 = (static_cast<uint32_t>(ByteAt(bytes, i)) << 8) | ByteAt(bytes, i + 1);
      if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600.
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00), &out);
        i += 2;
        continue;
      }
    }
    AppendUtf8(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u, &out);
  }
  if (i < n) AppendUtf8(kReplacement, &out);
  return out;
}

}  // namespace

// kGb2312 is never returned, so its stricter table is reached only by callers that name that set
// themselves.
Charset CharsetForEci(int eci) {
  switch (eci) {
    case 4: return Charset::kIso8859_2;
    case 5: return Charset::kIso8859_3;
    case 6: return Charset::kIso8859_4;
    case 7: return Charset::kIso8859_5;
    case 8: return Charset::kIso8859_6;
    case 9: return Charset::kIso8859_7;
    case 10: return Charset::kIso8859_8;
    case 11: return Charset::kIso8859_9;
    case 12: return Charset::kIso8859_10;
    case 13: return Charset::kIso8859_11;
    case 15: return Charset::kIso8859_13;
    case 16: return Charset::kIso8859_14;
    case 17: return Charset::kIso8859_15;
    case 18: return Charset::kIso8859_16;
    case 20: return Charset::kShiftJis;
    case 21: return Charset::kWindows1250;
    case 22: return Charset::kWindows1251;
    case 23: return Charset::kWindows1252;
    case 24: return Charset::kWindows1256;
    case 25: return Charset::kUtf16Be;
    case 26: return Charset::kUtf8;
    case 27: return Charset::kUsAscii;
    case 28: return Charset::kBig5;
    case 29:  // GB 2312, of which GB 18030 is a superset
    case 31:  // GBK, likewise
    case 32: return Charset::kGb18030;
    case 30: return Charset::kEucKr;
    default: return Charset::kIso8859_1;
  }
}

std::string DecodeToUtf8(const std::string& bytes, Charset charset) {
  switch (charset) {
    case Charset::kUtf8: return DecodeUtf8(bytes);
    case Charset::kUtf16Be: return DecodeUtf16Be(bytes);
    case Charset::kShiftJis:
    case Charset::kGb2312:
    case Charset::kGb18030:
    case Charset::kBig5:
    case Charset::kEucKr: return DecodeMultiByte(bytes, charset);
    default: break;
  }
  // Null for ISO-8859-1 and US-ASCII; the loop tests US-ASCII before it looks at the table.
  const uint16_t* table = SingleByteTable(charset);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (charset == Charset::kUsAscii) {
      AppendUtf8(kReplacement, &out);
    } else {
      AppendUtf8(table != nullptr ? table[b - 0x80] : b, &out);  // ISO-8859-1: byte = code point
    }
  }
  return out;
}

bool IsValidUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    uint32_t cp = 0;
    size_t bad = 0;
    const size_t len = Utf8SequenceAt(bytes, i, &cp, &bad);
    // Stops at the first bad sequence; empty input passes.
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool HasMultiByteUtf8(const std::string& bytes) {
  bool multi = false;
  for (char c : bytes) multi = multi || static_cast<uint8_t>(c) >= 0x80;
  // Pure ASCII and empty input give false without being parsed.
  return multi && IsValidUtf8(bytes);
}

}  // namespace quillon
