// Code 128 symbol character patterns.
#ifndef VISTREL_BARCODE_ONED_CODE128_TABLES_H_
#define VISTREL_BARCODE_ONED_CODE128_TABLES_H_

namespace quillon {

// Symbol values used by the decoder.
constexpr int kCode128Fnc3 = 96;
constexpr int kCode128Fnc2 = 97;
constexpr int kCode128Shift = 98;
constexpr int kCode128CodeC = 99;
constexpr int kCode128CodeB = 100;  // FNC4 in code set B
constexpr int kCode128CodeA = 101;  // FNC4 in code set A
constexpr int kCode128Fnc1 = 102;
constexpr int kCode128StartA = 103;
constexpr int kCode128StartB = 104;
constexpr int kCode128StartC = 105;
constexpr int kCode128Stop = 106;

// Element widths in modules (bar, space, bar, space, bar, space) of the
// values 0-106; row 106 is the stop without its final bar. A row of zeros
// ends the table.
extern const int kCode128Patterns[108][6];

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODE128_TABLES_H_
