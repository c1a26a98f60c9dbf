// The tracker on synthetic video with known boxes: moving, scaling and
// brightening targets over a panning background, several targets at once,
// and a target hidden for a while.
#include <gtest/gtest.h>

#include <cstring>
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

// Frame 0 just registers the targets, so entry k of an inner vector belongs to frame k + 1: a run
// of 60 frames gives 59 entries per target. TrackAll fills the three members in step, so one index
// fits them all.
struct SequenceRun {
  // Per target, the IoU of the tracked box with the truth in every frame
  // from the second on.
  std::vector<std::vector<float>> iou;
  // Per target and frame (from the second on): visible, correlation.
  std::vector<std::vector<bool>> visible;
  std::vector<std::vector<float>> correlation;
};

std::string IdOf(int t) { return "target" + std::to_string(t); }

// Plays the sequence once through a fresh tracker. The targets are registered with their true
// boxes in frame 0; after that the truth serves for scoring alone, so an error of the tracker can
// build up over the frames.
SequenceRun TrackAll(TrackingSequence* sequence) {
  ObjectTracker tracker(sequence->width(), sequence->height());
  SequenceRun run;
  run.iou.resize(sequence->num_targets());
  run.visible.resize(sequence->num_targets());
  run.correlation.resize(sequence->num_targets());
  for (int i = 0; i < sequence->frames(); ++i) {
    const std::vector<uint8_t>& frame = sequence->Frame(i);
    // The timestamp advances by 33 per frame, and the LL makes the product 64-bit before it is
    // passed on. Frame 0 goes through here too, ahead of the registrations that refer to it.
    tracker.NextFrame(frame.data(), 33LL * i, nullptr);
    if (i == 0) {
      for (int t = 0; t < sequence->num_targets(); ++t) {
        tracker.RegisterObjectFromFrame(IdOf(t), frame.data(),
                                        sequence->Truth(t, 0));
      }
      continue;
    }
    for (int t = 0; t < sequence->num_targets(); ++t) {
      const TrackedObject* object = tracker.GetObject(IdOf(t));
      run.iou[t].push_back(BoundingBox::IntersectionOverUnion(
          object->position_, sequence->Truth(t, i)));
      run.visible[t].push_back(object->IsVisible());
      run.correlation[t].push_back(object->correlation_);
    }
  }
  return run;
}

// An empty vector gives 0, so the checks against 0.8 fail on a run without entries instead of
// dividing by zero.
float Mean(const std::vector<float>& values) {
  float sum = 0;
  for (float v : values) sum += v;
  return values.empty() ? 0 : sum / values.size();
}

struct MotionCase {
  const char* name;
  float max_speed;
  float scale_per_frame;
  float brightness_per_frame;
  float noise_sigma;
  unsigned seed;
};

class TrackerMotionTest : public testing::TestWithParam<MotionCase> {};

TEST_P(TrackerMotionTest, BoxFollowsTheTarget) {
  const MotionCase& c = GetParam();
  SequenceOptions options;
  options.frames = 60;
  options.max_speed = c.max_speed;
  options.scale_per_frame = c.scale_per_frame;
  options.brightness_per_frame = c.brightness_per_frame;
  options.noise_sigma = c.noise_sigma;
  options.seed = c.seed;
  TrackingSequence sequence(options);
  const SequenceRun run = TrackAll(&sequence);
  EXPECT_GT(Mean(run.iou[0]), 0.8f) << c.name;
  // The mean alone could hide a box that drifts off near the end, so the last frame has a limit of
  // its own.
  EXPECT_GT(run.iou[0].back(), 0.7f) << c.name;
  for (size_t i = 0; i < run.visible[0].size(); ++i) {
    EXPECT_TRUE(run.visible[0][i]) << c.name << " frame " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TrackerMotionTest,
    testing::Values(MotionCase{"slow", 3.0f, 0.0f, 0.0f, 2.0f, 1},
                    MotionCase{"fast", 5.0f, 0.0f, 0.0f, 2.0f, 2},
                    MotionCase{"growing", 5.0f, 0.004f, 0.0f, 2.0f, 3},
                    MotionCase{"brightening", 5.0f, 0.0f, 0.004f, 2.0f, 4},
                    MotionCase{"noisy", 6.0f, 0.002f, 0.002f, 6.0f, 5}),
    [](const testing::TestParamInfo<MotionCase>& info) {
      // The string becomes part of the test's name, so it has to be unique in the list and made of
      // letters, digits or underscores.
      return std::string(info.param.name);
    });

TEST(TrackerSequenceTest, TwoTargetsAreFollowedIndependently) {
  SequenceOptions options;
  options.frames = 60;
  options.num_targets = 2;
  options.max_speed = 5.0f;
  options.seed = 11;
  TrackingSequence sequence(options);
  const SequenceRun run = TrackAll(&sequence);
  for (int t = 0; t < 2; ++t) {
    EXPECT_GT(Mean(run.iou[t]), 0.8f) << "target " << t;
  }
}

TEST(TrackerSequenceTest, HiddenTargetTurnsInvisibleOnItsEighthLowFrame) {
  SequenceOptions options;
  options.frames = 70;
  options.max_speed = 3.0f;
  options.occluder_start = 20;
  options.occluder_end = 40;
  options.seed = 21;
  TrackingSequence sequence(options);
  const SequenceRun run = TrackAll(&sequence);
  // run vectors start at frame 1.
  for (int i = 1; i < options.occluder_start; ++i) {
    EXPECT_TRUE(run.visible[0][i - 1]) << "frame " << i;
    EXPECT_GE(run.correlation[0][i - 1], 0.4f) << "frame " << i;
  }
  for (int i = options.occluder_start; i < options.occluder_end; ++i) {
    ASSERT_TRUE(sequence.Occluded(0, i));
    // Counts hidden frames from 1: frame 20 is the first, frame 26 the seventh and still visible,
    // frame 27 the eighth and the first that must be invisible.
    const int low_frames = i - options.occluder_start + 1;
    EXPECT_LT(run.correlation[0][i - 1], 0.4f) << "frame " << i;
    EXPECT_EQ(run.visible[0][i - 1], low_frames <= 7) << "frame " << i;
  }
  // Back in view: visible again within a few frames, and from then on.
  int back = -1;
  for (int i = options.occluder_end; i < options.frames; ++i) {
    if (run.visible[0][i - 1]) {
      back = i;
      break;
    }
  }
  ASSERT_NE(back, -1) << "never visible again";
  // The occluder is gone from frame 40 on, so the target may stay invisible in frames 40 to 42 and
  // has to be back by frame 43.
  EXPECT_LE(back, options.occluder_end + 3);
  for (int i = back; i < options.frames; ++i) {
    EXPECT_TRUE(run.visible[0][i - 1]) << "frame " << i;
  }
  EXPECT_GT(run.iou[0].back(), 0.6f);
}

// Bit for bit: the same floats, or the same NaN.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Everything a host reads of a tracker after every frame: per target the
// box, correlation and visibility, then the newest pair's features.
std::vector<float> RecordRun(TrackingSequence* sequence, ObjectTracker* tracker, bool redetect) {
  std::vector<float> record;
  float features[7 * kMaxFeaturesPerFrame];
  for (int i = 0; i < sequence->frames(); ++i) {
    const std::vector<uint8_t>& frame = sequence->Frame(i);
    tracker->NextFrame(frame.data(), 33LL * i, nullptr);
    if (i == 0) {
      for (int t = 0; t < sequence->num_targets(); ++t) {
        tracker->RegisterObjectFromFrame(IdOf(t), frame.data(), sequence->Truth(t, 0));
      }
    } else if (redetect) {
      tracker->DetectTargets();
    }
    for (int t = 0; t < sequence->num_targets(); ++t) {
      const TrackedObject* object = tracker->GetObject(IdOf(t));
      const BoundingBox& box = object->position_;
      record.insert(record.end(), {box.left_, box.top_, box.right_, box.bottom_,
                                   object->correlation_, object->IsVisible() ? 1.0f : 0.0f});
    }
    const int count = tracker->GetFeatures(false, features);
    record.push_back(static_cast<float>(count));
    record.insert(record.end(), features, features + 7 * count);
  }
  return record;
}

// The plain mode is what a tracker without options does: default options,
// and options switched to robust and back before any frame, give the same
// boxes, correlations, visibility and features in every frame, with and
// without re-detection (which draws from lrand48, reseeded for every run).
TEST(TrackerSequenceTest, DefaultOptionsChangeNoResult) {
  SequenceOptions options;
  options.frames = 45;
  options.num_targets = 2;
  options.max_speed = 7.0f;
  options.camera_speed = 3.0f;
  options.occluder_start = 15;
  options.occluder_end = 25;
  options.seed = 31;
  TrackingSequence sequence(options);
  ObjectTrackerOptions robust;
  robust.robust = true;
  vistrel_test::ScopedRandomSeed seed(77);
  for (const bool redetect : {false, true}) {
    seed.Reseed();
    ObjectTracker plain(sequence.width(), sequence.height());
    const std::vector<float> expected = RecordRun(&sequence, &plain, redetect);
    seed.Reseed();
    ObjectTracker defaults(sequence.width(), sequence.height(), ObjectTrackerOptions());
    const std::vector<float> with_defaults = RecordRun(&sequence, &defaults, redetect);
    seed.Reseed();
    ObjectTracker switched(sequence.width(), sequence.height(), robust);
    switched.SetOptions(ObjectTrackerOptions());
    const std::vector<float> switched_back = RecordRun(&sequence, &switched, redetect);
    ASSERT_EQ(with_defaults.size(), expected.size()) << "redetect " << redetect;
    ASSERT_EQ(switched_back.size(), expected.size()) << "redetect " << redetect;
    for (size_t k = 0; k < expected.size(); ++k) {
      ASSERT_TRUE(SameBits(with_defaults[k], expected[k])) << "default options, value " << k;
      ASSERT_TRUE(SameBits(switched_back[k], expected[k])) << "switched back, value " << k;
    }
  }
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
