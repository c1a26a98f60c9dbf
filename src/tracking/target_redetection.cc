// Re-detection of the tracker's targets: the detector searches the current
// frame for every target's exemplars, and the best match of each target
// either confirms its box or replaces it.
#include <cmath>
#include <vector>

#include "foundation/geometry.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/object_detector.h"
#include "tracking/object_model.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"

namespace vistrel {
namespace client_vision {

namespace {

// Boxes whose smaller side is below this are searched with squares of
// kSmallTargetSearchSide; larger ones with squares √2 times that side.
constexpr float kSmallTargetSide = 32.000004f;
constexpr float kSmallTargetSearchSide = 45.25484f;
// Shrink factor between successive search squares (1 / √2), and the
// smallest side searched.
constexpr float kSearchScaleFactor = 0.70710677f;
constexpr float kMinSearchSide = 16.0f;
// A guess overlapping the box by more than this agrees with tracking.
constexpr float kAgreementOverlap = 0.9f;
// In the robust mode a guess replaces the box only when neither of its
// sides is more than this factor larger or smaller than the box's.
constexpr float kMaxSizeChange = 1.5f;

}  // namespace

std::vector<BoundingSquare> ObjectTracker::SearchSquares(
    const BoundingBox& position, int width, int height) {
  std::vector<BoundingSquare> squares;
  const float smaller = std::fmin(position.GetWidth(), position.GetHeight());
  const float side = smaller < kSmallTargetSide ? kSmallTargetSearchSide
                                                : smaller / kSearchScaleFactor;
  // A box of unbounded size has no square inside the frame (and would
  // never shrink below the smallest side).
  if (!std::isfinite(side)) return squares;
  BoundingSquare square(position, side);
  while (true) {
    if (ObjectDetector::IsInsideFrame(square.ToBoundingBox(), width, height)) {
      squares.push_back(square);
    }
    const float next = square.size_ * kSearchScaleFactor;
    if (!(next >= kMinSearchSide)) break;
    square = BoundingSquare(square.ToBoundingBox(), next);
  }
  return squares;
}

void ObjectTracker::DetectTargets() {
  // Before the first frame there is nothing to search.
  if (detector_.image_data() == nullptr) return;
  std::vector<BoundingSquare> squares;
  std::vector<const ObjectModel*> models;
  for (const auto& entry : objects_) {
    const TrackedObject* object = entry.second.get();
    const std::vector<BoundingSquare> around =
        SearchSquares(object->position_, frame_width_, frame_height_);
    squares.insert(squares.end(), around.begin(), around.end());
    models.push_back(object->model_.get());
  }
  if (models.empty()) return;
  std::vector<Guess> guesses;
  detector_.Detect(models, squares, &guesses);
  InterpretGuesses(guesses);
}

void ObjectTracker::InterpretGuesses(const std::vector<Guess>& guesses) {
  for (auto& entry : objects_) {
    TrackedObject* object = entry.second.get();
    const Guess* best = nullptr;
    for (const Guess& guess : guesses) {
      if (guess.model_ != object->model_.get()) continue;
      if (best == nullptr || guess.correlation_ > best->correlation_) {
        best = &guess;
      }
    }
    if (best != nullptr && best->correlation_ > kMinCorrelation) {
      InterpretGuess(object, *best, last_time_, *curr_image_data_);
    }
  }
}

void ObjectTracker::InterpretGuess(TrackedObject* object, const Guess& guess,
                                   long long time,
                                   const ImageData& image_data) {
  // A guess naming an exemplar or descriptor set that the model does not
  // have describes no box.
  const auto& exemplars = object->model_->exemplars();
  if (guess.exemplar_index_ < 0 ||
      guess.exemplar_index_ >= static_cast<int>(exemplars.size())) {
    return;
  }
  const ObjectExemplar& exemplar = *exemplars[guess.exemplar_index_];
  if (guess.descriptor_index_ < 0 ||
      guess.descriptor_index_ >=
          static_cast<int>(exemplar.descriptor_sets_.size())) {
    return;
  }

  const BoundingBox box = ObjectDetector::GuessBox(
      guess.square_, exemplar.descriptor_sets_[guess.descriptor_index_]);
  if (BoundingBox::IntersectionOverUnion(box, object->position_) >
      kAgreementOverlap) {
    // Detection agrees with tracking: the box stays.
    if (exemplar.confirmed_) object->model_->ConfirmAllExamples();
    return;
  }
  if (options_.robust) {
    // A visible target that correlates well where it is, or that the
    // agreeing motion of its features held there (no frame counted low),
    // stays there; a match that lies mostly outside the frame shows no
    // target.
    if (object->IsVisible() &&
        (object->correlation_ >= kMinCorrelation ||
         object->num_consecutive_frames_below_threshold_ == 0)) {
      return;
    }
    if (MostlyOutsideFrame(box)) return;
    // Nor does a match of another size than the target's: a target does
    // not grow or shrink that much between two looks.
    const float width_ratio = box.GetWidth() / object->position_.GetWidth();
    const float height_ratio = box.GetHeight() / object->position_.GetHeight();
    if (!(width_ratio <= kMaxSizeChange && width_ratio >= 1.0f / kMaxSizeChange &&
          height_ratio <= kMaxSizeChange && height_ratio >= 1.0f / kMaxSizeChange)) {
      return;
    }
  }
  if (object->correlation_ < guess.correlation_) {
    UpdateTargetPosition(object, box, time, image_data);
  }
}

}  // namespace client_vision
}  // namespace vistrel
