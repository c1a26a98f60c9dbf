/*
 * Drives the tracker with synthetic frames whose motion is known, so that expected boxes follow
 * from arithmetic. Scene makes a texture once, and Crop cuts frames out of it at shifting offsets;
 * the tests pass these to NextFrame with rising timestamps, register targets by id and compare the
 * resulting positions, scores and features. Motion appears only from the second frame on, because
 * it is measured between a pair of frames. Further tests cover the limits on frame sizes and
 * boxes, the stored history of frame pairs, and memory use, several of them in both the plain and
 * the robust mode.
 */
#include "tracking/object_tracker.h"

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace vistrel {
namespace client_vision {
namespace {

using vistrel_test::AllocationCounter;

// A smooth random texture, of which frames are integer-offset crops, so that
// the whole scene moves by a known shift.
class Scene {
 public:
  // The same seed repeats the same texture with a given standard library. The distribution's
  // mapping is left to the library, so tests should not expect particular pixel values.
  Scene(int width, int height, unsigned seed) : width_(width), height_(height) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(0, 255);
    std::vector<int> noise(width * height);
    for (int& v : noise) v = value(rng);
    pixels_.resize(width * height);
    // Two box-filter passes of radius 2 give blobs a few pixels across.
    std::vector<int> tmp(width * height);
    // Each pass filters rows from noise into tmp, then columns from tmp back into noise, so the
    // second pass starts from the result of the first. Filtering in place would mix smoothed
    // samples into later sums.
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          int sum = 0, n = 0;
          for (int d = -2; d <= 2; ++d) {
            const int xx = x + d;
            // Samples beyond the border are left out of both the sum and the count, so edges do
            // not darken: at x = 0 the mean is over 3 samples instead of 5.
            if (xx < 0 || xx >= width) continue;
            sum += noise[y * width + xx];
            ++n;
          }
          tmp[y * width + x] = sum / n;
        }
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          int sum = 0, n = 0;
          for (int d = -2; d <= 2; ++d) {
            const int yy = y + d;
            if (yy < 0 || yy >= height) continue;
            sum += tmp[yy * width + x];
            ++n;
          }
          noise[y * width + x] = sum / n;
        }
      }
    }
    // Stretch the contrast of the smoothed noise.
    for (int i = 0; i < width * height; ++i) {
      // Averaging pulls values towards the middle, so differences from 128 are multiplied by 4 and
      // then clamped to a byte: 100 becomes 16, 150 becomes 216, and 170 would be 296 and becomes
      // 255.
      const int v = (noise[i] - 128) * 4 + 128;
      pixels_[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }

  // The w x h crop whose top-left corner is (ox, oy).
  std::vector<uint8_t> Crop(int ox, int oy, int w, int h) const {
    // Offsets are not checked: ox and oy must be at least 0, and ox + w and oy + h must stay
    // within the scene, or the read leaves pixels_. Moving the offset right makes the content move
    // left in the frame.
    std::vector<uint8_t> frame(w * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        frame[y * w + x] = pixels_[(y + oy) * width_ + (x + ox)];
      }
    }
    return frame;
  }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

// A 400 x 300 scene therefore allows crop offsets from 0 to 240 across and 0 to 180 down.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

void ExpectBoxNear(const BoundingBox& a, const BoundingBox& b, float tolerance,
                   const char* what) {
  EXPECT_NEAR(a.left_, b.left_, tolerance) << what;
  EXPECT_NEAR(a.top_, b.top_, tolerance) << what;
  EXPECT_NEAR(a.right_, b.right_, tolerance) << what;
  EXPECT_NEAR(a.bottom_, b.bottom_, tolerance) << what;
}

// Exact float equality, for boxes that must come back untouched or be computed by the same steps;
// a NaN coordinate fails even against itself.
void ExpectBoxEq(const BoundingBox& a, const BoundingBox& b, const char* what) {
  EXPECT_EQ(a.left_, b.left_) << what;
  EXPECT_EQ(a.top_, b.top_) << what;
  EXPECT_EQ(a.right_, b.right_) << what;
  EXPECT_EQ(a.bottom_, b.bottom_) << what;
}

TEST(ObjectTrackerTest, NothingMovesBeforeTheSecondFrame) {
  const Scene scene(400, 300, 1);
  ObjectTracker tracker(kWidth, kHeight);
  const BoundingBox box(40, 30, 90, 80);
  // GetFeatures writes 7 floats per feature and GetFeaturesPacked 4 shorts, so these arrays hold
  // the largest possible result.
  float features[7 * kMaxFeaturesPerFrame];
  unsigned short packed[4 * kMaxFeaturesPerFrame];

  EXPECT_EQ(tracker.GetFeatures(false, features), 0);
  EXPECT_EQ(tracker.GetFeaturesPacked(packed, 1.0f), 0);
  ExpectBoxEq(tracker.TrackBox(box, 0), box, "before any frame");

  const std::vector<uint8_t> first = scene.Crop(100, 100, kWidth, kHeight);
  // The target is registered from the same pixels that NextFrame receives next, so its box and the
  // first frame agree. With no earlier frame to compare, that call must leave the position as it
  // is.
  tracker.RegisterObjectFromFrame("a", first.data(), box);
  tracker.NextFrame(first.data(), 10, nullptr);
  EXPECT_EQ(tracker.GetFeatures(false, features), 0);
  EXPECT_EQ(tracker.GetFeaturesPacked(packed, 1.0f), 0);
  ExpectBoxEq(tracker.TrackBox(box, 0), box, "after one frame");
  ExpectBoxEq(tracker.GetObject("a")->position_, box, "target after one frame");

  // The scene moves 3 px right and 2 px down: content moves the other way
  // in the crop.
  const std::vector<uint8_t> second = scene.Crop(97, 98, kWidth, kHeight);
  tracker.NextFrame(second.data(), 20, nullptr);
  const BoundingBox moved = tracker.GetObject("a")->position_;
  ExpectBoxNear(moved, BoundingBox(43, 32, 93, 82), 0.3f, "second frame");
  EXPECT_EQ(tracker.GetObject("a")->position_time_, 20);
  EXPECT_GT(tracker.GetObject("a")->correlation_, 0.9f);
  EXPECT_GT(tracker.GetFeatures(true, features), 10);
}

TEST(ObjectTrackerTest, FeaturesArePackedInThirtySecondsOfAPixel) {
  const Scene scene(400, 300, 2);
  ObjectTracker tracker(kWidth, kHeight);
  const std::vector<uint8_t> first = scene.Crop(100, 100, kWidth, kHeight);
  const std::vector<uint8_t> second = scene.Crop(102, 101, kWidth, kHeight);
  tracker.NextFrame(first.data(), 1, nullptr);
  tracker.NextFrame(second.data(), 2, nullptr);

  float all[7 * kMaxFeaturesPerFrame];
  float found[7 * kMaxFeaturesPerFrame];
  const int n_all = tracker.GetFeatures(false, all);
  const int n_found = tracker.GetFeatures(true, found);
  ASSERT_GT(n_found, 0);
  EXPECT_LE(n_found, n_all);
  EXPECT_LE(n_all, kMaxFeaturesPerFrame);
  for (int i = 0; i < n_all; ++i) {
    // The third value of a feature tells whether it was found again: 1 if so, -1 if not. Passing
    // true to GetFeatures keeps just those with 1.
    EXPECT_TRUE(all[7 * i + 2] == 1.0f || all[7 * i + 2] == -1.0f);
  }
  for (int i = 0; i < n_found; ++i) EXPECT_EQ(found[7 * i + 2], 1.0f);

  unsigned short packed[4 * kMaxFeaturesPerFrame];
  ASSERT_EQ(tracker.GetFeaturesPacked(packed, 0.5f), n_found);
  // The packed form carries values 0, 1, 3 and 4 of a found feature. The flag is dropped, as
  // features that were not found are not packed at all.
  const int columns[4] = {0, 1, 3, 4};
  for (int i = 0; i < n_found; ++i) {
    for (int c = 0; c < 4; ++c) {
      // Scaled, expressed in 1/32 pixel and rounded by adding a half before truncation: 10.04 at
      // scale 0.5 is 160.64 and packs as 161. The largest coordinate here, about 160, gives 2560,
      // well within 16 bits.
      const float v = 0.5f * found[7 * i + columns[c]] * 32.0f;
      const long long expected = static_cast<long long>(v + 0.5f);
      EXPECT_EQ(packed[4 * i + c], static_cast<unsigned short>(expected))
          << "feature " << i << " value " << c;
    }
  }
  // Coordinates that scale below zero pack as 0.
  ASSERT_EQ(tracker.GetFeaturesPacked(packed, -1.0f), n_found);
  for (int i = 0; i < 4 * n_found; ++i) EXPECT_EQ(packed[i], 0) << i;
}

// Runs `frames` frames of a scene drifting by one pixel per frame, frame i
// carrying timestamp 10 i.
void RunDrift(ObjectTracker* tracker, const Scene& scene, int frames) {
  for (int i = 1; i <= frames; ++i) {
    // The offset wraps from 99 to 0 at every hundredth frame, so the content jumps there instead
    // of drifting. This keeps the crop inside the scene, as 199 + 160 = 359 is below 400. The
    // caller is unaffected, since it derives its expected boxes from the same stored pairs.
    const int offset = i % 100;
    const std::vector<uint8_t> frame =
        scene.Crop(100 + offset, 100, kWidth, kHeight);
    tracker->NextFrame(frame.data(), 10LL * i, nullptr);
  }
}

TEST(ObjectTrackerTest, TrackBoxCarriesBoxesThroughTheStoredPairs) {
  const Scene scene(400, 300, 3);
  ObjectTracker tracker(kWidth, kHeight);
  RunDrift(&tracker, scene, 600);
  // The history is capped, so 600 frames leave the newest 512 pairs. Counting back from frame 600,
  // index 511 is frame 600 - 511 = 89, with timestamp 890.
  ASSERT_EQ(tracker.num_frame_pairs(), 512);
  EXPECT_EQ(tracker.GetFramePairFromEnd(0).end_time_, 6000);
  EXPECT_EQ(tracker.GetFramePairFromEnd(511).end_time_, 890);

  const BoundingBox box(30, 20, 80, 70);
  ExpectBoxEq(tracker.TrackBox(box, 6000), box, "newest timestamp");
  ExpectBoxEq(tracker.TrackBox(box, 5990),
              tracker.TrackBox(box, tracker.GetFramePairFromEnd(0)),
              "previous timestamp");
  // No stored pair ended at or before 880, so the starting frame is unknown and the box is
  // returned as given, not carried through part of the way.
  ExpectBoxEq(tracker.TrackBox(box, 880), box, "older than every pair");
  ExpectBoxEq(tracker.TrackBox(box, -5), box, "far older");

  // From frame 89 on, the pairs that ended at frames 90 ... 600 apply,
  // oldest first.
  BoundingBox expected = box;
  // Index 510 is the pair that ended at frame 90 and index 0 the newest. The order matters because
  // each step moves the box that the previous step produced; repeating the same steps is what
  // permits exact comparison.
  for (int k = 510; k >= 0; --k) {
    expected = tracker.TrackBox(expected, tracker.GetFramePairFromEnd(k));
  }
  ExpectBoxEq(tracker.TrackBox(box, 890), expected, "frame 89");
  // A timestamp between two frames stops at the older one.
  ExpectBoxEq(tracker.TrackBox(box, 895), expected, "between 89 and 90");
}

TEST(ObjectTrackerTest, RegistrationKeepsTheLastTwoExemplars) {
  const Scene scene(400, 300, 4);
  ObjectTracker tracker(kWidth, kHeight);
  const BoundingBox boxes[3] = {BoundingBox(10, 10, 60, 60),
                                BoundingBox(50, 40, 100, 90),
                                BoundingBox(90, 50, 140, 100)};
  const std::vector<uint8_t> frame = scene.Crop(0, 0, kWidth, kHeight);
  // The first call creates the target and sets its position. The next two, under the same id, just
  // add exemplars to its model, and the third of these displaces the one from boxes[0].
  for (const BoundingBox& box : boxes) {
    tracker.RegisterObjectFromFrame("cup", frame.data(), box);
  }
  ASSERT_EQ(tracker.objects().size(), 1u);
  const TrackedObject* cup = tracker.GetObject("cup");
  ExpectBoxEq(cup->position_, boxes[0], "the first box stays the position");
  ASSERT_EQ(cup->model_->exemplars().size(), 2u);
  // The model's patches are those of the second and third box.
  float mean, min, max;
  for (int i = 1; i < 3; ++i) {
    Image<float> patch(kPatchSize, kPatchSize);
    // The pixels belong to the vector, which frees them. The const_cast is there for a constructor
    // that takes a mutable pointer, while the image itself is const.
    const Image<unsigned char> image(kWidth, kHeight,
                                     const_cast<uint8_t*>(frame.data()), false);
    FillPatchFromBox(image, boxes[i], &patch);
    // Correlations are comparable just between normalized patches. A patch then scores about 1
    // against its own exemplar, so a maximum above 0.999 shows that this box is one of the two
    // still held.
    NormalizePatch(&patch);
    cup->model_->ComputeCorrelationWithModel(patch, &mean, &min, &max);
    EXPECT_GT(max, 0.999f) << "box " << i;
  }

  // The pointer in cup must not be used after this call; the lines below look the target up again.
  // Registering the id anew starts from nothing: one exemplar, the new box and a score of 0 until
  // a frame is scored.
  tracker.ForgetTarget("cup");
  EXPECT_EQ(tracker.GetObject("cup"), nullptr);
  tracker.ForgetTarget("cup");  // not registered: ignored
  tracker.RegisterObjectFromFrame("cup", frame.data(), boxes[2]);
  ASSERT_NE(tracker.GetObject("cup"), nullptr);
  EXPECT_EQ(tracker.GetObject("cup")->model_->exemplars().size(), 1u);
  ExpectBoxEq(tracker.GetObject("cup")->position_, boxes[2], "fresh target");
  EXPECT_EQ(tracker.GetObject("cup")->correlation_, 0.0f);
}

TEST(ObjectTrackerTest, TargetsAreKeptInIdOrder) {
  ObjectTracker tracker(kWidth, kHeight);
  const char* ids[] = {"b", "ab", "a", "B"};
  for (const char* id : ids) tracker.MaybeAddObject(id, BoundingBox(1, 1, 9, 9));
  std::vector<std::string> order;
  for (const auto& entry : tracker.objects()) order.push_back(entry.first);
  // Ids sort by byte value, so the capital B (66) precedes a (97), and a precedes ab because it is
  // a prefix of it.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "ab", "b"}));
}

TEST(ObjectTrackerTest, VisibilityNeedsEightLowFramesInARow) {
  const Scene scene(400, 300, 5);
  const Scene other(400, 300, 6);
  ObjectTracker tracker(kWidth, kHeight);
  const BoundingBox box(50, 30, 110, 90);
  const std::vector<uint8_t> seen = scene.Crop(0, 0, kWidth, kHeight);
  // The same frame with the target's box showing an unrelated texture.
  std::vector<uint8_t> replaced = seen;
  const std::vector<uint8_t> foreign = other.Crop(0, 0, kWidth, kHeight);
  // The replaced area extends 5 pixels beyond the target's box on each side, so the registered
  // patch shows nothing of the original scene even if sampling reaches slightly past the box.
  for (int y = 25; y < 96; ++y) {
    for (int x = 45; x < 116; ++x) {
      replaced[y * kWidth + x] = foreign[y * kWidth + x];
    }
  }
  // The target is registered with an appearance that the still scene never
  // shows, so every scored frame is low while the box stays put.
  tracker.RegisterObjectFromFrame("t", replaced.data(), box);
  // The first frame has no predecessor, so it is not scored and does not count as low. Counting
  // starts with the next one.
  tracker.NextFrame(seen.data(), 0, nullptr);
  const TrackedObject* t = tracker.GetObject("t");
  EXPECT_TRUE(t->IsVisible());
  for (int frame = 1; frame <= 8; ++frame) {
    tracker.NextFrame(seen.data(), frame, nullptr);
    EXPECT_LT(t->correlation_, 0.4f) << "frame " << frame;
    // The count rises by one per low frame, and the target stays visible up to a count of 7; the
    // eighth hides it.
    EXPECT_EQ(t->num_consecutive_frames_below_threshold_, frame);
    EXPECT_EQ(t->IsVisible(), frame <= 7) << "frame " << frame;
  }
  ExpectBoxNear(t->position_, box, 0.05f, "still scene");
  // Once the model knows the appearance, one good frame restores it.
  tracker.RegisterObjectFromFrame("t", seen.data(), box);
  tracker.NextFrame(seen.data(), 9, nullptr);
  EXPECT_GE(t->correlation_, 0.4f);
  EXPECT_EQ(t->num_consecutive_frames_below_threshold_, 0);
  EXPECT_TRUE(t->IsVisible());
}

TEST(ObjectTrackerTest, SetPreviousPositionCarriesTheBoxAndRescoresIt) {
  const Scene scene(400, 300, 7);
  ObjectTracker tracker(kWidth, kHeight);
  const std::vector<uint8_t> first = scene.Crop(100, 100, kWidth, kHeight);
  const BoundingBox box(40, 30, 90, 80);
  tracker.RegisterObjectFromFrame("a", first.data(), box);
  tracker.NextFrame(first.data(), 100, nullptr);
  for (int i = 1; i <= 3; ++i) {
    // The offset falls by 2 per frame, so the content moves 2 px right per frame, 6 px from
    // timestamp 100 to 103.
    const std::vector<uint8_t> frame =
        scene.Crop(100 - 2 * i, 100, kWidth, kHeight);
    tracker.NextFrame(frame.data(), 100 + i, nullptr);
  }
  // The host says where the target was in the first frame: shifted 4 px
  // left of what was registered.
  const BoundingBox measured(36, 30, 86, 80);
  tracker.SetPreviousPositionOfObject("a", measured, 100);
  const TrackedObject* a = tracker.GetObject("a");
  // The measured left edge 36 is carried by those 6 px to 42. The time is that of the newest
  // frame, not the 100 passed in.
  ExpectBoxNear(a->position_, BoundingBox(42, 30, 92, 80), 0.5f, "carried");
  EXPECT_EQ(a->position_time_, 103);
  // The registered appearance is now at left edge 46, so a box at 42 no longer matches it fully. A
  // score close to 1 would mean the old one had been kept.
  EXPECT_LT(a->correlation_, 0.99f);
  // An id that is not registered changes nothing.
  tracker.SetPreviousPositionOfObject("nobody", measured, 100);
  EXPECT_EQ(tracker.objects().size(), 1u);
}

TEST(ObjectTrackerTest, FollowsATargetWhileTheCameraPansFast) {
  // The camera sweeps over a still scene at up to 8 px per frame, turning
  // slowly; the target is a part of the scene.
  const Scene scene(1400, 1100, 9);
  ObjectTracker tracker(640, 480);
  const BoundingBox start(260, 180, 360, 280);
  float ox = 400, oy = 300;
  float heading = 0.3f;
  float iou_sum = 0;
  int scored = 0;
  for (int i = 0; i < 60; ++i) {
    // Crops start at whole pixels, so the true box is computed from these truncated offsets and
    // not from ox and oy, which would put it off by up to a pixel.
    const int ix = static_cast<int>(ox);
    const int iy = static_cast<int>(oy);
    const std::vector<uint8_t> frame = scene.Crop(ix, iy, 640, 480);
    tracker.NextFrame(frame.data(), 33LL * i, nullptr);
    const BoundingBox truth(start.left_ - (ix - 400), start.top_ - (iy - 300),
                            start.right_ - (ix - 400),
                            start.bottom_ - (iy - 300));
    if (i == 0) {
      // Registration follows NextFrame here, so the target starts on the current frame, whose
      // offset is still (400, 300) and whose true box equals start. Scoring begins with the next
      // frame.
      tracker.RegisterObjectFromFrame("t", frame.data(), truth);
    } else {
      iou_sum += BoundingBox::IntersectionOverUnion(
          tracker.GetObject("t")->position_, truth);
      ++scored;
      EXPECT_TRUE(tracker.GetObject("t")->IsVisible()) << "frame " << i;
    }
    // Speed swings between 2 and 8 px per frame. Turning by 0.1 radian per frame adds up to 6
    // radians over 60 frames, nearly a full circle.
    const float speed = 5.0f + 3.0f * std::sin(0.2f * i);
    heading += 0.1f;
    ox += speed * std::cos(heading);
    oy += speed * std::sin(heading);
    // Keeps the crop inside the scene: 750 + 640 = 1390 of 1400 across and 610 + 480 = 1090 of
    // 1100 down.
    ox = ox < 0 ? 0 : (ox > 750 ? 750 : ox);
    oy = oy < 0 ? 0 : (oy > 610 ? 610 : oy);
  }
  // For a 100 x 100 box, a sideways error of 11 px gives 8900 / 11100 = 0.80, so the average error
  // has to stay around or below that.
  EXPECT_GT(iou_sum / scored, 0.8f);
}

TEST(ObjectTrackerTest, TinyAndThinFramesAreHandled) {
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {2, 2}, {3, 5}, {8, 8}, {15, 15}, {16, 16}, {320, 8},
               {8, 320}, {17, 1}, {1, 17}};
  std::mt19937 rng(3);
  for (const bool robust : {false, true}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(robust ? "robust" : "plain");
      ObjectTrackerOptions options;
      options.robust = robust;
      ObjectTracker tracker(size.width, size.height, options);
      // Below 16 pixels a side the tracker takes no frame and no target.
      const bool usable = size.width >= 16 && size.height >= 16;
      EXPECT_EQ(tracker.usable(), usable) << size.width << "x" << size.height;
      std::vector<uint8_t> frame(size.width * size.height);
      const BoundingBox box(0.5f, 0.5f, size.width * 0.6f, size.height * 0.6f);
      for (int i = 0; i < 6; ++i) {
        for (uint8_t& v : frame) v = static_cast<uint8_t>(rng());
        if (i == 1) tracker.RegisterObjectFromFrame("t", frame.data(), box);
        tracker.NextFrame(frame.data(), i, nullptr);
      }
      float features[7 * kMaxFeaturesPerFrame];
      EXPECT_LE(tracker.GetFeatures(false, features), kMaxFeaturesPerFrame)
          << size.width << "x" << size.height;
      EXPECT_EQ(tracker.GetObject("t") != nullptr, usable) << size.width << "x" << size.height;
      EXPECT_EQ(tracker.frame_count(), usable ? 6 : 0);
    }
  }
}

// The limits every entry point shares: sides of 16 to 16384, 2^26 pixels
// in all (beyond them the flow's fixed point and the pixel offsets would
// overflow), and box coordinates within +-65536.
TEST(ObjectTrackerTest, AcceptsTheSizesAndBoxesOfItsLimits) {
  // 16384 x 4096 and 8192 x 8192 are both exactly 2^26 pixels and still accepted, while one more
  // column, 8193 x 8192, is too many. 600000 x 32 is below that total but fails on its side
  // length.
  const struct {
    int width, height;
    bool accepted;
  } sizes[] = {{16, 16, true},      {16384, 4096, true},  {8192, 8192, true},
               {15, 640, false},    {16385, 16, false},   {32768, 16, false},
               {8193, 8192, false}, {600000, 32, false},  {-640, 480, false}};
  for (const auto& size : sizes) {
    EXPECT_EQ(ObjectTracker::AcceptsFrameSize(size.width, size.height), size.accepted)
        << size.width << "x" << size.height;
  }
  // A size it does not accept costs no frame of that size.
  AllocationCounter::Start();
  // At one byte per pixel a single frame of this size would take 1.6 GB, so staying under 16 MiB
  // shows that the size is checked before frame buffers are allocated.
  ObjectTracker huge(40000, 40000);
  AllocationCounter::Stop();
  EXPECT_FALSE(huge.usable());
  EXPECT_LT(AllocationCounter::bytes(), 16u << 20);
  const std::vector<uint8_t> small(16 * 16, 7);
  // The buffer has 256 bytes, far fewer than the tracker's nominal size, so an attempt to read a
  // frame would run past its end.
  huge.NextFrame(small.data(), 1, nullptr);  // reads nothing
  EXPECT_EQ(huge.frame_count(), 0);

  const float nan = std::nanf("");
  EXPECT_TRUE(ObjectTracker::AcceptsBox(BoundingBox(-65536, -65536, 65536, 65536)));
  EXPECT_TRUE(ObjectTracker::AcceptsBox(BoundingBox(50, 50, 40, 40)));  // inverted
  // The limit itself is accepted and one unit beyond it is not. In the second box both edges are
  // finite, but the width of 4e38 exceeds the float range, so testing for finite coordinates alone
  // would not be enough.
  for (const BoundingBox& box :
       {BoundingBox(-65537, 0, 10, 10), BoundingBox(-2e38f, 0, 2e38f, 10),
        BoundingBox(0, nan, 10, 10), BoundingBox(0, 0, INFINITY, 10)}) {
    EXPECT_FALSE(ObjectTracker::AcceptsBox(box)) << box.left_ << " " << box.top_ << " "
                                                  << box.right_ << " " << box.bottom_;
  }
}

// In both modes.
void CheckBoxesOfAnySizeOrValue(bool robust) {
  SCOPED_TRACE(robust ? "robust" : "plain");
  const Scene scene(400, 300, 10);
  ObjectTrackerOptions options;
  options.robust = robust;
  ObjectTracker tracker(kWidth, kHeight, options);
  const float nan = std::nanf("");
  const BoundingBox boxes[] = {
      BoundingBox(-1e7f, -1e7f, 1e7f, 1e7f), BoundingBox(-3e38f, 0, 3e38f, 50),
      BoundingBox(nan, nan, nan, nan), BoundingBox(-INFINITY, 0, INFINITY, 9),
      BoundingBox(50, 50, 40, 40),  // inverted
      BoundingBox(500, 500, 600, 600)};
  // Boxes beyond +-65536 or not finite are ignored (no target, a null
  // object); the inverted box and the one outside the frame are targets.
  for (size_t i = 0; i < sizeof(boxes) / sizeof(boxes[0]); ++i) {
    // The index doubles as the expectation: boxes 0 to 3 are refused with a null result, and 4 and
    // 5 become targets, so this order must be kept when boxes are added.
    const TrackedObject* object = tracker.MaybeAddObject("box" + std::to_string(i), boxes[i]);
    EXPECT_EQ(object != nullptr, i >= 4) << "box " << i;
  }
  for (int i = 0; i < 4; ++i) {
    const std::vector<uint8_t> frame = scene.Crop(100 + i, 100, kWidth, kHeight);
    tracker.NextFrame(frame.data(), i, nullptr);
  }
  // Offers a NaN box to a target that exists. The loop below would find the NaN in box4's position
  // had it been taken over.
  tracker.SetPreviousPositionOfObject("box4", boxes[2], 1);
  EXPECT_EQ(tracker.objects().size(), 2u);
  for (const auto& entry : tracker.objects()) {
    const BoundingBox& p = entry.second->position_;
    EXPECT_TRUE(std::isfinite(p.left_) && std::isfinite(p.top_) && std::isfinite(p.right_) &&
                std::isfinite(p.bottom_))
        << entry.first;
  }
  // A target outside the frame is moved by the frame's features and stays
  // a real box.
  const BoundingBox outside = tracker.GetObject("box5")->position_;
  EXPECT_TRUE(std::isfinite(outside.left_) && std::isfinite(outside.bottom_));
  // The box is 100 wide and lies wholly outside the 160 x 120 frame; motion taken from the frame
  // may change its width by at most 10.
  EXPECT_NEAR(outside.GetWidth(), 100.0f, 10.0f);
}

TEST(ObjectTrackerTest, BoxesOfAnySizeOrValueAreHandled) {
  CheckBoxesOfAnySizeOrValue(false);
  CheckBoxesOfAnySizeOrValue(true);
}

TEST(ObjectTrackerTest, FramesAllocateNothingAndTheTrackerStaysSmall) {
  size_t plain_bytes = 0;
  // Plain has to run first: the robust pass compares its byte count with plain_bytes, which is
  // overwritten after that comparison.
  for (const bool robust : {false, true}) {
    SCOPED_TRACE(robust ? "robust" : "plain");
    ObjectTrackerOptions options;
    options.robust = robust;
    AllocationCounter::Start();
    // Held by pointer so that construction alone falls between Start and Stop, while the tracker
    // lives on for the frames below.
    ObjectTracker* tracker = new ObjectTracker(640, 480, options);
    AllocationCounter::Stop();
    // The robust mode needs no memory of its own.
    if (robust) {
      EXPECT_EQ(AllocationCounter::bytes(), plain_bytes);
    }
    plain_bytes = AllocationCounter::bytes();
    // What a 640x480 tracker holds: two frame bundles with pyramids and
    // gradients, 512 frame pairs, the detector's masks and the flow grids.
    EXPECT_LT(AllocationCounter::bytes(), 16u << 20);

    const Scene scene(800, 600, 8);
    const std::vector<uint8_t> first = scene.Crop(50, 50, 640, 480);
    tracker->RegisterObjectFromFrame("a", first.data(),
                                     BoundingBox(100, 100, 200, 180));
    tracker->RegisterObjectFromFrame("b", first.data(),
                                     BoundingBox(300, 200, 420, 330));
    // Registration and these first three frames are outside the count, so they may allocate. The
    // rule under test applies to a tracker already running with two targets.
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t> frame = scene.Crop(50 + i, 50, 640, 480);
      tracker->NextFrame(frame.data(), i, nullptr);
    }
    const float prior[6] = {1, 0, 1.0f, 0, 1, 0};
    std::vector<std::vector<uint8_t>> frames;
    // Crop returns a new vector, so the frames are prepared before counting starts; made inside
    // the counted loop, their allocations would be charged to the tracker.
    for (int i = 3; i < 13; ++i) frames.push_back(scene.Crop(50 + i, 50, 640, 480));
    AllocationCounter::Start();
    for (int i = 0; i < 10; ++i) {
      // Odd i pass the prior and even i pass null, five of each, so neither way of calling may
      // allocate. Timestamps go on from 3, after the 0 to 2 used above.
      tracker->NextFrame(frames[i].data(), 3 + i, i % 2 ? prior : nullptr);
    }
    AllocationCounter::Stop();
    EXPECT_EQ(AllocationCounter::allocations(), 0);
    delete tracker;
  }
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
