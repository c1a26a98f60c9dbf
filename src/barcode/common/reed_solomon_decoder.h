// Error correction of one Reed-Solomon block over GF(256).
#ifndef VISTREL_BARCODE_COMMON_REED_SOLOMON_DECODER_H_
#define VISTREL_BARCODE_COMMON_REED_SOLOMON_DECODER_H_

#include <vector>

#include "barcode/common/gf256.h"
#include "barcode/common/gf256_poly.h"

namespace quillon {

class ReedSolomonDecoder {
 public:
  // 285 for QR Code, 301 for Data Matrix.
  explicit ReedSolomonDecoder(int primitive);

  // `codewords`: one whole block, data then ecCount error-correction
  // codewords, element 0 the highest power. baseOne: the code's roots are
  // a^1..a^ecCount instead of a^0..a^(ecCount-1). True when the block had
  // no error or every error was corrected in place.
  bool Decode(int ecCount, bool baseOne, std::vector<int>* codewords) const;

  bool RunEuclideanAlgorithm(GF256Poly a, GF256Poly b, int R, GF256Poly* sigma,
                             GF256Poly* omega) const;
  bool FindErrorLocations(const GF256Poly& locator, std::vector<int>* locations) const;
  void FindErrorMagnitudes(const GF256Poly& evaluator, const std::vector<int>& locations,
                           bool baseOne, std::vector<int>* magnitudes) const;

  GF256 field;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_REED_SOLOMON_DECODER_H_
