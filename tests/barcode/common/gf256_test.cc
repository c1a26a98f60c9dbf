/*
 * Checks GF(256) arithmetic for two primitive polynomials. The exponent and logarithm tables are
 * verified first as inverse mappings, then multiplication and inversion are compared with
 * SlowMultiply over the whole field. The last test covers monomials, the link from the field to
 * GF256Poly.
 */
#include "barcode/common/gf256.h"

#include <gtest/gtest.h>

#include <vector>

#include "barcode/common/gf256_poly.h"
#include "support/gf256_reference.h"

namespace quillon {
namespace {

using vistrel_test::SlowMultiply;

// exp8 is the first power that needs reduction: 2^8 = 256, and 256 ^ 285 = 29, or 256 ^ 301 = 45.
struct FieldCase {
  const char* name;
  int primitive;
  int exp8;
};
const FieldCase kFields[] = {{"QR Code 285", 285, 29}, {"Data Matrix 301", 301, 45}};

TEST(GF256Test, TablesOfBothFields) {
  for (const FieldCase& c : kFields) {
    GF256 field(c.primitive);
    ASSERT_EQ(field.exp.size(), 256u) << c.name;
    ASSERT_EQ(field.log.size(), 256u) << c.name;
    EXPECT_EQ(field.exp[0], 1) << c.name;
    EXPECT_EQ(field.exp[8], c.exp8) << c.name;
    EXPECT_EQ(field.exp[255], 1) << c.name;
    // A primitive polynomial: exp[0..254] runs through every non-zero element once.
    std::vector<int> seen(256, 0);
    // The loop stops at 254 because exp[255] is 1 again, and log can hold just one exponent for 1.
    // The range assertions come before the value is used as an index into seen and log.
    for (int i = 0; i < 255; ++i) {
      ASSERT_GT(field.exp[i], 0) << c.name << " i=" << i;
      ASSERT_LT(field.exp[i], 256) << c.name << " i=" << i;
      ++seen[field.exp[i]];
      EXPECT_EQ(field.log[field.exp[i]], i) << c.name << " i=" << i;
    }
    for (int v = 1; v < 256; ++v) EXPECT_EQ(seen[v], 1) << c.name << " value " << v;
  }
}

TEST(GF256Test, MultiplyMatchesCarrylessProductForEveryPair) {
  for (const FieldCase& c : kFields) {
    GF256 field(c.primitive);
    // Counting gives one failure message per field instead of up to 65536.
    int mismatches = 0;
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        if (field.Multiply(a, b) != SlowMultiply(a, b, c.primitive)) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
    EXPECT_EQ(field.Multiply(0, 0x53), 0) << c.name;
    EXPECT_EQ(field.Multiply(0x53, 0), 0) << c.name;
    // Logarithms adding up to exactly 255 (the one sum that needs exp[255]).
    for (int i = 1; i < 255; ++i) {
      EXPECT_EQ(field.Multiply(field.exp[i], field.exp[255 - i]), 1) << c.name << " i=" << i;
    }
  }
}

TEST(GF256Test, InverseOfEveryNonZeroElement) {
  for (const FieldCase& c : kFields) {
    GF256 field(c.primitive);
    for (int a = 1; a < 256; ++a) {
      // The product is formed by SlowMultiply, so an error in field.Multiply cannot hide one in
      // Inverse. Zero is left out because it has no inverse.
      EXPECT_EQ(SlowMultiply(a, field.Inverse(a), c.primitive), 1) << c.name << " a=" << a;
    }
  }
}

TEST(GF256Test, BuildMonomial) {
  GF256 field(285);
  GF256Poly m = field.BuildMonomial(3, 7);
  EXPECT_EQ(m.coefficients, (std::vector<int>{7, 0, 0, 0}));
  EXPECT_EQ(m.Degree(), 3);
  // A zero coefficient collapses to the zero polynomial {0}, whatever degree was asked for.
  GF256Poly zero = field.BuildMonomial(5, 0);
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Degree(), 0);
}

}  // namespace
}  // namespace quillon
