/*
 * Describes square regions of a frame by codes read from its integral image and relates each
 * square to the object box around it. CreateNewExample walks shrinking squares over a box and
 * stores, beside each square's codes, the box's size and offset in units of that square. GuessBox
 * applies those numbers to another square to get a box back. Detect gathers raw guesses first and
 * then refines them, and does nothing until image_data_ is set.
 */
#include "tracking/object_detector.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/android_log_stream.h"
#include "tracking/detector_scan.h"

namespace vistrel {
namespace client_vision {

namespace {

// Squares smaller than this are not described.
constexpr float kMinSquareSize = 16.0f;
// Shrink factor between successive square sizes of a confirmed box (1 / √2)
// and of an unconfirmed one.
constexpr float kConfirmedScaleFactor = 0.70710677f;
constexpr float kUnconfirmedScaleFactor = 0.5f;

}  // namespace

ObjectDetector::ObjectDetector()
    : image_data_(nullptr), scratch_patch_(kPatchSize, kPatchSize) {
  scratch_patch_.Clear(0.0f);
}

bool ObjectDetector::IsInsideFrame(const BoundingBox& box, int width,
                                   int height) {
  // Compared in double: in float, (width - 1) - 0.00001 rounds back to
  // width - 1 for any frame wider than 64 pixels, which would let a box
  // touching the last column count as inside.
  const double max_x = (width - 1) - kFrameEdgeMargin;
  const double max_y = (height - 1) - kFrameEdgeMargin;
  // Left and top may be exactly 0, while right and bottom must stay short of the last pixel: at
  // width 640, a right edge of 639 fails. A NaN coordinate fails too.
  return box.left_ >= 0.0f && box.top_ >= 0.0f && box.right_ <= max_x &&
         box.bottom_ <= max_y;
}

void ObjectDetector::FillDescriptors(const IntegralImage& integral,
                                     const BoundingSquare& square,
                                     DescriptorSet* out) const {
  for (int k = 0; k < kNumFeatureSets; ++k) {
    aout_v << "Filling descriptor at " << square << aendl;
    const FeatureSet& set = feature_sets_[k];
    for (int j = 0; j < kFeaturesPerSet; ++j) {
      // Sets are laid end to end: with ten features per set, feature 3 of set 2 goes to slot 23.
      out->codes_[kFeaturesPerSet * k + j] =
          set.ComputeCode(integral, j, square.x_, square.y_, square.size_);
    }
  }
}

std::unique_ptr<ObjectExemplar> ObjectDetector::CreateNewExample(
    const Image<unsigned char>& image, const IntegralImage& integral,
    const BoundingBox& box, bool confirmed) const {
  const int width = integral.GetWidth();
  const int height = integral.GetHeight();
  if (!IsInsideFrame(box, width, height)) return nullptr;

  aout_v << "Creating example at " << box << aendl;

  const float factor =
      confirmed ? kConfirmedScaleFactor : kUnconfirmedScaleFactor;
  const float box_width = box.GetWidth();
  const float box_height = box.GetHeight();
  // Dividing by factor leaves room for a smaller second square: an unconfirmed 20 by 20 box starts
  // at 32, then uses 16.
  const float start_size =
      std::max(kMinSquareSize / factor, std::min(box_width, box_height));
  const Point2f box_center = box.GetCenter();

  std::vector<DescriptorSet> sets;
  BoundingSquare square(box, start_size);
  while (true) {
    // A square that crosses the edge is skipped without ending the loop, because a smaller one may
    // still fit.
    if (IsInsideFrame(square.ToBoundingBox(), width, height)) {
      DescriptorSet set;
      FillDescriptors(integral, square, &set);
      const float s = square.size_;
      const float square_center_x = square.x_ + s / 2.0f;
      const float square_center_y = square.y_ + s / 2.0f;
      set.scale_x_ = box_width / s;
      set.scale_y_ = box_height / s;
      set.offset_x_ = (box_center.x - square_center_x) / s;
      set.offset_y_ = (box_center.y - square_center_y) / s;
      sets.push_back(set);
    }
    const float next_size = square.size_ * factor;
    // An unconfirmed box with smaller side 60 gives squares of 60 and 30, and stops at 15.
    if (next_size < kMinSquareSize) break;
    square = BoundingSquare(square.ToBoundingBox(), next_size);
  }

  // A small box near the edge can pass the first check while its squares all cross the frame, so
  // callers must expect null here as well.
  if (sets.empty()) return nullptr;
  return std::make_unique<ObjectExemplar>(image, box, confirmed, sets);
}

BoundingBox ObjectDetector::GuessBox(const BoundingSquare& square,
                                     const DescriptorSet& set) {
  const float s = square.size_;
  const float dx = s * set.offset_x_;
  const float dy = s * set.offset_y_;
  // Square (10, 20) of size 40 with offset (0.5, 0) moves to (30, 20, 70, 60) before scaling.
  BoundingBox box(square.x_ + dx, square.y_ + dy, square.x_ + s + dx,
                  square.y_ + s + dy);
  box.Scale(set.scale_x_, set.scale_y_);
  return box;
}

const ObjectExemplar& ObjectDetector::ExemplarOf(const Guess& guess) {
  // The indices are not checked, so a guess is usable only while its model keeps the same exemplar
  // list.
  return *guess.model_->exemplars()[guess.exemplar_index_];
}

const DescriptorSet& ObjectDetector::DescriptorSetOf(const Guess& guess) {
  return ExemplarOf(guess).descriptor_sets_[guess.descriptor_index_];
}

void ObjectDetector::Detect(const std::vector<const ObjectModel*>& models,
                            const std::vector<BoundingSquare>& squares,
                            std::vector<Guess>* guesses) const {
  // This early return leaves guesses as it was, including earlier entries.
  if (models.empty() || image_data_ == nullptr) return;
  const DetectorScan scan(*this);
  std::vector<Guess> raw;
  scan.ScanFrameForCandidates(models, squares, &raw);
  scan.RefineGuesses(models, raw, guesses);
}

}  // namespace client_vision
}  // namespace vistrel
