#include "barcode/datamatrix/dm_locator_strict_decode.h"

#include <cstddef>

#include "barcode/common/reed_solomon_decoder.h"
#include "barcode/datamatrix/bit_stream_parser.h"
#include "barcode/datamatrix/matrix_parser.h"

namespace quillon {
namespace datamatrix {

namespace {

// Corrects every block, counting the codewords changed, and interleaves
// the data codewords. False when a block fails or uses more than its
// allowed share of the capacity.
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
    if (ecCount <= 0 || !rs.Decode(ecCount, true, &ints)) return false;
    int changed = 0;
    for (size_t k = 0; k < ints.size(); ++k)
      if (ints[k] != block.codewords[k]) ++changed;
    if (changed > StrictDecode::AllowedErrors(ecCount)) return false;
    for (int j = 0; j < block.numDataCodewords; ++j) {
      const size_t at = i + static_cast<size_t>(j) * B;
      if (at >= D) return false;
      (*data)[at] = static_cast<unsigned char>(ints[j]);
    }
  }
  return true;
}

}  // namespace

int StrictDecode::AllowedErrors(int ec_codewords) {
  const int capacity = ec_codewords / 2;
  return ec_codewords <= 14 ? capacity - 1 : capacity;
}

bool StrictDecode::Decode(const std::vector<unsigned char>& bits, int columns, int rows,
                          Result* result) {
  if (columns <= 0 || rows <= 0 ||
      bits.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows))
    return false;
  MatrixParser parser(bits, columns, rows);
  if (!parser.Parse()) return false;
  std::vector<unsigned char> data;
  if (!CorrectBlocks(parser.dataBlocks, &data)) {
    if (parser.version.ecBlocks.size() < 2 || !parser.ParseDataBlocksRoundRobin() ||
        !CorrectBlocks(parser.dataBlocks, &data))
      return false;
  }
  Result decoded;
  if (!BitStreamParser::Decode(data, parser.version, &decoded) || decoded.text.empty())
    return false;
  *result = decoded;
  return true;
}

}  // namespace datamatrix
}  // namespace quillon
