/*
 * Reads a sampled module grid in four dependent steps and leaves the result in public members.
 * ParseVersion and ParseFormatInformation must run first, because ParseCodewords needs the version
 * to tell data from function modules and the mask to invert the grid, which it does in place.
 * ParseDataBlocks then uses the error-correction level to deal the raw codewords out to blocks.
 * Parse runs the steps in this order and stops at the first failure.
 */
#include "barcode/qrcode/matrix_parser.h"

#include <cstddef>

namespace quillon {
namespace qrcode {

namespace {
// Versions 1..40 span dimensions 21..177.
const int kMinDimension = 21;
const int kMaxDimension = 177;
}  // namespace

MatrixParser::MatrixParser(std::vector<unsigned char>* grid, int dimension)
    : grid(grid), dimension(dimension) {}

bool MatrixParser::GridUsable() const {
  if (grid == nullptr || dimension < kMinDimension || dimension > kMaxDimension) return false;
  return grid->size() >= static_cast<size_t>(dimension) * static_cast<size_t>(dimension);
}

// Checks the real grid size as well as the dimension, so a short grid reads as light modules
// instead of past its end.
void MatrixParser::CopyBit(int x, int y, int* bits) const {
  bool black = false;
  if (grid != nullptr && x >= 0 && y >= 0 && x < dimension && y < dimension) {
    const size_t index = static_cast<size_t>(y) * dimension + x;
    if (index < grid->size()) black = (*grid)[index] != 0;
  }
  *bits = (*bits << 1) | (black ? 1 : 0);
}

bool MatrixParser::ParseVersion() {
  if (!GridUsable()) return false;
  // The dimension alone settles versions 1 to 6: 41 - 17 = 24 is accepted here, while version 7
  // has 45 - 17 = 28. Larger symbols carry a version word that can be checked.
  if (dimension - 17 <= 27) return Version::GetVersion(dimension, &version);

  int bits = 0;
  for (int y = 5; y >= 0; --y) {
    for (int x = dimension - 9; x >= dimension - 11; --x) CopyBit(x, y, &bits);
  }
  Version candidate;
  // A word that decodes to a version of another size is a misreading, so the second copy, its
  // transpose at the bottom left, gets a try.
  if (Version::Decode(bits, &candidate) && candidate.Dimension() == dimension) {
    version = candidate;
    return true;
  }

  bits = 0;
  for (int x = 5; x >= 0; --x) {
    for (int y = dimension - 9; y >= dimension - 11; --y) CopyBit(x, y, &bits);
  }
  if (Version::Decode(bits, &candidate) && candidate.Dimension() == dimension) {
    version = candidate;
    return true;
  }
  return false;
}

bool MatrixParser::ParseFormatInformation() {
  if (!GridUsable()) return false;
  int word1 = 0;
  // Goes round the top-left finder pattern and skips (6, 8) and (8, 6), which belong to the timing
  // patterns. The five steps give 6 + 1 + 1 + 1 + 6 = 15 bits.
  for (int x = 0; x <= 5; ++x) CopyBit(x, 8, &word1);
  CopyBit(7, 8, &word1);
  CopyBit(8, 8, &word1);
  CopyBit(8, 7, &word1);
  for (int y = 5; y >= 0; --y) CopyBit(8, y, &word1);

  int word2 = 0;
  // Takes seven modules and stops short of row dimension - 8, the dark module; the eight from row
  // 8 complete the 15 bits.
  for (int y = dimension - 1; y >= dimension - 7; --y) CopyBit(8, y, &word2);
  for (int x = dimension - 8; x < dimension; ++x) CopyBit(x, 8, &word2);

  return format.Decode(word1, word2);
}

bool MatrixParser::IsMasked(int x, int y) const {
  switch (format.maskPattern) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    // The sum is zero only when x * y is divisible by both 2 and 3, as for x = 2, y = 3.
    case 5: return (x * y) % 2 + (x * y) % 3 == 0;
    case 6: return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
    case 7: return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
    default: return false;
  }
}

// Inverts function modules too, so version and format must have been read before. A second call
// puts the mask back.
void MatrixParser::UnmaskMatrix() {
  if (!GridUsable()) return;
  for (int y = 0; y < dimension; ++y) {
    unsigned char* row = grid->data() + static_cast<size_t>(y) * dimension;
    for (int x = 0; x < dimension; ++x) {
      if (IsMasked(x, y)) row[x] = row[x] != 0 ? 0 : 1;
    }
  }
}

bool MatrixParser::ParseCodewords() {
  // The reading order depends on the function pattern, which must be the
  // one of a version of exactly this dimension.
  if (!GridUsable() || version.number < 1 || version.Dimension() != dimension) return false;
  // From here on the grid is changed, even if a later check fails, so this method must not be
  // repeated on the same grid.
  UnmaskMatrix();
  std::vector<unsigned char> function;
  version.BuildFunctionPattern(&function);
  codewords.assign(static_cast<size_t>(version.codewordCount), 0);

  const size_t capacity = codewords.size();
  bool upward = true;
  int byte = 0;
  int bitCount = 0;
  size_t offset = 0;
  // Walks column pairs from right to left, alternately up and down, right module first. For
  // dimension 21 the pairs start at 20, 18 and so on to 8, then 5, 3 and 1.
  for (int c = dimension - 1; c > 0; c -= 2) {
    if (c == 6) c = 5;  // the vertical timing column
    for (int k = 0; k < dimension; ++k) {
      const int row = upward ? dimension - 1 - k : k;
      for (int column = c; column >= c - 1; --column) {
        const size_t index = static_cast<size_t>(row) * dimension + column;
        if (function[index] != 0) continue;
        byte = (byte << 1) | ((*grid)[index] != 0 ? 1 : 0);
        if (++bitCount == 8) {
          if (offset >= capacity) return false;
          codewords[offset++] = static_cast<unsigned char>(byte);
          byte = 0;
          bitCount = 0;
        }
      }
    }
    upward = !upward;
  }
  // Fewer than eight bits left over at the end are dropped; a missing whole codeword is a failure.
  return offset == capacity;
}

bool MatrixParser::ParseDataBlocks() {
  const int ecLevel = format.ecLevel;
  if (ecLevel < 0 || ecLevel >= static_cast<int>(version.levels.size())) return false;
  if (version.codewordCount <= 0 || static_cast<int>(codewords.size()) != version.codewordCount) {
    return false;
  }
  const EcLevel& level = version.levels[ecLevel];
  const int ecPerBlock = level.ecPerBlock;

  blocks.clear();
  // Every raw codeword goes to exactly one block slot; a level whose blocks
  // do not add up to the symbol's codewords cannot be de-interleaved.
  if (ecPerBlock < 0) return false;
  long long total = 0;
  for (const EcGroup& group : level.groups) {
    if (group.blockCount < 0 || group.dataPerBlock < 0) return false;
    if (group.blockCount > 0 && group.dataPerBlock + ecPerBlock == 0) return false;
    total += static_cast<long long>(group.blockCount) * (group.dataPerBlock + ecPerBlock);
    // Stopping here bounds the number and size of the blocks before they are allocated.
    if (total > version.codewordCount) return false;
  }
  if (total != version.codewordCount) return false;
  for (const EcGroup& group : level.groups) {
    for (int b = 0; b < group.blockCount; ++b) {
      DataBlock block;
      block.dataCount = group.dataPerBlock;
      block.codewords.assign(static_cast<size_t>(group.dataPerBlock + ecPerBlock), 0);
      blocks.push_back(block);
    }
  }
  if (blocks.empty()) return false;

  const int blockCount = static_cast<int>(blocks.size());
  const int shortLength = static_cast<int>(blocks[0].codewords.size());
  // Finds the first long block by walking back to the last one of block 0's length. With two
  // blocks of 15 data codewords, two of 16 and 18 for correction, shortLength is 33, longStart 2
  // and shortData 15.
  int longStart = blockCount;
  while (longStart > 0 && static_cast<int>(blocks[longStart - 1].codewords.size()) != shortLength) {
    --longStart;
  }
  const int shortData = shortLength - ecPerBlock;
  // The interleaving below assumes short blocks followed by blocks one
  // codeword longer, as every table entry has them.
  bool regular = shortData >= 0;
  for (int j = 0; j < blockCount && regular; ++j) {
    const int expected = j < longStart ? shortLength : shortLength + 1;
    regular = static_cast<int>(blocks[j].codewords.size()) == expected;
  }
  if (!regular) {
    blocks.clear();
    return false;
  }

  // Codewords are dealt out in turn: in that example 15 * 4 data, 2 extra from the long blocks and
  // 18 * 4 for correction, 134 together. raw cannot overrun, since the total was matched to the
  // codeword count above.
  size_t raw = 0;
  for (int i = 0; i < shortData; ++i) {
    for (int j = 0; j < blockCount; ++j) blocks[j].codewords[i] = codewords[raw++];
  }
  for (int j = longStart; j < blockCount; ++j) blocks[j].codewords[shortData] = codewords[raw++];
  for (int i = shortData; i < shortLength; ++i) {
    for (int j = 0; j < blockCount; ++j) {
      // Long blocks hold one more data codeword, so their correction part starts one place later.
      const int position = j < longStart ? i : i + 1;
      blocks[j].codewords[position] = codewords[raw++];
    }
  }
  return true;
}

bool MatrixParser::Parse() {
  return ParseVersion() && ParseFormatInformation() && ParseCodewords() && ParseDataBlocks();
}

}  // namespace qrcode
}  // namespace quillon
