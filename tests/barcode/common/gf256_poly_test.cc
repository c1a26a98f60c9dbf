/*
 * Checks polynomial arithmetic over GF(256), with coefficients stored from the highest degree down
 * to the constant term. Fixed cases pin exact coefficient vectors, including how leading zeros are
 * stripped. A seeded random test builds sums, products and shifts, then compares their values with
 * SlowEvaluate, which is given only the primitive number and so does not use the GF256 object
 * under test.
 */
#include "barcode/common/gf256_poly.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/gf256_reference.h"

namespace quillon {
namespace {

using vistrel_test::SlowMultiply;

// sum c[k] * a^(n-1-k), with powers built by repeated multiplication.
int SlowEvaluate(const std::vector<int>& c, int a, int primitive) {
  int result = 0;
  int power = 1;
  // The test before the decrement lets an unsigned k reach index 0 without wrapping. The walk
  // starts at the constant term, where power is still 1, so a = 0 yields just that term.
  for (size_t k = c.size(); k-- > 0;) {
    result ^= SlowMultiply(c[k], power, primitive);
    power = SlowMultiply(power, a, primitive);
  }
  return result;
}

TEST(GF256PolyTest, ConstructorStripsLeadingZeros) {
  GF256 field(285);
  struct Case {
    const char* name;
    std::vector<int> in;
    std::vector<int> out;
  } cases[] = {{"none", {3, 0, 1}, {3, 0, 1}},
               {"two", {0, 0, 5, 6}, {5, 6}},
               {"all zero", {0, 0, 0}, {0}},
               {"single zero", {0}, {0}},
               {"constant", {0, 9}, {9}}};
  for (const Case& c : cases) {
    GF256Poly p(field, c.in);
    EXPECT_EQ(p.coefficients, c.out) << c.name;
    EXPECT_EQ(p.Degree(), static_cast<int>(c.out.size()) - 1) << c.name;
    EXPECT_EQ(p.IsZero(), c.out == std::vector<int>{0}) << c.name;
  }
  // GetCoefficient takes a degree, not a vector index: in 4x^2 + 5x + 6, degree 0 is the last
  // element.
  GF256Poly p(field, {4, 5, 6});
  EXPECT_EQ(p.GetCoefficient(0), 6);
  EXPECT_EQ(p.GetCoefficient(2), 4);
}

TEST(GF256PolyTest, ArithmeticAgreesWithPointwiseEvaluation) {
  const int primitives[] = {285, 301};
  std::mt19937 rng(7);
  for (int primitive : primitives) {
    GF256 field(primitive);
    for (int trial = 0; trial < 40; ++trial) {
      // Lengths run from 1 to 6 and a leading value may be 0. The constructor then strips it,
      // which leaves the value at any x unchanged, so a and b can still serve as the reference.
      std::vector<int> a(1 + rng() % 6), b(1 + rng() % 6);
      for (int& v : a) v = rng() % 256;
      for (int& v : b) v = rng() % 256;
      GF256Poly pa(field, a), pb(field, b);
      const int scalar = rng() % 256;
      const int degree = rng() % 4;
      GF256Poly sum = pa.AddOrSubtract(pb);
      GF256Poly product = pa.Multiply(pb);
      GF256Poly scaled = pa.Multiply(scalar);
      GF256Poly shifted = pa.MultiplyByMonomial(degree, scalar);
      // The product has degree 10 at most, and a non-zero polynomial of degree 10 has at most 10
      // roots. Agreement at all 256 elements therefore proves the polynomials equal, not merely
      // similar.
      for (int x = 0; x < 256; ++x) {
        const int va = SlowEvaluate(a, x, primitive);
        const int vb = SlowEvaluate(b, x, primitive);
        int xd = 1;
        for (int k = 0; k < degree; ++k) xd = SlowMultiply(xd, x, primitive);
        ASSERT_EQ(pa.EvaluateAt(x), va) << primitive << " trial " << trial << " x=" << x;
        // Addition and subtraction are both XOR in this field, so one method serves for both.
        ASSERT_EQ(sum.EvaluateAt(x), va ^ vb) << primitive << " trial " << trial << " x=" << x;
        ASSERT_EQ(product.EvaluateAt(x), SlowMultiply(va, vb, primitive))
            << primitive << " trial " << trial << " x=" << x;
        ASSERT_EQ(scaled.EvaluateAt(x), SlowMultiply(va, scalar, primitive))
            << primitive << " trial " << trial << " x=" << x;
        ASSERT_EQ(shifted.EvaluateAt(x), SlowMultiply(SlowMultiply(va, scalar, primitive), xd,
                                                      primitive))
            << primitive << " trial " << trial << " x=" << x;
      }
      // Results are normalised: zero or a non-zero leading coefficient.
      for (const GF256Poly* p : {&sum, &product, &scaled, &shifted}) {
        EXPECT_TRUE(p->coefficients.size() == 1 || p->coefficients[0] != 0);
      }
    }
  }
}

TEST(GF256PolyTest, AddingEqualLeadingTermsDropsTheDegree) {
  GF256 field(285);
  GF256Poly a(field, {7, 1, 2, 3});
  GF256Poly b(field, {7, 1, 5});
  // Shorter operands align at the constant term: 7, 1^7, 2^1, 3^5 gives 7, 6, 3, 6.
  EXPECT_EQ(a.AddOrSubtract(b).coefficients, (std::vector<int>{7, 6, 3, 6}));
  GF256Poly c(field, {7, 1, 2, 9});
  // The first three terms cancel and only 3^9 = 10 is left, so the degree falls from 3 to 0.
  EXPECT_EQ(a.AddOrSubtract(c).coefficients, (std::vector<int>{10}));
  EXPECT_TRUE(a.AddOrSubtract(a).IsZero());
  GF256Poly zero(field, {0});
  EXPECT_EQ(zero.AddOrSubtract(b).coefficients, b.coefficients);
  EXPECT_EQ(b.AddOrSubtract(zero).coefficients, b.coefficients);
  EXPECT_TRUE(a.Multiply(zero).IsZero());
  EXPECT_TRUE(a.Multiply(0).IsZero());
  EXPECT_TRUE(a.MultiplyByMonomial(3, 0).IsZero());
  EXPECT_EQ(a.MultiplyByMonomial(2, 1).coefficients, (std::vector<int>{7, 1, 2, 3, 0, 0}));
}

}  // namespace
}  // namespace quillon
