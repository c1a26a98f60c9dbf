// Codabar character set and wide/narrow patterns.
#ifndef VISTREL_BARCODE_ONED_CODABAR_TABLES_H_
#define VISTREL_BARCODE_ONED_CODABAR_TABLES_H_

namespace quillon {

// The 20 characters in table order.
extern const char kCodabarAlphabet[];
// Per character, the seven elements (bar, space, … , bar) as bits 6 … 0,
// 1 = wide; ends with a 0 entry.
extern const int kCodabarCharacterEncodings[21];
// The characters that end a symbol.
extern const char kCodabarStopCharacters[];

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODABAR_TABLES_H_
