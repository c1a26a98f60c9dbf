#include "barcode/datamatrix/decoder.h"

#include <cstddef>

#include "barcode/common/reed_solomon_decoder.h"
#include "barcode/datamatrix/bit_stream_parser.h"
#include "barcode/datamatrix/matrix_parser.h"

namespace quillon {
namespace datamatrix {

namespace {

// Corrects every block and interleaves their data codewords into `data`.
// False when a block cannot be corrected, or, with `keep_margin`, when it
// needed more corrections than Decoder::AllowedErrors leaves it.
bool CorrectBlocks(const std::vector<DataBlock>& blocks, bool keep_margin,
                   std::vector<unsigned char>* data) {
  const size_t B = blocks.size();
  size_t D = 0;
  for (const DataBlock& block : blocks) D += block.numDataCodewords;
  data->assign(D, 0);
  const ReedSolomonDecoder rs(301);
  for (size_t i = 0; i < B; ++i) {
    const DataBlock& block = blocks[i];
    std::vector<int> ints(block.codewords.begin(), block.codewords.end());
    const int ecCount = static_cast<int>(ints.size()) - block.numDataCodewords;
    if (keep_margin && ecCount <= 0) return false;
    if (!rs.Decode(ecCount, true, &ints)) return false;
    if (keep_margin) {
      int changed = 0;
      for (size_t k = 0; k < ints.size(); ++k) {
        if (ints[k] != block.codewords[k]) ++changed;
      }
      if (changed > Decoder::AllowedErrors(ecCount)) return false;
    }
    for (int j = 0; j < block.numDataCodewords; ++j) {
      const size_t at = i + static_cast<size_t>(j) * B;
      if (at >= D) return false;
      (*data)[at] = static_cast<unsigned char>(ints[j]);
    }
  }
  return true;
}

}  // namespace

int Decoder::AllowedErrors(int ec_codewords) {
  const int capacity = ec_codewords / 2;
  return ec_codewords <= 14 ? capacity - 1 : capacity;
}

bool Decoder::Decode(const std::vector<unsigned char>& bits, int columns, int rows,
                     Result* result, bool keep_margin) {
  MatrixParser parser(bits, columns, rows);
  if (!parser.Parse()) return false;
  // A block that cannot be corrected fails the symbol: decoding on with
  // guessed data codewords could report a text the symbol does not hold.
  std::vector<unsigned char> data;
  if (!CorrectBlocks(parser.dataBlocks, keep_margin, &data)) {
    // 144 x 144 symbols come in two block orders; try the other one.
    if (parser.version.ecBlocks.size() < 2 || !parser.ParseDataBlocksRoundRobin() ||
        !CorrectBlocks(parser.dataBlocks, keep_margin, &data))
      return false;
  }
  return BitStreamParser::Decode(data, parser.version, result);
}

}  // namespace datamatrix
}  // namespace quillon
