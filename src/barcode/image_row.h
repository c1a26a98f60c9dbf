// One binarized scan line as alternating white and black runs.
#ifndef VISTREL_BARCODE_IMAGE_ROW_H_
#define VISTREL_BARCODE_IMAGE_ROW_H_

#include <vector>

namespace quillon {

// Run 0 is white and colours alternate, so odd runs are bars. starts[0] is 0
// and starts[k + 1] = starts[k] + runs[k]. Only run 0 may be 0 wide (a line
// that begins in black after Reverse).
struct ImageRow {
  ImageRow();
  // Empties both vectors, keeping room for 1024 runs.
  void Reset();
  // Turns the line end for end; positions are measured from the other end.
  // Reversing twice restores the row.
  void Reverse();

  int index;  // row (or column in the rotated pass) the line came from
  std::vector<int> runs;
  std::vector<int> starts;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_IMAGE_ROW_H_
