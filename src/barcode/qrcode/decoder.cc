/*
 * Turns a module grid into text in three steps: the matrix parser yields the version and the
 * blocks, Reed-Solomon correction repairs each block, and the joined data codewords go to the bit
 * stream parser. A failure at any step ends the decoding.
 */
#include "barcode/qrcode/decoder.h"

#include <cstddef>

#include "barcode/common/reed_solomon_decoder.h"
#include "barcode/qrcode/decoded_bit_stream_parser.h"
#include "barcode/qrcode/matrix_parser.h"

namespace quillon {
namespace qrcode {

namespace {
const int kQrFieldPolynomial = 285;  // x^8 + x^4 + x^3 + x^2 + 1
}  // namespace

bool Decoder::Decode(std::vector<unsigned char>* grid, int dimension, Result* result) {
  if (grid == nullptr || result == nullptr) return false;
  // The parser works on the caller's grid itself, so a caller that needs the sampled modules
  // afterwards must keep a copy.
  MatrixParser parser(grid, dimension);
  if (!parser.Parse()) return false;

  size_t dataTotal = 0;
  for (const DataBlock& block : parser.blocks) dataTotal += static_cast<size_t>(block.dataCount);
  std::vector<unsigned char> data;
  data.reserve(dataTotal);

  const ReedSolomonDecoder corrector(kQrFieldPolynomial);
  std::vector<int> values;
  for (const DataBlock& block : parser.blocks) {
    values.assign(block.codewords.begin(), block.codewords.end());
    const int ecCount = static_cast<int>(block.codewords.size()) - block.dataCount;
    // One block beyond repair fails the whole symbol, since its text would have a gap.
    if (!corrector.Decode(ecCount, false, &values)) return false;
    // Correction codewords sit behind the data and are dropped here.
    for (int i = 0; i < block.dataCount; ++i) data.push_back(static_cast<unsigned char>(values[i]));
  }
  return DecodedBitStreamParser::Decode(data, parser.version, result);
}

}  // namespace qrcode
}  // namespace quillon
