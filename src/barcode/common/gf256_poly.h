// Polynomials over one GF(256) field, highest degree first. A polynomial
// refers to its field, which must outlive it.
#ifndef VISTREL_BARCODE_COMMON_GF256_POLY_H_
#define VISTREL_BARCODE_COMMON_GF256_POLY_H_

#include <vector>

#include "barcode/common/gf256.h"

namespace quillon {

class GF256Poly {
 public:
  // Leading zeros are stripped (down to the single coefficient 0).
  // `coefficients` must not be empty.
  GF256Poly(const GF256& field, const std::vector<int>& coefficients);
  GF256Poly(GF256&& field, const std::vector<int>& coefficients) = delete;

  int Degree() const { return static_cast<int>(coefficients.size()) - 1; }
  bool IsZero() const { return coefficients[0] == 0; }
  // Coefficient of x^degree, degree in 0..Degree().
  int GetCoefficient(int degree) const;
  int EvaluateAt(int a) const;
  GF256Poly AddOrSubtract(const GF256Poly& other) const;
  GF256Poly MultiplyByMonomial(int degree, int coefficient) const;
  GF256Poly Multiply(int scalar) const;
  GF256Poly Multiply(const GF256Poly& other) const;

  const GF256* field;
  std::vector<int> coefficients;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_GF256_POLY_H_
