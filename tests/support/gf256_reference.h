// A GF(256) multiplication that shares nothing with the library's log/exp
// tables, for checking the field, its polynomials and the Reed-Solomon decoder.
#ifndef VISTREL_TESTS_SUPPORT_GF256_REFERENCE_H_
#define VISTREL_TESTS_SUPPORT_GF256_REFERENCE_H_

namespace vistrel_test {

// Carry-less multiplication of a and b, reduced bit by bit by the primitive
// polynomial (285 for QR Code, 301 for Data Matrix).
inline int SlowMultiply(int a, int b, int primitive) {
  int result = 0;
  while (b != 0) {
    if (b & 1) result ^= a;
    a <<= 1;
    if (a & 0x100) a ^= primitive;
    b >>= 1;
  }
  return result;
}

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_GF256_REFERENCE_H_
