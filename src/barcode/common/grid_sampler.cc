#include "barcode/common/grid_sampler.h"

#include <cmath>
#include <cstddef>

namespace quillon {
namespace {

// Moves a mapped point that lies at most about one pixel outside the image
// onto its border. False when it lies further out. Sets *nudged when the
// point moved.
bool Nudge(const Pix& image, float* x, float* y, bool* nudged) {
  // Nearest integers, halves away from zero, on the widened values; kept in
  // double so that huge or non-finite coordinates compare safely.
  const double rx = std::round(static_cast<double>(*x));
  const double rxp = std::round(static_cast<double>(*x) + 0.5);
  const double ry = std::round(static_cast<double>(*y));
  const double ryp = std::round(static_cast<double>(*y) + 0.5);
  if (rx < -1 || rxp > image.width + 1 || ry < -1 || ryp > image.height + 1) return false;
  *nudged = false;
  if (rx == -1) {
    *x = 0.0f;
    *nudged = true;
  } else if (rxp >= image.width) {
    *x = static_cast<float>(image.width - 1);
    *nudged = true;
  }
  if (ry == -1) {
    *y = 0.0f;
    *nudged = true;
  } else if (ryp >= image.height) {
    *y = static_cast<float>(image.height - 1);
    *nudged = true;
  }
  return true;
}

// Reads the pixel at (trunc(x), trunc(y)). False when that pixel lies outside
// the image; the test runs on the float values so that no out-of-range
// (or NaN) coordinate is ever converted to an integer.
bool ReadPixel(const Pix& image, float x, float y, bool* black) {
  if (!(x > -1.0f && x < static_cast<float>(image.width))) return false;
  if (!(y > -1.0f && y < static_cast<float>(image.height))) return false;
  const int px = static_cast<int>(x);
  const int py = static_cast<int>(y);
  const unsigned char byte = image.data[static_cast<long>(py) * image.stride + (px >> 3)];
  *black = (byte & (0x80 >> (px & 7))) != 0;
  return true;
}

}  // namespace

bool GridSampler::SampleGrid(Pix* image, int columns, int rows,
                             const PerspectiveTransform& transform,
                             std::vector<unsigned char>* rounded,
                             std::vector<unsigned char>* truncated) {
  if (columns < 1 || rows < 1) return false;
  const Pix& pix = *image;
  const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(rows);
  rounded->assign(cells, 0);
  truncated->assign(cells, 0);
  std::vector<float> points(2 * static_cast<size_t>(columns));

  for (int y = 0; y < rows; ++y) {
    const float cy = static_cast<float>(y) + 0.5f;
    for (int i = 0; i < columns; ++i) {
      points[2 * i] = static_cast<float>(i) + 0.5f;
      points[2 * i + 1] = cy;
    }
    if (!transform.TransformPoints(&points)) return false;

    // Only the ends of a row may be pulled back onto the image.
    bool nudged = true;
    for (int i = 0; i < columns && nudged; ++i) {
      if (!Nudge(pix, &points[2 * i], &points[2 * i + 1], &nudged)) return false;
    }
    nudged = true;
    for (int i = columns - 1; i >= 0 && nudged; --i) {
      if (!Nudge(pix, &points[2 * i], &points[2 * i + 1], &nudged)) return false;
    }

    unsigned char* rounded_row = rounded->data() + static_cast<size_t>(y) * columns;
    unsigned char* truncated_row = truncated->data() + static_cast<size_t>(y) * columns;
    for (int i = 0; i < columns; ++i) {
      const float x = points[2 * i];
      const float yy = points[2 * i + 1];
      bool black = false;
      if (!ReadPixel(pix, x + 0.5f, yy + 0.5f, &black)) return false;
      if (black) rounded_row[i] = 1;
      if (!ReadPixel(pix, x, yy, &black)) return false;
      if (black) truncated_row[i] = 1;
    }
  }
  return true;
}

}  // namespace quillon
