/*
 * Does polynomial arithmetic over a GF(256) field, where adding and subtracting are both XOR.
 * Operations leave their operands unchanged and return a new polynomial. Computed coefficients go
 * back through the constructor, which strips leading zeros, and Degree and IsZero depend on that.
 * Both operands should use the same field, since nothing here compares them.
 */
#include "barcode/common/gf256_poly.h"

#include <cstddef>
#include <utility>

namespace quillon {

GF256Poly::GF256Poly(const GF256& field, const std::vector<int>& coefficients)
    : field(&field), coefficients(coefficients) {
  // Stops one short of the end so that an all-zero vector keeps a single 0: {0, 0, 5, 1} becomes
  // {5, 1}, {0, 0} becomes {0}.
  size_t first = 0;
  while (first + 1 < this->coefficients.size() && this->coefficients[first] == 0) ++first;
  if (first > 0) {
    this->coefficients.erase(this->coefficients.begin(), this->coefficients.begin() + first);
  }
}

int GF256Poly::GetCoefficient(int degree) const {
  return coefficients[coefficients.size() - 1 - degree];
}

int GF256Poly::EvaluateAt(int a) const {
  if (a == 0) return GetCoefficient(0);
  if (a == 1) {
    int result = 0;
    for (int c : coefficients) result ^= c;
    return result;
  }
  // Horner's rule from the highest degree down: {5, 1} gives a * 5 ^ 1.
  int result = coefficients[0];
  for (size_t i = 1; i < coefficients.size(); ++i) {
    result = field->Multiply(a, result) ^ coefficients[i];
  }
  return result;
}

GF256Poly GF256Poly::AddOrSubtract(const GF256Poly& other) const {
  if (IsZero()) return other;
  if (other.IsZero()) return *this;
  const std::vector<int>* smaller = &coefficients;
  const std::vector<int>* larger = &other.coefficients;
  if (smaller->size() > larger->size()) std::swap(smaller, larger);
  std::vector<int> sum = *larger;
  // Storage runs from the highest degree, so the shorter operand lines up with the tail of the
  // longer one.
  size_t offset = larger->size() - smaller->size();
  for (size_t i = 0; i < smaller->size(); ++i) sum[offset + i] ^= (*smaller)[i];
  // Equal leading terms cancel under XOR; the constructor then lowers the degree.
  return GF256Poly(*field, sum);
}

GF256Poly GF256Poly::MultiplyByMonomial(int degree, int coefficient) const {
  if (coefficient == 0) return GF256Poly(*field, std::vector<int>(1, 0));
  // The extra trailing zeros are what raises the powers by degree.
  std::vector<int> product(coefficients.size() + degree, 0);
  for (size_t i = 0; i < coefficients.size(); ++i) {
    product[i] = field->Multiply(coefficients[i], coefficient);
  }
  return GF256Poly(*field, product);
}

GF256Poly GF256Poly::Multiply(int scalar) const {
  if (scalar == 0) return GF256Poly(*field, std::vector<int>(1, 0));
  if (scalar == 1) return *this;
  std::vector<int> product(coefficients.size());
  for (size_t i = 0; i < coefficients.size(); ++i) {
    product[i] = field->Multiply(coefficients[i], scalar);
  }
  return GF256Poly(*field, product);
}

GF256Poly GF256Poly::Multiply(const GF256Poly& other) const {
  if (IsZero() || other.IsZero()) return GF256Poly(*field, std::vector<int>(1, 0));
  const std::vector<int>& a = coefficients;
  const std::vector<int>& b = other.coefficients;
  std::vector<int> product(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) product[i + j] ^= field->Multiply(a[i], b[j]);
  }
  return GF256Poly(*field, product);
}

}  // namespace quillon
