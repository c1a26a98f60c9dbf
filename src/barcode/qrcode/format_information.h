// The error-correction level and mask pattern of a QR Code symbol, read
// from its two copies of the 15-bit format information.
#ifndef VISTREL_BARCODE_QRCODE_FORMAT_INFORMATION_H_
#define VISTREL_BARCODE_QRCODE_FORMAT_INFORMATION_H_

namespace quillon {
namespace qrcode {

class FormatInformation {
 public:
  FormatInformation();

  // From the 5 data bits: mask pattern (low 3 bits) and level bits.
  void Initialize(int formatData);

  // Number of set bits of a ^ b.
  static int NumBitsDiffering(int a, int b);

  // Exact match of either copy, else the nearest table word within 3 bits.
  bool DecodeInternal(int word1, int word2);
  // DecodeInternal, then once more with both words XORed with the mask
  // 0x5412 (format information written without its mask).
  bool Decode(int word1, int word2);

  int ecLevel;   // 0 = L, 1 = M, 2 = Q, 3 = H (index into Version::levels)
  int ecBits;    // level bits as coded: L 1, M 0, Q 3, H 2
  int ecLetter;  // 'L', 'M', 'Q' or 'H'
  unsigned char maskPattern;  // 0..7
};

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_FORMAT_INFORMATION_H_
