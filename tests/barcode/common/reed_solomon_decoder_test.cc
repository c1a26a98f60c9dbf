/*
 * Checks Reed-Solomon decoding against blocks built by a separate encoder, which is itself first
 * compared with published blocks. The usual path is to encode data, damage a copy with Corrupt,
 * call Decode and compare the copy with the original block. Further tests run the decoder's
 * internal steps one by one on a single error, and overload blocks beyond the correctable number.
 * Random generators have fixed seeds, so the same damage recurs as long as the order of draws is
 * kept.
 */
#include "barcode/common/reed_solomon_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/gf256_reference.h"

namespace quillon {
namespace {

using vistrel_test::SlowMultiply;

// A systematic Reed-Solomon encoder written independently of the decoder:
// bitwise field multiplication, generator (x - a^first)...(x - a^(first+ec-1)),
// check codewords the remainder of data * x^ec divided by the generator.
std::vector<int> Encode(const std::vector<int>& data, int ecCount, int firstRoot, int primitive) {
  // Coefficients run from the highest degree down, and the leading one stays 1 throughout.
  std::vector<int> generator{1};
  int root = 1;
  for (int i = 0; i < firstRoot; ++i) root = SlowMultiply(root, 2, primitive);
  for (int i = 0; i < ecCount; ++i) {
    std::vector<int> next(generator.size() + 1, 0);
    // Multiplies the generator by (x - root): next[j] receives the part times x and next[j + 1]
    // the part times root. Minus is XOR here. With two check codewords and firstRoot 0 the roots
    // are 1 and 2, and the result is {1, 3, 2}.
    for (size_t j = 0; j < generator.size(); ++j) {
      next[j] ^= generator[j];
      next[j + 1] ^= SlowMultiply(generator[j], root, primitive);
    }
    generator = next;
    root = SlowMultiply(root, 2, primitive);
  }
  std::vector<int> work(data);
  work.resize(data.size() + ecCount, 0);
  for (size_t i = 0; i < data.size(); ++i) {
    // Long division in place. As the generator starts with 1, subtracting factor times the
    // generator clears work[i], and what remains in the last ecCount places is the remainder. Data
    // {1} with generator {1, 3, 2} turns {1, 0, 0} into {0, 3, 2}, so the block is {1, 3, 2}.
    const int factor = work[i];
    if (factor == 0) continue;
    for (size_t j = 0; j < generator.size(); ++j) {
      work[i + j] ^= SlowMultiply(generator[j], factor, primitive);
    }
  }
  // The data has to come from the original vector, because the division has zeroed the front of
  // work.
  std::vector<int> block(data);
  block.insert(block.end(), work.begin() + data.size(), work.end());
  return block;
}

// Whether `block` is a codeword: its check codewords are those of its data.
bool IsCodeword(const std::vector<int>& block, int ecCount, int firstRoot, int primitive) {
  // The block must hold at least ecCount elements, or the end iterator would fall before the
  // beginning.
  std::vector<int> data(block.begin(), block.end() - ecCount);
  return Encode(data, ecCount, firstRoot, primitive) == block;
}

std::vector<int> Hex(const std::string& text) {
  std::vector<int> out;
  // Each step skips two digits and one separator. The bound still admits a final pair with no
  // separator after it: for "10 20", of length 5, i takes the values 0 and 3.
  for (size_t i = 0; i + 2 <= text.size(); i += 3) {
    out.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
  }
  return out;
}

// baseOne selects the first root of the generator, a^1 when true and a^0 when false. Encoder and
// decoder must agree on it, as on the primitive.
struct Code {
  const char* name;
  int primitive;
  bool baseOne;
};
const Code kQr{"QR Code", 285, false};
const Code kDm{"Data Matrix", 301, true};

// Flips `count` distinct codewords of `block` to other values.
void Corrupt(std::vector<int>* block, int count, std::mt19937* rng) {
  // The set discards repeated draws, so exactly count positions are hit. count must not exceed the
  // block size, or the loop would never end.
  std::set<int> positions;
  while (static_cast<int>(positions.size()) < count) {
    positions.insert(static_cast<int>((*rng)() % block->size()));
  }
  // The XOR mask lies between 1 and 255: never 0, so the codeword really changes, and never above
  // a byte, so it remains a field element.
  for (int p : positions) (*block)[p] ^= 1 + static_cast<int>((*rng)() % 255);
}

TEST(ReedSolomonDecoderTest, TestEncoderReproducesPublishedBlocks) {
  // QR Code version 1-M, numeric "01234567" (the worked example of the QR
  // Code standard), and Data Matrix 10x10 "123456" (that of Data Matrix).
  std::vector<int> qr_data = Hex("10 20 0C 56 61 80 EC 11 EC 11 EC 11 EC 11 EC 11");
  std::vector<int> qr_ec = Hex("A5 24 D4 C1 ED 36 C7 87 2C 55");
  std::vector<int> qr = Encode(qr_data, 10, 0, 285);
  // The encoder is systematic, so the 16 data codewords come first and the comparison starts after
  // them.
  EXPECT_EQ(std::vector<int>(qr.begin() + 16, qr.end()), qr_ec);

  std::vector<int> dm = Encode({142, 164, 186}, 5, 1, 301);
  EXPECT_EQ(dm, (std::vector<int>{142, 164, 186, 114, 25, 5, 88, 102}));
}

// Data codewords and check codewords as listed by dmtxwrite -c for
// "Vistrel reads Data Matrix" (20x20 symbol, a single block).
const std::vector<int> kDmtxBlock = {
    87,  239, 142, 162, 196, 170, 23,  171, 90,  73,  19,  21,  92,  183, 19,  30,  92,  200, 254, 106,
    121, 129, 237, 186, 166, 155, 213, 196, 24,  170, 88,  10,  199, 171, 22,  7,   82,  247, 157, 48};

TEST(ReedSolomonDecoderTest, RestoresPublishedAndEncoderBlocks) {
  struct Case {
    const char* name;
    Code code;
    std::vector<int> block;
    int ecCount;
  };
  std::vector<int> qr = Hex("10 20 0C 56 61 80 EC 11 EC 11 EC 11 EC 11 EC 11 "
                            "A5 24 D4 C1 ED 36 C7 87 2C 55");
  const Case cases[] = {{"QR 1-M 01234567", kQr, qr, 10},
                        {"DM 10x10 123456", kDm, {142, 164, 186, 114, 25, 5, 88, 102}, 5},
                        {"DM dmtxwrite 20x20", kDm, kDmtxBlock, 18}};
  std::mt19937 rng(2024);
  for (const Case& c : cases) {
    ReedSolomonDecoder decoder(c.code.primitive);
    std::vector<int> clean = c.block;
    // An undamaged block must be accepted and left as it is before errors are tried.
    ASSERT_TRUE(decoder.Decode(c.ecCount, c.code.baseOne, &clean)) << c.name;
    EXPECT_EQ(clean, c.block) << c.name;
    // Half the check codewords, rounded down, can be corrected: 5 errors for 10 check codewords,
    // but 2 for 5.
    for (int errors = 1; errors <= c.ecCount / 2; ++errors) {
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<int> received = c.block;
        Corrupt(&received, errors, &rng);
        ASSERT_TRUE(decoder.Decode(c.ecCount, c.code.baseOne, &received))
            << c.name << " errors=" << errors << " trial " << trial;
        ASSERT_EQ(received, c.block) << c.name << " errors=" << errors << " trial " << trial;
      }
    }
  }
}

TEST(ReedSolomonDecoderTest, CorrectsUpToHalfTheCheckCodewords) {
  struct Case {
    const char* name;
    Code code;
    int dataCount;
    int ecCount;
    int leadingZeros;  // data codewords forced to 0 at the start
    unsigned seed;
  };
  // Data and check codewords together may not exceed 255, the number of distinct non-zero powers
  // in the field. The two full length rows reach it exactly: 225 + 30 and 187 + 68.
  const Case cases[] = {
      {"QR 1-L", kQr, 19, 7, 0, 1},          {"QR 5-Q block", kQr, 15, 18, 0, 2},
      {"QR 40-L block", kQr, 118, 30, 0, 3}, {"QR full length 255", kQr, 225, 30, 0, 4},
      {"QR leading zeros", kQr, 20, 10, 6, 5}, {"QR ec 2", kQr, 5, 2, 0, 6},
      {"DM 12x12", kDm, 5, 7, 0, 7},         {"DM 144x144 block", kDm, 156, 62, 0, 8},
      {"DM full length 255", kDm, 187, 68, 0, 9}, {"DM leading zeros", kDm, 12, 12, 5, 10},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.seed);
    std::vector<int> data(c.dataCount);
    // Leading zeros shorten the polynomial made from the block, so its degree no longer reveals
    // the block length, and positions have to be counted from the end of the vector.
    for (int i = 0; i < c.dataCount; ++i) data[i] = i < c.leadingZeros ? 0 : rng() % 256;
    const std::vector<int> block = Encode(data, c.ecCount, c.code.baseOne ? 1 : 0, c.code.primitive);
    ReedSolomonDecoder decoder(c.code.primitive);
    for (int errors = 0; errors <= c.ecCount / 2; ++errors) {
      for (int trial = 0; trial < 10; ++trial) {
        std::vector<int> received = block;
        Corrupt(&received, errors, &rng);
        ASSERT_TRUE(decoder.Decode(c.ecCount, c.code.baseOne, &received))
            << c.name << " errors=" << errors << " trial " << trial;
        ASSERT_EQ(received, block) << c.name << " errors=" << errors << " trial " << trial;
      }
    }
  }
}

TEST(ReedSolomonDecoderTest, ErrorsAtTheEndsAndInLeadingZeros) {
  for (const Code& code : {kQr, kDm}) {
    std::vector<int> data(12, 0);
    data[6] = 0x5A;
    data[11] = 0x01;
    const std::vector<int> block = Encode(data, 8, code.baseOne ? 1 : 0, code.primitive);
    ReedSolomonDecoder decoder(code.primitive);
    // The block has 12 data and 8 check codewords, so indices run from 0 to 19 and up to 4 errors
    // are correctable. The sets touch both ends, the zeros before index 6 and the first check
    // codeword at 12.
    const std::vector<std::vector<int>> position_sets = {
        {0}, {19}, {0, 19}, {0, 1, 2, 3}, {16, 17, 18, 19}, {0, 5, 12, 19}};
    for (const std::vector<int>& positions : position_sets) {
      std::vector<int> received = block;
      for (int p : positions) received[p] ^= 0xC3;
      EXPECT_TRUE(decoder.Decode(8, code.baseOne, &received))
          << code.name << " " << positions.size() << " errors from " << positions[0];
      EXPECT_EQ(received, block) << code.name << " " << positions.size() << " errors from "
                                 << positions[0];
    }
  }
}

TEST(ReedSolomonDecoderTest, AllZeroBlockIsValidAndUntouched) {
  for (const Code& code : {kQr, kDm}) {
    // Zero data gives zero check codewords for either generator, so this block needs no encoder.
    std::vector<int> block(26, 0);
    EXPECT_TRUE(ReedSolomonDecoder(code.primitive).Decode(10, code.baseOne, &block)) << code.name;
    EXPECT_EQ(block, std::vector<int>(26, 0)) << code.name;
  }
}

TEST(ReedSolomonDecoderTest, SingleErrorGivesDegreeOneLocator) {
  for (const Code& code : {kQr, kDm}) {
    const std::vector<int> block = Encode({1, 2, 3, 4, 5, 6, 7, 8}, 6, code.baseOne ? 1 : 0,
                                          code.primitive);
    ReedSolomonDecoder decoder(code.primitive);
    const int position = 3;
    std::vector<int> received = block;
    received[position] ^= 0x77;
    // Syndrome polynomial, S_0 as constant term.
    std::vector<int> syndromes(6);
    GF256Poly poly(decoder.field, received);
    for (int i = 0; i < 6; ++i) {
      // GF256Poly expects the highest degree first, so S_i goes to index 5 - i. The evaluation
      // points start at the generator's first root, hence the shift by one for baseOne.
      syndromes[5 - i] = poly.EvaluateAt(decoder.field.exp[i + (code.baseOne ? 1 : 0)]);
    }
    GF256Poly sigma(decoder.field, {0});
    GF256Poly omega(decoder.field, {0});
    // The algorithm starts from x^6, one power for each check codeword, and the syndrome
    // polynomial.
    ASSERT_TRUE(decoder.RunEuclideanAlgorithm(decoder.field.BuildMonomial(6, 1),
                                              GF256Poly(decoder.field, syndromes), 6, &sigma,
                                              &omega))
        << code.name;
    ASSERT_EQ(sigma.Degree(), 1) << code.name;
    // The locator is scaled so that its constant term is 1.
    EXPECT_EQ(sigma.GetCoefficient(0), 1) << code.name;
    std::vector<int> locations;
    ASSERT_TRUE(decoder.FindErrorLocations(sigma, &locations)) << code.name;
    // Locations are powers counted from the last codeword. In this block of 14, index 3 is 10
    // places from the end, so the expected location is a^10.
    const int from_end = static_cast<int>(block.size()) - 1 - position;
    EXPECT_EQ(locations, std::vector<int>{decoder.field.exp[from_end]}) << code.name;
    std::vector<int> magnitudes;
    decoder.FindErrorMagnitudes(omega, locations, code.baseOne, &magnitudes);
    // The magnitude is the XOR mask itself, for either value of baseOne.
    EXPECT_EQ(magnitudes, std::vector<int>{0x77}) << code.name;
  }
}

TEST(ReedSolomonDecoderTest, BeyondCapacityNeverReportsAnInvalidBlockAsCorrected) {
  struct Case {
    const char* name;
    Code code;
    int dataCount;
    int ecCount;
  };
  // Small check counts make miscorrections frequent enough to be exercised.
  const Case cases[] = {{"QR ec 2", kQr, 10, 2},   {"QR ec 4", kQr, 12, 4},
                        {"QR ec 7", kQr, 19, 7},   {"QR ec 10", kQr, 16, 10},
                        {"DM ec 5", kDm, 3, 5},    {"DM ec 7", kDm, 5, 7},
                        {"DM ec 12", kDm, 20, 12}, {"QR full length", kQr, 249, 6}};
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    ReedSolomonDecoder decoder(c.code.primitive);
    const int firstRoot = c.code.baseOne ? 1 : 0;
    // At least one of the 400 trials has to be refused for the count to pass.
    int reported_true = 0;
    for (int trial = 0; trial < 400; ++trial) {
      std::vector<int> data(c.dataCount);
      for (int& v : data) v = rng() % 256;
      const std::vector<int> block = Encode(data, c.ecCount, firstRoot, c.code.primitive);
      std::vector<int> received = block;
      // One to three errors more than can be corrected: for 7 check codewords, 4 to 6 errors.
      const int errors = c.ecCount / 2 + 1 + static_cast<int>(rng() % 3);
      Corrupt(&received, errors < static_cast<int>(block.size()) ? errors : 1, &rng);
      if (decoder.Decode(c.ecCount, c.code.baseOne, &received)) {
        ++reported_true;
        // Enough errors can bring a block within reach of a different codeword, and the decoder
        // cannot tell that from a real repair. Hence the result is tested for being a codeword,
        // not for equality with the original.
        ASSERT_TRUE(IsCodeword(received, c.ecCount, firstRoot, c.code.primitive))
            << c.name << " trial " << trial << ": true with a block that is no codeword";
      }
    }
    // Most overloaded blocks are refused.
    EXPECT_LT(reported_true, 400) << c.name;
  }
}

}  // namespace
}  // namespace quillon
