// Element widths and parity words of EAN-13, EAN-8, UPC-A and UPC-E.
#ifndef VISTREL_BARCODE_ONED_UPC_EAN_TABLES_H_
#define VISTREL_BARCODE_ONED_UPC_EAN_TABLES_H_

namespace quillon {

// Start guard and the EAN end guard: bar, space, bar.
extern const int kUpcEanStartEndPattern[3];
// Middle guard of EAN-13 and EAN-8: space, bar, space, bar, space.
extern const int kUpcEanMiddlePattern[5];
// UPC-E end guard: space, bar, space, bar, space, bar.
extern const int kUpcEEndPattern[6];

// Widths in modules, in the order of the runs, of the digits 0-9 in set A
// (rows 0-9, "L"; also the widths of the right-hand set C) and in set B
// (rows 10-19, "G": each set A row read backwards).
extern const int kUpcEanDigitPatterns[20][4];

// Parity word of the six left-hand digits of an EAN-13 symbol for each
// leading digit 0-9: bit 5 for the first digit down to bit 0 for the sixth,
// 1 where the digit is in set B.
extern const int kEan13FirstDigitParities[10];

// Parity word of the six UPC-E digits for number system 0 (row 0) and 1
// (row 1) and check digits 0-9, bits as above.
extern const int kUpcENumberSystemParities[2][10];

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_UPC_EAN_TABLES_H_
