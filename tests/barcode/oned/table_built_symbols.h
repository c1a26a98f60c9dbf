// Symbols of Code 128, Code 39 and Code 93 built from the readers' pattern
// tables, for lines that zint would not write (wrong check characters,
// chosen element widths). The table tests check that these builders give
// zint's modules for zint's symbols.
#ifndef VISTREL_TESTS_BARCODE_ONED_TABLE_BUILT_SYMBOLS_H_
#define VISTREL_TESTS_BARCODE_ONED_TABLE_BUILT_SYMBOLS_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "barcode/oned/code128_tables.h"
#include "barcode/oned/code39_tables.h"
#include "barcode/oned/code93_tables.h"
#include "support/zint_fixture.h"

namespace quillon {
namespace table_built {

// The module string ('1' bar, '0' space) of element widths, bar first.
inline std::string ModulesOf(const std::vector<int>& widths) {
  std::string modules;
  for (size_t i = 0; i < widths.size(); ++i) modules.append(widths[i], i % 2 == 0 ? '1' : '0');
  return modules;
}

// A whole Code 128 symbol from its values (start value first, no check
// character): the check character (plus check_delta, mod 103) and the stop
// with its final bar are appended; all widths come from the pattern table.
inline std::vector<int> Code128Widths(const std::vector<int>& values, int px, int check_delta = 0) {
  int checksum = values[0];
  for (size_t i = 1; i < values.size(); ++i) checksum += static_cast<int>(i) * values[i];
  std::vector<int> all = values;
  all.push_back((checksum % 103 + check_delta) % 103);
  all.push_back(kCode128Stop);
  std::vector<int> widths;
  for (int v : all) {
    for (int k = 0; k < 6; ++k) widths.push_back(kCode128Patterns[v][k] * px);
  }
  widths.push_back(2 * px);  // the stop's final bar
  return widths;
}

// Element widths of the Code 39 characters of symbol ('*' included) from
// the pattern table, narrow and wide in pixels, with a narrow gap between
// characters.
inline std::vector<int> Code39Widths(const std::string& symbol, int narrow, int wide) {
  std::vector<int> widths;
  for (size_t i = 0; i < symbol.size(); ++i) {
    const char* hit = std::strchr(kCode39Alphabet, symbol[i]);
    EXPECT_NE(hit, nullptr) << "no character " << symbol[i];
    if (hit == nullptr) return widths;
    const int word = kCode39Patterns[hit - kCode39Alphabet];
    if (i > 0) widths.push_back(narrow);
    for (int k = 0; k < 9; ++k) widths.push_back((word >> (8 - k)) & 1 ? wide : narrow);
  }
  return widths;
}

// The index of a Code 93 character (shift characters written a-d).
inline int Code93IndexOf(char c) {
  const char* hit = std::strchr(kCode93Alphabet, c);
  EXPECT_TRUE(hit != nullptr && c != '\0') << "no character " << c;
  return hit == nullptr ? 0 : static_cast<int>(hit - kCode93Alphabet);
}

// The Code 93 check character over text, weights 1 … max_weight from the
// right.
inline char Code93CheckCharacter(const std::string& text, int max_weight) {
  int total = 0;
  int weight = 1;
  for (size_t i = text.size(); i-- > 0;) {
    total += Code93IndexOf(text[i]) * weight;
    weight = weight == max_weight ? 1 : weight + 1;
  }
  return kCode93Alphabet[total % 47];
}

// Code 93 data (shift characters written a-d) with its C and K check
// characters.
inline std::string Code93WithChecks(const std::string& data) {
  std::string text = data + Code93CheckCharacter(data, 20);
  return text + Code93CheckCharacter(text, 15);
}

// Element widths of '*', the Code 93 characters of text, '*' and the
// termination bar, from the pattern table, at px pixels per module.
inline std::vector<int> Code93Widths(const std::string& text, int px) {
  std::string modules;
  for (char c : "*" + text + "*") {
    const int word = kCode93Patterns[Code93IndexOf(c)];
    for (int b = 8; b >= 0; --b) modules += (word >> b) & 1 ? '1' : '0';
  }
  return vistrel_test::WidthsFromModules(modules + "1", px);
}

}  // namespace table_built
}  // namespace quillon

#endif  // VISTREL_TESTS_BARCODE_ONED_TABLE_BUILT_SYMBOLS_H_
