#include "barcode/common/bit_source.h"

namespace quillon {

BitSource::BitSource(const std::vector<unsigned char>& bytes)
    : bytes(&bytes), byteOffset(0), bitOffset(0), available(8 * static_cast<int>(bytes.size())) {}

int BitSource::Read(int numBits) const {
  // `available` only ever decreases, so once a read has run past the end
  // every later read returns 0 as well, without touching the bytes. A
  // non-positive width reads nothing (and must not give bits back).
  if (numBits <= 0) return 0;
  available -= numBits;
  if (available < 0) return 0;

  const std::vector<unsigned char>& data = *bytes;
  int n = numBits;
  int result = 0;
  if (bitOffset > 0) {
    const int left = 8 - bitOffset;
    const int take = n < left ? n : left;
    const int shift = left - take;
    const int mask = 0xFF >> (8 - take);
    result = (data[byteOffset] >> shift) & mask;
    n -= take;
    bitOffset += take;
    if (bitOffset == 8) {
      bitOffset = 0;
      ++byteOffset;
    }
  }
  while (n >= 8) {
    result = (result << 8) | data[byteOffset];
    ++byteOffset;
    n -= 8;
  }
  if (n > 0) {
    const int shift = 8 - n;
    result = (result << n) | (data[byteOffset] >> shift);
    bitOffset += n;
  }
  return result;
}

}  // namespace quillon
