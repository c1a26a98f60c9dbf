#include "gesture/tamsel_gesture_detector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gesture/hog_extractor.h"
#include "gesture/patch_classifier.h"

namespace {

// Widths that the image is shrunk "to" in turn: each scale is 60 / width,
// so the 48 x 64 window stands for 144 x 192 up to 336 x 448 input pixels.
constexpr int kScaleWidths[] = {180, 240, 300, 360, 420};
constexpr int kCellSize = 8;
// Window positions run over x = 1 .. cellCols - 8 and y = 1 .. cellRows - 10.
constexpr int kColumnMargin = 8;
constexpr int kRowMargin = 10;

// Byte count of a packed image, or -1 when a side is not positive or the
// count does not fit an int.
long long PackedBytes(int rows, int cols, int channels) {
  if (rows <= 0 || cols <= 0 || channels <= 0) return -1;
  const long long bytes = static_cast<long long>(rows) * cols * channels;
  return bytes > INT_MAX ? -1 : bytes;
}

// Index of the source pixel nearest to destination index i (halves away
// from zero), clamped to the source.
inline int NearestSource(float scale, int i, int source_size) {
  const long nearest = std::lround(scale * static_cast<float>(i));
  return static_cast<int>(std::min<long>(std::max<long>(nearest, 0), source_size - 1));
}

// Nearest-neighbour scaling of the first three channels of a packed source
// into a packed 3-channel destination of dst_rows x dst_cols. Both sizes are
// positive. column_offsets receives, per destination column, the byte offset
// of its source pixel within a row.
void ScaleNearest(const unsigned char* src, int src_rows, int src_cols, int src_channels,
                  unsigned char* dst, int dst_rows, int dst_cols, int* column_offsets) {
  const float row_scale = static_cast<float>(src_rows) / static_cast<float>(dst_rows);
  const float col_scale = static_cast<float>(src_cols) / static_cast<float>(dst_cols);
  for (int x = 0; x < dst_cols; ++x) {
    column_offsets[x] = NearestSource(col_scale, x, src_cols) * src_channels;
  }
  const size_t src_row_bytes = static_cast<size_t>(src_cols) * src_channels;
  for (int y = 0; y < dst_rows; ++y) {
    const unsigned char* src_row = src + NearestSource(row_scale, y, src_rows) * src_row_bytes;
    unsigned char* out = dst + static_cast<size_t>(y) * dst_cols * 3;
    if (src_channels >= 3) {
      for (int x = 0; x < dst_cols; ++x) {
        const unsigned char* p = src_row + column_offsets[x];
        out[3 * x] = p[0];
        out[3 * x + 1] = p[1];
        out[3 * x + 2] = p[2];
      }
    } else {
      for (int x = 0; x < dst_cols; ++x) {
        const unsigned char* p = src_row + column_offsets[x];
        for (int c = 0; c < 3; ++c) out[3 * x + c] = c < src_channels ? p[c] : 0;
      }
    }
  }
}

// A positive window in scan order; order breaks ties of score so that the
// sort is deterministic.
struct Candidate {
  Detection detection;
  int order;
};

bool Overlap(const Detection& k, const Detection& d) {
  return k.x <= d.x + d.width && k.y <= d.y + d.height && k.x + k.width >= d.x &&
         k.y + k.height >= d.y;
}

}  // namespace

void resize(const Mat& src, Mat& dst, const Size& size) {
  if (dst.owns) std::free(dst.data);
  dst.rows = 0;
  dst.cols = 0;
  dst.channels = 3;
  dst.data = nullptr;
  dst.owns = false;
  const long long bytes = PackedBytes(size.height, size.width, 3);
  if (bytes < 0) return;
  unsigned char* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes)));
  if (data == nullptr) return;
  dst.rows = size.height;
  dst.cols = size.width;
  dst.data = data;
  dst.owns = true;
  if (src.data == nullptr || PackedBytes(src.rows, src.cols, src.channels) < 0) {
    std::memset(data, 0, static_cast<size_t>(bytes));
    return;
  }
  std::vector<int> column_offsets(static_cast<size_t>(dst.cols));
  ScaleNearest(src.data, src.rows, src.cols, src.channels, dst.data, dst.rows, dst.cols,
               column_offsets.data());
}

// The detector: the extractor and the classifier, and the buffers that
// every call reuses (the scaled image, its column offsets, the positive
// windows), so that once they have grown a call allocates nothing.
class TamselGestureDetectorImpl : public TamselGestureDetector {
 public:
  // The name of a weights file, which is not read: the model is the given
  // one, or the built-in one when values is null.
  TamselGestureDetectorImpl(const char* weights_name, const float* values) : classifier_(values) {
    (void)weights_name;
  }

  bool Detect(int format, const unsigned char* pixels, int width, int height, int maxResults,
              std::vector<Detection>* results) override;

 private:
  void ScanScale(const unsigned char* pixels, int width, int height, int channels, float factor);

  HogExtractor<8, 4> hog_;
  PatchClassifier classifier_;
  std::vector<unsigned char> scaled_;
  std::vector<int> column_offsets_;
  std::vector<Candidate> candidates_;
};

void TamselGestureDetectorImpl::ScanScale(const unsigned char* pixels, int width, int height,
                                          int channels, float factor) {
  const int scaled_cols = static_cast<int>(factor * static_cast<float>(width));
  const int scaled_rows = static_cast<int>(factor * static_cast<float>(height));
  // A window position needs 9 x 11 cells, hence at least 65 x 81 pixels.
  if (scaled_cols <= kColumnMargin * kCellSize || scaled_rows <= kRowMargin * kCellSize) {
    return;
  }
  scaled_.resize(static_cast<size_t>(scaled_rows) * scaled_cols * 3);
  column_offsets_.resize(static_cast<size_t>(scaled_cols));
  ScaleNearest(pixels, height, width, channels, scaled_.data(), scaled_rows, scaled_cols,
               column_offsets_.data());
  const Mat scaled(scaled_rows, scaled_cols, 3, scaled_.data(), false);
  hog_.Compute(scaled);

  const int last_x = hog_.cellCols - kColumnMargin;
  const int last_y = hog_.cellRows - kRowMargin;
  for (int x = 1; x <= last_x; ++x) {
    for (int y = 1; y <= last_y; ++y) {
      const float score = hog_.Evaluate(classifier_, x, y);
      if (score > 0.0f) {
        Detection d;
        d.x = static_cast<int>(static_cast<float>(kCellSize * x) / factor);
        d.y = static_cast<int>(static_cast<float>(kCellSize * y) / factor);
        d.width = static_cast<int>(static_cast<float>(kCellSize * classifier_.width) / factor);
        d.height = static_cast<int>(static_cast<float>(kCellSize * classifier_.height) / factor);
        d.score = score;
        candidates_.push_back({d, static_cast<int>(candidates_.size())});
      }
    }
  }
}

bool TamselGestureDetectorImpl::Detect(int format, const unsigned char* pixels, int width,
                                       int height, int maxResults,
                                       std::vector<Detection>* results) {
  if (results != nullptr) results->clear();
  candidates_.clear();
  const int channels = format == 1 ? 4 : format == 2 ? 3 : 0;
  if (channels == 0 || pixels == nullptr || PackedBytes(height, width, channels) < 0) {
    return false;
  }

  for (int scale_width : kScaleWidths) {
    ScanScale(pixels, width, height, channels, 60.0f / static_cast<float>(scale_width));
  }
  if (candidates_.empty()) return false;

  std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& a, const Candidate& b) {
    if (a.detection.score != b.detection.score) return a.detection.score > b.detection.score;
    return a.order < b.order;
  });

  if (results != nullptr) {
    const size_t limit = static_cast<unsigned>(maxResults);
    for (const Candidate& candidate : candidates_) {
      const Detection& d = candidate.detection;
      bool overlaps = false;
      for (const Detection& kept : *results) {
        if (Overlap(kept, d)) {
          overlaps = true;
          break;
        }
      }
      if (!overlaps) results->push_back(d);
      if (results->size() >= limit) break;
    }
  }
  return true;
}

TamselGestureDetector* TamselGestureDetector::Construct(const char* path) {
  (void)path;
  return new TamselGestureDetectorImpl("weights.txt", nullptr);
}

TamselGestureDetector* TamselGestureDetector::ConstructWithModel(const float* values) {
  return new TamselGestureDetectorImpl("weights.txt", values);
}
