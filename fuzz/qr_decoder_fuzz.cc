// qrcode::Decoder::Decode on random module grids. Input: one byte choosing
// the dimension, then the modules, one bit each, row by row. The byte:
// below 160 a version 1..10 (the symbols camera frames hold, and quick to
// decode, so most executions are short), 160..223 any version 1..40, from
// 224 on a second byte gives any dimension 1..200.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/qrcode/decoder.h"
#include "barcode/result.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vistrel_fuzz::ByteReader in(data, size);
  const uint8_t choice = in.Byte();
  int dimension;
  if (choice < 160) {
    dimension = 17 + 4 * (1 + choice % 10);
  } else if (choice < 224) {
    dimension = 17 + 4 * (1 + choice % 40);
  } else {
    dimension = 1 + in.Byte() % 200;
  }
  std::vector<unsigned char> grid =
      vistrel_fuzz::ReadModules(&in, static_cast<size_t>(dimension) * dimension);
  quillon::Result result;
  if (quillon::qrcode::Decoder::Decode(&grid, dimension, &result)) {
    FUZZ_CHECK(result.format == quillon::QR_CODE);
    FUZZ_CHECK(!result.raw_bytes.empty());
  }
  FUZZ_CHECK(grid.size() == static_cast<size_t>(dimension) * dimension);
  return 0;
}
