// qrcode::DecodedBitStreamParser::Decode on random data codewords. Input:
// one byte choosing the version (1 + byte % 40), then the codewords.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/qrcode/decoded_bit_stream_parser.h"
#include "barcode/qrcode/version.h"
#include "barcode/result.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

// Every character a QR Code text may hold: tab, line feed, carriage
// return, the group separator of FNC1 and printable ASCII with DEL.
bool ReportableByte(unsigned char c) {
  return c == 9 || c == 10 || c == 13 || c == 0x1D || (c >= 32 && c <= 127);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vistrel_fuzz::ByteReader in(data, size);
  const int number = 1 + in.Byte() % 40;
  quillon::qrcode::Version version;
  FUZZ_CHECK(quillon::qrcode::Version::GetVersionForNumber(number, &version));
  const std::vector<unsigned char> bytes(in.rest(), in.rest() + in.remaining());
  quillon::Result result;
  result.text = "stale";
  if (quillon::qrcode::DecodedBitStreamParser::Decode(bytes, version, &result)) {
    FUZZ_CHECK(result.format == quillon::QR_CODE);
    FUZZ_CHECK(result.confidence == 5);
    FUZZ_CHECK(result.raw_bytes == std::string(bytes.begin(), bytes.end()));
    for (unsigned char c : result.text) FUZZ_CHECK(ReportableByte(c));
  } else {
    // A failed parse leaves the result as it was.
    FUZZ_CHECK(result.text == "stale");
  }
  return 0;
}
