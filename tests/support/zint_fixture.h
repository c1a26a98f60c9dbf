// Symbols rendered by zint (its --dump module rows) and the texts a reader
// must report for them, from tests/fixtures.
#ifndef VISTREL_TESTS_SUPPORT_ZINT_FIXTURE_H_
#define VISTREL_TESTS_SUPPORT_ZINT_FIXTURE_H_

#include <string>
#include <vector>

#include "barcode/image_row.h"

namespace vistrel_test {

// One symbol of tests/fixtures/oned/index.tsv.
struct OnedFixture {
  std::string name;    // file stem, e.g. "ean13_4006381333931"
  std::string format;  // enumerator name, e.g. "EAN_13"
  std::string text;    // expected text, unescaped
  std::string modules; // '1' dark, '0' light, first to last module
};

// Every fixture of the index, modules loaded; aborts the test binary with a
// message when the files are missing.
const std::vector<OnedFixture>& OnedFixtures();
// The fixture of that name (aborts when unknown).
const OnedFixture& OnedFixtureNamed(const std::string& name);

// Module rows of a zint --dump file: one string of '0'/'1' per row. Trailing
// zero bits of the last hexadecimal digit are dropped when trim is true
// (every one-dimensional symbol ends in a bar).
std::vector<std::string> LoadZintDump(const std::string& path, bool trim);

// Undoes the CLI text escapes (\\, \t, \n, \r, \xHH).
std::string Unescape(const std::string& text);

// Element widths in pixels of a module string that begins with a bar, at
// module_px pixels per module.
std::vector<int> WidthsFromModules(const std::string& modules, int module_px = 1);

// A clean line: quiet modules of white, the modules at module_px pixels each,
// quiet modules again, as runs in the layout the binarizer produces (run 0
// white). A negative quiet count puts the first bar at run 1 with a 1-pixel
// white run 0.
quillon::ImageRow RowFromModules(const std::string& modules, int module_px, int quiet_modules,
                                 int index = 0);
// The runs of explicit element widths (bar first) behind a white run of
// quiet pixels, followed by a white run of trailing pixels (none when 0).
quillon::ImageRow RowFromWidths(const std::vector<int>& widths, int quiet, int trailing,
                                int index = 0);

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_ZINT_FIXTURE_H_
