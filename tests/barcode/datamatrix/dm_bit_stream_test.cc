// Data codewords to text: every encodation, the function codewords and the
// invalid streams.
#include "barcode/datamatrix/bit_stream_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/twod_fixture.h"

namespace quillon {
namespace datamatrix {
namespace {

typedef std::vector<unsigned char> Bytes;

// The codeword pair of three C40 / Text / X12 values.
Bytes Triple(int a, int b, int c) {
  // Packs three base-40 values and adds 1, so valid pairs run from 1 to 64000. Triple(14, 15, 16)
  // is 22400 + 600 + 16 + 1 = 23017, stored as 89, 233.
  const int v = 1600 * a + 40 * b + c + 1;
  return {static_cast<unsigned char>(v / 256), static_cast<unsigned char>(v % 256)};
}

// The 255-state randomizing of a Base 256 byte at 1-based position k.
unsigned char Randomize(int value, int k) {
  // k counts from the first codeword of the whole stream, not from the start of the field. At
  // position 2 the offset is 298 % 255 + 1 = 44, so a 0 is stored as 44 and a 250 wraps round to
  // 38.
  return static_cast<unsigned char>((value + (149 * k) % 255 + 1) % 256);
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One 10x10 version accompanies streams of any length here, even one with a 300-byte field, so a
// test's length need not match the symbol size.
Version AnyVersion() {
  Version v;
  Version::GetVersion(10, 10, &v);
  return v;
}

// text is the expected UTF-8 output. It is a std::string because some results contain a zero byte,
// which would end a plain C string.
struct Case {
  const char* name;
  Bytes codewords;
  std::string text;
};

// A failed ASSERT leaves only this helper, so a caller's loop goes on to its next case. The trace
// attaches the case name to failures.
void ExpectDecodes(const Case& c) {
  SCOPED_TRACE(c.name);
  Result result;
  ASSERT_TRUE(BitStreamParser::Decode(c.codewords, AnyVersion(), &result));
  EXPECT_EQ(result.text, c.text);
  EXPECT_EQ(result.format, DATA_MATRIX);
  EXPECT_EQ(result.confidence, 5);
  // The raw bytes are the codewords exactly as passed in, including padding and anything after it.
  EXPECT_EQ(result.raw_bytes, std::string(c.codewords.begin(), c.codewords.end()));
}

TEST(DmBitStreamTest, AsciiAndFunctionCodewords) {
  // An ASCII codeword is the character plus 1 and a digit pair is its value plus 130, so 66 is A
  // and 142 is 12. Upper shift adds 128: 235, 66 gives 193, written as C3 81 in UTF-8. Adjacent
  // literals such as "\x81" "A" are split because a hex escape would otherwise swallow the A.
  const Case cases[] = {
      {"digit pairs", {142, 164, 186}, "123456"},
      {"digit pair 00 and 99", {130, 229}, "0099"},
      {"ascii characters", {66, 98, 1, 128}, std::string("Aa\0\x7f", 4)},
      {"upper shift is latin-1", {235, 66, 66}, "\xc3\x81" "A"},
      {"upper shift waits for a character", {235, 142, 66}, "12\xc3\x81"},
      {"fnc1", {232, 66, 232}, "\x1d" "A\x1d"},
      // ECI 26: the upper-shifted bytes C3 A9 are UTF-8.
      {"eci 26", {241, 27, 235, 68, 235, 42}, "\xc3\xa9"},
      {"eci 7 is cyrillic", {241, 8, 235, 61, 66}, "\xd0\x9c" "A"},
      {"eci switches mid-text", {241, 27, 235, 68, 235, 42, 241, 4, 235, 106}, "\xc3\xa9\xc3\xa9"},
      {"eci alone", {241, 27}, ""},
      {"two-codeword eci 899 reads latin-1", {241, 131, 11, 235, 106}, "\xc3\xa9"},
      {"three-codeword eci 810899", {241, 204, 81, 5, 66, 235, 106}, "A\xc3\xa9"},
      {"fnc1 inside utf-8 data", {241, 27, 235, 68, 232, 235, 42}, "\xef\xbf\xbd\x1d\xef\xbf\xbd"},
      {"pad ends decoding", {66, 129, 0, 255, 242}, "A"},
      {"254 as the last codeword", {66, 254}, "A"},
      {"structured append and reader programming ignored", {233, 66, 234}, "A"},
      {"macro 05", {236, 66, 67}, "[)>\x1e" "05\x1d" "AB\x1e\x04"},
      {"macro 06 then pad", {237, 49, 129, 12}, "[)>\x1e" "06\x1d" "0\x1e\x04"},
      {"empty", {}, ""},
  };
  // The longer ECI rows work out as (131 - 128) * 254 + (11 - 1) + 127 = 899 and (204 - 192) *
  // 64516 + (81 - 1) * 254 + (5 - 1) + 16383 = 810899. In the row with FNC1 inside UTF-8, the
  // separator splits C3 from A9, so each half becomes a replacement character.
  for (const Case& c : cases) ExpectDecodes(c);
}

TEST(DmBitStreamTest, C40TextAndX12) {
  // Values 0 to 2 select a shift in C40 and Text, 3 is a space, 4 to 13 are digits and 14 to 39
  // letters. A shift outlives its pair: in the carried row the first triple ends with shift 2, so
  // the 5 opening the next one is read as an ampersand. X12 has no shifts, and its 0 to 2 are
  // carriage return, asterisk and greater-than.
  const Case cases[] = {
      {"c40 basic", Join({{230}, Triple(14, 15, 16)}), "ABC"},
      {"text basic", Join({{239}, Triple(14, 15, 16)}), "abc"},
      {"c40 digits and space", Join({{230}, Triple(3, 4, 13)}), " 09"},
      {"c40 shift 2 upper shift", Join({{230}, Triple(1, 30, 14)}), "\xc3\x81"},
      {"text shift 3 grave", Join({{239}, Triple(2, 0, 14)}), "`a"},
      {"text shift 3 upper letter and del", Join({{239}, Triple(2, 1, 2), Triple(31, 3, 3)}),
       "A\x7f  "},
      {"c40 shift 3 lower case", Join({{230}, Triple(2, 1, 3)}), "a "},
      {"c40 shift 1 control", Join({{230}, Triple(0, 10, 3)}), "\x0a "},
      {"shift 2 punctuation ends", Join({{230}, Triple(1, 0, 1), Triple(26, 3, 3)}), "!_  "},
      {"shift 2 fnc1", Join({{239}, Triple(1, 27, 14)}), "\x1d" "a"},
      {"shift carried into the next pair", Join({{230}, Triple(14, 14, 1), Triple(5, 14, 3)}),
       "AA&A "},
      {"one codeword left is ascii", Join({{230}, Triple(14, 15, 16), {66}}), "ABCA"},
      {"unlatch", Join({{230}, Triple(14, 15, 16), {254, 66, 67}}), "ABCAB"},
      {"latch at the end", {66, 230}, "A"},
      {"x12", Join({{238}, Triple(0, 1, 2), Triple(3, 4, 13), Triple(14, 39, 3)}),
       "\r*> 09AZ "},
      {"x12 unlatch", Join({{238}, Triple(14, 15, 16), {254, 142}}), "ABC12"},
      {"largest pair value", Join({{230}, Triple(39, 39, 39)}), "ZZZ"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

TEST(DmBitStreamTest, Edifact) {
  // Six-bit values packed most significant first.
  auto pack = [](std::initializer_list<int> values) {
    Bytes out;
    // acc holds the bits not yet written and bits says how many there are.
    int acc = 0, bits = 0;
    for (int v : values) {
      acc = (acc << 6) | v;
      bits += 6;
      while (bits >= 8) {
        out.push_back(static_cast<unsigned char>(acc >> (bits - 8)));
        bits -= 8;
        // Drops the bits just written, which keeps acc small however many values follow.
        acc &= (1 << bits) - 1;
      }
    }
    // A partial last byte is filled with zeros on the right: the single value 31 becomes 01111100.
    if (bits > 0) out.push_back(static_cast<unsigned char>(acc << (8 - bits)));
    return out;
  };
  // A value with bit 5 clear gets 64 added, so 1 is A and 26 is Z, while 49 and 32 stand for
  // themselves. 31 is the unlatch. With only two codewords left, the stream returns to ASCII
  // without one, as the first and last rows show.
  const Case cases[] = {
      {"values with and without bit 5", Join({{240}, pack({1, 49, 32, 26}), {66, 67}}),
       "A1 ZAB"},
      // The unlatch ends in the middle of a byte whose remaining bits are
      // all set; ASCII resumes at the next byte.
      {"unlatch mid-byte", Join({{240}, pack({1, 2, 31, 63}), {68}}), "ABC"},
      {"unlatch first", Join({{240}, pack({31}), {66, 67, 68}}), "ABC"},
      {"sixteen bits left return to ascii", Join({{240}, pack({1, 2, 3, 4}), {66, 142}}),
       "ABCDA12"},
  };
  for (const Case& c : cases) ExpectDecodes(c);
}

TEST(DmBitStreamTest, Base256) {
  // Length 0: the field is the rest of the symbol.
  {
    // 231 takes position 1, so the length byte is randomised for position 2. The field ends in a
    // real zero byte, which must survive in the text.
    const Bytes cw = {231, Randomize(0, 2), Randomize('H', 3), Randomize(200, 4),
                      Randomize(10, 5), Randomize(0, 6)};
    ExpectDecodes({"length 0", cw, std::string("H\xc3\x88\n\0", 5)});
  }
  // A one-byte length, then ASCII again.
  {
    // The leading ASCII codeword moves the whole field along by one, so its length byte is at
    // position 3.
    const Bytes cw = {66, 231, Randomize(2, 3), Randomize(127, 4), Randomize(9, 5), 67};
    ExpectDecodes({"short field", cw, "A\x7f\tB"});
  }
  // The two-byte length form: 250 * (d1 - 249) + d2 = 300.
  {
    Bytes cw = {231, Randomize(250, 2), Randomize(50, 3)};
    std::string field;
    for (int i = 0; i < 300; ++i) {
      // 7 is odd, so the first 256 steps produce each byte value once, zero and the upper half
      // included.
      const int byte = (i * 7) % 256;
      // The size before the push, plus 1, is the 1-based position this byte will occupy.
      cw.push_back(Randomize(byte, static_cast<int>(cw.size()) + 1));
      field.push_back(static_cast<char>(byte));
    }
    // Were the length misread, this digit pair would be swallowed by the field or decoded too
    // early.
    cw.push_back(142);
    ExpectDecodes({"two-byte length", cw, vistrel_test::Latin1AsUtf8(field) + "12"});
  }
  // An ECI applies to the field: UTF-8 bytes, and the ASCII after it.
  {
    const Bytes cw = {241, 27, 231, Randomize(2, 4), Randomize(0xC3, 5), Randomize(0xA9, 6), 66};
    ExpectDecodes({"field under eci 26", cw, "\xc3\xa9" "A"});
  }
}

TEST(DmBitStreamTest, InvalidStreamsFailAndLeaveTheResult) {
  // Pair values just outside 1 to 64000 are tried by hand, as Triple cannot build them: 0, 0 is 0
  // and 250, 1 is 64001. In shift 2, 28 and 29 lie in the gap between FNC1 at 27 and upper shift
  // at 30.
  const struct {
    const char* name;
    Bytes codewords;
  } cases[] = {
      {"codeword 0", {66, 0}},
      {"codeword 242", {242}},
      {"codeword 253", {66, 253}},
      {"codeword 255", {255}},
      {"254 not last", {254, 66}},
      {"eci designator 0", {241, 0, 66}},
      {"eci designator 254", {241, 254}},
      {"eci cut off", {66, 241}},
      {"two-codeword eci cut off", {241, 130}},
      {"c40 shift 2 value 28", Join({{230}, Triple(1, 28, 3)})},
      {"c40 shift 2 value 29", Join({{230}, Triple(1, 29, 3)})},
      {"text shift 2 value 31", Join({{239}, Triple(3, 1, 31)})},
      {"text shift 2 value 39", Join({{239}, Triple(1, 39, 3)})},
      {"text shift 3 value 32", Join({{239}, Triple(2, 32, 3)})},
      {"c40 pair 0 0", {230, 0, 0}},
      {"c40 pair value 64000", {230, 250, 1}},
      {"c40 pair value 65534", {230, 255, 255, 66}},
      {"text pair 0 0", {239, 0, 0}},
      {"x12 pair 0 0", {238, 0, 0}},
      {"x12 pair value 64000", {238, 250, 1}},
      {"base 256 longer than the data", {231, Randomize(5, 2), Randomize(65, 3)}},
      {"base 256 two-byte length cut off", {231, Randomize(251, 2)}},
      {"base 256 two-byte length too long", {231, Randomize(250, 2), Randomize(0, 3), 1, 2}},
  };
  for (const auto& c : cases) {
    Result result;
    // Both values differ from what a successful decode would store, so a premature write shows.
    // Some rows begin with a valid 66, whose A must not reach the result either.
    result.text = "untouched";
    result.confidence = 7;
    EXPECT_FALSE(BitStreamParser::Decode(c.codewords, AnyVersion(), &result)) << c.name;
    EXPECT_EQ(result.text, "untouched") << c.name;
    EXPECT_EQ(result.confidence, 7) << c.name;
  }
}

}  // namespace
}  // namespace datamatrix
}  // namespace quillon
