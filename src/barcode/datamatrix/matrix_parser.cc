/*
 * Looks up the symbol size, copies the data regions into one mapping matrix, walks that matrix
 * diagonally to collect codewords and deals them out to blocks. Each step reads what the one
 * before left in the members, so the order in Parse() is fixed. The walk records the modules it
 * has consumed in readFlags, which keeps a later sweep from starting a shape on one of them.
 * ParseDataBlocksRoundRobin() is a second way to split: Decoder calls it after a failed
 * correction, and it rebuilds dataBlocks from the codewords already collected.
 */
#include "barcode/datamatrix/matrix_parser.h"

#include <cstddef>

namespace quillon {
namespace datamatrix {
namespace {

// One zeroed block of dataCodewords + ecCodewords codewords for every block
// of the version, in block order. False when the version has no blocks or a
// group is malformed.
bool MakeEmptyBlocks(const Version& version, std::vector<DataBlock>* blocks) {
  blocks->clear();
  for (const EcBlock& group : version.ecBlocks) {
    if (group.count <= 0 || group.dataCodewords <= 0) return false;
    for (int k = 0; k < group.count; ++k) {
      DataBlock block;
      block.numDataCodewords = group.dataCodewords;
      block.codewords.assign(static_cast<size_t>(group.dataCodewords) + version.ecCodewords, 0);
      blocks->push_back(block);
    }
  }
  return !blocks->empty();
}

}  // namespace

MatrixParser::MatrixParser(const std::vector<unsigned char>& grid, int numColumns,
                           int numRows)
    : bits(&grid), columns(numColumns), rows(numRows) {}

bool MatrixParser::Parse() {
  if (!Version::GetVersion(columns, rows, &version)) return false;
  return ExtractDataRegion() && ParseCodewords() && ParseDataBlocks();
}

bool MatrixParser::ExtractDataRegion() {
  const int regionRows = version.dataRegionRows;
  const int regionColumns = version.dataRegionColumns;
  if (regionRows <= 0 || regionColumns <= 0 || columns <= 0 || rows <= 0) return false;
  if (bits->size() < static_cast<size_t>(columns) * static_cast<size_t>(rows)) return false;
  // Every region has a frame one module wide, so regions start regionRows + 2 apart. With 14-row
  // regions in a 32-row symbol, 32 / 14 gives 2 regions and 28 mapping rows, and R = 1, r = 0
  // reads grid row 17.
  const int regionsDown = rows / regionRows;
  const int regionsAcross = columns / regionColumns;
  mappingHeight = regionRows * regionsDown;
  mappingWidth = regionColumns * regionsAcross;
  mapping.assign(static_cast<size_t>(mappingWidth) * mappingHeight, 0);
  for (int R = 0; R < regionsDown; ++R) {
    for (int C = 0; C < regionsAcross; ++C) {
      for (int r = 0; r < regionRows; ++r) {
        const int gridRow = R * (regionRows + 2) + r + 1;
        if (gridRow >= rows) return false;
        for (int c = 0; c < regionColumns; ++c) {
          const int gridColumn = C * (regionColumns + 2) + c + 1;
          if (gridColumn >= columns) return false;
          if ((*bits)[static_cast<size_t>(gridRow) * columns + gridColumn] != 0)
            mapping[static_cast<size_t>(R * regionRows + r) * mappingWidth +
                    C * regionColumns + c] = 1;
        }
      }
    }
  }
  return true;
}

bool MatrixParser::ReadModule(int row, int column, int numRows, int numColumns) {
  // Shapes that stick out at the top continue at the bottom, shifted sideways by an amount that
  // depends on the height: with 10 rows the shift is 4 - 14 % 8 = -2, so (-1, 5) becomes (9, 3).
  // The column test comes second because this shift can itself make the column negative.
  if (row < 0) {
    row += numRows;
    column += 4 - ((numRows + 4) % 8);
  }
  if (column < 0) {
    column += numColumns;
    row += 4 - ((numColumns + 4) % 8);
  }
  if (row < 0 || row >= mappingHeight || column < 0 || column >= mappingWidth) return false;
  const size_t at = static_cast<size_t>(row) * mappingWidth + column;
  // Set for light modules too: the walk asks whether a position was read, not what it held.
  readFlags[at] = 1;
  return mapping[at] != 0;
}

int MatrixParser::ReadUtah(int row, int column, int numRows, int numColumns) {
  static const int kOffsets[8][2] = {{-2, -2}, {-2, -1}, {-1, -2}, {-1, -1},
                                     {-1, 0},  {0, -2},  {0, -1},  {0, 0}};
  // The position passed in is the shape's bottom right module and ends up as the lowest bit; the
  // first offset supplies bit 7.
  int value = 0;
  for (const auto& offset : kOffsets)
    value = (value << 1) |
            (ReadModule(row + offset[0], column + offset[1], numRows, numColumns) ? 1 : 0);
  return value;
}

namespace {

// Reads eight (row, column) positions, most significant bit first.
template <typename Reader>
int ReadShape(Reader read, const int (&positions)[8][2]) {
  int value = 0;
  for (const auto& p : positions) value = (value << 1) | (read(p[0], p[1]) ? 1 : 0);
  return value;
}

}  // namespace

// The corner shapes join modules from the bottom and top of the mapping into one codeword. This
// one takes three from the left of the bottom row and five round the top right corner.
int MatrixParser::ReadCorner1(int numRows, int numColumns) {
  const int R = numRows, C = numColumns;
  const int positions[8][2] = {{R - 1, 0},     {R - 1, 1},     {R - 1, 2},     {0, C - 2},
                               {0, C - 1},     {1, C - 1},     {2, C - 1},     {3, C - 1}};
  return ReadShape([&](int r, int c) { return ReadModule(r, c, R, C); }, positions);
}

int MatrixParser::ReadCorner2(int numRows, int numColumns) {
  const int R = numRows, C = numColumns;
  const int positions[8][2] = {{R - 3, 0},     {R - 2, 0},     {R - 1, 0},     {0, C - 4},
                               {0, C - 3},     {0, C - 2},     {0, C - 1},     {1, C - 1}};
  return ReadShape([&](int r, int c) { return ReadModule(r, c, R, C); }, positions);
}

int MatrixParser::ReadCorner3(int numRows, int numColumns) {
  const int R = numRows, C = numColumns;
  const int positions[8][2] = {{R - 1, 0},     {R - 1, C - 1}, {0, C - 3},     {0, C - 2},
                               {0, C - 1},     {1, C - 3},     {1, C - 2},     {1, C - 1}};
  return ReadShape([&](int r, int c) { return ReadModule(r, c, R, C); }, positions);
}

int MatrixParser::ReadCorner4(int numRows, int numColumns) {
  const int R = numRows, C = numColumns;
  const int positions[8][2] = {{R - 3, 0},     {R - 2, 0},     {R - 1, 0},     {0, C - 2},
                               {0, C - 1},     {1, C - 1},     {2, C - 1},     {3, C - 1}};
  return ReadShape([&](int r, int c) { return ReadModule(r, c, R, C); }, positions);
}

bool MatrixParser::ParseCodewords() {
  const int R = mappingHeight, C = mappingWidth;
  if (R <= 0 || C <= 0) return false;
  readFlags.assign(static_cast<size_t>(R) * C, 0);
  const int total = version.totalCodewords;
  codewords.assign(total > 0 ? total : 0, 0);
  int n = 0;
  // n counts past total without writing, so a walk that yields too many codewords fails the final
  // test instead of overrunning the vector.
  auto store = [&](int value) {
    if (n < total) codewords[n] = static_cast<unsigned char>(value);
    ++n;
  };
  auto unread = [&](int row, int column) {
    return row >= 0 && row < R && column >= 0 && column < C &&
           readFlags[static_cast<size_t>(row) * C + column] == 0;
  };
  int row = 4, column = 0;
  bool corner1 = false, corner2 = false, corner3 = false, corner4 = false;
  do {
    // The flags let each corner shape be read at most once. corner2 and corner4 share a trigger
    // position but cannot both apply, since C % 4 != 0 rules out C % 8 == 4.
    if (row == R && column == 0 && !corner1) {
      store(ReadCorner1(R, C));
      corner1 = true;
      row -= 2;
      column += 2;
    } else if (row == R - 2 && column == 0 && C % 4 != 0 && !corner2) {
      store(ReadCorner2(R, C));
      corner2 = true;
      row -= 2;
      column += 2;
    } else if (row == R + 4 && column == 2 && C % 8 == 0 && !corner3) {
      store(ReadCorner3(R, C));
      corner3 = true;
      row -= 2;
      column += 2;
    } else if (row == R - 2 && column == 0 && C % 8 == 4 && !corner4) {
      store(ReadCorner4(R, C));
      corner4 = true;
      row -= 2;
      column += 2;
    } else {
      // Sweeps up and to the right, then back down and to the left on another diagonal. In an 8 x
      // 8 mapping the first pair of sweeps reads (4, 0), (2, 2), (0, 4) and then (1, 7), (3, 5),
      // (5, 3), (7, 1).
      do {
        if (row < R && column >= 0 && unread(row, column)) store(ReadUtah(row, column, R, C));
        row -= 2;
        column += 2;
      } while (row >= 0 && column < C);
      row += 1;
      column += 3;
      do {
        if (row >= 0 && column < C && unread(row, column)) store(ReadUtah(row, column, R, C));
        row += 2;
        column -= 2;
      } while (row < R && column >= 0);
      row += 3;
      column += 1;
    }
  } while (row < R || column < C);
  return n == total;
}

bool MatrixParser::ParseDataBlocks() {
  const int ec = version.ecCodewords;
  if (!MakeEmptyBlocks(version, &dataBlocks)) return false;
  const int B = static_cast<int>(dataBlocks.size());
  const int size0 = static_cast<int>(dataBlocks[0].codewords.size());
  const int longer = size0 - ec;
  const int shorter = longer - 1;
  const bool special = version.ecBlocks.size() == 2;
  const size_t available = codewords.size();
  size_t next = 0;
  bool fits = true;
  // An exhausted stream or a position past the block's end clears fits and touches no vector; the
  // return statement turns that into a failure.
  auto take = [&](int block, int position) {
    std::vector<unsigned char>& target = dataBlocks[block].codewords;
    if (next >= available || position < 0 || position >= static_cast<int>(target.size())) {
      fits = false;
      return;
    }
    target[position] = codewords[next++];
  };
  for (int i = 0; i < shorter; ++i)
    for (int j = 0; j < B; ++j) take(j, i);
  // One data codeword per longer block is still due. With two groups only the first 8 blocks take
  // it; otherwise every block does.
  const int L = special ? 8 : B;
  for (int j = 0; j < L && j < B; ++j) take(j, shorter);
  // Short blocks start their error correction one position earlier: with 155 data codewords, i =
  // 156 fills position 155.
  for (int i = longer; i < size0; ++i)
    for (int j = 0; j < B; ++j) take(j, special && j > 7 ? i - 1 : i);
  return fits && next == static_cast<size_t>(version.totalCodewords) && next == available;
}

bool MatrixParser::ParseDataBlocksRoundRobin() {
  if (!MakeEmptyBlocks(version, &dataBlocks)) return false;
  const size_t B = dataBlocks.size();
  if (codewords.size() != static_cast<size_t>(version.totalCodewords)) return false;
  // filled[j] is the next free position in block j. The split fails when a full block is dealt
  // another codeword, or when a block is left incomplete at the end.
  std::vector<size_t> filled(B, 0);
  for (size_t k = 0; k < codewords.size(); ++k) {
    DataBlock& block = dataBlocks[k % B];
    if (filled[k % B] >= block.codewords.size()) return false;
    block.codewords[filled[k % B]++] = codewords[k];
  }
  for (size_t j = 0; j < B; ++j)
    if (filled[j] != dataBlocks[j].codewords.size()) return false;
  return true;
}

}  // namespace datamatrix
}  // namespace quillon
