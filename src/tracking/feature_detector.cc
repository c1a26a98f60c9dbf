#include "tracking/feature_detector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vistrel {

void CalculateG(int radius, float x, float y, const Image<int>& gx,
                const Image<int>& gy, float* g) {
  const int n = 2 * radius + 1;
  const int fp_x = RealToFixed1616(x - radius);
  const int fp_y = RealToFixed1616(y - radius);

  // Every sample is kept as a 16-bit value; the sums are of the full
  // products. Accumulating as the samples come needs no sample buffer.
  int32_t sum_xx = 0;
  int32_t sum_xy = 0;
  int32_t sum_yy = 0;
  for (int j = 0; j < n; ++j) {
    const int sample_y = fp_y + (j << 16);
    for (int i = 0; i < n; ++i) {
      const int sample_x = fp_x + (i << 16);
      const int16_t sx =
          static_cast<int16_t>(gx.GetPixelInterpFixed1616(sample_x, sample_y));
      const int16_t sy =
          static_cast<int16_t>(gy.GetPixelInterpFixed1616(sample_x, sample_y));
      sum_xx += static_cast<int32_t>(sx) * sx;
      sum_xy += static_cast<int32_t>(sx) * sy;
      sum_yy += static_cast<int32_t>(sy) * sy;
    }
  }
  g[0] = static_cast<float>(sum_xx);
  g[1] = static_cast<float>(sum_xy);
  g[2] = static_cast<float>(sum_xy);
  g[3] = static_cast<float>(sum_yy);
}

namespace client_vision {

namespace {

constexpr int kFastThreshold = 11;
constexpr int kShortArc = 3;
// A corner adds this to its own mark and 1 to each of its four neighbours;
// a mark above kCornerMarkLimit is a corner with at least three corner
// neighbours.
constexpr unsigned char kCornerMark = 5;
constexpr unsigned char kCornerMarkLimit = 7;
constexpr int kFastMargin = 10;

constexpr int kCircle16[16][2] = {
    {-1, -3}, {0, -3}, {1, -3},  {2, -2},  {3, -1},  {3, 0},
    {3, 1},   {2, 2},  {1, 3},   {0, 3},   {-1, 3},  {-2, 2},
    {-3, 1},  {-3, 0}, {-3, -1}, {-2, -2}};

// The segment test on sixteen points with arc length 12, on bit masks of
// the points passing the threshold (bit i = circle point i). Doubling the
// mask turns runs across the wrap into plain runs, so all starting points
// of the walk are tried at once; run lengths double from 1 to 8, then 8 + 4.
inline bool HasRunOf12Of16(uint32_t mask) {
  const uint32_t d = mask | (mask << 16);
  const uint32_t r2 = d & (d >> 1);
  const uint32_t r4 = r2 & (r2 >> 2);
  const uint32_t r8 = r4 & (r4 >> 4);
  return (r8 & (r4 >> 8)) != 0;
}

// The segment test on the four points (-3, 0), (0, -3), (3, 0), (0, 3) with
// arc length 3: of four points on a circle any three are consecutive, so it
// passes exactly when three of them are all brighter or all darker.
//
// The block form tests kFastBlock pixels of a row starting at p in a plain
// loop of fixed length over bytes, which compilers vectorise. Besides the
// short test it applies one more condition that every corner meets: an arc
// of 12 of the 16 circle points holds 3 of every 4 points spaced 4 apart,
// so the four diagonal points (2, -2), (2, 2), (-2, 2), (-2, -2) must also
// count three on the side of the four above. Pixels failing that would fail
// the long test anyway, so the outcome is that of the short test followed
// by the long one.
constexpr int kFastBlock = 16;

// 1 when a - b >= kFastThreshold, in bytes (a saturating difference).
inline unsigned char AtLeastThresholdAbove(unsigned char a, unsigned char b) {
  const unsigned char d = a > b ? static_cast<unsigned char>(a - b) : 0;
  return d >= kFastThreshold ? 1 : 0;
}

inline void ShortSegmentTestBlock(const unsigned char* p, int stride,
                                  unsigned char* __restrict pass) {
  const unsigned char* left = p - 3;
  const unsigned char* up = p - 3 * stride;
  const unsigned char* right = p + 3;
  const unsigned char* down = p + 3 * stride;
  const unsigned char* up_right = p + 2 - 2 * stride;
  const unsigned char* down_right = p + 2 + 2 * stride;
  const unsigned char* down_left = p - 2 + 2 * stride;
  const unsigned char* up_left = p - 2 - 2 * stride;
  for (int k = 0; k < kFastBlock; ++k) {
    const unsigned char c = p[k];
    const unsigned char axis_brighter =
        AtLeastThresholdAbove(left[k], c) + AtLeastThresholdAbove(up[k], c) +
        AtLeastThresholdAbove(right[k], c) + AtLeastThresholdAbove(down[k], c);
    const unsigned char axis_darker =
        AtLeastThresholdAbove(c, left[k]) + AtLeastThresholdAbove(c, up[k]) +
        AtLeastThresholdAbove(c, right[k]) + AtLeastThresholdAbove(c, down[k]);
    const unsigned char diagonal_brighter =
        AtLeastThresholdAbove(up_right[k], c) +
        AtLeastThresholdAbove(down_right[k], c) +
        AtLeastThresholdAbove(down_left[k], c) +
        AtLeastThresholdAbove(up_left[k], c);
    const unsigned char diagonal_darker =
        AtLeastThresholdAbove(c, up_right[k]) +
        AtLeastThresholdAbove(c, down_right[k]) +
        AtLeastThresholdAbove(c, down_left[k]) +
        AtLeastThresholdAbove(c, up_left[k]);
    pass[k] = ((axis_brighter >= kShortArc) & (diagonal_brighter >= kShortArc)) |
              ((axis_darker >= kShortArc) & (diagonal_darker >= kShortArc));
  }
}

inline bool ShortSegmentTest(const unsigned char* p, int stride) {
  const int c = *p;
  const int a = p[-3];
  const int b = p[-3 * stride];
  const int e = p[3];
  const int d = p[3 * stride];
  const int brighter = c + kFastThreshold;
  const int darker = c - kFastThreshold;
  const int num_brighter =
      (a >= brighter) + (b >= brighter) + (e >= brighter) + (d >= brighter);
  const int num_darker =
      (a <= darker) + (b <= darker) + (e <= darker) + (d <= darker);
  return num_brighter >= kShortArc || num_darker >= kShortArc;
}

// The segment test on the sixteen points of circle16 (byte offsets of the
// radius-3 circle) with arc length 12.
inline bool LongSegmentTest(const unsigned char* p, const int* circle16) {
  const int brighter = *p + kFastThreshold;
  const int darker = *p - kFastThreshold;
  uint32_t brighter_mask = 0;
  uint32_t darker_mask = 0;
  for (int i = 0; i < 16; ++i) {
    const int v = p[circle16[i]];
    brighter_mask |= static_cast<uint32_t>(v >= brighter) << i;
    darker_mask |= static_cast<uint32_t>(v <= darker) << i;
  }
  return HasRunOf12Of16(brighter_mask) || HasRunOf12Of16(darker_mask);
}

}  // namespace

FeatureDetector::FeatureDetector(const Size& size)
    : size_(size),
      corner_mask_(size.width, size.height),
      selection_mask_(size.width, size.height),
      marked_x0_(0),
      marked_y0_(0),
      marked_x1_(-1),
      marked_y1_(-1),
      next_quadrant_(0),
      candidates_() {
  ClearCornerMask();
  std::memset(selection_mask_.data(), 0,
              static_cast<size_t>(selection_mask_.data_size()) * sizeof(bool));
}

void FeatureDetector::ClearCornerMask() {
  std::memset(corner_mask_.data(), 0,
              static_cast<size_t>(corner_mask_.data_size()));
}

// The selection mask is cleared for every box; only the rectangle that the
// discs since the last clearing touched can be set.
void FeatureDetector::ClearSelectionMask() const {
  if (marked_x0_ <= marked_x1_ && marked_y0_ <= marked_y1_) {
    bool* mask = selection_mask_.data();
    const int stride = selection_mask_.stride();
    const size_t length =
        static_cast<size_t>(marked_x1_ - marked_x0_ + 1) * sizeof(bool);
    for (int y = marked_y0_; y <= marked_y1_; ++y) {
      std::memset(mask + y * stride + marked_x0_, 0, length);
    }
  }
  marked_x0_ = marked_y0_ = 0;
  marked_x1_ = marked_y1_ = -1;
}

void FeatureDetector::FindFeatures(const ImageData& image_data,
                                   const std::vector<BoundingBox>& boxes,
                                   const FramePair& previous_pair,
                                   FramePair* pair) {
  int n = CopyFeatures(previous_pair, candidates_);
  n += FindFastFeatures(image_data, kMaxCandidates - n, candidates_ + n);
  n += AddExtraCandidatesForBoxes(boxes, kMaxCandidates - n, candidates_ + n);
  ScoreFeatures(*image_data.GetSpatialX(0), *image_data.GetSpatialY(0), n,
                candidates_);
  SortFeatures(n, candidates_);
  SelectFeatures(boxes, candidates_, n, pair);
}

int FeatureDetector::CopyFeatures(const FramePair& pair, Feature* out) const {
  int n = 0;
  const int count = std::min(pair.number_of_features_, kMaxFeaturesPerFrame);
  for (int i = 0; i < count; ++i) {
    if (!pair.optical_flow_found_feature_[i]) continue;
    out[n].x = pair.frame2_features_[i].x;
    out[n].y = pair.frame2_features_[i].y;
    out[n].score = pair.frame1_features_[i].score;
    out[n].type = kFeatureCarried;
    ++n;
  }
  return n;
}

int FeatureDetector::FindFastFeatures(const ImageData& image_data, int max,
                                      Feature* out) {
  const int n = FindFastFeatures(*image_data.GetImage(), next_quadrant_, 1,
                                 max, out);
  next_quadrant_ = (next_quadrant_ + 1) % 4;
  return n;
}

int FeatureDetector::FindFastFeatures(const Image<unsigned char>& image,
                                      int quadrant, int scale, int max,
                                      Feature* out) {
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  // The corner marks live in the detector's own mask.
  if (width > size_.width || height > size_.height) {
    return 0;
  }
  const int stride = image.stride();
  const int mask_stride = corner_mask_.stride();

  int circle16[16];
  for (int i = 0; i < 16; ++i) {
    circle16[i] = kCircle16[i][1] * stride + kCircle16[i][0];
  }

  const int half_width = width / 2;
  const int half_height = height / 2;
  const int xs = (quadrant % 2 != 0) ? half_width : kFastMargin;
  const int xe = xs + half_width - kFastMargin;
  const int ys = (quadrant < 2) ? kFastMargin : half_height;
  const int ye = ys + half_height - kFastMargin;

  // Only the region and the pixels next to it receive marks, and only the
  // region's marks are read: clearing that much is clearing the mask.
  if (xs < xe && ys < ye) {
    for (int y = ys - 1; y <= ye; ++y) {
      std::memset(corner_mask_[y] + xs - 1, 0,
                  static_cast<size_t>(xe - xs + 2));
    }
  }

  const unsigned char* pixels = image.data();
  unsigned char* marks = corner_mask_.data();
  for (int y = ys; y < ye; ++y) {
    const unsigned char* row = pixels + y * stride;
    unsigned char* mark_row = marks + y * mask_stride;
    auto mark = [&](int x) {
      mark_row[x] += kCornerMark;
      mark_row[x - 1] += 1;
      mark_row[x + 1] += 1;
      mark_row[x - mask_stride] += 1;
      mark_row[x + mask_stride] += 1;
    };
    int x = xs;
    // Most pixels fail the short test; it runs on blocks of pixels and only
    // the survivors get the long one.
    for (; x + kFastBlock <= xe; x += kFastBlock) {
      unsigned char pass[kFastBlock];
      ShortSegmentTestBlock(row + x, stride, pass);
      uint64_t any[2];
      std::memcpy(any, pass, sizeof(any));
      if ((any[0] | any[1]) == 0) continue;
      for (int k = 0; k < kFastBlock; ++k) {
        if (pass[k] && LongSegmentTest(row + x + k, circle16)) mark(x + k);
      }
    }
    for (; x < xe; ++x) {
      if (ShortSegmentTest(row + x, stride) &&
          LongSegmentTest(row + x, circle16)) {
        mark(x);
      }
    }
  }

  // Second pass: a candidate one column right of every mark above the limit,
  // which only a corner with at least three corner neighbours reaches.
  // Eight marks at a time are skipped while none of them exceeds the limit.
  static_assert(kCornerMarkLimit == 7, "the skip test assumes marks > 7");
  constexpr uint64_t kAboveLimit = 0xF8F8F8F8F8F8F8F8ull;
  if (max <= 0) return 0;
  int n = 0;
  const int first_tested = xs;    // column x - 1 for x = xs + 1
  const int end_tested = xe - 2;  // exclusive, for x < xe - 1
  for (int y = ys + 1; y < ye - 1; ++y) {
    const unsigned char* mark_row = marks + y * mask_stride;
    int t = first_tested;
    while (t < end_tested) {
      if (t + 8 <= end_tested) {
        uint64_t word;
        std::memcpy(&word, mark_row + t, sizeof(word));
        if ((word & kAboveLimit) == 0) {
          t += 8;
          continue;
        }
      }
      const int stop = std::min(t + 8, end_tested);
      for (; t < stop; ++t) {
        if (mark_row[t] <= kCornerMarkLimit) continue;
        out[n].x = static_cast<float>(scale * (t + 1));
        out[n].y = static_cast<float>(scale * y);
        out[n].score = 0.0f;
        out[n].type = kFeatureFast;
        if (++n >= max) return n;
      }
    }
  }
  return n;
}

int FeatureDetector::AddExtraCandidatesForBoxes(
    const std::vector<BoundingBox>& boxes, int max, Feature* out) const {
  int n = 0;
  for (const BoundingBox& box : boxes) {
    if (n >= max) break;
    const Point2f center = box.GetCenter();
    out[n].x = center.x;
    out[n].y = center.y;
    out[n].score = 0.0f;
    out[n].type = kFeatureBoxCenter;
    ++n;
  }
  return n;
}

void FeatureDetector::ScoreFeatures(const Image<int>& gx, const Image<int>& gy,
                                    int n, Feature* features) const {
  for (int i = 0; i < n; ++i) {
    features[i].score = HarrisFilter(gx, gy, features[i].x, features[i].y);
  }
}

float FeatureDetector::HarrisFilter(const Image<int>& gx, const Image<int>& gy,
                                    float x, float y) const {
  const float upper_x = static_cast<float>(gx.GetWidth() - 1);
  const float upper_y = static_cast<float>(gx.GetHeight() - 1);
  const float x0 = x - 2.0f;
  const float x1 = x + 2.0f;
  const float y0 = y - 2.0f;
  const float y1 = y + 2.0f;
  // Written so that a NaN position also scores 0.
  if (!(x0 >= 0.0f && x0 < upper_x && x1 >= 0.0f && x1 < upper_x &&
        y0 >= 0.0f && y0 < upper_y && y1 >= 0.0f && y1 < upper_y)) {
    return 0.0f;
  }
  // A corner just below a whole pixel may round up to it in 16.16, moving
  // the window's last bilinear neighbour one pixel past the image's edge;
  // such a window lies on the edge and scores 0 as well.
  if ((RealToFixed1616(x0) >> 16) + 5 > gx.GetWidth() - 1 ||
      (RealToFixed1616(y0) >> 16) + 5 > gx.GetHeight() - 1) {
    return 0.0f;
  }
  float g[4];
  CalculateG(2, x, y, gx, gy, g);
  // The smallest normal float keeps the division defined on flat patches.
  return (g[0] * g[3] - g[1] * g[1]) / (g[0] + g[3] + 1.1754944e-38f);
}

void FeatureDetector::SortFeatures(int n, Feature* features) const {
  if (n <= 1) return;
  std::sort(features, features + n, [](const Feature& a, const Feature& b) {
    return a.score > b.score;
  });
}

void FeatureDetector::SelectFeatures(const std::vector<BoundingBox>& boxes,
                                     const Feature* candidates, int n,
                                     FramePair* pair) const {
  pair->number_of_features_ = 0;
  for (const BoundingBox& box : boxes) {
    const int count = pair->number_of_features_;
    int inside = 0;
    for (int i = 0; i < count; ++i) {
      const Feature& f = pair->frame1_features_[i];
      if (box.Contains(Point2f{f.x, f.y})) ++inside;
    }
    const int max = std::min(kMaxFeaturesPerBox - inside,
                             kMaxFeaturesPerFrame - count);
    pair->number_of_features_ +=
        SelectFeaturesInBox(box, candidates, n, max, count,
                            pair->frame1_features_,
                            pair->frame1_features_ + count);
  }
}

int FeatureDetector::SpacingRadius(const BoundingBox& box) {
  const float r =
      0.6f * 0.5f * std::min(box.GetWidth(), box.GetHeight());
  // Also catches a NaN extent.
  if (!(r >= 1.0f)) return 1;
  // Beyond any frame's size; the caller limits it to its mask.
  if (r >= 1073741824.0f) return 1073741824;
  return static_cast<int>(r);
}

void FeatureDetector::MarkDisc(int cx, int cy, int r) const {
  const int width = selection_mask_.GetWidth();
  const int height = selection_mask_.GetHeight();
  const int last_row = height - 1;
  const int last_column = width - 1;
  bool* mask = selection_mask_.data();
  const int stride = selection_mask_.stride();
  for (int dy = 0; dy <= r; ++dy) {
    // The smallest dx from r - dy up to r with dy^2 + dx^2 >= r^2.
    const int need = r * r - dy * dy;
    int dx = static_cast<int>(std::sqrt(static_cast<double>(need)));
    while (dx * dx < need) ++dx;
    while (dx > 0 && (dx - 1) * (dx - 1) >= need) --dx;
    dx = std::max(dx, r - dy);
    const int x0 = std::max(cx - dx, 0);
    const int x1 = std::min(cx + dx, last_column);
    if (x0 > x1) continue;
    const int rows[2] = {std::max(cy - dy, 0), std::min(cy + dy, last_row)};
    for (int row : rows) {
      // Only a centre outside the mask can leave a row outside it.
      if (row < 0 || row > last_row) continue;
      std::memset(mask + row * stride + x0, 1,
                  static_cast<size_t>(x1 - x0 + 1) * sizeof(bool));
      if (marked_x0_ > marked_x1_) {
        marked_x0_ = x0;
        marked_x1_ = x1;
        marked_y0_ = marked_y1_ = row;
      } else {
        marked_x0_ = std::min(marked_x0_, x0);
        marked_x1_ = std::max(marked_x1_, x1);
        marked_y0_ = std::min(marked_y0_, row);
        marked_y1_ = std::max(marked_y1_, row);
      }
    }
  }
}

int FeatureDetector::SelectFeaturesInBox(const BoundingBox& box,
                                         const Feature* candidates, int n,
                                         int max, int num_existing,
                                         const Feature* existing,
                                         Feature* out) const {
  if (max <= 0) return 0;
  const int width = selection_mask_.GetWidth();
  const int height = selection_mask_.GetHeight();
  // A disc of radius width + height already covers the whole mask from any
  // centre inside it, as does every larger one.
  const int r = std::min(SpacingRadius(box), width + height);

  ClearSelectionMask();
  for (int i = 0; i < num_existing; ++i) {
    const Feature& f = existing[i];
    if (!box.Contains(Point2f{f.x, f.y})) continue;
    MarkDisc(static_cast<int>(f.x), static_cast<int>(f.y), r);
  }

  int chosen = 0;
  for (int i = 0; i < n; ++i) {
    const Feature& f = candidates[i];
    if (!box.Contains(Point2f{f.x, f.y})) continue;
    // Tested before the conversion: a box with an infinite or huge side
    // has its centre (a candidate) out of int's range.
    if (!(f.x > -1.0f && f.x < width && f.y > -1.0f && f.y < height)) continue;
    const int ix = static_cast<int>(f.x);
    const int iy = static_cast<int>(f.y);
    if (ix < 0 || ix >= width || iy < 0 || iy >= height) continue;
    if (selection_mask_(ix, iy)) continue;
    out[chosen++] = f;
    if (chosen >= max) break;
    MarkDisc(ix, iy, r);
  }
  return chosen;
}

}  // namespace client_vision
}  // namespace vistrel
