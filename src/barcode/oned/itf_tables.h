// Interleaved 2 of 5 digit, guard and length tables.
#ifndef VISTREL_BARCODE_ONED_ITF_TABLES_H_
#define VISTREL_BARCODE_ONED_ITF_TABLES_H_

namespace quillon {

// Widths of the five elements of each digit 0 … 9 (narrow 1, wide 3); a row
// of zeros ends the table.
extern const int kItfDigitPatterns[11][5];
// Narrow bar, space, bar, space.
extern const int kItfStartPattern[4];
// Wide bar, narrow space, narrow bar.
extern const int kItfEndPattern[3];
// Text lengths that are reported, zero-terminated. Entry 0 is a placeholder
// and never compared.
extern const int kItfAllowedLengths[12];

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_ITF_TABLES_H_
