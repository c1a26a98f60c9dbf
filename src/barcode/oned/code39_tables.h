// Code 39 character set and wide/narrow patterns.
#ifndef VISTREL_BARCODE_ONED_CODE39_TABLES_H_
#define VISTREL_BARCODE_ONED_CODE39_TABLES_H_

namespace quillon {

// The 44 characters in table order; '*' (start/stop) at index 39.
extern const char kCode39Alphabet[];
// Per character, nine elements (bar first) as bits 8 … 0, 1 = wide; ends
// with a 0 entry.
extern const int kCode39Patterns[45];
// The pattern of the start/stop character '*'.
extern const int kCode39StartStop;

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_CODE39_TABLES_H_
