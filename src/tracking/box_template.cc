/*
 * Finds a target again by correlating a small grid of grey means instead of raw pixels. Take
 * averages the box into cells and brings them to zero mean and unit norm; Search samples a wider
 * grid around a new box once and slides the template over it. The cell counts set by Take also fix
 * the grid of Search, so a target whose box has grown or shrunk is still compared cell for cell.
 * Search writes into the shared buffer region_ although it is const, so one object cannot serve
 * two searches at the same time.
 */
#include "tracking/box_template.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vistrel {
namespace client_vision {

namespace {

// 32 + 2 * 4 = 40 cells, the widest grid Search can ask for; the edge arrays need one entry more.
constexpr int kRegionSide = BoxTemplate::kMaxCells + 2 * BoxTemplate::kSearchCells;

// The side of the template's square cells for box: at least a pixel, and
// large enough for kMaxCells to cover the longer side.
float CellSide(const BoundingBox& box) {
  // A 64 x 40 box gets cells of 2 pixels, 32 by 20 of them; a 20 x 10 box stays at 1 pixel, 20 by
  // 10.
  return std::max(1.0f, std::max(box.GetWidth(), box.GetHeight()) /
                            static_cast<float>(BoxTemplate::kMaxCells));
}

}  // namespace

bool BoxTemplate::CellMeans(const Image<unsigned char>& image,
                            const BoundingBox& box, int margin,
                            float* out) const {
  // Steps come from the box passed in, not from the cell side in Take, so a whole number of cells
  // spans the box exactly.
  const float step_x = box.GetWidth() / static_cast<float>(cells_x_);
  const float step_y = box.GetHeight() / static_cast<float>(cells_y_);
  const int across = cells_x_ + 2 * margin;
  const int down = cells_y_ + 2 * margin;
  // Cell edges, rounded to whole pixels; written so that a box that is not
  // a number leaves the frame.
  int xs[kRegionSide + 1];
  int ys[kRegionSide + 1];
  for (int i = 0; i <= across; ++i) {
    const float x = std::floor(box.left_ + (i - margin) * step_x + 0.5f);
    // An edge equal to the width is allowed because edges are exclusive ends: the last pixel read
    // is one before it.
    if (!(x >= 0.0f && x <= static_cast<float>(image.GetWidth()))) return false;
    xs[i] = static_cast<int>(x);
  }
  for (int j = 0; j <= down; ++j) {
    const float y = std::floor(box.top_ + (j - margin) * step_y + 0.5f);
    if (!(y >= 0.0f && y <= static_cast<float>(image.GetHeight()))) return false;
    ys[j] = static_cast<int>(y);
  }
  const int stride = image.stride();
  const unsigned char* pixels = image.data();
  for (int j = 0; j < down; ++j) {
    for (int i = 0; i < across; ++i) {
      // 64 bits: a cell of the largest frames holds millions of pixels.
      int64_t sum = 0;
      for (int y = ys[j]; y < ys[j + 1]; ++y) {
        const unsigned char* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = xs[i]; x < xs[i + 1]; ++x) sum += row[x];
      }
      // Neighbouring cells share an edge, so no pixel counts twice. When steps fall below a pixel,
      // two edges can coincide; such an empty cell gets 0 instead of a division by zero.
      const int64_t area = static_cast<int64_t>(xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
      out[j * across + i] =
          area > 0 ? static_cast<float>(static_cast<double>(sum) / static_cast<double>(area)) : 0.0f;
    }
  }
  return true;
}

bool BoxTemplate::Normalise(float* values, int n, float min_deviation) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += values[k];
  const float mean = static_cast<float>(sum / n);
  double squares = 0.0;
  for (int k = 0; k < n; ++k) {
    values[k] -= mean;
    squares += static_cast<double>(values[k]) * values[k];
  }
  // The squares add up to n times the variance, so the limit is compared without a root: 36 values
  // at a deviation of 10 need 3600. The negated form also rejects NaN, and 1e-6 keeps the scale
  // finite when min_deviation is 0.
  if (!(squares > 1e-6) || !(squares >= static_cast<double>(min_deviation) * min_deviation * n)) {
    return false;
  }
  const float scale = static_cast<float>(1.0 / std::sqrt(squares));
  for (int k = 0; k < n; ++k) values[k] *= scale;
  return true;
}

bool BoxTemplate::Take(const Image<unsigned char>& image,
                       const BoundingBox& box) {
  // Cleared first, so a failed call never leaves the previous template in use, while taken_ still
  // records the attempt.
  valid_ = false;
  taken_ = true;
  values_.resize(kMaxCells * kMaxCells);
  // Search writes here without resizing; it gets that far only with valid_ set, hence after this
  // line.
  region_.resize(kRegionSide * kRegionSide);
  // Written so that a box that is not a number, or of no size, makes none.
  const float width = box.GetWidth();
  const float height = box.GetHeight();
  if (!(width >= 1.0f && height >= 1.0f && std::isfinite(width) && std::isfinite(height) &&
        std::isfinite(box.left_) && std::isfinite(box.top_))) {
    return false;
  }
  const float side = CellSide(box);
  cells_x_ = std::min(kMaxCells, static_cast<int>(box.GetWidth() / side + 0.5f));
  cells_y_ = std::min(kMaxCells, static_cast<int>(box.GetHeight() / side + 0.5f));
  // Long thin boxes fail here: 64 x 11 gives 6 rows of side 2 and passes, 64 x 10 gives 5 and does
  // not.
  if (cells_x_ < kMinCells || cells_y_ < kMinCells) return false;
  if (!CellMeans(image, box, 0, values_.data())) return false;
  valid_ = Normalise(values_.data(), cells_x_ * cells_y_, kMinDeviation);
  return valid_;
}

float BoxTemplate::Search(const Image<unsigned char>& image,
                          const BoundingBox& box, Point2f* offset,
                          float* at_box) const {
  *offset = Point2f{0.0f, 0.0f};
  *at_box = -2.0f;
  if (!valid_ || !CellMeans(image, box, kSearchCells, region_.data())) {
    return -2.0f;
  }
  const int across = cells_x_ + 2 * kSearchCells;
  const int n = cells_x_ * cells_y_;
  const float step_x = box.GetWidth() / static_cast<float>(cells_x_);
  const float step_y = box.GetHeight() / static_cast<float>(cells_y_);
  float best = -2.0f;
  for (int oy = -kSearchCells; oy <= kSearchCells; ++oy) {
    for (int ox = -kSearchCells; ox <= kSearchCells; ++ox) {
      // The shift (-4, -4) starts at the first element of the region, no shift at row 4, column 4.
      const float* window =
          region_.data() + (oy + kSearchCells) * across + (ox + kSearchCells);
      // The template sums to zero: its product with the window is the
      // product with the window less its mean.
      double sum = 0.0, squares = 0.0, product = 0.0;
      for (int j = 0; j < cells_y_; ++j) {
        const float* w = window + j * across;
        const float* t = values_.data() + j * cells_x_;
        for (int i = 0; i < cells_x_; ++i) {
          sum += w[i];
          squares += static_cast<double>(w[i]) * w[i];
          product += static_cast<double>(w[i]) * t[i];
        }
      }
      // The window's sum of squared deviations from its mean. The template already has unit norm,
      // so dividing by this root alone gives the correlation; a flat window counts as 0.
      const double spread = squares - sum * sum / n;
      const float c = spread > 1e-6 ? static_cast<float>(product / std::sqrt(spread)) : 0.0f;
      if (ox == 0 && oy == 0) *at_box = c;
      // Strictly greater, so among equal windows the first one wins, scanning from the top left.
      if (c > best) {
        best = c;
        *offset = Point2f{ox * step_x, oy * step_y};
      }
    }
  }
  return best;
}

}  // namespace client_vision
}  // namespace vistrel
