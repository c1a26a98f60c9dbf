/*
 * Constant data that lets a Codabar wide/narrow word be looked up as a character.
 */
#include "barcode/oned/codabar_tables.h"

namespace quillon {

const char kCodabarAlphabet[] = "0123456789-$:/.+ABCD";

// Entry k encodes kCodabarAlphabet[k], so both must keep one order; 0x03 makes the last two
// elements wide.
const int kCodabarCharacterEncodings[21] = {
    0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,  // 0-9
    0x0C, 0x18, 0x45, 0x51, 0x54, 0x15,                          // - $ : / . +
    0x1A, 0x29, 0x0B, 0x0E,                                      // A B C D
    0,
};

const char kCodabarStopCharacters[] = "ABCD";

}  // namespace quillon
