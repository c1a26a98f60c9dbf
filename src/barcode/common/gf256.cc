#include "barcode/common/gf256.h"

#include "barcode/common/gf256_poly.h"

namespace quillon {

GF256::GF256(int primitive) : log(256, 0), exp(256, 0) {
  int x = 1;
  exp[0] = 1;
  for (int i = 1; i < 256; ++i) {
    x <<= 1;
    if (x > 255) x ^= primitive;
    exp[i] = x;
  }
  for (int i = 0; i < 255; ++i) log[exp[i]] = i;
}

int GF256::Multiply(int a, int b) const {
  if (a == 0 || b == 0) return 0;
  int s = log[a] + log[b];
  // s is at most 508; adding the high byte to the low one reduces it
  // modulo 255 (s == 255 lands on exp[255], which is 1 like exp[0]).
  return exp[(s >> 8) + (s & 0xFF)];
}

int GF256::Inverse(int a) const { return exp[255 - log[a]]; }

GF256Poly GF256::BuildMonomial(int degree, int coefficient) const {
  if (coefficient == 0) return GF256Poly(*this, std::vector<int>(1, 0));
  std::vector<int> coefficients(degree + 1, 0);
  coefficients[0] = coefficient;
  return GF256Poly(*this, coefficients);
}

}  // namespace quillon
