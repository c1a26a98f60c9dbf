// Arithmetic in GF(2^8), fixed by its primitive polynomial.
#ifndef VISTREL_BARCODE_COMMON_GF256_H_
#define VISTREL_BARCODE_COMMON_GF256_H_

#include <vector>

namespace quillon {

class GF256Poly;

class GF256 {
 public:
  // primitive: the polynomial's bits, bit 8 set (285 QR Code, 301 Data Matrix).
  explicit GF256(int primitive);

  // 0 when a or b is 0.
  int Multiply(int a, int b) const;
  // For non-zero a only.
  int Inverse(int a) const;
  // coefficient * x^degree; the zero polynomial for coefficient 0.
  GF256Poly BuildMonomial(int degree, int coefficient) const;

  std::vector<int> log;  // 256 entries; log[0] unused
  std::vector<int> exp;  // 256 entries; exp[255] == 1
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_GF256_H_
