// Re-detection through the tracker: the squares searched around a target,
// how a guess confirms or moves a target, and synthetic sequences in which
// the target jumps, tracking is pushed off it, or the target leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/image.h"
#include "support/scoped_random_seed.h"
#include "support/value_noise.h"
#include "tracking/candidate_descriptor.h"
#include "tracking/object_detector.h"
#include "tracking/object_exemplar.h"
#include "tracking/object_model.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"

namespace vistrel {
namespace client_vision {
namespace {

// The seeds these scenes were made with.
struct ScopedRandomSeed : vistrel_test::ScopedRandomSeed {
  explicit ScopedRandomSeed(unsigned short seed)
      : vistrel_test::ScopedRandomSeed(seed, 0x2A17, 0x0B5E) {}
};

// ---- Search squares ------------------------------------------------------------

TEST(SearchSquaresTest, SquaresShrinkByRootTwoFromAboveTheBoxDownTo16) {
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    BoundingBox box;
    std::vector<float> sides;
  } cases[] = {
      {"20 x 20", BoundingBox(150, 110, 170, 130),
       {45.25484f, 32.0f, 22.627417f, 16.0f}},
      {"100 x 60", BoundingBox(100, 90, 200, 150),
       {84.85281f, 60.0f, 42.426407f, 30.0f, 21.213203f}},
      {"20 x 20 in the corner: the two largest leave the frame",
       BoundingBox(2, 2, 22, 22), {22.627417f, 16.0f}},
      {"20 x 20 at the right edge: only the smallest fits",
       BoundingBox(298, 110, 318, 130), {45.25484f, 32.0f, 22.627417f, 16.0f}},
      {"just below 32.000004 counts as small", BoundingBox(100, 100, 132, 140),
       {45.25484f, 32.0f, 22.627417f, 16.0f}},
      {"33 x 50", BoundingBox(100, 100, 133, 150),
       {46.669048f, 33.0f, 23.334524f, 16.5f}},
      {"larger than the frame: the squares that fit",
       BoundingBox(-100, -100, 500, 400),
       {707.10678f, 500.0f, 353.55339f, 250.0f, 176.77669f, 125.0f, 88.388348f,
        62.5f, 44.194174f, 31.25f, 22.097087f}},
      {"centred left of the frame: none fits", BoundingBox(-30, 50, 10, 90),
       {56.568542f, 40.0f, 28.284271f, 20.0f}},
      {"unbounded box", BoundingBox(0, 0, kInf, kInf), {}},
      {"not a number", BoundingBox(0, 0, std::nanf(""), 10), {}},
  };
  for (const Case& c : cases) {
    const std::vector<BoundingSquare> squares =
        ObjectTracker::SearchSquares(c.box, 320, 240);
    std::vector<float> inside;
    for (float side : c.sides) {
      const BoundingSquare square(c.box, side);
      if (ObjectDetector::IsInsideFrame(square.ToBoundingBox(), 320, 240)) {
        inside.push_back(side);
      }
    }
    ASSERT_EQ(squares.size(), inside.size()) << c.name;
    const Point2f centre = c.box.GetCenter();
    for (size_t i = 0; i < squares.size(); ++i) {
      EXPECT_NEAR(squares[i].size_, inside[i], 2e-4 * inside[i]) << c.name << " " << i;
      EXPECT_NEAR(squares[i].x_ + squares[i].size_ / 2, centre.x, 1e-3) << c.name;
      EXPECT_NEAR(squares[i].y_ + squares[i].size_ / 2, centre.y, 1e-3) << c.name;
      EXPECT_TRUE(ObjectDetector::IsInsideFrame(squares[i].ToBoundingBox(), 320, 240))
          << c.name;
    }
  }
  // The worked examples, every square inside the frame; the edge cases.
  EXPECT_EQ(ObjectTracker::SearchSquares(cases[0].box, 320, 240).size(), 4u);
  EXPECT_EQ(ObjectTracker::SearchSquares(cases[1].box, 320, 240).size(), 5u);
  EXPECT_EQ(ObjectTracker::SearchSquares(cases[3].box, 320, 240).size(), 1u);
  EXPECT_EQ(ObjectTracker::SearchSquares(cases[6].box, 320, 240).size(), 7u);
  EXPECT_EQ(ObjectTracker::SearchSquares(cases[7].box, 320, 240).size(), 0u);
}

// ---- Scenes ---------------------------------------------------------------------

using vistrel_test::HashNoise;
using vistrel_test::ValueNoise;

// A static background of fine grain and, at a whole-pixel position, a
// target square with a smooth texture of its own that moves rigidly.
class Scene {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;
  static constexpr int kSide = 64;

  explicit Scene(uint32_t seed, int side = kSide) : seed_(seed), side_(side) {}

  // The frame with the target's corner at (x, y), or without the target.
  std::vector<unsigned char> Frame(int x, int y, bool visible = true) const {
    std::vector<unsigned char> frame(static_cast<size_t>(kWidth) * kHeight);
    for (int r = 0; r < kHeight; ++r) {
      for (int c = 0; c < kWidth; ++c) {
        float v;
        const int u = c - x;
        const int w = r - y;
        if (visible && u >= 0 && w >= 0 && u < side_ && w < side_) {
          v = 128.0f + 110.0f * (0.65f * ValueNoise(seed_ + 1, u, w, 16.0f) +
                                 0.35f * ValueNoise(seed_ + 2, u, w, 7.0f));
        } else {
          v = 128.0f + 60.0f * HashNoise(seed_, c, r);
        }
        v = std::floor(v + 0.5f);
        frame[static_cast<size_t>(r) * kWidth + c] =
            static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
    return frame;
  }
  static BoundingBox Box(int x, int y, int side = kSide) {
    return BoundingBox(x, y, x + side, y + side);
  }

 private:
  uint32_t seed_;
  int side_;
};

// ---- Interpreting guesses ----------------------------------------------------

// A tracker that has seen one frame with target "a" at (100, 80), whose
// model holds the confirmed exemplar of its registration (sets at sides 64,
// 45.3, 32, 22.6) and a second, unconfirmed one; and target "b" elsewhere.
class InterpretGuessesTest : public testing::Test {
 protected:
  InterpretGuessesTest() : scene_(17), frame_(scene_.Frame(100, 80)) { Build(); }

  // A fresh tracker in the state above.
  void Build() {
    ScopedRandomSeed seed(21);  // the same detector for every test
    tracker_.reset(new ObjectTracker(Scene::kWidth, Scene::kHeight));
    tracker_->NextFrame(frame_.data(), 40, nullptr);
    tracker_->RegisterObjectFromFrame("a", frame_.data(), Scene::Box(100, 80));
    tracker_->RegisterObjectFromFrame("b", frame_.data(), Scene::Box(200, 150));
    // Scored at its box: correlation 1.
    tracker_->SetPreviousPositionOfObject("a", Scene::Box(100, 80), 40);
    a_ = tracker_->objects().at("a").get();
    b_ = tracker_->objects().at("b").get();
    const Image<unsigned char> image(Scene::kWidth, Scene::kHeight,
                                     frame_.data(), false);
    a_->model_->MaybeAddExample(std::make_unique<ObjectExemplar>(
        image, Scene::Box(100, 80), true,
        a_->model_->exemplars()[0]->descriptor_sets_));
    a_->model_->exemplars()[1]->confirmed_ = false;
  }

  // A guess of exemplar e, descriptor set 0 (a square equal to its box),
  // whose box has its corner at (x, y).
  Guess GuessAt(const TrackedObject* target, int e, float x, float y,
                float correlation) const {
    return Guess(target->model_.get(), e, 0, BoundingSquare(x, y, Scene::kSide), 7,
                 correlation);
  }

  Scene scene_;
  std::vector<unsigned char> frame_;
  std::unique_ptr<ObjectTracker> tracker_;
  TrackedObject* a_ = nullptr;
  TrackedObject* b_ = nullptr;
};

TEST_F(InterpretGuessesTest, AGuessAgreeingWithTheBoxConfirmsTheModelAndLeavesTheBox) {
  struct Case {
    const char* name;
    int exemplar;
    float x, y;
    bool confirms;
  } cases[] = {
      {"same box, confirmed exemplar", 0, 100, 80, true},
      // Overlap 62 / 66 = 0.939.
      {"two pixels off, confirmed exemplar", 0, 102, 80, true},
      {"same box, unconfirmed exemplar", 1, 100, 80, false},
  };
  for (const Case& c : cases) {
    Build();
    a_->correlation_ = 0.2f;  // lower than the guess: still not moved
    const BoundingBox before = a_->position_;
    tracker_->InterpretGuesses({GuessAt(a_, c.exemplar, c.x, c.y, 0.9f)});
    EXPECT_EQ(a_->model_->exemplars().size(), 2u) << c.name;
    EXPECT_EQ(a_->model_->exemplars()[1]->confirmed_, c.confirms) << c.name;
    EXPECT_EQ(a_->position_.left_, before.left_) << c.name;
    EXPECT_EQ(a_->position_.top_, before.top_) << c.name;
    EXPECT_EQ(a_->position_.right_, before.right_) << c.name;
    EXPECT_EQ(a_->position_.bottom_, before.bottom_) << c.name;
    EXPECT_EQ(a_->correlation_, 0.2f) << c.name;
  }
}

TEST_F(InterpretGuessesTest, AGuessElsewhereMovesTheTargetOnlyWhenItCorrelatesBetter) {
  const float just_above = std::nextafter(0.4f, 1.0f);
  struct Case {
    const char* name;
    float target_correlation;
    std::vector<float> correlations;  // guesses at (10 + 40 i, 20)
    int moved_to;                     // index of the guess taken, -1: none
  } cases[] = {
      {"better", 0.3f, {0.6f}, 0},
      {"as good as the target", 0.6f, {0.6f}, -1},
      {"worse than the target", 0.7f, {0.6f}, -1},
      {"exactly 0.4", 0.1f, {0.4f}, -1},
      {"just above 0.4", 0.1f, {just_above}, 0},
      {"the best of three", 0.1f, {0.5f, 0.8f, 0.7f}, 1},
      {"the first of two equal", 0.1f, {0.5f, 0.7f, 0.7f}, 1},
      {"the best below 0.4", 0.1f, {0.3f, 0.2f, 0.4f}, -1},
  };
  for (const Case& c : cases) {
    Build();
    a_->correlation_ = c.target_correlation;
    const BoundingBox before = a_->position_;
    const BoundingBox b_before = b_->position_;
    std::vector<Guess> guesses;
    for (size_t i = 0; i < c.correlations.size(); ++i) {
      guesses.push_back(GuessAt(a_, 0, 10 + 40.0f * i, 20, c.correlations[i]));
    }
    tracker_->InterpretGuesses(guesses);
    if (c.moved_to < 0) {
      EXPECT_EQ(a_->position_.left_, before.left_) << c.name;
      EXPECT_EQ(a_->correlation_, c.target_correlation) << c.name;
      EXPECT_EQ(a_->model_->exemplars().size(), 2u) << c.name;
    } else {
      const BoundingBox expected = Scene::Box(10 + 40 * c.moved_to, 20);
      EXPECT_NEAR(a_->position_.left_, expected.left_, 1e-3) << c.name;
      EXPECT_NEAR(a_->position_.top_, expected.top_, 1e-3) << c.name;
      EXPECT_NEAR(a_->position_.right_, expected.right_, 1e-3) << c.name;
      EXPECT_NEAR(a_->position_.bottom_, expected.bottom_, 1e-3) << c.name;
      EXPECT_EQ(a_->position_time_, tracker_->last_frame_time()) << c.name;
      // A move away from the box drops the unconfirmed exemplar and scores
      // the new box: here background, nothing like the target.
      EXPECT_EQ(a_->model_->exemplars().size(), 1u) << c.name;
      EXPECT_LT(a_->correlation_, 0.4f) << c.name;
    }
    EXPECT_EQ(b_->position_.left_, b_before.left_) << c.name;
  }
}

TEST_F(InterpretGuessesTest, GuessesOfOtherModelsOrOfMissingExemplarsAreIgnored) {
  a_->correlation_ = 0.1f;
  b_->correlation_ = 0.1f;
  const BoundingBox a_before = a_->position_;
  ObjectModel stranger;
  std::vector<Guess> guesses = {
      Guess(&stranger, 0, 0, BoundingSquare(10, 10, 64), 7, 0.9f),
      // Exemplar 2 and descriptor set 9 do not exist.
      Guess(a_->model_.get(), 2, 0, BoundingSquare(10, 10, 64), 7, 0.95f),
      Guess(a_->model_.get(), 0, 9, BoundingSquare(10, 10, 64), 7, 0.97f),
      Guess(a_->model_.get(), -1, 0, BoundingSquare(10, 10, 64), 7, 0.99f),
      Guess(b_->model_.get(), 0, 0, BoundingSquare(30, 20, 64), 7, 0.8f)};
  tracker_->InterpretGuesses(guesses);
  EXPECT_EQ(a_->position_.left_, a_before.left_);
  EXPECT_EQ(a_->correlation_, 0.1f);
  EXPECT_NEAR(b_->position_.left_, 30.0f, 1e-3);
  EXPECT_NEAR(b_->position_.top_, 20.0f, 1e-3);
}

// The robust mode moves a visible target only when the tracker counted it
// low (its features did not hold it), and only to a match of about its
// size.
TEST_F(InterpretGuessesTest, TheRobustModeMovesOnlyALowTargetToAMatchOfItsSize) {
  struct Case {
    const char* name;
    int frames_low;
    float side;  // of the guess's square (the target's is 64)
    bool moves;
  } cases[] = {
      {"held by its features", 0, 64, false},
      {"counted low", 1, 64, true},
      {"counted low, a match 1.4 times the side", 1, 89.6f, true},
      {"counted low, a match 1.6 times the side", 1, 102.4f, false},
      {"counted low, a match a third of the side", 1, 21.3f, false},
  };
  for (const Case& c : cases) {
    Build();
    ObjectTrackerOptions options;
    options.robust = true;
    tracker_->SetOptions(options);
    a_->correlation_ = 0.3f;
    a_->num_consecutive_frames_below_threshold_ = c.frames_low;
    ASSERT_TRUE(a_->IsVisible()) << c.name;
    const BoundingBox before = a_->position_;
    tracker_->InterpretGuesses(
        {Guess(a_->model_.get(), 0, 0, BoundingSquare(150, 100, c.side), 7, 0.6f)});
    EXPECT_EQ(a_->position_.left_ != before.left_, c.moves) << c.name;
  }
}

TEST_F(InterpretGuessesTest, DetectingTheTargetAtItsBoxConfirmsItsModel) {
  ScopedRandomSeed seed(5);
  // The window phase is random; the target is found within a few frames.
  for (int i = 0; i < 5 && !a_->model_->exemplars()[1]->confirmed_; ++i) {
    tracker_->DetectTargets();
  }
  EXPECT_TRUE(a_->model_->exemplars()[1]->confirmed_);
  EXPECT_EQ(a_->model_->exemplars().size(), 2u);
  const BoundingBox box = Scene::Box(100, 80);
  EXPECT_EQ(a_->position_.left_, box.left_);
  EXPECT_EQ(a_->position_.top_, box.top_);
}

TEST(TargetRedetectionTest, ALargeTargetIsFoundAtTheSquaresAroundItsBox) {
  // Described at sides 100, 70.7, 50, 35.4, 25 and 17.7, which no sliding
  // window has: only the squares around the box see it as it was.
  ScopedRandomSeed seed(8);
  const Scene scene(5, 100);
  const std::vector<unsigned char> frame = scene.Frame(100, 60);
  const BoundingBox box = Scene::Box(100, 60, 100);
  ObjectTracker tracker(Scene::kWidth, Scene::kHeight);
  tracker.NextFrame(frame.data(), 7, nullptr);
  tracker.RegisterObjectFromFrame("big", frame.data(), box);
  tracker.SetPreviousPositionOfObject("big", box, 7);
  TrackedObject* target = tracker.objects().at("big").get();
  const Image<unsigned char> image(Scene::kWidth, Scene::kHeight,
                                   const_cast<unsigned char*>(frame.data()),
                                   false);
  target->model_->MaybeAddExample(std::make_unique<ObjectExemplar>(
      image, box, true, target->model_->exemplars()[0]->descriptor_sets_));
  target->model_->exemplars()[1]->confirmed_ = false;
  tracker.DetectTargets();
  EXPECT_TRUE(target->model_->exemplars()[1]->confirmed_);
  EXPECT_EQ(target->position_.left_, box.left_);
  EXPECT_EQ(target->position_.bottom_, box.bottom_);
}

TEST(TargetRedetectionTest, NothingHappensWithoutTargetsOrBeforeTheFirstFrame) {
  ScopedRandomSeed seed(3);
  const long first = lrand48();
  const Scene scene(3);
  const std::vector<unsigned char> frame = scene.Frame(50, 60);

  ObjectTracker empty(Scene::kWidth, Scene::kHeight);
  empty.NextFrame(frame.data(), 1, nullptr);
  seed.Reseed();
  empty.DetectTargets();
  EXPECT_EQ(lrand48(), first);  // no scan drew its windows
  EXPECT_TRUE(empty.objects().empty());

  ObjectTracker fresh(Scene::kWidth, Scene::kHeight);
  fresh.RegisterObjectFromFrame("t", frame.data(), Scene::Box(50, 60));
  fresh.RegisterObjectFromFrame("u", frame.data(), Scene::Box(150, 100));
  fresh.MaybeAddObject("v", BoundingBox(1, 1, 2, 2));
  fresh.objects().at("t")->correlation_ = 0.0f;
  seed.Reseed();
  fresh.DetectTargets();
  EXPECT_EQ(lrand48(), first);
  const BoundingBox& position = fresh.GetObject("t")->position_;
  EXPECT_EQ(position.left_, 50.0f);
  EXPECT_EQ(position.top_, 60.0f);
  EXPECT_EQ(fresh.GetObject("t")->correlation_, 0.0f);

  // With a frame, the same targets are searched (and "v", whose model is
  // empty, contributes no candidate).
  fresh.NextFrame(frame.data(), 1, nullptr);
  seed.Reseed();
  fresh.DetectTargets();
  EXPECT_NE(lrand48(), first);
}

// ---- Sequences ------------------------------------------------------------------

enum class Event { kCut, kDrift, kLeave };

struct SequenceResult {
  // Per frame from the second on: overlap of the box with the target's
  // true box, with and without re-detection; and whether both trackers
  // hold exactly the same box.
  std::vector<float> with;
  std::vector<float> without;
  std::vector<bool> same_box;
};

constexpr int kFrames = 14;
constexpr int kEventFrame = 6;

// The target moves by (2, 1) pixels a frame from (40, 50). kCut: from the
// event frame on it is 150 pixels right and 80 down, moving on from there.
// kDrift: at the event frame the host sets the box 120 right and 90 down,
// off the target. kLeave: from the event frame on the target is gone.
// Both trackers are built alike and draw the same windows; the one without
// re-detection has it too before the event when `without_before` is set.
SequenceResult RunSequence(Event event, uint32_t scene_seed,
                           unsigned short random_seed, bool without_before) {
  ScopedRandomSeed seed(random_seed);
  const Scene scene(scene_seed);
  ObjectTracker with(Scene::kWidth, Scene::kHeight);
  seed.Reseed();
  ObjectTracker without(Scene::kWidth, Scene::kHeight);
  SequenceResult result;
  int x = 40;
  int y = 50;
  for (int i = 0; i < kFrames; ++i) {
    if (i > 0) {
      x += 2;
      y += 1;
    }
    if (event == Event::kCut && i == kEventFrame) {
      x += 150;
      y += 80;
    }
    const bool visible = !(event == Event::kLeave && i >= kEventFrame);
    const std::vector<unsigned char> frame = scene.Frame(x, y, visible);
    const long long time = 33LL * i;
    with.NextFrame(frame.data(), time, nullptr);
    without.NextFrame(frame.data(), time, nullptr);
    if (i == 0) {
      with.RegisterObjectFromFrame("t", frame.data(), Scene::Box(x, y));
      without.RegisterObjectFromFrame("t", frame.data(), Scene::Box(x, y));
      continue;
    }
    if (event == Event::kDrift && i == kEventFrame) {
      const BoundingBox off = Scene::Box(x + 120, y + 90);
      with.SetPreviousPositionOfObject("t", off, time);
      without.SetPreviousPositionOfObject("t", off, time);
    }
    ScopedRandomSeed windows(static_cast<unsigned short>(random_seed + i));
    with.DetectTargets();
    if (without_before && i < kEventFrame) {
      windows.Reseed();
      without.DetectTargets();
    }
    const BoundingBox truth = Scene::Box(x, y);
    const BoundingBox& a = with.GetObject("t")->position_;
    const BoundingBox& b = without.GetObject("t")->position_;
    result.with.push_back(BoundingBox::IntersectionOverUnion(a, truth));
    result.without.push_back(BoundingBox::IntersectionOverUnion(b, truth));
    result.same_box.push_back(a.left_ == b.left_ && a.top_ == b.top_ &&
                              a.right_ == b.right_ && a.bottom_ == b.bottom_);
  }
  return result;
}

// Results are indexed from frame 1.
int Index(int frame) { return frame - 1; }

struct SequenceCase {
  const char* name;
  uint32_t scene_seed;
  unsigned short random_seed;
};

const SequenceCase kSequenceCases[] = {
    {"scene 1", 1, 11},
    {"scene 2", 2, 12},
    {"scene 3", 3, 13},
};

TEST(TargetRedetectionTest, AfterACutTheBoxIsBackOnTheTargetWithinAFewFrames) {
  for (const SequenceCase& c : kSequenceCases) {
    const SequenceResult r =
        RunSequence(Event::kCut, c.scene_seed, c.random_seed, false);
    for (int i = 1; i < kEventFrame; ++i) {
      EXPECT_GT(r.with[Index(i)], 0.8f) << c.name << " frame " << i;
      EXPECT_GT(r.without[Index(i)], 0.8f) << c.name << " frame " << i;
    }
    int found = -1;
    for (int i = kEventFrame; i < kFrames && found < 0; ++i) {
      if (r.with[Index(i)] > 0.5f) found = i;
    }
    ASSERT_GE(found, kEventFrame) << c.name << ": never found again";
    EXPECT_LE(found, kEventFrame + 3) << c.name;
    for (int i = found; i < kFrames; ++i) {
      EXPECT_GT(r.with[Index(i)], 0.5f) << c.name << " frame " << i;
    }
    // Tracking alone stays where the target was.
    for (int i = kEventFrame; i < kFrames; ++i) {
      EXPECT_LT(r.without[Index(i)], 0.2f) << c.name << " frame " << i;
    }
  }
}

TEST(TargetRedetectionTest, AfterTheBoxIsPushedOffTheTargetItComesBack) {
  for (const SequenceCase& c : kSequenceCases) {
    const SequenceResult r =
        RunSequence(Event::kDrift, c.scene_seed, c.random_seed, false);
    int found = -1;
    for (int i = kEventFrame; i < kFrames && found < 0; ++i) {
      if (r.with[Index(i)] > 0.5f) found = i;
    }
    ASSERT_GE(found, kEventFrame) << c.name << ": never found again";
    EXPECT_LE(found, kEventFrame + 3) << c.name;
    for (int i = found; i < kFrames; ++i) {
      EXPECT_GT(r.with[Index(i)], 0.5f) << c.name << " frame " << i;
    }
    for (int i = kEventFrame; i < kFrames; ++i) {
      EXPECT_LT(r.without[Index(i)], 0.2f) << c.name << " frame " << i;
    }
  }
}

TEST(TargetRedetectionTest, WithoutTheTargetInViewNothingMoves) {
  for (const SequenceCase& c : kSequenceCases) {
    const SequenceResult r =
        RunSequence(Event::kLeave, c.scene_seed, c.random_seed, true);
    // Both re-detect while the target is in view; once it has gone, only
    // one does, and no guess moves its box off the course of tracking.
    for (int i = 1; i < kEventFrame; ++i) {
      ASSERT_TRUE(r.same_box[Index(i)]) << c.name << " frame " << i;
    }
    for (int i = kEventFrame; i < kFrames; ++i) {
      EXPECT_TRUE(r.same_box[Index(i)]) << c.name << " frame " << i;
    }
  }
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
