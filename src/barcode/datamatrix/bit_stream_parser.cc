/*
 * Decodes the data codewords of a Data Matrix symbol into text. Decode starts in ASCII mode and
 * passes one BitSource from segment to segment; DecodeAscii returns the mode a latch codeword
 * selects, and the other segment decoders hand control back to ASCII when they end. Characters
 * gather in Output as bytes and become UTF-8 on a flush. The result is filled in only once
 * decoding has succeeded.
 */
#include "barcode/datamatrix/bit_stream_parser.h"

#include <string>

#include "barcode/common/bit_source.h"
#include "barcode/common/encodings.h"

namespace quillon {
namespace datamatrix {

namespace {

enum class Mode { kAscii, kC40, kText, kAnsiX12, kEdifact, kBase256, kDone, kFail };

// Indexed by C40 value: 0 to 2 are shifts, so their asterisks are placeholders that are not
// output; 3 is the space, 4 to 13 are digits, 14 to 39 letters.
const char kC40Basic[] = "*** 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kTextBasic[] = "*** 0123456789abcdefghijklmnopqrstuvwxyz";
const char kShift2[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";  // 27 characters
const char kTextShift3[] = "`ABCDEFGHIJKLMNOPQRSTUVWXYZ{|}~\x7f";  // 32 characters

const int kUnlatch = 254;

// ISO-8859-1, the symbology's character set when no ECI names another.
const Encoding kDefaultEci = 3;

// Data characters collect as bytes in the character set of the ECI in force
// and are converted to UTF-8 when that ECI ends, before a function character
// (FNC1, a Macro header) and at the end; function characters are no data
// and are appended as they are.
struct Output {
  std::string text;
  std::string data;
  std::string trailer;
  Encoding eci = kDefaultEci;

  void Flush() {
    if (data.empty()) return;
    text += Encodings::Decode(data, eci);
    data.clear();
  }
  void Function(const char* characters) {
    Flush();
    text += characters;
  }
};

// The ECI designator after codeword 241: one to three codewords. False when
// the first codeword designates none.
bool ReadEci(const BitSource& source, Encoding* eci) {
  // The three forms continue one another: 127 gives 126, 128 then 1 gives 127, and 192, 1, 1 gives
  // 16383.
  const int c1 = source.Read(8);
  if (c1 >= 1 && c1 <= 127) {
    *eci = c1 - 1;
  } else if (c1 >= 128 && c1 <= 191) {
    *eci = (c1 - 128) * 254 + (source.Read(8) - 1) + 127;
  } else if (c1 >= 192 && c1 <= 253) {
    // Read on its own because C++ does not fix the order of two reads inside one expression.
    const int c2 = source.Read(8);
    *eci = (c1 - 192) * 64516 + (c2 - 1) * 254 + (source.Read(8) - 1) + 16383;
  } else {
    return false;
  }
  // An unknown or unassigned value reads as the default set.
  if (*eci <= 0) *eci = kDefaultEci;
  return true;
}

Mode DecodeAscii(const BitSource& source, Output* out) {
  bool upperShift = false;
  while (source.available >= 1) {
    const int codeword = source.Read(8);
    if (codeword == 0) return Mode::kFail;
    if (codeword <= 128) {
      // Codeword 66 gives 65, 'A'; after an upper shift it gives 193.
      const int value = codeword - 1 + (upperShift ? 128 : 0);
      out->data.push_back(static_cast<char>(value));
      upperShift = false;
    } else if (codeword == 129) {
      return Mode::kDone;
    } else if (codeword <= 229) {
      const int digits = codeword - 130;
      out->data.push_back(static_cast<char>('0' + digits / 10));
      out->data.push_back(static_cast<char>('0' + digits % 10));
    } else {
      switch (codeword) {
        case 230: return Mode::kC40;
        case 231: return Mode::kBase256;
        case 238: return Mode::kAnsiX12;
        case 239: return Mode::kText;
        case 240: return Mode::kEdifact;
        case 232: out->Function("\x1d"); break;
        case 233:
        case 234: break;
        case 235: upperShift = true; break;
        case 236:
        case 237:
          // The literals are split after \x1e because a hex escape takes in the hex digits that
          // follow it, and would swallow the 05 or 06.
          out->Function(codeword == 236 ? "[)>\x1e" "05\x1d" : "[)>\x1e" "06\x1d");
          out->trailer += "\x1e\x04";
          break;
        case 241: {
          Encoding eci;
          if (!ReadEci(source, &eci)) return Mode::kFail;
          // Bytes gathered so far belong to the previous ECI, so they are converted before it
          // changes.
          out->Flush();
          out->eci = eci;
          break;
        }
        case 254:
          // ReadTriple leaves a lone last codeword unread, so an unlatch in that place arrives
          // here; earlier in the data it is an error.
          if (source.available != 0) return Mode::kFail;
          break;
        default: return Mode::kFail;  // 242..253, 255
      }
    }
  }
  return Mode::kAscii;
}

// Reads the next pair of a C40, Text or ANSI X12 segment into three values.
// Returns false when the segment ends (one codeword left, or the unlatch),
// setting *ok to false when the pair is not a valid triple.
bool ReadTriple(const BitSource& source, int values[3], bool* ok) {
  *ok = true;
  // A single remaining codeword cannot form a pair; it is left for ASCII mode.
  if (source.available < 1 || source.available == 8) return false;
  const int first = source.Read(8);
  if (first == kUnlatch) return false;
  const int second = source.Read(8);
  // Inverts 1600 * c1 + 40 * c2 + c3 + 1: codewords 91 and 11 give v = 23306, hence 14, 22, 26,
  // which is "AIM" in C40. 63999 is 39, 39, 39, the largest triple.
  const int v = first * 256 + second - 1;
  if (v < 0 || v > 63999) {
    *ok = false;
    return false;
  }
  values[0] = v / 1600;
  values[1] = (v % 1600) / 40;
  values[2] = v % 40;
  return true;
}

bool DecodeC40OrText(const BitSource& source, bool text, Output* out) {
  const char* basic = text ? kTextBasic : kC40Basic;
  // The shift outlives a triple, since a shift and its character may fall in different pairs. 0 is
  // the basic set, 1 to 3 the shift sets. A shift still pending when the segment ends is dropped.
  int shift = 0;
  bool upperShift = false;
  auto put = [&](int c) {
    // Values 1, 30, 14 select shift 2, then the upper shift, then put 'A' as 65 + 128 = 193.
    if (upperShift) {
      c += 128;
      upperShift = false;
    }
    out->data.push_back(static_cast<char>(c));
  };
  int values[3];
  bool ok = true;
  while (ReadTriple(source, values, &ok)) {
    for (int value : values) {
      switch (shift) {
        case 0:
          if (value < 3) {
            shift = value + 1;
          } else if (value <= 39) {
            put(basic[value]);
          } else {
            return false;
          }
          break;
        case 1:
          put(value);
          shift = 0;
          break;
        case 2:
          if (value <= 26) {
            put(kShift2[value]);
          } else if (value == 27) {
            out->Function("\x1d");  // FNC1 is no data character: the shift stays
          } else if (value == 30) {
            upperShift = true;
          } else {
            return false;
          }
          shift = 0;
          break;
        default:
          if (!text) {
            put(value + 96);
          } else if (value <= 31) {
            put(static_cast<unsigned char>(kTextShift3[value]));
          } else {
            return false;
          }
          shift = 0;
          break;
      }
    }
  }
  return ok;
}

bool DecodeAnsiX12(const BitSource& source, std::string* out) {
  int values[3];
  bool ok = true;
  while (ReadTriple(source, values, &ok)) {
    for (int value : values) {
      if (value == 0) {
        out->push_back('\r');
      } else if (value == 1) {
        out->push_back('*');
      } else if (value == 2) {
        out->push_back('>');
      } else if (value == 3) {
        out->push_back(' ');
      } else if (value <= 13) {
        out->push_back(static_cast<char>('0' + value - 4));
      } else if (value <= 39) {
        out->push_back(static_cast<char>('A' + value - 14));
      } else {
        return false;
      }
    }
  }
  return ok;
}

void DecodeEdifact(const BitSource& source, std::string* out) {
  // Four 6-bit values fill three codewords; with two or fewer left, the rest is read in ASCII
  // mode.
  while (source.available > 16) {
    for (int k = 0; k < 4; ++k) {
      const int value = source.Read(6);
      if (value == 31) {
        // Skips to the next codeword boundary: an unlatch as second value ends after 12 bits, so 4
        // are dropped.
        const int rest = source.available % 8;
        if (rest > 0) source.Read(rest);
        return;
      }
      // Values with bit 5 set stand for themselves, 49 being '1'; the others move up by 64, so 1
      // is 'A'.
      out->push_back(static_cast<char>((value & 32) != 0 ? value : value + 64));
    }
  }
}

// The 255-state unrandomizing of the codeword at 1-based position k.
int Unrandomize255(int codeword, int k) {
  const int pseudo = (149 * k) % 255 + 1;
  // At k = 1 pseudo is 150, so codeword 200 gives 50, and 100 gives -50, wrapped to 206. Adding
  // 256 is needed because % keeps the minus sign.
  return ((codeword - pseudo) % 256 + 256) % 256;
}

bool DecodeBase256(const BitSource& source, std::string* out) {
  const int p = source.byteOffset;
  const int d1 = Unrandomize255(source.Read(8), p + 1);
  int length;
  if (d1 == 0) {
    // Length 0 means the segment runs to the end of the data.
    length = source.available > 0 ? source.available / 8 : 0;
  } else if (d1 > 249) {
    // Two-codeword form: unrandomized values 250 and 10 give 250 * 1 + 10 = 260.
    length = 250 * (d1 - 249) + Unrandomize255(source.Read(8), p + 2);
  } else {
    length = d1;
  }
  if (source.available < 0 || length > source.available / 8) return false;
  std::string bytes;
  bytes.reserve(length);
  for (int i = 0; i < length; ++i) {
    if (source.available < 8) return false;
    const int position = source.byteOffset + 1;
    bytes.push_back(static_cast<char>(Unrandomize255(source.Read(8), position)));
  }
  *out += bytes;
  return true;
}

}  // namespace

bool BitStreamParser::Decode(const std::vector<unsigned char>& bytes, const Version& version,
                             Result* result) {
  (void)version;
  BitSource source(bytes);
  Output out;
  Mode mode = Mode::kAscii;
  while (source.available >= 1 && mode != Mode::kDone) {
    bool ok = true;
    switch (mode) {
      case Mode::kAscii:
        mode = DecodeAscii(source, &out);
        if (mode == Mode::kFail) return false;
        // DecodeAscii has chosen the next mode, so the reset to ASCII below must be skipped.
        continue;
      case Mode::kC40: ok = DecodeC40OrText(source, false, &out); break;
      case Mode::kText: ok = DecodeC40OrText(source, true, &out); break;
      case Mode::kAnsiX12: ok = DecodeAnsiX12(source, &out.data); break;
      case Mode::kEdifact: DecodeEdifact(source, &out.data); break;
      case Mode::kBase256: ok = DecodeBase256(source, &out.data); break;
      default: return false;
    }
    if (!ok) return false;
    mode = Mode::kAscii;
  }
  // Catches reads that ran past the end, such as an ECI designator cut short.
  if (source.available < 0) return false;
  out.Flush();
  result->format = BarcodeFormat::DATA_MATRIX;
  result->text = out.text + out.trailer;
  result->raw_bytes.assign(bytes.begin(), bytes.end());
  result->confidence = 5;
  return true;
}

}  // namespace datamatrix
}  // namespace quillon
