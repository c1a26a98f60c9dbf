// Two-dimensional symbols made by independent encoders (zint, qrencode,
// dmtxwrite), stored as module grids under tests/fixtures/twod/ by
// tests/fixtures/make_twod_fixtures.sh.
#ifndef VISTREL_TESTS_SUPPORT_TWOD_FIXTURE_H_
#define VISTREL_TESTS_SUPPORT_TWOD_FIXTURE_H_

#include <string>
#include <vector>

namespace vistrel_test {

struct TwodFixture {
  std::string name;     // file name without extension, e.g. "qr_v05_Q_mask3"
  int position = 0;     // line of the index that lists it, from 0
  std::string family;   // "qrcode" or "datamatrix"
  std::string encoder;  // "zint", "qrencode" or "dmtxwrite", with the options used
  std::string text;     // the exact text the recognizer must report
  std::string data_codewords;  // expected raw_bytes when the encoder lists them, else empty
  int version = 0;      // QR Code version; 0 for Data Matrix
  char level = 0;       // QR Code 'L', 'M', 'Q', 'H'; 0 for Data Matrix
  int mask = -1;        // QR Code mask pattern when known, else -1
  std::string mode;     // what the fixture exercises: "numeric", "c40", "base256", ...
  int columns = 0;      // modules per row, without quiet zone
  int rows = 0;         // module rows
  std::vector<std::string> modules;  // rows of '0'/'1', '1' dark, no quiet zone
};

// Every fixture of a family ("qrcode" or "datamatrix"), in index order.
const std::vector<TwodFixture>& TwodFixtures(const std::string& family);
// One fixture by name; aborts the test program when it is missing.
const TwodFixture& TwodFixtureNamed(const std::string& name);
// The module grid as the decoders take it: columns * rows, row-major, 1 dark.
std::vector<unsigned char> GridFromFixture(const TwodFixture& fixture);

// The UTF-8 text of ISO-8859-1 bytes (each byte one character), the
// character set of Data Matrix text without an ECI.
std::string Latin1AsUtf8(const std::string& bytes);

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_TWOD_FIXTURE_H_
