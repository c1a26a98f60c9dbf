// The tracker's robust mode on rendered sequences of the ways the plain
// mode fails on camera footage: each case shows the plain mode failing its
// way and the robust mode holding.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/scoped_random_seed.h"
#include "support/tracking_sequence.h"
#include "tracking/object_tracker.h"

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::SequenceOptions;
using vistrel_test::TrackingSequence;

// Per frame from the second on: IoU with the truth, visibility,
// correlation.
struct TrackRun {
  std::vector<float> iou;
  std::vector<bool> visible;
  std::vector<float> correlation;
  std::vector<BoundingBox> box;
};

TrackRun Track(TrackingSequence* sequence, bool robust, bool redetect) {
  ObjectTrackerOptions options;
  options.robust = robust;
  ObjectTracker tracker(sequence->width(), sequence->height(), options);
  TrackRun run;
  for (int i = 0; i < sequence->frames(); ++i) {
    const std::vector<uint8_t>& frame = sequence->Frame(i);
    tracker.NextFrame(frame.data(), 33LL * i, nullptr);
    if (i == 0) {
      tracker.RegisterObjectFromFrame("t", frame.data(), sequence->Truth(0, 0));
      continue;
    }
    if (redetect) tracker.DetectTargets();
    const TrackedObject* object = tracker.GetObject("t");
    run.iou.push_back(BoundingBox::IntersectionOverUnion(object->position_, sequence->Truth(0, i)));
    run.visible.push_back(object->IsVisible());
    run.correlation.push_back(object->correlation_);
    run.box.push_back(object->position_);
  }
  return run;
}

float Mean(const std::vector<float>& v) {
  float sum = 0;
  for (float x : v) sum += x;
  return v.empty() ? 0 : sum / v.size();
}

int Count(const std::vector<bool>& v, bool value) {
  int n = 0;
  for (bool x : v) n += x == value;
  return n;
}

// A dark, nearly plain small target over a still, textured background: the
// plain mode's box slides onto the background (the background's features
// outvote the target's) and the target turns invisible while in view.
TEST(RobustTrackingTest, SmallPlainTargetOverTexturedStillBackground) {
  SequenceOptions options;
  options.frames = 60;
  options.target_size = 28;
  options.max_speed = 3.0f;
  options.pan_per_frame_x = 0.0f;
  options.pan_per_frame_y = 0.0f;
  options.target_contrast = 0.15f;
  options.target_mean = 50.0f;
  options.seed = 3;
  TrackingSequence sequence(options);
  const TrackRun plain = Track(&sequence, false, false);
  EXPECT_LT(Mean(plain.iou), 0.75f);
  EXPECT_LT(plain.iou.back(), 0.6f);
  EXPECT_GT(Count(plain.visible, false), 5);
  const TrackRun robust = Track(&sequence, true, false);
  EXPECT_GT(Mean(robust.iou), 0.8f);
  EXPECT_GT(robust.iou.back(), 0.65f);
  EXPECT_EQ(Count(robust.visible, false), 0);
}

// A small figure in a box that also shows the still, textured background
// on both sides of it (a pedestrian's box): the background seen through
// the box outvotes the figure's features, and the plain mode's box stays
// behind on the background; the robust mode moves the box by the features
// that move against the picture and, the figure's features being few,
// corrects the last pixels by its appearance.
TEST(RobustTrackingTest, FigureInABoxOfStillBackground) {
  int plain_invisible = 0;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    SequenceOptions options;
    options.frames = 60;
    options.target_size = 44;
    options.target_fill = 0.45f;
    options.max_speed = 3.0f;
    options.pan_per_frame_x = 0.0f;
    options.pan_per_frame_y = 0.0f;
    options.target_contrast = 0.3f;
    options.target_mean = 50.0f;
    options.seed = seed;
    TrackingSequence sequence(options);
    const TrackRun plain = Track(&sequence, false, false);
    const TrackRun robust = Track(&sequence, true, false);
    EXPECT_LT(Mean(plain.iou), 0.55f);
    EXPECT_LT(plain.iou.back(), 0.35f);
    plain_invisible += Count(plain.visible, false);
    EXPECT_GT(Mean(robust.iou), 0.72f);
    EXPECT_GT(robust.iou.back(), 0.6f);
    EXPECT_EQ(Count(robust.visible, false), 0);
  }
  // Which frames the plain mode gives up on differs between machines (its
  // NEON sums round otherwise); over the three it gives up on many.
  EXPECT_GT(plain_invisible, 30);
}

// A target swung fast (12 pixels a frame at most) with motion blur: the
// plain mode falls behind and declares it not visible; the robust mode
// follows it and keeps it visible (its features agree while the blurred
// patch correlates less).
TEST(RobustTrackingTest, FastBlurredSwing) {
  SequenceOptions options;
  options.frames = 40;
  options.max_speed = 12.0f;
  options.motion_blur_steps = 8;
  options.seed = 4;
  TrackingSequence sequence(options);
  const TrackRun plain = Track(&sequence, false, false);
  EXPECT_LT(Mean(plain.iou), 0.6f);
  EXPECT_GT(Count(plain.visible, false), 10);
  const TrackRun robust = Track(&sequence, true, false);
  EXPECT_GT(Mean(robust.iou), 0.75f);
  for (size_t i = 0; i < robust.iou.size(); ++i) {
    EXPECT_GT(robust.iou[i], 0.6f) << "frame " << i + 1;
    EXPECT_TRUE(robust.visible[i]) << "frame " << i + 1;
  }
}

// One frame damaged as by a decoding error: the plain mode's box jumps in
// that frame and the target later counts as not visible while the box is
// on it; the robust mode bridges the frame with the box's last motion.
TEST(RobustTrackingTest, OneCorruptFrame) {
  SequenceOptions options;
  options.frames = 40;
  options.max_speed = 3.0f;
  options.corrupt_frame = 15;
  options.seed = 5;
  TrackingSequence sequence(options);
  const int corrupt = options.corrupt_frame - 1;  // runs start at frame 1
  const TrackRun plain = Track(&sequence, false, false);
  EXPECT_GT(plain.iou[corrupt - 1], 0.9f);
  EXPECT_LT(plain.iou[corrupt], 0.6f);
  bool invisible_on_target = false;
  for (size_t i = corrupt; i < plain.iou.size(); ++i) {
    invisible_on_target |= !plain.visible[i] && plain.iou[i] > 0.5f;
  }
  EXPECT_TRUE(invisible_on_target);
  const TrackRun robust = Track(&sequence, true, false);
  for (size_t i = 0; i < robust.iou.size(); ++i) {
    EXPECT_GT(robust.iou[i], 0.9f) << "frame " << i + 1;
    EXPECT_TRUE(robust.visible[i]) << "frame " << i + 1;
  }
}

// A target running out of the frame: with re-detection the plain mode
// reports it visible after its box has left; the robust mode, with and
// without re-detection, follows it while it is inside and reports it not
// visible once its box lies mostly outside.
TEST(RobustTrackingTest, TargetLeavingTheFrame) {
  SequenceOptions options;
  options.frames = 60;
  options.target_size = 60;
  options.max_speed = 10.0f;
  options.leave_frame = 10;
  options.seed = 7;
  TrackingSequence sequence(options);
  // Re-detection draws from lrand48: seeded, so that the result does not
  // depend on the tests run before.
  vistrel_test::ScopedRandomSeed random(2);
  const TrackRun plain = Track(&sequence, false, true);
  bool visible_outside = false;
  int outside_frames = 0;
  for (size_t i = 0; i < plain.visible.size(); ++i) {
    if (!sequence.MostlyOutside(0, static_cast<int>(i) + 1)) continue;
    ++outside_frames;
    visible_outside |= plain.visible[i];
  }
  ASSERT_GT(outside_frames, 5);
  EXPECT_TRUE(visible_outside);
  const BoundingBox frame(0.0f, 0.0f, static_cast<float>(sequence.width()),
                          static_cast<float>(sequence.height()));
  for (const bool redetect : {false, true}) {
    const TrackRun robust = Track(&sequence, true, redetect);
    for (size_t i = 0; i < robust.visible.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      if (sequence.MostlyOutside(0, index)) {
        EXPECT_FALSE(robust.visible[i]) << "redetect " << redetect << " frame " << index;
      } else if (frame.Contains(sequence.Truth(0, index))) {
        EXPECT_TRUE(robust.visible[i]) << "redetect " << redetect << " frame " << index;
        EXPECT_GT(robust.iou[i], 0.8f) << "redetect " << redetect << " frame " << index;
      }
    }
  }
}

// Re-detection beside a look-alike: the plain mode moves a visible,
// well-correlated target onto the other one; the robust mode never moves
// a target that correlates well where it is.
// (Re-detection draws its random region codes from lrand48, seeded here.)
TEST(RobustTrackingTest, RedetectionNearALookAlike) {
  SequenceOptions options;
  options.frames = 60;
  options.max_speed = 4.0f;
  options.num_targets = 2;
  options.look_alikes = true;
  options.target_size = 40;
  options.noise_sigma = 4.0f;
  options.brightness_per_frame = 0.003f;
  options.seed = 21;
  TrackingSequence sequence(options);
  auto on_look_alike = [&](const TrackRun& run, size_t i) {
    return BoundingBox::IntersectionOverUnion(run.box[i],
                                              sequence.Truth(1, static_cast<int>(i) + 1)) > 0.5f;
  };
  {
    vistrel_test::ScopedRandomSeed random(1);
    const TrackRun plain = Track(&sequence, false, true);
    int moved = -1;
    for (size_t i = 1; i < plain.box.size() && moved < 0; ++i) {
      if (on_look_alike(plain, i)) moved = static_cast<int>(i);
    }
    ASSERT_GT(moved, 0) << "the plain mode never moves to the look-alike";
    EXPECT_TRUE(plain.visible[moved - 1]);
    EXPECT_GT(plain.correlation[moved - 1], 0.8f);
    EXPECT_GT(plain.iou[moved - 1], 0.9f);
  }
  for (unsigned short seed = 1; seed <= 4; ++seed) {
    vistrel_test::ScopedRandomSeed random(seed);
    const TrackRun robust = Track(&sequence, true, true);
    for (size_t i = 0; i < robust.box.size(); ++i) {
      ASSERT_FALSE(on_look_alike(robust, i)) << "seed " << seed << " frame " << i + 1;
      ASSERT_GT(robust.iou[i], 0.85f) << "seed " << seed << " frame " << i + 1;
    }
  }
}

// A target hidden for 20 frames by a patch that moves with it: the
// features agree, yet the robust mode still counts the hidden target as
// not visible after a few low frames (its correlation is far below that of
// a blurred target), keeps the box in place and has it visible and on the
// target from the first frame it is back; the plain mode's box comes back
// off the target.
TEST(RobustTrackingTest, HiddenTargetTurnsInvisibleAndIsFollowedOnceBack) {
  SequenceOptions options;
  options.frames = 70;
  options.max_speed = 3.0f;
  options.occluder_start = 20;
  options.occluder_end = 40;
  options.seed = 21;
  TrackingSequence sequence(options);
  const TrackRun plain = Track(&sequence, false, false);
  EXPECT_LT(Mean(std::vector<float>(plain.iou.begin() + options.occluder_end - 1, plain.iou.end())),
            0.8f);
  const TrackRun robust = Track(&sequence, true, false);
  for (size_t i = 0; i < robust.iou.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    EXPECT_GT(robust.iou[i], 0.9f) << "frame " << index;
    if (index < options.occluder_start || index >= options.occluder_end) {
      EXPECT_TRUE(robust.visible[i]) << "frame " << index;
    } else if (index >= options.occluder_start + 10) {
      EXPECT_FALSE(robust.visible[i]) << "frame " << index;
    }
  }
}

// Frames without any texture (a lens cap, a dark room): the robust box
// goes on with its last motion for three frames, then holds still, and the
// target turns not visible (eight low frames after those three).
TEST(RobustTrackingTest, BoxHoldsStillThroughFramesWithoutFeatures) {
  SequenceOptions options;
  options.frames = 12;
  options.max_speed = 6.0f;
  options.seed = 9;
  TrackingSequence sequence(options);
  ObjectTrackerOptions robust;
  robust.robust = true;
  ObjectTracker tracker(sequence.width(), sequence.height(), robust);
  for (int i = 0; i < sequence.frames(); ++i) {
    tracker.NextFrame(sequence.Frame(i).data(), i, nullptr);
    if (i == 0) tracker.RegisterObjectFromFrame("t", sequence.Frame(0).data(), sequence.Truth(0, 0));
  }
  const TrackedObject* object = tracker.GetObject("t");
  ASSERT_GT(BoundingBox::IntersectionOverUnion(object->position_, sequence.Truth(0, 11)), 0.8f);
  const Point2f step = object->velocity_;
  const Point2f last = object->position_.GetCenter();
  const std::vector<uint8_t> flat(sequence.width() * sequence.height(), 90);
  for (int i = 0; i < 20; ++i) tracker.NextFrame(flat.data(), 12 + i, nullptr);
  const Point2f held = object->position_.GetCenter();
  EXPECT_NEAR(held.x, last.x + 3 * step.x, 0.01f);
  EXPECT_NEAR(held.y, last.y + 3 * step.y, 0.01f);
  EXPECT_GT(std::hypot(step.x, step.y), 0.5f) << "the target stood still; the check says nothing";
  EXPECT_FALSE(object->IsVisible());
}

// A box the host measured a few frames ago is carried to the present by
// the robust box motion; leaving the robust mode drops its per-target
// state, so that a target the robust mode counted as outside the frame is
// judged by the plain rule again.
TEST(RobustTrackingTest, CarriedBoxesAndLeavingTheMode) {
  SequenceOptions options;
  options.frames = 70;
  options.target_size = 60;
  options.max_speed = 10.0f;
  options.leave_frame = 0;
  options.seed = 7;
  TrackingSequence sequence(options);
  int out = -1;
  for (int i = 1; i < sequence.frames() && out < 0; ++i) {
    if (sequence.MostlyOutside(0, i)) out = i;
  }
  ASSERT_GT(out, 8) << "the target leaves too early for the check";
  ObjectTrackerOptions robust;
  robust.robust = true;
  ObjectTracker tracker(sequence.width(), sequence.height(), robust);
  for (int i = 0; i <= out; ++i) {
    tracker.NextFrame(sequence.Frame(i).data(), 100 * i, nullptr);
    if (i == 0) tracker.RegisterObjectFromFrame("t", sequence.Frame(0).data(), sequence.Truth(0, 0));
    if (i == out - 3) {
      const BoundingBox carried = tracker.TrackBox(sequence.Truth(0, out - 8), 100 * (out - 8));
      EXPECT_GT(BoundingBox::IntersectionOverUnion(carried, sequence.Truth(0, out - 3)), 0.85f);
    }
  }
  const TrackedObject* object = tracker.GetObject("t");
  ASSERT_FALSE(object->IsVisible());
  ASSERT_LE(object->num_consecutive_frames_below_threshold_, kMaxLowCorrelationFrames);
  tracker.SetOptions(ObjectTrackerOptions());
  EXPECT_FALSE(tracker.options().robust);
  // The plain rule: visible through the first seven low frames.
  EXPECT_TRUE(object->IsVisible());
  EXPECT_EQ(object->velocity_.x, 0.0f);
}

// A box the host sets is judged at once: outside the frame not visible,
// back on the target visible.
TEST(RobustTrackingTest, HostBoxesAreJudgedAtOnce) {
  SequenceOptions options;
  options.frames = 6;
  options.seed = 12;
  TrackingSequence sequence(options);
  ObjectTrackerOptions robust;
  robust.robust = true;
  ObjectTracker tracker(sequence.width(), sequence.height(), robust);
  for (int i = 0; i < sequence.frames(); ++i) {
    tracker.NextFrame(sequence.Frame(i).data(), i, nullptr);
    if (i == 0) tracker.RegisterObjectFromFrame("t", sequence.Frame(0).data(), sequence.Truth(0, 0));
  }
  const TrackedObject* object = tracker.GetObject("t");
  ASSERT_TRUE(object->IsVisible());
  const float w = static_cast<float>(sequence.width());
  tracker.SetPreviousPositionOfObject("t", BoundingBox(w - 20, 100, w + 60, 180), 5);
  EXPECT_FALSE(object->IsVisible());
  tracker.SetPreviousPositionOfObject("t", sequence.Truth(0, 5), 5);
  EXPECT_TRUE(object->IsVisible());
  EXPECT_GT(object->correlation_, 0.8f);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
