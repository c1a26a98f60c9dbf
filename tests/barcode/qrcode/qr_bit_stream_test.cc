// Bit-stream decoding of QR Code data codewords, on hand-built streams.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "barcode/common/charsets.h"
#include "barcode/qrcode/decoded_bit_stream_parser.h"
#include "barcode/qrcode/version.h"

namespace quillon {
namespace qrcode {
namespace {

// Writes bits most significant first.
class BitWriter {
 public:
  // Only the low `bits` bits of `value` are written; higher ones are dropped without notice, so
  // the caller must pick a field wide enough. Put(5, 4) appends 0, 1, 0, 1.
  BitWriter& Put(int value, int bits) {
    for (int i = bits - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
    return *this;
  }
  BitWriter& Mode(int mode) { return Put(mode, 4); }
  // Writes no count of its own: the caller puts the byte count first, and it counts bytes, not
  // characters. The two-byte C3 A9 counts as 2.
  BitWriter& Text(const std::string& bytes) {
    for (unsigned char c : bytes) Put(c, 8);
    return *this;
  }
  // Zero bits up to a byte boundary, then the pad codewords 0xEC 0x11 until
  // `totalBytes` (if larger).
  std::vector<unsigned char> Bytes(size_t totalBytes = 0) const {
    // Rounds up to whole bytes: 21 bits give 3 bytes. They start as zero, so the unused low bits
    // of the last byte need no further work.
    std::vector<unsigned char> out((bits_.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits_.size(); ++i) {
      // Stream bit 0 is the top bit of byte 0; bit 9 is 0x40 in byte 1.
      if (bits_[i]) out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
    }
    // `i` counts pad bytes, not positions in `out`, so the padding starts with 0xEC whatever the
    // data length. With the default of 0 nothing is added.
    for (size_t i = 0; out.size() < totalBytes; ++i) out.push_back(i % 2 == 0 ? 0xEC : 0x11);
    return out;
  }
  size_t size() const { return bits_.size(); }

 private:
  std::vector<bool> bits_;
};

// The place in the string is the character's value: '0' is 0, 'A' 10, '%' 38 and ':' 44. Pass only
// characters from the string; a failed find has no meaningful value here.
int AlphaIndex(char c) {
  return static_cast<int>(std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:").find(c));
}

// 'A' and '%' give 10 * 45 + 38 = 488. The largest pair, "::", is 44 * 45 + 44 = 2024, so 11 bits
// are enough and 2025 to 2047 stand for no pair.
int AlphaPair(char a, char b) { return AlphaIndex(a) * 45 + AlphaIndex(b); }

// 13-bit value of a Shift JIS double-byte character.
int KanjiValue(int sjis) {
  // The second offset makes lead byte 0xE0 follow straight after 0x9F: they become 0x1F and 0x1E.
  // For example 0x889F - 0x8140 = 0x075F, which packs to 7 * 192 + 95 = 1439.
  const int w = sjis - (sjis < 0xE040 ? 0x8140 : 0xC140);
  return (w >> 8) * 0xC0 + (w & 0xFF);
}

// 13-bit value of a GB2312 character.
int HanziValue(int gb) {
  // Lead bytes 0xA1 to 0xAA become 0 to 9, and the second offset lets 0xB0 go on at 10. So 0xA1A1
  // packs to 0 and 0xB0A1 to 10 * 96 = 960.
  const int w = gb - (gb < 0xB0A1 ? 0xA1A1 : 0xA6A1);
  return (w >> 8) * 0x60 + (w & 0xFF);
}

// `bytes` is the input and also the raw_bytes a success must report. `text` is UTF-8 and is
// compared only when `decodes` is true. `name` is borrowed, so its string must outlive the case.
struct Case {
  const char* name;
  int version;
  std::vector<unsigned char> bytes;
  bool decodes;
  std::string text;
};

// Uses EXPECT because ASSERT cannot return from a function that yields a value. For an unknown
// number the test is marked failed and a default Version comes back.
Version V(int number) {
  Version version;
  EXPECT_TRUE(Version::GetVersionForNumber(number, &version));
  return version;
}

// The result is filled beforehand with values that differ from those of a success. A failed decode
// must leave all four fields as they were, and a good one must replace them.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Result result;
    result.text = "previous";
    result.raw_bytes = "old";
    result.confidence = 2;
    result.format = EAN_13;
    const bool ok = DecodedBitStreamParser::Decode(c.bytes, V(c.version), &result);
    EXPECT_EQ(ok, c.decodes) << c.name;
    if (ok && c.decodes) {
      EXPECT_EQ(result.text, c.text) << c.name;
      // The whole input is expected, terminator and pad codewords included, not just the part that
      // was read as segments.
      EXPECT_EQ(result.raw_bytes, std::string(c.bytes.begin(), c.bytes.end())) << c.name;
      EXPECT_EQ(result.format, QR_CODE) << c.name;
      EXPECT_EQ(result.confidence, 5) << c.name;
    } else if (!ok) {
      EXPECT_EQ(result.text, "previous") << c.name;
      EXPECT_EQ(result.raw_bytes, "old") << c.name;
      EXPECT_EQ(result.confidence, 2) << c.name;
      EXPECT_EQ(result.format, EAN_13) << c.name;
    }
  }
}

TEST(QrBitStreamTest, NumericSegments) {
  // Three digits take 10 bits, a remaining pair 7 and a single digit 4. "01234567" is 012, 345 and
  // 67, so the zeros lost in the values 12 must come back from the group width. 1000, 100 and 10
  // fit their fields but exceed the digits these stand for, so they are refused.
  RunCases({
      {"numeric 01234567", 1,
       BitWriter().Mode(1).Put(8, 10).Put(12, 10).Put(345, 10).Put(67, 7).Mode(0).Bytes(16), true,
       "01234567"},
      {"numeric single digit", 1, BitWriter().Mode(1).Put(1, 10).Put(7, 4).Mode(0).Bytes(), true, "7"},
      {"numeric group 1000", 1, BitWriter().Mode(1).Put(3, 10).Put(1000, 10).Mode(0).Bytes(), false, ""},
      {"numeric pair 100", 1, BitWriter().Mode(1).Put(2, 10).Put(100, 7).Mode(0).Bytes(), false, ""},
      {"numeric digit 10", 1, BitWriter().Mode(1).Put(1, 10).Put(10, 4).Mode(0).Bytes(), false, ""},
      {"numeric count beyond the data", 1, BitWriter().Mode(1).Put(9, 10).Put(123, 10).Bytes(), false, ""},
  });
}

TEST(QrBitStreamTest, AlphanumericSegmentsAndFnc1) {
  // Takes the writer by value, so each case can put its own FNC1 prefix before the same segment.
  // The pairs are "A%", "%B" and "%C": the double percent straddles two of them, so unescaping
  // pair by pair would miss it.
  auto aPercentPercentBPercentC = [](BitWriter w) {
    return w.Mode(2).Put(6, 9).Put(AlphaPair('A', '%'), 11).Put(AlphaPair('%', 'B'), 11)
        .Put(AlphaPair('%', 'C'), 11).Mode(0).Bytes();
  };
  // Under FNC1 "%%" becomes "%" and a lone "%" becomes 0x1D. In the case with an earlier segment,
  // unescaping the joined "%%%%" would give "%%" and lose the separator. The literals are split
  // after \x1D because the hex escape would otherwise swallow the "C".
  RunCases({
      {"alphanumeric without fnc1", 1, aPercentPercentBPercentC(BitWriter()), true, "A%%B%C"},
      {"fnc1 first position", 1, aPercentPercentBPercentC(BitWriter().Mode(5)), true, "A%B\x1D" "C"},
      {"fnc1 second position skips its application indicator", 1,
       aPercentPercentBPercentC(BitWriter().Mode(9).Put(37, 8)), true, "A%B\x1D" "C"},
      {"fnc1 second position without room for its indicator", 1, BitWriter().Mode(9).Put(1, 4).Bytes(),
       false, ""},
      {"fnc1 leaves earlier segments alone", 1,
       BitWriter().Mode(2).Put(1, 9).Put(AlphaIndex('%'), 6).Mode(5).Mode(2).Put(3, 9)
           .Put(AlphaPair('%', '%'), 11).Put(AlphaIndex('%'), 6).Mode(0).Bytes(),
       true, "%%\x1D"},
      {"alphanumeric odd count", 1,
       BitWriter().Mode(2).Put(3, 9).Put(AlphaPair('H', ':'), 11).Put(AlphaIndex('/'), 6).Mode(0).Bytes(),
       true, "H:/"},
      {"alphanumeric pair index 45", 1, BitWriter().Mode(2).Put(2, 9).Put(45 * 45, 11).Mode(0).Bytes(), false,
       ""},
      {"alphanumeric single index 45", 1, BitWriter().Mode(2).Put(1, 9).Put(45, 6).Mode(0).Bytes(), false, ""},
      {"alphanumeric count beyond the data", 1, BitWriter().Mode(2).Put(40, 9).Put(1, 11).Bytes(), false, ""},
  });
}

// Expected characters: the Shift JIS and GB2312 codes as Python's codecs
// and the character set standards give them.
TEST(QrBitStreamTest, ByteKanjiAndHanziSegmentsBecomeUnicode) {
  // The charset of a byte segment depends on the whole stream: B1 turns into katakana because of a
  // Kanji segment after it, and into U+00B1 when an ECI follows, even though that ECI comes later.
  // Converting bytes as soon as they are read would break both cases. Strings holding 0x00 need an
  // explicit length, or they would end there.
  RunCases({
      {"byte segment of utf-8 without eci", 1,
       BitWriter().Mode(4).Put(7, 8).Text("\xC3\xA9x\x7F\t\n\r").Mode(0).Bytes(), true,
       "\xC3\xA9x\x7F\t\n\r"},
      {"byte segment of latin-1 without eci", 1,
       BitWriter().Mode(4).Put(4, 8).Text("Gr\xFC\xDF").Mode(0).Bytes(), true, "Gr\xC3\xBC\xC3\x9F"},
      {"byte segment with 0x00 and 0x1F", 1, BitWriter().Mode(4).Put(2, 8).Text(std::string("\0\x1F", 2))
           .Mode(0).Bytes(), true, std::string("\0\x1F", 2)},
      {"byte count beyond the data", 1, BitWriter().Mode(4).Put(4, 8).Text("abc").Bytes(), false, ""},
      {"kanji to shift jis bytes", 1,
       BitWriter().Mode(8).Put(4, 8).Put(KanjiValue(0x8140), 13).Put(KanjiValue(0xE041), 13)
           .Put(KanjiValue(0x9F7E), 13).Put(KanjiValue(0xEAA4), 13).Mode(0).Bytes(),
       true, "\xE3\x80\x80\xE6\xBC\x93\xE6\xAF\xAF\xE7\x86\x99"},
      // An encoder that writes Kanji segments works in Shift JIS: its byte
      // segments (here one-byte katakana B1, before and after) are Shift JIS.
      {"byte segments beside kanji are shift jis", 1,
       BitWriter().Mode(4).Put(1, 8).Text("\xB1").Mode(8).Put(1, 8).Put(KanjiValue(0x889F), 13)
           .Mode(4).Put(2, 8).Text("\xB1!").Mode(0).Bytes(), true,
       "\xEF\xBD\xB1\xE4\xBA\x9C\xEF\xBD\xB1!"},
      {"bytes beside kanji that are no shift jis", 1,
       BitWriter().Mode(8).Put(1, 8).Put(KanjiValue(0x889F), 13).Mode(4).Put(1, 8).Text("\x80")
           .Mode(0).Bytes(), true, "\xE4\xBA\x9C\xC2\x80"},
      {"an eci turns the guess off", 1,
       BitWriter().Mode(4).Put(1, 8).Text("\xB1").Mode(7).Put(3, 8).Mode(8).Put(1, 8)
           .Put(KanjiValue(0x889F), 13).Mode(0).Bytes(), true, "\xC2\xB1\xE4\xBA\x9C"},
      {"kanji ignores the eci in force", 1,
       BitWriter().Mode(7).Put(26, 8).Mode(8).Put(1, 8).Put(KanjiValue(0x889F), 13).Mode(0).Bytes(), true,
       "\xE4\xBA\x9C"},
      {"kanji count beyond the data", 1, BitWriter().Mode(8).Put(5, 8).Put(0, 13).Bytes(), false, ""},
      {"gb2312 subset 1", 1,
       BitWriter().Mode(13).Put(1, 4).Put(2, 8).Put(HanziValue(0xA1A1), 13).Put(HanziValue(0xB0A1), 13)
           .Mode(1).Put(1, 10).Put(4, 4).Mode(0).Bytes(),
       true, "\xE3\x80\x80\xE5\x95\x8A" "4"},
      {"gb2312 other subset reads nothing more", 1,
       BitWriter().Mode(13).Put(2, 4).Mode(1).Put(1, 10).Put(9, 4).Mode(0).Bytes(), true, "9"},
  });
}

TEST(QrBitStreamTest, EciStructuredAppendAndModeIndicators) {
  // The bytes C3 58 show which charset was used: UTF-8 gives U+FFFD and "X", ISO-8859-1 gives
  // U+00C3 and "X".
  auto byteX = [](BitWriter w) { return w.Mode(4).Put(2, 8).Text("\xC3X").Mode(0).Bytes(); };
  // The leading bits of the first ECI byte set its length: 0 means one byte, 10 two, 110 three. So
  // 83 E8 is 0x03E8 = 1000 and C1 23 45 is 0x012345 = 74565. The refused modes are followed by
  // zero bits, which would read as a terminator and succeed if the mode were merely skipped.
  RunCases({
      // C3 alone is no UTF-8; an unknown ECI (1000, 74565) reads ISO-8859-1.
      {"eci one byte", 1, byteX(BitWriter().Mode(7).Put(26, 8)), true, "\xEF\xBF\xBDX"},
      {"eci two bytes", 1, byteX(BitWriter().Mode(7).Put(0x80 | 0x03, 8).Put(0xE8, 8)), true, "\xC3\x83X"},
      {"eci three bytes", 1, byteX(BitWriter().Mode(7).Put(0xC0 | 0x01, 8).Put(0x2345, 16)), true,
       "\xC3\x83X"},
      {"eci 3 reads utf-8 bytes as latin-1", 1,
       BitWriter().Mode(7).Put(3, 8).Mode(4).Put(2, 8).Text("\xC3\xA9").Mode(0).Bytes(), true,
       "\xC3\x83\xC2\xA9"},
      {"eci 20 byte segment is shift jis", 1,
       BitWriter().Mode(7).Put(20, 8).Mode(4).Put(2, 8).Text("\x88\x9F").Mode(0).Bytes(), true,
       "\xE4\xBA\x9C"},
      {"eci holds for later segments", 1,
       BitWriter().Mode(7).Put(7, 8).Mode(4).Put(1, 8).Text("\xBC").Mode(1).Put(1, 10).Put(5, 4)
           .Mode(4).Put(1, 8).Text("\xD8").Mode(0).Bytes(), true, "\xD0\x9C" "5\xD0\xB8"},
      {"eci 111 prefix", 1, byteX(BitWriter().Mode(7).Put(0xE0, 8)), false, ""},
      {"structured append header", 1,
       BitWriter().Mode(3).Put(0x1234, 16).Mode(1).Put(2, 10).Put(42, 7).Mode(0).Bytes(), true, "42"},
      {"mode 6", 1, BitWriter().Mode(6).Put(0, 20).Bytes(), false, ""},
      {"mode 10", 1, BitWriter().Mode(10).Put(0, 20).Bytes(), false, ""},
      {"mode 11", 1, BitWriter().Mode(11).Put(0, 20).Bytes(), false, ""},
      {"mode 12", 1, BitWriter().Mode(12).Put(0, 20).Bytes(), false, ""},
      {"mode 14", 1, BitWriter().Mode(14).Put(0, 20).Bytes(), false, ""},
      {"mode 15", 1, BitWriter().Mode(15).Put(0, 20).Bytes(), false, ""},
      {"empty stream", 1, {}, true, ""},
      // 4 + 10 + 7 bits, then three 1 bits: too few for another mode.
      {"fewer than 4 bits left", 1, BitWriter().Mode(1).Put(2, 10).Put(55, 7).Put(7, 3).Bytes(), true, "55"},
      {"terminator ends the data before junk", 1,
       BitWriter().Mode(1).Put(1, 10).Put(3, 4).Mode(0).Mode(15).Put(0xFFFF, 16).Bytes(), true, "3"},
      {"mode indicator needing bits beyond the end", 1, BitWriter().Mode(4).Bytes(), false, ""},
  });
}

// Character count widths change at versions 10 and 27.
TEST(QrBitStreamTest, CountWidthsFollowTheVersion) {
  // Count field widths in bits. The Hanzi segment below uses the `kanji` width too.
  struct Width {
    int version;
    int numeric;
    int alphanumeric;
    int byte;
    int kanji;
  };
  // Both ends of each version range are listed, so a boundary that is off by one shows up.
  const Width widths[] = {{1, 10, 9, 8, 8},     {9, 10, 9, 8, 8},     {10, 12, 11, 16, 10},
                          {26, 12, 11, 16, 10}, {27, 14, 13, 16, 12}, {40, 14, 13, 16, 12}};
  for (const Width& w : widths) {
    const std::string v = "version " + std::to_string(w.version);
    // One segment of each counted mode in a row, so a wrong width shifts everything after it. With
    // the widest fields this makes 150 bits, or 19 bytes, which the padding then extends to 40.
    const std::vector<unsigned char> bytes = BitWriter()
                                                 .Mode(1).Put(3, w.numeric).Put(987, 10)
                                                 .Mode(2).Put(2, w.alphanumeric).Put(AlphaPair('Q', 'R'), 11)
                                                 .Mode(4).Put(1, w.byte).Text("z")
                                                 .Mode(8).Put(1, w.kanji).Put(KanjiValue(0x8160), 13)
                                                 .Mode(13).Put(1, 4).Put(1, w.kanji).Put(HanziValue(0xA1A1), 13)
                                                 .Mode(0).Bytes(40);
    const std::string text = "987QRz\xE3\x80\x9C\xE3\x80\x80";
    RunCases({{v.c_str(), w.version, bytes, true, text}});
    // Read with the widths of the other columns, the same bits cannot yield
    // the same text.
    for (int other : {1, 10, 27}) {
      // Skips a version in the same range as the one written, since its widths are equal. For 26
      // this drops 10 and leaves 1 and 27.
      if ((other >= 10) == (w.version >= 10) && (other >= 27) == (w.version >= 27)) continue;
      Result result;
      const bool ok = DecodedBitStreamParser::Decode(bytes, V(other), &result);
      // Either a failure or a different text is fine here; which one occurs depends on how the
      // shifted bits happen to read.
      EXPECT_FALSE(ok && result.text == text) << v << " read as version " << other;
    }
  }
}

// Random codeword streams of every length up to a large symbol's: the
// parser reads nothing beyond them and a success reports all of them.
TEST(QrBitStreamTest, RandomStreamsAreSafe) {
  // The fixed seed repeats the same streams on every run, so the version and trial in a message
  // are enough to find a failing one.
  std::mt19937 random(2024);
  for (int number : {1, 9, 10, 26, 27, 40}) {
    const Version version = V(number);
    for (int trial = 0; trial < 300; ++trial) {
      // Lengths run from 0 to 299, so empty streams can occur and the first byte must be checked
      // for before it is changed.
      std::vector<unsigned char> bytes(random() % 300);
      for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
      // Bias towards plausible segments: a known mode in the first nibble.
      if (!bytes.empty() && trial % 2 == 0) {
        const int modes[] = {1, 2, 3, 4, 5, 7, 8, 9, 13};
        // Even trials go through the nine modes in turn: trial 0 takes mode 1, trial 2 mode 2,
        // trial 18 mode 1 again. The low four bits stay random, so the start of the next field
        // still varies.
        bytes[0] = static_cast<unsigned char>((modes[trial / 2 % 9] << 4) | (bytes[0] & 0x0F));
      }
      Result result;
      if (DecodedBitStreamParser::Decode(bytes, version, &result)) {
        EXPECT_EQ(result.raw_bytes.size(), bytes.size()) << "version " << number << " trial " << trial;
        // Random byte segments hold arbitrary bytes, yet the text must come out as valid UTF-8
        // whatever charset was chosen.
        EXPECT_TRUE(IsValidUtf8(result.text)) << "version " << number << " trial " << trial;
      }
    }
  }
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
