#include "barcode/datamatrix/decoder.h"

#include <cstddef>

#include "barcode/common/reed_solomon_decoder.h"
#include "barcode/datamatrix/bit_stream_parser.h"
#include "barcode/datamatrix/matrix_parser.h"

namespace quillon {
namespace datamatrix {

namespace {

// Corrects every block and interleaves their data codewords into `data`.
// False when a block cannot be corrected.
bool CorrectBlocks(const std::vector<DataBlock>& blocks, std::vector<unsigned char>* data) {
  const size_t B = blocks.size();
  size_t D = 0;
  for (const DataBlock& block : blocks) D += block.numDataCodewords;
  data->assign(D, 0);
  const ReedSolomonDecoder rs(301);
  for (size_t i = 0; i < B; ++i) {
    const DataBlock& block = blocks[i];
    std::vector<int> ints(block.codewords.begin(), block.codewords.end());
    const int ecCount = static_cast<int>(ints.size()) - block.numDataCodewords;
    if (!rs.Decode(ecCount, true, &ints)) return false;
    for (int j = 0; j < block.numDataCodewords; ++j) {
      const size_t at = i + static_cast<size_t>(j) * B;
      if (at >= D) return false;
      (*data)[at] = static_cast<unsigned char>(ints[j]);
    }
  }
  return true;
}

}  // namespace

bool Decoder::Decode(const std::vector<unsigned char>& bits, int columns, int rows,
                     Result* result) {
  MatrixParser parser(bits, columns, rows);
  if (!parser.Parse()) return false;
  // A block that cannot be corrected fails the symbol: decoding on with
  // guessed data codewords could report a text the symbol does not hold.
  std::vector<unsigned char> data;
  if (!CorrectBlocks(parser.dataBlocks, &data)) {
    // 144 x 144 symbols come in two block orders; try the other one.
    if (parser.version.ecBlocks.size() < 2 || !parser.ParseDataBlocksRoundRobin() ||
        !CorrectBlocks(parser.dataBlocks, &data))
      return false;
  }
  return BitStreamParser::Decode(data, parser.version, result);
}

}  // namespace datamatrix
}  // namespace quillon
