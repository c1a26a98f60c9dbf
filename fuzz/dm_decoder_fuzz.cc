// datamatrix::Decoder::Decode on random module grids. Input: one byte
// choosing the size, then the modules, one bit each, row by row. The byte:
// below 160 a rectangular size or a square up to 52 x 52 (at most four
// data regions, quick to decode), 160..223 any ECC 200 size, from 224 on two more bytes give any columns and rows
// 1..160.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/datamatrix/decoder.h"
#include "barcode/result.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

struct Size {
  int columns;
  int rows;
};

// The rectangular sizes, then the squares; the first kSmallCount have at
// most four data regions.
constexpr Size kSizes[] = {
    {18, 8},   {32, 8},   {26, 12},  {36, 12},  {36, 16},   {48, 16},   {10, 10},   {12, 12},
    {14, 14},  {16, 16},  {18, 18},  {20, 20},  {22, 22},   {24, 24},   {26, 26},   {32, 32},
    {36, 36},  {40, 40},  {44, 44},  {48, 48},  {52, 52},   {64, 64},   {72, 72},   {80, 80},
    {88, 88},  {96, 96},  {104, 104}, {120, 120}, {132, 132}, {144, 144}};
constexpr int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);
constexpr int kSmallCount = 21;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vistrel_fuzz::ByteReader in(data, size);
  const uint8_t choice = in.Byte();
  Size symbol = kSizes[choice < 160 ? choice % kSmallCount : choice % kSizeCount];
  if (choice >= 224) {
    symbol.columns = 1 + in.Byte() % 160;
    symbol.rows = 1 + in.Byte() % 160;
  }
  const std::vector<unsigned char> bits =
      vistrel_fuzz::ReadModules(&in, static_cast<size_t>(symbol.columns) * symbol.rows);
  quillon::Result result;
  if (quillon::datamatrix::Decoder::Decode(bits, symbol.columns, symbol.rows, &result)) {
    FUZZ_CHECK(result.format == quillon::DATA_MATRIX);
    FUZZ_CHECK(!result.raw_bytes.empty());
  }
  return 0;
}
