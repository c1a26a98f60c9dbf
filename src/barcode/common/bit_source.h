// Reads bits, most significant first, from a byte vector.
#ifndef VISTREL_BARCODE_COMMON_BIT_SOURCE_H_
#define VISTREL_BARCODE_COMMON_BIT_SOURCE_H_

#include <vector>

namespace quillon {

class BitSource {
 public:
  // `bytes` must outlive the source.
  explicit BitSource(const std::vector<unsigned char>& bytes);

  // The next numBits (1..16) as an unsigned value. Reading past the end
  // returns 0 and leaves `available` negative for good.
  int Read(int numBits) const;

  const std::vector<unsigned char>* bytes;
  mutable int byteOffset;
  mutable int bitOffset;
  mutable int available;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_BIT_SOURCE_H_
