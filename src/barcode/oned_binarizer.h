// Binarizes one line of a grey frame into runs, with a threshold taken from
// the line's own 32-bucket histogram.
#ifndef VISTREL_BARCODE_ONED_BINARIZER_H_
#define VISTREL_BARCODE_ONED_BINARIZER_H_

#include "barcode/image_row.h"
#include "barcode/pix.h"

namespace quillon {

class OnedBinarizer {
 public:
  static constexpr int kBuckets = 32;

  explicit OnedBinarizer(Pix* pix) : pix(pix) {}
  int Width() const { return pix->width; }
  int Height() const { return pix->height; }
  // Binarizes row index (column index when column is true) into row. False
  // when the line has too little contrast, or is shorter than 3 pixels.
  // Runs the NEON kernels where UseNeonKernels() says so.
  bool GetBlackRow(int index, bool column, ImageRow* row) const;
  // The same with the kernels chosen by the caller: the scalar reference
  // (neon false) or the NEON twins, which give identical rows.
  bool GetBlackRow(int index, bool column, ImageRow* row, bool neon) const;

  // GetBlackRow of a line whose n pixels are consecutive bytes (a row, or
  // a column copied out of the frame); index only goes into row.
  static bool BinarizeLine(const unsigned char* line, int n, int index, ImageRow* row, bool neon);
  // The darkest (lo) and the lightest (hi) pixel of columns first …
  // first + count - 1, count entries each, in one pass down the frame; with
  // the NEON kernels when neon is true.
  void ColumnRanges(int first, int count, unsigned char* lo, unsigned char* hi, bool neon) const;
  // True when GetBlackRow rejects every line whose darkest and lightest
  // pixels are lo and hi: they lie in neighbouring buckets, at most 2 apart.
  static bool TooLittleContrast(int lo, int hi);

  // The black point of a line from its bucket counts (kBuckets of them):
  // the lower edge of the valley between the two peaks. False when the
  // peaks lie at most 2 buckets apart.
  static bool BlackPoint(const int* count, int* black_point);

  Pix* pix;  // not owned
};

// Row kernels of the line binarizer, the scalar reference forms. A line is
// n pixels, step bytes apart.

// count[b] (kBuckets entries) = the number of pixels p with p >> 3 == b.
void LineHistogram(const unsigned char* line, int n, int step, int* count);
// The smallest and the largest pixel of the line (n >= 1).
void LineRange(const unsigned char* line, int n, int step, int* lo, int* hi);
// LineRange of every column of a frame of width x height pixels, rows
// stride bytes apart: lo and hi get width entries.
void ColumnRanges(const unsigned char* data, int width, int height, int stride, unsigned char* lo,
                  unsigned char* hi);
// Appends the runs of the line (n >= 3) to the empty row: pixel 0 counts as
// white; pixel x = 1 … n - 2 is black when (4 p[x] - p[x-1] - p[x+1]) >> 1
// < black_point; pixel n - 1 is not classified.
void AppendRuns(const unsigned char* line, int n, int step, int black_point, ImageRow* row);

}  // namespace quillon

#endif  // VISTREL_BARCODE_ONED_BINARIZER_H_
