// One Reed-Solomon block of a QR Code symbol.
#ifndef VISTREL_BARCODE_QRCODE_DATA_BLOCK_H_
#define VISTREL_BARCODE_QRCODE_DATA_BLOCK_H_

#include <vector>

namespace quillon {
namespace qrcode {

struct DataBlock {
  int dataCount = 0;                    // data codewords at the front
  std::vector<unsigned char> codewords; // data, then error correction
};

}  // namespace qrcode
}  // namespace quillon

#endif  // VISTREL_BARCODE_QRCODE_DATA_BLOCK_H_
