/*
 * Constant width and length tables that ItfReader matches runs and text sizes against.
 */
#include "barcode/oned/itf_tables.h"

namespace quillon {

const int kItfDigitPatterns[11][5] = {
    {1, 1, 3, 3, 1},  // 0
    {3, 1, 1, 1, 3},  // 1
    {1, 3, 1, 1, 3},  // 2
    {3, 3, 1, 1, 1},  // 3
    {1, 1, 3, 1, 3},  // 4
    {3, 1, 3, 1, 1},  // 5
    {1, 3, 3, 1, 1},  // 6
    {1, 1, 1, 3, 3},  // 7
    {3, 1, 1, 3, 1},  // 8
    {1, 3, 1, 3, 1},  // 9
    {0, 0, 0, 0, 0},
};

const int kItfStartPattern[4] = {1, 1, 1, 1};

const int kItfEndPattern[3] = {3, 1, 1};

// The scan starts at entry 1 and stops at the 0, so new lengths go before it.
const int kItfAllowedLengths[12] = {1, 44, 24, 20, 18, 16, 14, 12, 10, 8, 6, 0};

}  // namespace quillon
