// qrcode::DecodedBitStreamParser::Decode on random data codewords. Input:
// one byte choosing the version (1 + byte % 40), then the codewords.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/common/charsets.h"
#include "barcode/qrcode/decoded_bit_stream_parser.h"
#include "barcode/qrcode/version.h"
#include "barcode/result.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "jni/modified_utf8.h"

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
    // The text is valid UTF-8, and what Java is handed is what NewStringUTF takes.
    FUZZ_CHECK(quillon::IsValidUtf8(result.text));
    FUZZ_CHECK(vistrel::jni::IsModifiedUtf8(vistrel::jni::ToModifiedUtf8(result.text)));
  } else {
    // A failed parse leaves the result as it was.
    FUZZ_CHECK(result.text == "stale");
  }
  return 0;
}
