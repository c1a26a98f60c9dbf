// A straight line through the frame sampled with bilinear interpolation and
// turned into white and black runs where the profile has its edges.
#ifndef VISTREL_BARCODE_SWEEP_SCAN_LINE_H_
#define VISTREL_BARCODE_SWEEP_SCAN_LINE_H_

#include <vector>

#include "barcode/image_row.h"
#include "barcode/pix.h"

namespace quillon {

// Run widths of a binarized line are in 1/kUnitsPerSample of a sample, so
// that edges keep their sub-pixel places.
constexpr int kUnitsPerSample = 8;

class ScanLine {
 public:
  // Samples the part of the segment (x0, y0) + t (ux, uy), t in [t0, t1]
  // (u a unit vector), that lies inside the frame, every `step` pixels, at
  // most max_samples. False when less than 16 samples remain.
  bool Sample(const Pix& grey, float x0, float y0, float ux, float uy, float t0, float t1,
              float step, int max_samples);
  // Runs between the profile's edges: extremes of its derivative that stand
  // out against the strongest edges nearby. False when there are too few
  // runs for any symbol.
  bool Binarize(ImageRow* row);
  // Runs where the profile crosses the middle between its local darkest
  // and lightest values.
  bool BinarizeByEnvelope(ImageRow* row);
  // The bars between Binarize's edges measured again by the ink they hold:
  // the darkness between the middles of the spaces on either side, against
  // the local darkest and lightest values, is the bar's width, centred
  // where the edges put it. Blur leaves bars narrower than itself about as
  // wide as the blur between their edges, wide or narrow alike; their ink
  // still tells them apart. Call after Binarize on the same samples.
  bool BinarizeByInk(ImageRow* row);
  // Narrows [t0, t1] to the t at which (x0, y0) + t (ux, uy) lies in
  // [0, xmax] x [0, ymax]; false when no t of it does.
  static bool ClipToBox(float x0, float y0, float ux, float uy, float xmax, float ymax,
                        float* t0, float* t1);
  // The frame position of a place on the row, in row units from the start.
  void PointAt(int units, float* x, float* y) const;

  int samples() const { return static_cast<int>(profile_.size()); }

 private:
  bool RowFromEdges(const std::vector<float>& positions, ImageRow* row) const;
  // Per block of `block` samples (lo_, hi_) its darkest and lightest
  // values, and with two blocks on each side (dark, light).
  void LocalExtremes(int block, std::vector<float>* dark, std::vector<float>* light);
  // For samples 0 … n - 1 and blocks of `block` samples: the block centre
  // at or before each sample and how far past it the sample lies, in
  // blocks. Kept between lines, which mostly share their length.
  void CentrePlaces(int block, int n);

  std::vector<float> profile_;
  // Scratch of the binarizers, kept between lines.
  std::vector<float> d_, size_, block_, level_, lo_, hi_, positions_, strengths_;
  // Binarize's edges, kept for BinarizeByInk, and the bars it measured.
  std::vector<float> edges_, inked_;
  std::vector<int> peaks_;  // edge candidates, or the envelope's colour changes
  std::vector<float> thresholds_;
  int centre_block_ = 0;
  std::vector<int> centre_below_;
  std::vector<float> centre_beyond_;
  float step_ = 1;
  float px_ = 0, py_ = 0;  // frame position of sample 0
  float dx_ = 0, dy_ = 0;  // frame offset of one sample
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_SWEEP_SCAN_LINE_H_
