// Code 93 character set and module patterns.
#ifndef VISTREL_BARCODE_ONED_CODE93_TABLES_H_
#define VISTREL_BARCODE_ONED_CODE93_TABLES_H_

namespace quillon {

// The 48 characters in table order: 43 data characters, the shift
// characters ($) (%) (/) (+) written as a b c d, and '*' (start/stop) at
// index 47.
extern const char kCode93Alphabet[];
// Per character, its nine modules as bits 8 … 0 (1 = bar module); ends
// with a 0 entry.
extern const int kCode93Patterns[49];
// The pattern of the start/stop character '*'.
extern const int kCode93StartStop;

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODE93_TABLES_H_
