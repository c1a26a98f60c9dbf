/*
 * Exercises a bit reader that hands out bits from a byte vector, most significant bit first. The
 * tests check the returned values together with the reader's public position fields, since the
 * count of remaining bits is how a caller notices an overrun. One test compares wide reads with a
 * bit-by-bit model; the others pin down exhaustion and widths of zero or less.
 */
#include "barcode/common/bit_source.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quillon {
namespace {

TEST(BitSourceTest, ReadsAcrossByteBoundaries) {
  const std::vector<unsigned char> bytes{0xB3, 0x5C, 0xFF, 0x01};  // 10110011 01011100 ...
  BitSource source(bytes);
  EXPECT_EQ(source.available, 32);
  EXPECT_EQ(source.Read(3), 0x5);      // 101
  EXPECT_EQ(source.Read(7), 0x4D);     // 10011 01
  // Ten bits are gone, so this read takes the last 6 bits of byte 1, all of byte 2 and the top 2
  // of byte 3. That makes 26 bits used: byte 3, bit 2, with 6 left.
  EXPECT_EQ(source.Read(16), 0x73FC);  // 011100 11111111 00
  EXPECT_EQ(source.available, 6);
  EXPECT_EQ(source.byteOffset, 3);
  EXPECT_EQ(source.bitOffset, 2);
  EXPECT_EQ(source.Read(6), 0x01);
  EXPECT_EQ(source.available, 0);
}

TEST(BitSourceTest, AgreesWithBitByBitReadingForRandomWidths) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<unsigned char> bytes(1 + rng() % 40);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
    BitSource source(bytes);
    int bit = 0;
    const int total = 8 * static_cast<int>(bytes.size());
    while (true) {
      const int n = 1 + static_cast<int>(rng() % 16);
      // Stop before overrunning, because a failed read drives the count negative and the model has
      // no bits to compare.
      if (bit + n > total) break;
      int expected = 0;
      for (int k = 0; k < n; ++k, ++bit) {
        // Bit 0 is the top bit of byte 0; bit 10, for example, is byte 1 shifted right by 5.
        expected = (expected << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
      }
      ASSERT_EQ(source.Read(n), expected) << "trial " << trial << " at bit " << bit - n;
      ASSERT_EQ(source.available, total - bit) << "trial " << trial;
    }
  }
}

TEST(BitSourceTest, ExhaustionIsPermanentAndReadsNothing) {
  // Only the vector's own bytes exist: any read past them would show up
  // under AddressSanitizer, and each must return 0.
  const std::vector<unsigned char> bytes{0xFF};
  BitSource source(bytes);
  EXPECT_EQ(source.Read(4), 0xF);
  EXPECT_EQ(source.Read(5), 0);  // only 4 bits were left
  // A failed read is still charged its full width: 4 - 5 = -1, and the next two reads bring it to
  // -1 - 1 - 16 = -18.
  EXPECT_EQ(source.available, -1);
  EXPECT_EQ(source.Read(1), 0);  // the 4 bits are not handed out any more
  EXPECT_EQ(source.Read(16), 0);
  EXPECT_EQ(source.available, -18);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(source.Read(1 + i % 16), 0) << i;
  EXPECT_LT(source.available, 0);

  const std::vector<unsigned char> empty;
  BitSource none(empty);
  EXPECT_EQ(none.available, 0);
  EXPECT_EQ(none.Read(1), 0);
  EXPECT_EQ(none.available, -1);
}

TEST(BitSourceTest, NonPositiveWidthReadsNothing) {
  const std::vector<unsigned char> bytes{0xA5};
  BitSource source(bytes);
  EXPECT_EQ(source.Read(3), 0x5);
  EXPECT_EQ(source.Read(0), 0);
  EXPECT_EQ(source.Read(-8), 0);  // must not give bits back
  EXPECT_EQ(source.available, 5);
  // 0xA5 is 10100101; after 101 the remaining 00101 must be intact despite the two empty reads.
  EXPECT_EQ(source.Read(5), 0x05);
  EXPECT_EQ(source.Read(-100), 0);
  EXPECT_EQ(source.Read(8), 0);
  EXPECT_LT(source.available, 0);
}

}  // namespace
}  // namespace quillon
