// QR Code versions 1..40 with their alignment-pattern centres and
// error-correction block structure.
#ifndef VISTREL_BARCODE_QRCODE_VERSION_H_
#define VISTREL_BARCODE_QRCODE_VERSION_H_

#include <vector>

namespace quillon {
namespace qrcode {

struct EcGroup {
  int blockCount;
  int dataPerBlock;
};

// One error-correction level of a version.
struct EcLevel {
  int ecPerBlock;
  std::vector<EcGroup> groups;  // one or two
};

class Version {
 public:
  Version();
  // number 0, lists empty, codewordCount 0.
  void Reset();

  // False unless 1 <= number <= 40.
  static bool GetVersionForNumber(int number, Version* version);
  // False unless dimension = 17 + 4 * number for a valid number.
  static bool GetVersion(int dimension, Version* version);
  // Bits a read version-information word may differ by from its version's.
  static constexpr int kMaxCorrectableBits = 3;
  // From 18 read version-information bits; up to kMaxCorrectableBits errors.
  static bool Decode(int versionBits, Version* version);

  int Dimension() const { return 17 + 4 * number; }
  // dimension^2 entries, 1 where a function module lies.
  void BuildFunctionPattern(std::vector<unsigned char>* pattern) const;

  int number;
  std::vector<int> alignmentCentres;  // empty for version 1
  std::vector<EcLevel> levels;        // L, M, Q, H
  int codewordCount;
};

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_VERSION_H_
