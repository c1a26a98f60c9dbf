// The synthetic tracking sequence that the tracker's tests and benchmark
// measure against: its truth must be what its pixels show.
#include "support/tracking_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel_test {
namespace {

using vistrel::BoundingBox;

// The frame's value at a continuous position, pixel (x, y) centred at
// (x + 0.5, y + 0.5), bilinear, clamped at the border.
float Sample(const std::vector<uint8_t>& frame, int width, int height, float x, float y) {
  // Subtracting 0.5 turns a position into pixel indices: x = 10.5 gives px = 10 and fx = 0,
  // exactly pixel 10. The upper clamp stays just under width - 1, so the right-hand neighbour read
  // below still exists: at width 320, px ends at about 318.999, x0 is 318 and p[1] is column 319.
  // The frame must be at least 2 x 2 pixels.
  const float px = std::min(std::max(x - 0.5f, 0.0f), width - 1.001f);
  const float py = std::min(std::max(y - 0.5f, 0.0f), height - 1.001f);
  const int x0 = static_cast<int>(px), y0 = static_cast<int>(py);
  const float fx = px - x0, fy = py - y0;
  const uint8_t* p = &frame[static_cast<size_t>(y0) * width + x0];
  const float top = p[0] + fx * (p[1] - p[0]);
  const float bottom = p[width] + fx * (p[width + 1] - p[width]);
  return top + fy * (bottom - top);
}

// 16 x 16 samples spread over the inner 80 % of the box, in box-relative
// positions, so that patches of boxes of different sizes line up.
std::vector<float> Patch(const std::vector<uint8_t>& frame, int width, int height,
                         const BoundingBox& box) {
  // Samples are stored row by row, so index k stands for the same relative spot in two patches.
  // That is what lets MeanAbsDifference compare boxes of different size entry by entry.
  std::vector<float> patch;
  for (int j = 0; j < 16; ++j) {
    for (int i = 0; i < 16; ++i) {
      // u and v run from 0.125 to 0.875 in steps of 0.05. In a box 80 wide the samples lie 4
      // pixels apart, from 10 to 70 pixels off the left edge, which keeps them clear of the pixels
      // mixed with the background at the border.
      const float u = 0.1f + 0.8f * (i + 0.5f) / 16, v = 0.1f + 0.8f * (j + 0.5f) / 16;
      patch.push_back(Sample(frame, width, height, box.left_ + u * box.GetWidth(),
                             box.top_ + v * box.GetHeight()));
    }
  }
  return patch;
}

// The result is in grey levels. b must have at least as many entries as a, and a must not be
// empty: 0 / 0 would give a NaN, with which both EXPECT_LT and EXPECT_GT fail.
float MeanAbsDifference(const std::vector<float>& a, const std::vector<float>& b) {
  float sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
  return sum / a.size();
}

float Mean(const std::vector<float>& a) {
  float sum = 0;
  for (float v : a) sum += v;
  return sum / a.size();
}

BoundingBox Shifted(const BoundingBox& box, float dx, float dy) {
  return BoundingBox(box.left_ + dx, box.top_ + dy, box.right_ + dx, box.bottom_ + dy);
}

// Shared edges count as inside, so a box is inside itself.
bool Inside(const BoundingBox& inner, const BoundingBox& outer) {
  return inner.left_ >= outer.left_ && inner.top_ >= outer.top_ && inner.right_ <= outer.right_ &&
         inner.bottom_ <= outer.bottom_;
}

// The comparisons are strict, so boxes that only share an edge do not overlap: one ending at x =
// 10 and one starting there are apart.
bool Overlap(const BoundingBox& a, const BoundingBox& b) {
  return a.left_ < b.right_ && b.left_ < a.right_ && a.top_ < b.bottom_ && b.top_ < a.bottom_;
}

TEST(TrackingSequenceTest, SameSeedGivesTheSameFramesInAnyOrder) {
  SequenceOptions options;
  options.frames = 12;
  options.num_targets = 2;
  options.scale_per_frame = 0.01f;
  options.brightness_per_frame = 0.002f;
  options.occluder_start = 3;
  options.occluder_end = 6;
  options.seed = 7;
  TrackingSequence a(options), b(options);
  // Sequence a is asked for frame 5 before 2, b for 2 before 5, so a frame that depended on
  // rendering history would differ. The frames are kept as copies, which stay valid for the later
  // comparisons whatever further Frame calls do.
  const std::vector<uint8_t> a5 = a.Frame(5);
  const std::vector<uint8_t> a2 = a.Frame(2);
  EXPECT_TRUE(b.Frame(2) == a2) << "frame 2 differs between two sequences of one seed";
  EXPECT_TRUE(b.Frame(5) == a5) << "frame 5 depends on what was rendered before";
  // The buffer belongs to the caller and must hold a whole frame before Render writes through the
  // bare pointer. The last frame a was asked for is 2, so frame 5 is requested anew here and not
  // just repeated.
  std::vector<uint8_t> rendered(a5.size());
  a.Render(5, rendered.data());
  EXPECT_TRUE(rendered == a5) << "Render and Frame disagree";
  for (int i = 0; i < options.frames; ++i) {
    for (int t = 0; t < 2; ++t) {
      const BoundingBox p = a.Truth(t, i), q = b.Truth(t, i);
      EXPECT_TRUE(p.left_ == q.left_ && p.top_ == q.top_ && p.right_ == q.right_ &&
                  p.bottom_ == q.bottom_)
          << "truth of target " << t << " in frame " << i;
    }
  }

  options.seed = 8;
  TrackingSequence c(options);
  const std::vector<uint8_t>& c5 = c.Frame(5);
  int differing = 0;
  // Pixels count only from a difference of 9 grey levels up, so slight noise does not make two
  // frames different. The bytes are promoted to int before subtracting, so a negative difference
  // is handled properly.
  for (size_t i = 0; i < a5.size(); ++i) differing += std::abs(c5[i] - a5[i]) > 8;
  EXPECT_GT(differing, static_cast<int>(a5.size() / 2)) << "another seed gives nearly the same frame";
  EXPECT_GT(std::fabs(c.Truth(0, 0).left_ - a.Truth(0, 0).left_) +
                std::fabs(c.Truth(0, 0).top_ - a.Truth(0, 0).top_),
            1.0f)
      << "another seed starts the target at the same place";
}

TEST(TrackingSequenceTest, BoxesStayInTheirFrameApartAndWithinTheSpeed) {
  struct Case {
    const char* name;
    int width, height, frames, targets, size;
    float speed, scale;
  };
  // The values follow the fields: width, height, frames, targets, size, speed, scale. The last two
  // cases leave the target little room, which tests the limits on its size and path more than its
  // speed.
  const Case cases[] = {
      {"one fast target", 640, 480, 400, 1, 80, 12.0f, 0.0f},
      {"four growing targets", 640, 480, 300, 4, 80, 6.0f, 0.004f},
      {"nine small targets", 320, 240, 200, 9, 24, 4.0f, 0.0f},
      {"shrinking target", 200, 150, 200, 1, 100, 3.0f, -0.01f},
      {"target larger than the frame", 120, 90, 50, 1, 400, 5.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceOptions options;
    options.width = c.width;
    options.height = c.height;
    options.frames = c.frames;
    options.num_targets = c.targets;
    options.target_size = c.size;
    options.max_speed = c.speed;
    options.scale_per_frame = c.scale;
    options.seed = 3;
    TrackingSequence sequence(options);
    for (int t = 0; t < c.targets; ++t) {
      float path = 0;
      float largest_step = 0;
      for (int i = 0; i < c.frames; ++i) {
        const BoundingBox box = sequence.Truth(t, i);
        // Shrinking by 1 % over 199 steps leaves a factor of about 0.135, so a side starting at
        // 100 ends near 13.5 and one starting at 60 near 8.1. The checks up to the overlap test
        // are ASSERTs: one bad frame ends the whole test, remaining cases included, instead of
        // flooding the log.
        ASSERT_GT(box.GetWidth(), 7.9f) << "target " << t << " frame " << i;
        ASSERT_NEAR(box.GetWidth(), box.GetHeight(), 1e-3f) << "target " << t << " frame " << i;
        ASSERT_TRUE(box.left_ >= 1 && box.top_ >= 1 && box.right_ <= c.width - 1 &&
                    box.bottom_ <= c.height - 1)
            << "target " << t << " leaves the frame in frame " << i << ": " << box.left_ << ","
            << box.top_ << "," << box.right_ << "," << box.bottom_;
        // Looking only at lower-numbered targets tests each pair once per frame.
        for (int u = 0; u < t; ++u) {
          ASSERT_FALSE(Overlap(box, sequence.Truth(u, i)))
              << "targets " << u << " and " << t << " overlap in frame " << i;
        }
        // Frame 0 has no predecessor, so only the starting size is checked. The lower bound uses
        // the shorter frame side when the requested size does not fit: 400 in a 120 x 90 frame
        // must start at 0.6 * 90 = 54 or more.
        if (i == 0) {
          EXPECT_LE(box.GetWidth(), c.size) << "target " << t;
          EXPECT_GE(box.GetWidth(), 0.6f * std::min(c.size, std::min(c.width, c.height)))
              << "target " << t;
          continue;
        }
        const BoundingBox before = sequence.Truth(t, i - 1);
        const float step = std::hypot(box.GetCenter().x - before.GetCenter().x,
                                      box.GetCenter().y - before.GetCenter().y);
        largest_step = std::max(largest_step, step);
        path += step;
        const float grown = before.GetWidth() * (1 + c.scale);
        // The side must follow the scale to within 0.1 % or lag behind it, which allows for growth
        // or shrinking being held back. From 80 at scale 0.004 the full step gives 80.32: 80.2
        // passes, 80.5 does not. At scale 0 only the first condition can hold, so the size must
        // stay put.
        EXPECT_TRUE(std::fabs(box.GetWidth() - grown) < 1e-3f * grown ||
                    (c.scale > 0 && box.GetWidth() < grown) ||
                    (c.scale < 0 && box.GetWidth() > grown))
            << "target " << t << " frame " << i << ": side " << box.GetWidth() << " after "
            << before.GetWidth();
      }
      EXPECT_LE(largest_step, c.speed + 0.5f) << "target " << t;
      // The division is on integers. In the 200 x 150 case the limit is 75, so the target of size
      // 100 is skipped, as is the oversized one: neither has the room to get up to speed. For the
      // fast target the path must exceed 0.2 * 12 * 399, about 958 pixels.
      if (c.size < std::min(c.width, c.height) / 2) {
        EXPECT_GT(largest_step, 0.8f * c.speed) << "target " << t << " never reaches its speed";
        EXPECT_GT(path, 0.2f * c.speed * (c.frames - 1)) << "target " << t;
      }
    }
  }
}

TEST(TrackingSequenceTest, TargetPixelsMoveAndScaleWithTheTruth) {
  struct Case {
    const char* name;
    float speed, scale, pan_x, pan_y;
  };
  const Case cases[] = {
      {"moving over a panning background", 6.0f, 0.0f, 1.0f, 0.5f},
      {"fast over a fast pan", 11.0f, 0.0f, -2.7f, 1.3f},
      {"growing", 4.0f, 0.01f, 1.0f, 0.5f},
      {"shrinking", 4.0f, -0.008f, 0.3f, -0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SequenceOptions options;
    options.frames = 40;
    options.max_speed = c.speed;
    options.scale_per_frame = c.scale;
    options.pan_per_frame_x = c.pan_x;
    options.pan_per_frame_y = c.pan_y;
    // Without noise, what remains between patches at the true boxes is resampling and rounding,
    // which is why the limit can be as low as 4 grey levels.
    options.noise_sigma = 0;
    TrackingSequence sequence(options);
    const int w = sequence.width(), h = sequence.height();
    const std::vector<float> first = Patch(sequence.Frame(0), w, h, sequence.Truth(0, 0));
    for (int i : {1, 7, 20, 39}) {
      const std::vector<uint8_t>& frame = sequence.Frame(i);
      const BoundingBox truth = sequence.Truth(0, i);
      const float at_truth = MeanAbsDifference(Patch(frame, w, h, truth), first);
      // The offset (4, -3) is 5 pixels long.
      const float off_truth = MeanAbsDifference(Patch(frame, w, h, Shifted(truth, 4, -3)), first);
      EXPECT_LT(at_truth, 4.0f) << "frame " << i;
      // This guards against a texture so flat that a wrong box would match as well. If the true
      // box differs by 1.5, the shifted one must differ by more than 8.5.
      EXPECT_GT(off_truth, 3 * at_truth + 4.0f) << "frame " << i << ": a shifted box matches too";
    }
  }
}

TEST(TrackingSequenceTest, BackgroundMovesByThePan) {
  SequenceOptions options;
  options.frames = 30;
  options.pan_per_frame_x = 1.3f;
  options.pan_per_frame_y = -0.7f;
  options.noise_sigma = 0;
  TrackingSequence sequence(options);
  const int w = sequence.width(), h = sequence.height();
  const std::vector<uint8_t> frame0 = sequence.Frame(0);
  const int i = 29;
  const std::vector<uint8_t>& frame = sequence.Frame(i);
  // The pan adds up to 37.7 pixels right and 20.3 up by frame 29. The fractions matter: a
  // background moved by whole pixels only would drift away from this.
  const float dx = options.pan_per_frame_x * i, dy = options.pan_per_frame_y * i;
  int checked = 0;
  // One region near each corner, so that the target cannot easily cover them all. After the pan
  // the right edges reach 601.7; the default frame must be wider than that, or Sample would clamp
  // and compare border pixels.
  for (const BoundingBox& region : {BoundingBox(60, 60, 124, 124), BoundingBox(500, 60, 564, 124),
                                    BoundingBox(60, 340, 124, 404), BoundingBox(500, 340, 564, 404)}) {
    const BoundingBox moved = Shifted(region, dx, dy);
    const BoundingBox margin0 = sequence.Truth(0, 0);
    const BoundingBox target = sequence.Truth(0, i);
    // A region is of use only if the target covers neither its place in frame 0 nor its moved
    // place in the last frame, with 4 pixels to spare around the target.
    if (Overlap(region, BoundingBox(margin0.left_ - 4, margin0.top_ - 4, margin0.right_ + 4,
                                    margin0.bottom_ + 4)) ||
        Overlap(moved, BoundingBox(target.left_ - 4, target.top_ - 4, target.right_ + 4,
                                   target.bottom_ + 4))) {
      continue;
    }
    ++checked;
    const std::vector<float> before = Patch(frame0, w, h, region);
    EXPECT_LT(MeanAbsDifference(Patch(frame, w, h, moved), before), 3.0f)
        << "region at " << region.left_ << "," << region.top_;
    EXPECT_GT(MeanAbsDifference(Patch(frame, w, h, region), before), 8.0f)
        << "the background stands still at " << region.left_ << "," << region.top_;
  }
  // Skipped regions check nothing, so without this count the test could pass having compared no
  // pixels.
  EXPECT_GE(checked, 2) << "the target covers too many of the regions";
}

TEST(TrackingSequenceTest, CameraSwayMovesBackgroundAndTargetTogether) {
  SequenceOptions options;
  options.frames = 40;
  options.camera_speed = 6.0f;
  // With the target's own speed and the pan at zero, the camera is the only motion left, so the
  // steps of the truth measured below are the camera's.
  options.max_speed = 0.0f;
  options.pan_per_frame_x = 0.0f;
  options.pan_per_frame_y = 0.0f;
  options.noise_sigma = 0;
  TrackingSequence sequence(options);
  const int w = sequence.width(), h = sequence.height();
  float fastest = 0;
  for (int i = 1; i < options.frames; ++i) {
    const BoundingBox a = sequence.Truth(0, i - 1), b = sequence.Truth(0, i);
    fastest = std::max(fastest, std::hypot(b.left_ - a.left_, b.top_ - a.top_));
    EXPECT_GE(b.left_, 0.0f) << i;
    EXPECT_GE(b.top_, 0.0f) << i;
    EXPECT_LE(b.right_, static_cast<float>(w)) << i;
    EXPECT_LE(b.bottom_, static_cast<float>(h)) << i;
  }
  // The upper limit is the asked speed plus a little for rounding; the lower one shows that the
  // camera really moves.
  EXPECT_LE(fastest, 6.05f);
  EXPECT_GT(fastest, 4.0f);
  // The picture around the target moved exactly as the target did.
  const std::vector<uint8_t> frame0 = sequence.Frame(0);
  const int i = 12;
  const std::vector<uint8_t>& frame = sequence.Frame(i);
  const BoundingBox t0 = sequence.Truth(0, 0), ti = sequence.Truth(0, i);
  const float dx = ti.left_ - t0.left_, dy = ti.top_ - t0.top_;
  // With a small shift a motionless picture might match too, and the comparisons below would prove
  // little.
  ASSERT_GT(std::hypot(dx, dy), 10.0f);
  // A strip of background 32 pixels wide that ends 8 pixels left of the target, so none of the
  // target's own pixels enter the comparison.
  const BoundingBox around(t0.left_ - 40, t0.top_ - 40, t0.left_ - 8, t0.bottom_);
  const std::vector<float> before = Patch(frame0, w, h, around);
  EXPECT_LT(MeanAbsDifference(Patch(frame, w, h, Shifted(around, dx, dy)), before), 3.0f);
  EXPECT_LT(MeanAbsDifference(Patch(frame, w, h, Shifted(t0, dx, dy)),
                              Patch(frame0, w, h, t0)),
            3.0f);
}

TEST(TrackingSequenceTest, OccluderHidesTargetZeroOnlyInItsFrames) {
  SequenceOptions options;
  options.frames = 30;
  options.num_targets = 2;
  options.occluder_start = 10;
  options.occluder_end = 20;
  options.noise_sigma = 0;
  TrackingSequence sequence(options);
  const int w = sequence.width(), h = sequence.height();
  // Frame 0 comes before the occluder's first frame, so both reference patches show uncovered
  // targets.
  std::vector<float> first[2];
  for (int t = 0; t < 2; ++t) first[t] = Patch(sequence.Frame(0), w, h, sequence.Truth(t, 0));
  for (int i = 0; i < options.frames; ++i) {
    // The end is exclusive: frame 19 is the last hidden one, and in frame 20 target 0 must match
    // its first patch again.
    const bool hidden = i >= 10 && i < 20;
    EXPECT_EQ(sequence.Occluded(0, i), hidden) << "frame " << i;
    EXPECT_FALSE(sequence.Occluded(1, i)) << "frame " << i;
    const std::vector<uint8_t>& frame = sequence.Frame(i);
    const float target0 = MeanAbsDifference(Patch(frame, w, h, sequence.Truth(0, i)), first[0]);
    const float target1 = MeanAbsDifference(Patch(frame, w, h, sequence.Truth(1, i)), first[1]);
    if (hidden) {
      EXPECT_TRUE(Inside(sequence.Truth(0, i), sequence.OccluderBox(i))) << "frame " << i;
      // The occluder must miss target 1, whose patch is held to the same limit in hidden frames as
      // in the others.
      EXPECT_FALSE(Overlap(sequence.OccluderBox(i), sequence.Truth(1, i))) << "frame " << i;
      EXPECT_GT(target0, 15.0f) << "target 0 shows through the occluder in frame " << i;
    } else {
      EXPECT_LT(target0, 4.0f) << "target 0 is covered in frame " << i;
    }
    EXPECT_LT(target1, 4.0f) << "target 1 is covered in frame " << i;
  }
}

TEST(TrackingSequenceTest, GainDriftAndNoiseHaveTheAskedSize) {
  SequenceOptions options;
  // 41 frames make index 40 the last, 40 drift steps after frame 0: 1 + 40 * 0.004 = 1.16. The
  // ratio of the patch means cancels the target's own brightness.
  options.frames = 41;
  options.brightness_per_frame = 0.004f;
  options.noise_sigma = 0;
  TrackingSequence clean(options);
  options.noise_sigma = 3.0f;
  TrackingSequence noisy(options);
  const int w = clean.width(), h = clean.height();

  const float mean0 = Mean(Patch(clean.Frame(0), w, h, clean.Truth(0, 0)));
  const float mean40 = Mean(Patch(clean.Frame(40), w, h, clean.Truth(0, 40)));
  EXPECT_NEAR(mean40 / mean0, 1.16f, 0.015f);

  for (int i : {0, 40}) {
    const std::vector<uint8_t> a = clean.Frame(i);
    const std::vector<uint8_t>& b = noisy.Frame(i);
    double sum = 0, sum2 = 0;
    int count = 0;
    for (size_t k = 0; k < a.size(); ++k) {
      // Near 0 and 255 noise is cut off on one side, which would shift the mean and shrink the
      // spread. A margin of 20 is more than six times the sigma of 3. The choice rests on the
      // clean value, since choosing by the noisy one would itself bias the sample.
      if (a[k] < 20 || a[k] > 235) continue;  // clipped
      const double d = static_cast<double>(b[k]) - a[k];
      sum += d;
      sum2 += d * d;
      ++count;
    }
    const double mean = sum / count;
    // The variance is the mean of the squares minus the square of the mean.
    const double sigma = std::sqrt(sum2 / count - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.1) << "frame " << i;
    EXPECT_NEAR(sigma, 3.0, 0.2) << "frame " << i;
  }
}

// Pixels of frame i that differ between two sequences, and how many of
// them lie outside region.
struct Difference {
  int pixels = 0;
  int outside = 0;
};

// Both sequences must have the same frame size, as a's width and height index both frames. A pixel
// belongs to the region if its centre does.
Difference Compare(TrackingSequence* a, TrackingSequence* b, int i, const BoundingBox& region) {
  const std::vector<uint8_t> fa = a->Frame(i);
  const std::vector<uint8_t>& fb = b->Frame(i);
  Difference d;
  for (int y = 0; y < a->height(); ++y) {
    for (int x = 0; x < a->width(); ++x) {
      const size_t k = static_cast<size_t>(y) * a->width() + x;
      if (fa[k] == fb[k]) continue;
      ++d.pixels;
      if (!region.Contains(vistrel::Point2f{x + 0.5f, y + 0.5f})) ++d.outside;
    }
  }
  return d;
}

BoundingBox Union(const BoundingBox& a, const BoundingBox& b) {
  return BoundingBox(std::min(a.left_, b.left_) - 1, std::min(a.top_, b.top_) - 1,
                     std::max(a.right_, b.right_) + 1, std::max(a.bottom_, b.bottom_) + 1);
}

// The options for camera-footage failures change only what they name.
TEST(TrackingSequenceTest, FootageOptionsChangeOnlyTheirPart) {
  // Each variant below copies this base and shares its seed, so a differing pixel comes from the
  // changed option, also where an option would disturb the random draws behind the rest of the
  // picture.
  SequenceOptions base;
  base.frames = 12;
  base.width = 320;
  base.height = 240;
  base.target_size = 50;
  base.max_speed = 6.0f;
  base.seed = 17;
  TrackingSequence plain(base);

  SequenceOptions dark = base;
  dark.target_contrast = 0.15f;
  dark.target_mean = 50.0f;
  TrackingSequence dark_sequence(dark);
  const BoundingBox box = plain.Truth(0, 3);
  const Difference contrast = Compare(&plain, &dark_sequence, 3, Union(box, box));
  EXPECT_GT(contrast.pixels, 1000);
  EXPECT_EQ(contrast.outside, 0);
  const std::vector<float> patch = Patch(dark_sequence.Frame(3), 320, 240, box);
  float mean = 0, low = 255, high = 0;
  for (float v : patch) {
    mean += v / patch.size();
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_NEAR(mean, 50.0f, 6.0f);
  EXPECT_LT(high - low, 40.0f);

  SequenceOptions blurred = base;
  blurred.motion_blur_steps = 8;
  TrackingSequence blurred_sequence(blurred);
  // The first frame has no earlier position to blur from, so it must be unchanged. Only the pixel
  // count is used here, so the region passed does not matter.
  EXPECT_EQ(Compare(&plain, &blurred_sequence, 0, BoundingBox()).pixels, 0);
  const Difference blur =
      Compare(&plain, &blurred_sequence, 5, Union(plain.Truth(0, 4), plain.Truth(0, 5)));
  EXPECT_GT(blur.pixels, 100);
  EXPECT_EQ(blur.outside, 0);

  SequenceOptions damaged = base;
  damaged.corrupt_frame = 6;
  TrackingSequence damaged_sequence(damaged);
  // The frames on both sides of the damaged one must be identical to the plain ones: the damage
  // may not carry over.
  EXPECT_EQ(Compare(&plain, &damaged_sequence, 5, BoundingBox()).pixels, 0);
  EXPECT_EQ(Compare(&plain, &damaged_sequence, 7, BoundingBox()).pixels, 0);
  // The region spans the full width from row 80 down, so the top 80 rows must be intact. Of the
  // 320 * 160 pixels below, more than half, 25600, must differ.
  const Difference corrupt =
      Compare(&plain, &damaged_sequence, 6, BoundingBox(-1, 80, 321, 241));
  EXPECT_GT(corrupt.pixels, 320 * 160 / 2);
  EXPECT_EQ(corrupt.outside, 0);

  SequenceOptions leaving = base;
  leaving.leave_frame = 4;
  // The longer run gives the target time to get out. The plain sequence has only 12 frames, but it
  // is asked for the first four alone.
  leaving.frames = 60;
  TrackingSequence leaving_sequence(leaving);
  for (int i = 0; i < 4; ++i) {
    const BoundingBox a = plain.Truth(0, i), b = leaving_sequence.Truth(0, i);
    EXPECT_EQ(a.left_, b.left_) << "frame " << i;
    EXPECT_EQ(a.top_, b.top_) << "frame " << i;
  }
  // The step into frame 4 is already the first of the exit: straight right at max_speed, 6 pixels
  // a frame.
  for (int i = 4; i < 60; ++i) {
    const BoundingBox a = leaving_sequence.Truth(0, i - 1), b = leaving_sequence.Truth(0, i);
    EXPECT_NEAR(b.left_ - a.left_, 6.0f, 1e-3f) << "frame " << i;
    EXPECT_EQ(b.top_, a.top_) << "frame " << i;
  }
  EXPECT_FALSE(leaving_sequence.MostlyOutside(0, 3));
  // From frame 3 to frame 59 the target moves 56 * 6 = 336 pixels, more than the frame's width of
  // 320, so it is out wherever it started.
  EXPECT_TRUE(leaving_sequence.MostlyOutside(0, 59));

  SequenceOptions twins = base;
  twins.num_targets = 2;
  twins.look_alikes = true;
  TrackingSequence twin_sequence(twins);
  const std::vector<float> first =
      Patch(twin_sequence.Frame(0), 320, 240, twin_sequence.Truth(0, 0));
  const std::vector<float> second =
      Patch(twin_sequence.Frame(0), 320, 240, twin_sequence.Truth(1, 0));
  float largest = 0;
  // The largest difference is taken, not the mean, so a single spot where the twins differ clearly
  // is enough to fail.
  for (size_t k = 0; k < first.size(); ++k) largest = std::max(largest, std::fabs(first[k] - second[k]));
  EXPECT_LT(largest, 12.0f) << "the targets do not look alike";
}

}  // namespace
}  // namespace vistrel_test
