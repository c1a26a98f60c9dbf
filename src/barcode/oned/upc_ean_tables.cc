#include "barcode/oned/upc_ean_tables.h"

namespace quillon {

const int kUpcEanStartEndPattern[3] = {1, 1, 1};
const int kUpcEanMiddlePattern[5] = {1, 1, 1, 1, 1};
const int kUpcEEndPattern[6] = {1, 1, 1, 1, 1, 1};

const int kUpcEanDigitPatterns[20][4] = {
    // set A (L)
    {3, 2, 1, 1},  // 0
    {2, 2, 2, 1},  // 1
    {2, 1, 2, 2},  // 2
    {1, 4, 1, 1},  // 3
    {1, 1, 3, 2},  // 4
    {1, 2, 3, 1},  // 5
    {1, 1, 1, 4},  // 6
    {1, 3, 1, 2},  // 7
    {1, 2, 1, 3},  // 8
    {3, 1, 1, 2},  // 9
    // set B (G)
    {1, 1, 2, 3},  // 0
    {1, 2, 2, 2},  // 1
    {2, 2, 1, 2},  // 2
    {1, 1, 4, 1},  // 3
    {2, 3, 1, 1},  // 4
    {1, 3, 2, 1},  // 5
    {4, 1, 1, 1},  // 6
    {2, 1, 3, 1},  // 7
    {3, 1, 2, 1},  // 8
    {2, 1, 1, 3},  // 9
};

// L L L L L L, L L G L G G, L L G G L G, L L G G G L, L G L L G G,
// L G G L L G, L G G G L L, L G L G L G, L G L G G L, L G G L G L.
const int kEan13FirstDigitParities[10] = {
    0x00, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A,
};

// Number system 0: G G G L L L, G G L G L L, G G L L G L, G G L L L G,
// G L G G L L, G L L G G L, G L L L G G, G L G L G L, G L G L L G,
// G L L G L G. Number system 1 is its complement.
const int kUpcENumberSystemParities[2][10] = {
    {0x38, 0x34, 0x32, 0x31, 0x2C, 0x26, 0x23, 0x2A, 0x29, 0x25},
    {0x07, 0x0B, 0x0D, 0x0E, 0x13, 0x19, 0x1C, 0x15, 0x16, 0x1A},
};

}  // namespace quillon
