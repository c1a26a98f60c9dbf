/*
 * Carries target boxes from frame to frame by optical flow and scores them against their models. A
 * new frame takes a slot in a ring of frame pairs and swaps the two image buffers; features are
 * then picked in the previous image, followed into the current one, and used to move and score the
 * targets. These stages communicate through the newest pair, so their order is fixed. The ring
 * also lets a box from an older timestamp be replayed through the later pairs. The robust option
 * sends the following and moving stages to separate routines.
 */
#include "tracking/object_tracker.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "foundation/android_log_stream.h"
#include "foundation/image.h"
#include "foundation/integral_image.h"
#include "tracking/object_exemplar.h"
#include "tracking/robust_motion.h"

namespace vistrel {
namespace client_vision {

namespace {

// The four quadrants of the box, then the box itself.
void AddQuadrantBoxes(const BoundingBox& box, std::vector<BoundingBox>* boxes) {
  const Point2f c = box.GetCenter();
  boxes->push_back(BoundingBox(box.left_, box.top_, c.x, c.y));
  boxes->push_back(BoundingBox(c.x, box.top_, box.right_, c.y));
  boxes->push_back(BoundingBox(box.left_, c.y, c.x, box.bottom_));
  boxes->push_back(BoundingBox(c.x, c.y, box.right_, box.bottom_));
  boxes->push_back(box);
}

// Rounds half away from zero; negative results become 0; low 16 bits kept.
unsigned short PackCoordinate(float v) {
  // The unit is 1/32 pixel: 10.3 becomes 329.6 and rounds to 330. A value of 2048 becomes 65536,
  // whose low 16 bits are 0.
  const float scaled = v * 32.0f;
  // Beyond 32 bits (or not a number) there is no meaningful low half.
  if (!(scaled > -4294967296.0f && scaled < 4294967296.0f)) return 0;
  // The rounding needs 64 bits because magnitudes up to 2^32 pass the test above.
  const long long rounded =
      static_cast<long long>(scaled + (scaled > 0 ? 0.5f : -0.5f));
  const unsigned int value =
      rounded < 0 ? 0u : static_cast<unsigned int>(rounded);
  return static_cast<unsigned short>(value & 0xFFFF);
}

}  // namespace

// The side limits alone do not bound the area: 8192 x 8192 is exactly the pixel limit and passes,
// while 16384 x 16384 has acceptable sides but too many pixels.
bool ObjectTracker::AcceptsFrameSize(int width, int height) {
  return width >= kMinFrameSide && height >= kMinFrameSide && width <= kMaxFrameSide &&
         height <= kMaxFrameSide && static_cast<long long>(width) * height <= kMaxFramePixels;
}

bool ObjectTracker::AcceptsBox(const BoundingBox& box) {
  // NaN fails every comparison.
  for (const float v : {box.left_, box.top_, box.right_, box.bottom_}) {
    // The negated form turns away NaN as well as infinities, which a plain "greater than" test
    // would not do for NaN.
    if (!(std::fabs(v) <= kMaxBoxCoordinate)) return false;
  }
  return true;
}

// A tracker of a size it does not accept keeps the smallest frames' buffers
// and takes no frame.
ObjectTracker::ObjectTracker(int width, int height)
    : ObjectTracker(width, height, ObjectTrackerOptions()) {}

// Members are initialised in the order of their declaration, and this list depends on it: usable_
// decides the frame sides, and the sides then size the flow cache, the feature detector and both
// image buffers. Keep that order in the class.
ObjectTracker::ObjectTracker(int width, int height,
                             const ObjectTrackerOptions& options)
    : usable_(AcceptsFrameSize(width, height)),
      options_(options),
      frame_width_(usable_ ? width : kMinFrameSide),
      frame_height_(usable_ ? height : kMinFrameSide),
      last_time_(0),
      num_frames_(0),
      flow_cache_(Size{frame_width_, frame_height_}),
      feature_detector_(Size{frame_width_, frame_height_}),
      num_frame_pairs_(0),
      first_frame_index_(0),
      prev_image_data_(std::make_unique<ImageData>(frame_width_, frame_height_)),
      curr_image_data_(std::make_unique<ImageData>(frame_width_, frame_height_)),
      frame_pairs_(kMaxFramePairs),
      detector_() {
  for (int i = 0; i < kMaxFramePairs; ++i) frame_pairs_[i].Init(-1, -1);
  // A position set before the first frame samples a defined (black) image.
  prev_image_data_->GetImage()->Clear(0);
  curr_image_data_->GetImage()->Clear(0);
  // Room for every target's five boxes without growing in most frames.
  boxes_.reserve(5 * 8 + 5);
}

// Refused frames return before any state changes, so the counters, the ring and the images stay in
// step.
void ObjectTracker::NextFrame(const unsigned char* frame, long long timestamp,
                              const float* motion_prior) {
  if (!usable_ || frame == nullptr) return;
  ++num_frames_;
  ++num_frame_pairs_;
  // Once the ring is full the oldest pair gives way to the new one. On the 513th frame
  // first_frame_index_ becomes 1, so the newest index is (512 - 1 - 0 + 1) % 512 = 0, the slot the
  // oldest pair held.
  if (num_frame_pairs_ > kMaxFramePairs) {
    first_frame_index_ = (first_frame_index_ + 1) % kMaxFramePairs;
    num_frame_pairs_ = kMaxFramePairs;
  }

  // The pair spans the step from the previous frame to this one, so it must be initialised before
  // last_time_ is overwritten.
  frame_pairs_[FramePairIndexFromEnd(0)].Init(last_time_, timestamp);
  last_time_ = timestamp;

  // Swapping makes the last frame the previous one without copying pixels, and the new frame
  // overwrites the older buffer.
  std::swap(prev_image_data_, curr_image_data_);
  curr_image_data_->SetData(frame, timestamp);

  // The detector and the flow cache are handed the raw pointer again on each frame, because the
  // swap has changed which buffer is current.
  detector_.SetImageData(curr_image_data_.get());
  flow_cache_.NextFrame(curr_image_data_.get(), motion_prior);

  // The first frame has no predecessor to follow features from, yet it already occupies a pair in
  // the ring, which the second frame reads as its previous pair.
  if (num_frames_ == 1) return;

  ComputeFeatures();
  FindCorrespondences(&frame_pairs_[FramePairIndexFromEnd(0)]);
  TrackAndDetectTargets();
}

// The target boxes come before the frame's own, five per box: two targets give 15 boxes. It runs
// after NextFrame has opened the new pair, since that is where the features are written.
void ObjectTracker::ComputeFeatures() {
  boxes_.clear();
  for (const auto& entry : objects_) {
    AddQuadrantBoxes(entry.second->position_, &boxes_);
  }
  AddQuadrantBoxes(BoundingBox(0.0f, 0.0f, static_cast<float>(frame_width_),
                               static_cast<float>(frame_height_)),
                   &boxes_);
  // The pair that ended in the previous frame offers its followed points
  // again.
  const FramePair& previous_pair = frame_pairs_[FramePairIndexFromEnd(1)];
  // Features are picked in the previous image because the flow runs from there into the current
  // one.
  feature_detector_.FindFeatures(*prev_image_data_, boxes_, previous_pair,
                                 &frame_pairs_[FramePairIndexFromEnd(0)]);
}

void ObjectTracker::FindCorrespondences(FramePair* pair) const {
  if (options_.robust) {
    FindCorrespondencesRobust(pair);
    return;
  }
  // Points whose flow fails are skipped below without touching their flag, so all flags are
  // cleared first.
  for (int i = 0; i < kMaxFeaturesPerFrame; ++i) {
    pair->optical_flow_found_feature_[i] = false;
  }
  const OpticalFlow& flow = flow_cache_.optical_flow();
  const float max_x = static_cast<float>(frame_width_ - 1);
  const float max_y = static_cast<float>(frame_height_ - 1);
  for (int i = 0; i < pair->number_of_features_; ++i) {
    const float x = pair->frame1_features_[i].x;
    const float y = pair->frame1_features_[i].y;
    Point2f guess{0.0f, 0.0f};
    // A point outside the frame has no coarse flow to look up and starts from zero motion.
    if (x >= 0 && x < frame_width_ && y >= 0 && y < frame_height_) {
      guess = flow_cache_.GetCoarseFlow(0, x, y);
    }
    float dx = guess.x;
    float dy = guess.y;
    if (!flow.FindFlowAtPointSingleLevel(0, x, y, false, &dx, &dy)) continue;
    const float x2 = x + dx;
    const float y2 = y + dy;
    pair->frame2_features_[i].x = x2;
    pair->frame2_features_[i].y = y2;
    // A point that lands off the frame keeps its computed position but is not marked as found.
    pair->optical_flow_found_feature_[i] =
        x2 >= 0 && x2 <= max_x && y2 >= 0 && y2 <= max_y;
  }
}

void ObjectTracker::TrackAndDetectTargets() {
  if (options_.robust) {
    TrackTargetsRobust();
    return;
  }
  const FramePair& pair = frame_pairs_[FramePairIndexFromEnd(0)];
  for (auto& entry : objects_) {
    TrackedObject* object = entry.second.get();
    // The box moves first because scoring samples the patch at position_; the score then describes
    // the current frame.
    object->position_ = TrackBox(object->position_, pair);
    object->position_time_ = last_time_;
    ScoreTarget(object, *curr_image_data_->GetImage());
  }
}

void ObjectTracker::ScoreTarget(TrackedObject* object,
                                const Image<unsigned char>& image) {
  RecordCorrelation(object, CorrelationAt(object, object->position_, image));
}

// The counter measures an unbroken run: a single frame at or above the threshold sets it back to
// 0.
void ObjectTracker::RecordCorrelation(TrackedObject* object, float correlation) {
  const float max = correlation;
  object->correlation_ = max;
  if (max < kMinCorrelation) {
    ++object->num_consecutive_frames_below_threshold_;
  } else {
    object->num_consecutive_frames_below_threshold_ = 0;
  }
}

// The result is the correlation with the best matching exemplar, or 1 when the model has none. It
// leaves the normalised patch of this box in the target, overwriting the previous one, even though
// the method is const.
float ObjectTracker::CorrelationAt(TrackedObject* object,
                                   const BoundingBox& box,
                                   const Image<unsigned char>& image) const {
  FillPatchFromBox(image, box, &object->patch_);
  NormalizePatch(&object->patch_);
  float mean = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
  object->model_->ComputeCorrelationWithModel(object->patch_, &mean, &min,
                                              &max);
  return max;
}

// The target is created before its exemplar, so it exists even when no exemplar can be made. For
// an id already registered the box serves the new exemplar and, in robust mode, the look; the
// tracked position stays as it was.
void ObjectTracker::RegisterObjectFromFrame(const std::string& id,
                                            const unsigned char* frame,
                                            const BoundingBox& box) {
  if (!usable_ || frame == nullptr || !AcceptsBox(box)) return;
  const Image<unsigned char> image(frame_width_, frame_height_,
                                   const_cast<unsigned char*>(frame), false);
  const IntegralImage integral(image);
  TrackedObject* object = MaybeAddObject(id, box);
  std::unique_ptr<ObjectExemplar> exemplar =
      detector_.CreateNewExample(image, integral, box, true);
  if (object != nullptr && options_.robust) object->look_.Take(image, box);
  // object cannot be null here: MaybeAddObject returns null only for a box that AcceptsBox
  // refuses, and that was checked on entry.
  if (exemplar != nullptr) object->model_->MaybeAddExample(std::move(exemplar));
}

TrackedObject* ObjectTracker::MaybeAddObject(const std::string& id,
                                             const BoundingBox& box) {
  auto found = objects_.find(id);
  // A known id returns its target before the box is looked at, so the box neither moves it nor has
  // to be acceptable.
  if (found != objects_.end()) return found->second.get();
  if (!AcceptsBox(box)) return nullptr;
  const auto added = objects_.emplace(id, std::make_unique<TrackedObject>(id, box));
  return added.first->second.get();
}

void ObjectTracker::SetPreviousPositionOfObject(const std::string& id,
                                                const BoundingBox& box,
                                                long long timestamp) {
  auto found = objects_.find(id);
  if (found == objects_.end() || !AcceptsBox(box)) return;
  // The box belongs to the frame of timestamp, so it is first carried to the newest frame; only
  // then can it be compared with the tracked position and scored on the current image.
  const BoundingBox carried = TrackBox(box, timestamp);
  UpdateTargetPosition(found->second.get(), carried, last_time_, *curr_image_data_);
  aout << "Set tracked position for " << id << " to " << box << aendl;
}

void ObjectTracker::UpdateTargetPosition(TrackedObject* object,
                                         const BoundingBox& box,
                                         long long time,
                                         const ImageData& image_data) {
  // Close agreement between the outside box and the tracked one vouches for the exemplars gathered
  // so far; otherwise the unconfirmed ones are dropped. The test must precede the assignment of
  // position_. For a 100 x 100 box, a sideways shift of 5 gives 95 / 105 = 0.905 and confirms,
  // while 6 gives 94 / 106 = 0.887 and deletes.
  if (BoundingBox::IntersectionOverUnion(box, object->position_) > 0.9f) {
    object->model_->ConfirmAllExamples();
  } else {
    object->model_->DeleteUnconfirmedExamples();
  }
  object->position_ = box;
  object->position_time_ = time;
  if (options_.robust) {
    // A box set from outside starts without a motion of its own.
    object->velocity_ = Point2f{0.0f, 0.0f};
    object->bridged_frames_ = 0;
    object->left_frame_ = MostlyOutsideFrame(box);
  }
  // Scoring comes last because it uses both the new position and the exemplars that remain.
  ScoreTarget(object, *image_data.GetImage());
}

void ObjectTracker::ForgetTarget(const std::string& id) {
  auto found = objects_.find(id);
  if (found == objects_.end()) return;
  // This destroys the target, so pointers obtained from MaybeAddObject or GetObject for this id
  // end here.
  objects_.erase(found);
}

const TrackedObject* ObjectTracker::GetObject(const std::string& id) const {
  auto found = objects_.find(id);
  return found == objects_.end() ? nullptr : found->second.get();
}

bool ObjectTracker::HaveObject(const std::string& id) const {
  return objects_.find(id) != objects_.end();
}

// Counts the pairs that end after timestamp and replays them from oldest to newest. With end times
// 100, 200 and 300, timestamp 200 replays only the last pair, and 150 replays the last two, as if
// the box came from frame 100. The search stops at the first pair that is not later, so it expects
// timestamps to increase.
BoundingBox ObjectTracker::TrackBox(const BoundingBox& box,
                                    long long timestamp) const {
  int k = 0;
  while (k < num_frame_pairs_ &&
         timestamp < frame_pairs_[FramePairIndexFromEnd(k)].end_time_) {
    ++k;
  }
  // Every stored pair ends after timestamp, so the starting frame is not covered by the ring and
  // the box is returned unmoved.
  if (k >= num_frame_pairs_) return box;
  BoundingBox result = box;
  for (int step = k - 1; step >= 0; --step) {
    result = TrackBox(result, frame_pairs_[FramePairIndexFromEnd(step)]);
  }
  return result;
}

BoundingBox ObjectTracker::TrackBox(const BoundingBox& box,
                                    const FramePair& pair) const {
  if (options_.robust) return TrackBoxRobust(box, pair);
  float dx = 0.0f;
  float dy = 0.0f;
  float sx = 1.0f;
  float sy = 1.0f;
  pair.AdjustBox(box, &dx, &dy, &sx, &sy);
  BoundingBox moved(box.left_ + dx, box.top_ + dy, box.right_ + dx,
                    box.bottom_ + dy);
  // A scale that is not positive would collapse or flip the box, so the box is then shifted
  // without resizing.
  if (sx > 0 && sy > 0) moved.Scale(sx, sy);
  return moved;
}

// Kept features are written without gaps, so with only_found an entry's place can differ from its
// index in the pair. The return value counts features, not floats: 3 means 21 floats.
int ObjectTracker::GetFeatures(bool only_found, float* out) const {
  if (num_frame_pairs_ == 0) return 0;
  const FramePair& pair = frame_pairs_[FramePairIndexFromEnd(0)];
  int written = 0;
  for (int i = 0; i < pair.number_of_features_; ++i) {
    const bool found = pair.optical_flow_found_feature_[i];
    if (only_found && !found) continue;
    float* o = out + 7 * written;
    o[0] = pair.frame1_features_[i].x;
    o[1] = pair.frame1_features_[i].y;
    o[2] = found ? 1.0f : -1.0f;
    o[3] = pair.frame2_features_[i].x;
    o[4] = pair.frame2_features_[i].y;
    o[5] = pair.frame1_features_[i].score;
    o[6] = static_cast<float>(pair.frame1_features_[i].type);
    ++written;
  }
  return written;
}

// The scale is applied before packing, so the 1/32 steps are in the caller's scaled units. The
// return value counts features of four values each.
int ObjectTracker::GetFeaturesPacked(unsigned short* out, float scale) const {
  if (num_frame_pairs_ == 0) return 0;
  const FramePair& pair = frame_pairs_[FramePairIndexFromEnd(0)];
  int written = 0;
  for (int i = 0; i < pair.number_of_features_; ++i) {
    if (!pair.optical_flow_found_feature_[i]) continue;
    unsigned short* o = out + 4 * written;
    o[0] = PackCoordinate(scale * pair.frame1_features_[i].x);
    o[1] = PackCoordinate(scale * pair.frame1_features_[i].y);
    o[2] = PackCoordinate(scale * pair.frame2_features_[i].x);
    o[3] = PackCoordinate(scale * pair.frame2_features_[i].y);
    ++written;
  }
  return written;
}

}  // namespace client_vision
}  // namespace vistrel
