// Follows registered targets through a stream of grey frames: features in
// and around every box are followed by optical flow into the next frame,
// each box moves by their weighted median motion, and its appearance is
// scored against the target's exemplars. The last 512 frame steps are kept
// so that a box measured in an older frame can be carried to the present.
#ifndef VISTREL_TRACKING_OBJECT_TRACKER_H_
#define VISTREL_TRACKING_OBJECT_TRACKER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/image_data.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/coarse_flow_grid.h"
#include "tracking/feature_detector.h"
#include "tracking/frame_pair.h"
#include "tracking/object_detector.h"
#include "tracking/tracked_object.h"

namespace vistrel {
namespace client_vision {

// How the tracker follows its targets. The defaults are the tracker's
// plain mode.
struct ObjectTrackerOptions {
  // Robust mode, for real footage: every feature is followed coarse to
  // fine from the coarsest pyramid level and checked by following it back;
  // a box moves with the features inside it, outliers rejected, and its
  // candidate motions are checked against the target's appearance; a frame
  // in which the target's features mostly fail keeps the box; a target
  // whose box has left the frame is not visible; re-detection never moves
  // a target that correlates well where it is.
  bool robust = false;
};

class ObjectTracker {
 public:
  static constexpr int kMaxFramePairs = 512;

  // What every entry point takes (the bindings, the tool and the tracker
  // itself). Frames: the smallest pyramid level, an eighth of the frame,
  // must keep two pixels a side for the flow's bilinear windows; sides stay
  // far below 32768 so that coordinates fit the samplers' 16.16 fixed
  // point; the pixel count bounds the memory of the two pyramids and their
  // gradients (about 25 bytes per pixel) and still covers an 8K frame.
  // Boxes: coordinates finite and within four times the largest side, so
  // that a box may reach well beyond its frame while the integer arithmetic
  // on box sizes (feature spacing radii and their squares) stays in range.
  static constexpr int kMinFrameSide = 16;
  static constexpr int kMaxFrameSide = 16384;
  static constexpr long long kMaxFramePixels = 1LL << 26;
  static constexpr float kMaxBoxCoordinate = 65536.0f;
  static bool AcceptsFrameSize(int width, int height);
  static bool AcceptsBox(const BoundingBox& box);

  // A tracker for frames of width x height. For a size it does not accept
  // it holds no frame and takes none (usable() is false).
  ObjectTracker(int width, int height);
  ObjectTracker(int width, int height, const ObjectTrackerOptions& options);
  ObjectTracker(const ObjectTracker&) = delete;
  ObjectTracker& operator=(const ObjectTracker&) = delete;

  bool usable() const { return usable_; }

  // The options take effect from the next frame on; every buffer either
  // mode needs exists from construction. Leaving the robust mode clears
  // what it kept per target (last motion, left the frame).
  void SetOptions(const ObjectTrackerOptions& options);
  const ObjectTrackerOptions& options() const { return options_; }

  // frame: width x height grey bytes; motion_prior: a 2 x 3 affine matrix
  // (6 floats) predicting the frame's motion, or null. Boxes the tracker
  // does not accept are ignored by every call that takes one (MaybeAddObject
  // then returns null).
  void NextFrame(const unsigned char* frame, long long timestamp,
                 const float* motion_prior);

  // Adds an exemplar of the box in frame (a full frame of the tracker's
  // size) to the target, creating the target when new.
  void RegisterObjectFromFrame(const std::string& id,
                               const unsigned char* frame,
                               const BoundingBox& box);
  TrackedObject* MaybeAddObject(const std::string& id, const BoundingBox& box);
  // The host measured the target at box in the frame of timestamp. An id
  // that is not registered is ignored.
  void SetPreviousPositionOfObject(const std::string& id,
                                   const BoundingBox& box,
                                   long long timestamp);
  void ForgetTarget(const std::string& id);

  // The box of the frame at timestamp, carried to the newest frame.
  BoundingBox TrackBox(const BoundingBox& box, long long timestamp) const;
  // The box moved by one frame step.
  BoundingBox TrackBox(const BoundingBox& box, const FramePair& pair) const;

  // 7 floats per feature of the newest pair: x1, y1, +1/-1 found, x2, y2,
  // score, type. Returns the number written (at most 76).
  int GetFeatures(bool only_found, float* out) const;
  // 4 values per found feature: x1, y1, x2, y2 times scale, in 1/32 pixel.
  int GetFeaturesPacked(unsigned short* out, float scale) const;

  // Follows every feature of the pair into the current frame.
  void FindCorrespondences(FramePair* pair) const;
  void ComputeFeatures();
  // Moves and scores every target (no detection).
  void TrackAndDetectTargets();

  // Re-detection, for a host to call after NextFrame (which never does):
  // searches the current frame for every target around its box and on
  // sliding windows, and moves a target to a match that correlates better
  // than its box does. Nothing before the first frame.
  void DetectTargets();
  // Applies per target the guess of its model with the highest correlation
  // (the earlier of equal ones) when that is above 0.4.
  void InterpretGuesses(const std::vector<Guess>& guesses);
  // The squares a target at position is searched at in a width x height
  // frame: side √2 times the smaller box side (45.25 for boxes below 32),
  // centred on the box, then each smaller by 1 / √2 down to 16, those
  // inside the frame.
  static std::vector<BoundingSquare> SearchSquares(const BoundingBox& position,
                                                   int width, int height);
  void Draw(bool) const {}

  // The target under id, or null.
  const TrackedObject* GetObject(const std::string& id) const;
  bool HaveObject(const std::string& id) const;
  const std::map<std::string, std::unique_ptr<TrackedObject>>& objects() const {
    return objects_;
  }

  int frame_width() const { return frame_width_; }
  int frame_height() const { return frame_height_; }
  int frame_count() const { return num_frames_; }
  long long last_frame_time() const { return last_time_; }
  int num_frame_pairs() const { return num_frame_pairs_; }
  // The k-th newest stored pair, k = 0 the newest.
  const FramePair& GetFramePairFromEnd(int k) const {
    return frame_pairs_[FramePairIndexFromEnd(k)];
  }
  const ImageData* current_image_data() const { return curr_image_data_.get(); }

 private:
  int FramePairIndexFromEnd(int k) const {
    int index = (num_frame_pairs_ - 1 - k + first_frame_index_) %
                kMaxFramePairs;
    return index < 0 ? index + kMaxFramePairs : index;
  }
  void UpdateTargetPosition(TrackedObject* object, const BoundingBox& box,
                            long long time, const ImageData& image_data);
  // A match that agrees with the box confirms the model (when its exemplar
  // is confirmed); one elsewhere replaces the box if it correlates better.
  void InterpretGuess(TrackedObject* object, const Guess& guess,
                      long long time, const ImageData& image_data);
  // Samples and normalises the patch at the target's position and scores
  // it against the model.
  void ScoreTarget(TrackedObject* object, const Image<unsigned char>& image);
  // Stores the target's correlation at its position and counts a low one.
  void RecordCorrelation(TrackedObject* object, float correlation);
  // The robust mode's forms of following features and moving targets.
  void FindCorrespondencesRobust(FramePair* pair) const;
  void TrackTargetsRobust();
  BoundingBox TrackBoxRobust(const BoundingBox& box,
                             const FramePair& pair) const;
  // The model's correlation with the patch of box (object's patch is the
  // scratch space); counts nothing.
  float CorrelationAt(TrackedObject* object, const BoundingBox& box,
                      const Image<unsigned char>& image) const;
  // Whether the box lies mostly outside the frame.
  bool MostlyOutsideFrame(const BoundingBox& box) const;
  // Moves *box by up to two small steps that each raise its correlation
  // with the target, from correlation; returns the correlation of the box
  // it ends on, whose patch the target keeps.
  float RefineByAppearance(TrackedObject* object,
                           const Image<unsigned char>& image, float correlation,
                           BoundingBox* box) const;

  const bool usable_;
  ObjectTrackerOptions options_;
  const int frame_width_;
  const int frame_height_;
  long long last_time_;
  int num_frames_;
  std::map<std::string, std::unique_ptr<TrackedObject>> objects_;
  // Caches coarse flows of the current frame, filled while features are
  // followed.
  mutable CoarseFlowGrid flow_cache_;
  FeatureDetector feature_detector_;
  int num_frame_pairs_;
  int first_frame_index_;
  std::unique_ptr<ImageData> prev_image_data_;
  std::unique_ptr<ImageData> curr_image_data_;
  std::vector<FramePair> frame_pairs_;  // kMaxFramePairs
  ObjectDetector detector_;
  std::vector<BoundingBox> boxes_;  // reused by ComputeFeatures
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_TRACKING_OBJECT_TRACKER_H_
