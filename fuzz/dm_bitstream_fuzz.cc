// datamatrix::BitStreamParser::Decode on random data codewords (the input
// as it is).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/common/charsets.h"
#include "barcode/datamatrix/bit_stream_parser.h"
#include "barcode/datamatrix/version.h"
#include "barcode/result.h"
#include "fuzz_check.h"
#include "jni/modified_utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  const quillon::datamatrix::Version version;  // not consulted by the parser
  quillon::Result result;
  result.text = "stale";
  if (quillon::datamatrix::BitStreamParser::Decode(bytes, version, &result)) {
    FUZZ_CHECK(result.format == quillon::DATA_MATRIX);
    FUZZ_CHECK(result.confidence == 5);
    FUZZ_CHECK(result.raw_bytes == std::string(bytes.begin(), bytes.end()));
    // The text is valid UTF-8, and what Java is handed is what NewStringUTF takes.
    FUZZ_CHECK(quillon::IsValidUtf8(result.text));
    FUZZ_CHECK(vistrel::jni::IsModifiedUtf8(vistrel::jni::ToModifiedUtf8(result.text)));
  } else {
    // A failed parse writes nothing to the result.
    FUZZ_CHECK(result.text == "stale");
  }
  return 0;
}
