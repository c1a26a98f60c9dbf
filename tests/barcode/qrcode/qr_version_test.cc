// Version, format information and the constant symbol tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/qrcode/format_information.h"
#include "barcode/qrcode/qr_version_tables.h"
#include "barcode/qrcode/version.h"

namespace quillon {
namespace qrcode {
namespace {

// Systematic BCH code word: data followed by the remainder of
// data * x^deg(generator) modulo the generator.
int BchWord(int data, int generator) {
  // The degree is the index of the generator's highest set bit: 12 for 0x1F25 and 10 for 0x537.
  // That is also the number of check bits appended to the data.
  int degree = 0;
  while ((generator >> (degree + 1)) != 0) ++degree;
  int value = data << degree;
  // Long division over GF(2), from the top bit down. Starting at bit 30 stays clear of the sign
  // bit and is ample, as the largest input, 40 << 12, is below 2^18.
  for (int bit = 30; bit >= degree; --bit) {
    // XOR stands in for subtraction: the generator, aligned with the current bit, clears it. What
    // remains below the degree is the remainder.
    if ((value >> bit) & 1) value ^= generator << (bit - degree);
  }
  // The shifted data has zeros where the remainder goes, so OR joins them without a carry. For
  // data 1 and generator 0x537, 0x400 ^ 0x537 leaves 0x137, and the word is 0x537.
  return (data << degree) | value;
}

TEST(QrVersionTablesTest, VersionWordsAreTheBch18_6CodesOfTheirNumbers) {
  for (int number = 7; number <= 40; ++number) {
    // Symbols below version 7 carry no version information, so entry 0 belongs to version 7 and
    // entry 33 to version 40.
    EXPECT_EQ(kVersionInformation[number - 7], BchWord(number, 0x1F25)) << "version " << number;
  }
  // A zero entry follows the 34 words and names no version.
  EXPECT_EQ(kVersionInformation[34], 0);
  // Literal first and last words, so that an error shared by the table and BchWord would still
  // show.
  EXPECT_EQ(kVersionInformation[0], 0x07C94);
  EXPECT_EQ(kVersionInformation[33], 0x28C69);
}

TEST(QrVersionTablesTest, FormatWordsAreMaskedBch15_5CodesInDataOrder) {
  for (int data = 0; data < 32; ++data) {
    // The table stores words with the 0x5412 mask already applied, as they appear in a symbol, so
    // grid bits can be compared with it directly.
    EXPECT_EQ(kFormatInformation[data][0], BchWord(data, 0x537) ^ 0x5412) << "data " << data;
    EXPECT_EQ(kFormatInformation[data][1], data) << "data " << data;
  }
  EXPECT_EQ(kFormatInformation[32][0], 0);
  // Data 0 has the all-zero code word, so its entry is the mask itself. Data 31 has the all-ones
  // word 0x7FFF, and 0x7FFF ^ 0x5412 = 0x2BED.
  EXPECT_EQ(kFormatInformation[0][0], 0x5412);
  EXPECT_EQ(kFormatInformation[31][0], 0x2BED);
}

// The codewords of a version fill exactly its non-function modules, up to
// the remainder bits that ISO/IEC 18004 lists per version range. This checks
// the EC table against the alignment table and the function pattern.
TEST(QrVersionTest, CodewordsFillTheDataModulesOfEveryVersion) {
  for (int number = 1; number <= 40; ++number) {
    Version version;
    ASSERT_TRUE(Version::GetVersionForNumber(number, &version)) << number;
    ASSERT_EQ(version.number, number);
    // Stops before the loop below indexes four levels.
    ASSERT_EQ(version.levels.size(), 4u) << number;
    std::vector<unsigned char> pattern;
    version.BuildFunctionPattern(&pattern);
    const int dimension = 17 + 4 * number;
    ASSERT_EQ(version.Dimension(), dimension);
    ASSERT_EQ(pattern.size(), static_cast<size_t>(dimension * dimension)) << number;
    int dataModules = 0;
    // Function modules are nonzero in the pattern, so the zeros are the modules left for codewords
    // and remainder bits.
    for (unsigned char m : pattern) dataModules += m == 0 ? 1 : 0;
    // Versions outside the ranges below have no remainder bits. Version 1 has 8 * 26 = 208 data
    // modules, version 2 has 8 * 44 + 7 = 359.
    int remainder = 0;
    if (number >= 2 && number <= 6) remainder = 7;
    if (number >= 14 && number <= 20) remainder = 3;
    if (number >= 21 && number <= 27) remainder = 4;
    if (number >= 28 && number <= 34) remainder = 3;
    EXPECT_EQ(dataModules, 8 * version.codewordCount + remainder) << "version " << number;

    for (int level = 0; level < 4; ++level) {
      const EcLevel& record = version.levels[level];
      ASSERT_GE(record.groups.size(), 1u);
      ASSERT_LE(record.groups.size(), 2u);
      int total = 0;
      // Version 5 at level Q gives 2 * (18 + 15) + 2 * (18 + 16) = 134. The four levels split the
      // same total differently.
      for (const EcGroup& g : record.groups) total += g.blockCount * (record.ecPerBlock + g.dataPerBlock);
      EXPECT_EQ(total, version.codewordCount) << "version " << number << " level " << level;
      if (record.groups.size() == 2) {
        // Shorter blocks come first, and longer ones have exactly one more data codeword.
        // Deinterleaving relies on this, since one extra round then finishes the longer blocks.
        EXPECT_EQ(record.groups[1].dataPerBlock, record.groups[0].dataPerBlock + 1)
            << "version " << number << " level " << level;
      }
    }
  }
}

TEST(QrVersionTest, TableEntriesOfTheStandard) {
  struct Case {
    int number;
    int level;
    int ecPerBlock;
    std::vector<EcGroup> groups;
  };
  // Level indices 0 to 3 mean L, M, Q and H, and each group is {block count, data codewords per
  // block}. For version 7 at level H, 4 * (26 + 13) + 1 * (26 + 14) = 196, the total listed
  // further down.
  const Case cases[] = {
      {1, 0, 7, {{1, 19}}},           {1, 1, 10, {{1, 16}}},
      {1, 3, 17, {{1, 9}}},           {5, 2, 18, {{2, 15}, {2, 16}}},
      {7, 3, 26, {{4, 13}, {1, 14}}}, {22, 3, 24, {{34, 13}}},
      {40, 0, 30, {{19, 118}, {6, 119}}}, {40, 3, 30, {{20, 15}, {61, 16}}},
  };
  for (const Case& c : cases) {
    Version version;
    ASSERT_TRUE(Version::GetVersionForNumber(c.number, &version));
    const EcLevel& record = version.levels[c.level];
    const std::string name = "version " + std::to_string(c.number) + " level " + std::to_string(c.level);
    EXPECT_EQ(record.ecPerBlock, c.ecPerBlock) << name;
    // Must hold before the loop indexes both group lists with the same g.
    ASSERT_EQ(record.groups.size(), c.groups.size()) << name;
    for (size_t g = 0; g < c.groups.size(); ++g) {
      EXPECT_EQ(record.groups[g].blockCount, c.groups[g].blockCount) << name;
      EXPECT_EQ(record.groups[g].dataPerBlock, c.groups[g].dataPerBlock) << name;
    }
  }
  struct Total {
    int number;
    int codewords;
  };
  // Absolute totals, independent of the function pattern. They include versions 1 and 40, the two
  // ends of the range.
  for (const Total& t : {Total{1, 26}, Total{2, 44}, Total{7, 196}, Total{14, 581}, Total{21, 1156},
                         Total{40, 3706}}) {
    Version version;
    ASSERT_TRUE(Version::GetVersionForNumber(t.number, &version));
    EXPECT_EQ(version.codewordCount, t.codewords) << "version " << t.number;
  }
}

// Alignment centres: none for version 1; otherwise number / 7 + 2 centres
// from 6 to dimension - 7, the inner ones evenly spaced on even steps.
TEST(QrVersionTest, AlignmentCentresFollowTheirLayoutRule) {
  for (int number = 1; number <= 40; ++number) {
    Version version;
    ASSERT_TRUE(Version::GetVersionForNumber(number, &version));
    const std::vector<int>& c = version.alignmentCentres;
    if (number == 1) {
      EXPECT_TRUE(c.empty());
      continue;
    }
    // Integer division: version 7 gets 7 / 7 + 2 = 3 centres, at 6, 22 and 38, where 38 is 45 - 7.
    ASSERT_EQ(static_cast<int>(c.size()), number / 7 + 2) << "version " << number;
    EXPECT_EQ(c.front(), 6) << "version " << number;
    EXPECT_EQ(c.back(), version.Dimension() - 7) << "version " << number;
    // Starts at the second gap because the first may differ and take up the unevenness. Version 32
    // goes 6, 34, 60, so its first step is 28 and the later ones 26. Versions with two centres
    // skip the loop.
    for (size_t i = 2; i < c.size(); ++i) {
      EXPECT_EQ(c[i] - c[i - 1], c[2] - c[1]) << "version " << number << " centre " << i;
      EXPECT_EQ((c[i] - c[i - 1]) % 2, 0) << "version " << number << " centre " << i;
    }
  }
}

TEST(QrVersionTest, GetVersionAcceptsOnlySymbolDimensions) {
  struct Case {
    int dimension;
    int number;  // 0: rejected
  };
  // A dimension is 17 + 4 * number. 22 to 24 and 176 are not of that form; 17, 13, 1 and -3 are,
  // but give numbers below 1, and 181 would be version 41.
  const Case cases[] = {{21, 1}, {25, 2}, {45, 7}, {177, 40}, {22, 0}, {23, 0}, {24, 0},
                        {17, 0}, {13, 0}, {1, 0}, {0, 0},   {-3, 0}, {181, 0}, {176, 0}};
  for (const Case& c : cases) {
    Version version;
    EXPECT_EQ(Version::GetVersion(c.dimension, &version), c.number != 0) << "dimension " << c.dimension;
    if (c.number != 0) {
      EXPECT_EQ(version.number, c.number) << "dimension " << c.dimension;
    }
  }
  Version version;
  // The nearest numbers on either side of the valid range 1 to 40.
  EXPECT_FALSE(Version::GetVersionForNumber(0, &version));
  EXPECT_FALSE(Version::GetVersionForNumber(41, &version));
  version.Reset();
  EXPECT_EQ(version.number, 0);
  EXPECT_EQ(version.codewordCount, 0);
  EXPECT_TRUE(version.levels.empty());
}

// The version code has minimum distance 8: three bit errors are corrected,
// four leave every word at least four bits away, so decoding fails.
TEST(QrVersionTest, VersionInformationToleratesThreeBitErrors) {
  // Each row names four different bits of the 18-bit word, so no flip undoes an earlier one.
  const int flips[][4] = {{0, 1, 2, 3}, {17, 9, 4, 11}, {5, 16, 12, 0}, {8, 13, 2, 15}};
  for (int number = 7; number <= 40; ++number) {
    const int word = BchWord(number, 0x1F25);
    Version version;
    ASSERT_TRUE(Version::Decode(word, &version)) << number;
    EXPECT_EQ(version.number, number);
    for (const auto& f : flips) {
      int damaged = word;
      for (int k = 0; k < 4; ++k) {
        // Damage builds up within a row: k = 2 tests three errors and k = 3 tests four.
        damaged ^= 1 << f[k];
        Version v;
        const bool ok = Version::Decode(damaged, &v);
        if (k < 3) {
          EXPECT_TRUE(ok && v.number == number) << "version " << number << " with " << k + 1 << " errors";
        } else {
          EXPECT_FALSE(ok) << "version " << number << " with 4 errors decoded as " << v.number;
        }
      }
    }
  }
  Version version;
  // Zero equals the closing entry of the version table, yet it must not decode as a version. All
  // 18 bits set must fail as well.
  EXPECT_FALSE(Version::Decode(0, &version));
  EXPECT_FALSE(Version::Decode(0x3FFFF, &version));
}

TEST(QrFormatInformationTest, InitializeMapsLevelBits) {
  struct Case {
    int data;
    int ecLevel;
    int ecBits;
    char letter;
    int mask;
  };
  // The low three bits of the data are the mask and the two above them the level. ecBits keeps
  // those two bits as read, while ecLevel is the position in the order L, M, Q, H that indexes
  // Version::levels. So 0x08 | 5 has level bits 1, which is L at index 0.
  const Case cases[] = {{0x08 | 5, 0, 1, 'L', 5}, {0x00 | 7, 1, 0, 'M', 7}, {0x18 | 0, 2, 3, 'Q', 0},
                        {0x10 | 3, 3, 2, 'H', 3}};
  for (const Case& c : cases) {
    FormatInformation f;
    f.Initialize(c.data);
    EXPECT_EQ(f.ecLevel, c.ecLevel) << "data " << c.data;
    EXPECT_EQ(f.ecBits, c.ecBits) << "data " << c.data;
    EXPECT_EQ(f.ecLetter, c.letter) << "data " << c.data;
    EXPECT_EQ(f.maskPattern, c.mask) << "data " << c.data;
  }
  FormatInformation f;
  EXPECT_EQ(f.ecLevel, 0);
  EXPECT_EQ(f.ecBits, 0);
  // A default object has level index 0 like L, but no letter, which tells it apart from an
  // initialized one.
  EXPECT_EQ(f.ecLetter, 0);
  EXPECT_EQ(f.maskPattern, 0);
  EXPECT_EQ(FormatInformation::NumBitsDiffering(0x5412, 0x5412), 0);
  EXPECT_EQ(FormatInformation::NumBitsDiffering(0x7FFF, 0), 15);
  // The two values share no set bit, so all 4 + 4 bits differ.
  EXPECT_EQ(FormatInformation::NumBitsDiffering(0x0F0, 0x00F), 8);
}

TEST(QrFormatInformationTest, DecodesDamagedAndUnmaskedCopies) {
  for (int data = 0; data < 32; ++data) {
    const int word = BchWord(data, 0x537) ^ 0x5412;
    // At least 5 bits from every masked and every unmasked format word.
    const int far = 0x00AD;
    struct Case {
      const char* name;
      int word1;
      int word2;
      bool decodes;
    };
    // 0x4101 and 0x0007 flip three bits, 0x1248 flips four. Code words differ in at least 7 bits,
    // so a word with four errors can lie three bits from a wrong one; the exact match in the other
    // copy has to win. In the unmasked case with one error, far ^ 0x5412 turns back into far once
    // the mask is applied, so copy 1 alone decides.
    const Case cases[] = {
        {"exact copy 1", word, far, true},
        {"exact copy 2", far, word, true},
        {"3 errors in copy 1", word ^ 0x4101, far, true},
        {"3 errors in copy 2", far, word ^ 0x0007, true},
        {"4 errors in copy 1, exact copy 2", word ^ 0x1248, word, true},
        {"unmasked", word ^ 0x5412, word ^ 0x5412, true},
        {"unmasked with 1 error", word ^ 0x5412 ^ 0x0100, far ^ 0x5412, true},
        {"both copies useless", far, far, false},
    };
    for (const Case& c : cases) {
      FormatInformation f;
      // Decode tries both words as read and, if that fails, again with 0x5412 applied, which
      // covers symbols written without the mask.
      const bool ok = f.Decode(c.word1, c.word2);
      EXPECT_EQ(ok, c.decodes) << c.name << ", data " << data;
      if (ok && c.decodes) {
        EXPECT_EQ(f.maskPattern, data & 7) << c.name << ", data " << data;
        EXPECT_EQ(f.ecBits, (data >> 3) & 3) << c.name << ", data " << data;
      }
    }
    // The unmasked word is at least 5 bits from every masked word: only the
    // second try finds it.
    FormatInformation f;
    // DecodeInternal is a single try without that second pass, so calling it directly shows that
    // the unmasked cases above depend on the retry.
    EXPECT_FALSE(f.DecodeInternal(word ^ 0x5412, word ^ 0x5412)) << "data " << data;
  }
}

}  // namespace
}  // namespace qrcode
}  // namespace quillon
