// Soak run of the two stateful objects: a tracker fed 10 000 frames while
// targets are registered, moved, searched for and forgotten all along, and
// vision gyros fed 10 000 frames whose size keeps changing (including sizes
// they must skip). The heap in use is measured after every frame: once the
// warm-up has seen every state of the schedule, it must never exceed the
// warm-up's peak, and when an object is gone the heap must be back where it
// was before it existed. Leaks without a reference are LeakSanitizer's job
// (the ASan build); this catches memory that stays referenced and grows.
//
//   vistrel_soak [--frames N] [--width W --height H]
// N frames per phase (10 000); W x H the tracker's frames (320 x 240). The
// gyro's frames, 1 x 1 up to 640 x 480, are tiled from the tracker's.
// Exit status 0 when both phases stay flat, 1 otherwise.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alignment/vision_gyro.h"
#include "foundation/geometry.h"
#include "support/tracking_sequence.h"
#include "tracking/feature.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_SOAK_ASAN 1
#endif

#if VISTREL_SOAK_ASAN
#include <sanitizer/lsan_interface.h>
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

using vistrel::BoundingBox;
using vistrel::client_vision::kMaxFeaturesPerFrame;
using vistrel::client_vision::ObjectTracker;
using vistrel::client_vision::TrackedObject;
using vistrel::client_vision::VisionGyroWrapper;

// Heap bytes the program holds right now: the sanitizer allocator's count
// in the ASan build, else glibc's (small blocks plus mapped ones).
size_t HeapInUse() {
#if VISTREL_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Reports leaked blocks found so far (ASan build); true when there are none.
bool NoLeaksSoFar() {
#if VISTREL_SOAK_ASAN
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

// Growth allowed above the warm-up's peak: a leak of a single small block
// per frame over the run would exceed it many times over, while the
// allocator's own bookkeeping stays below it.
constexpr size_t kSlackBytes = 64 * 1024;

// Watches the heap of one phase.
class HeapWatch {
 public:
  HeapWatch(const char* phase, int warmup_frames)
      : phase_(phase), warmup_(warmup_frames), baseline_(HeapInUse()) {}

  void AfterFrame(int frame) {
    const size_t now = HeapInUse();
    if (frame < warmup_) {
      warm_peak_ = std::max(warm_peak_, now);
      return;
    }
    if (frame == warmup_) first_after_ = now;
    last_ = now;
    if (now > late_peak_) {
      late_peak_ = now;
      late_peak_frame_ = frame;
    }
  }

  // After the phase's objects are gone.
  bool Finish() {
    const size_t end = HeapInUse();
    bool ok = true;
    std::printf("%s: heap in use %zu bytes before, warm-up peak %zu, after warm-up "
                "%zu .. %zu (peak %zu at frame %d), %zu after the objects are gone\n",
                phase_, baseline_, warm_peak_, first_after_, last_, late_peak_, late_peak_frame_,
                end);
    if (late_peak_ > warm_peak_ + kSlackBytes) {
      std::printf("%s: FAILED: the heap grew %zu bytes beyond the warm-up's peak\n", phase_,
                  late_peak_ - warm_peak_);
      ok = false;
    }
    if (end > baseline_ + kSlackBytes) {
      std::printf("%s: FAILED: %zu bytes still in use after the objects were destroyed\n", phase_,
                  end - baseline_);
      ok = false;
    }
    return ok;
  }

 private:
  const char* phase_;
  int warmup_;
  size_t baseline_;
  size_t warm_peak_ = 0;
  size_t first_after_ = 0;
  size_t last_ = 0;
  size_t late_peak_ = 0;
  int late_peak_frame_ = -1;
};

// Frame i of a clip played forwards, then backwards, then forwards again,
// so that the motion never jumps.
int PingPong(int i, int clip) {
  if (clip < 2) return 0;
  const int step = i % (clip - 1);
  return (i / (clip - 1)) % 2 == 0 ? step : clip - 1 - step;
}

bool Finite(const BoundingBox& b) {
  return std::isfinite(b.left_) && std::isfinite(b.top_) && std::isfinite(b.right_) &&
         std::isfinite(b.bottom_);
}

// The tracker phase. Six ids take turns: every 20 frames one id is
// registered (again) at a target's true box, ten frames later another one is
// forgotten; every 50 frames the host corrects a target's position as of
// the previous frame; every 100 frames the tracker searches for its targets.
// Every frame reads the features and every target's box, correlation and
// visibility, and carries a box over the last few frames.
bool SoakTracker(vistrel_test::TrackingSequence* sequence, int frames) {
  const int width = sequence->width(), height = sequence->height();
  const int clip = sequence->frames();
  std::vector<std::vector<uint8_t>> clip_frames(clip);
  for (int i = 0; i < clip; ++i) clip_frames[i] = sequence->Frame(i);
  const char* const kIds[] = {"t0", "t1", "t2", "t3", "t4", "t5"};

  HeapWatch watch("tracker", 2000);
  bool ok = true;
  {
    std::unique_ptr<ObjectTracker> tracker(new ObjectTracker(width, height));
    std::vector<float> features(7 * kMaxFeaturesPerFrame);
    std::vector<unsigned short> packed(4 * kMaxFeaturesPerFrame);
    long long timestamp = 1000;
    int most_targets = 0;
    for (int i = 0; i < frames; ++i) {
      const int k = PingPong(i, clip);
      const std::vector<uint8_t>& frame = clip_frames[k];
      timestamp += 33;
      const float prior[6] = {1, 0, 0.5f, 0, 1, -0.25f};
      tracker->NextFrame(frame.data(), timestamp, i % 2 == 0 ? prior : nullptr);

      const int slot = (i / 20) % 6;
      const int target = (i / 20) % sequence->num_targets();
      if (i % 20 == 0) {
        tracker->RegisterObjectFromFrame(kIds[slot], frame.data(), sequence->Truth(target, k));
      } else if (i % 20 == 10) {
        tracker->ForgetTarget(kIds[(slot + 3) % 6]);
      }
      if (i % 50 == 25 && i > 0) {
        const int previous = PingPong(i - 1, clip);
        tracker->SetPreviousPositionOfObject(kIds[slot], sequence->Truth(target, previous),
                                             timestamp - 33);
      }
      if (i % 100 == 99) tracker->DetectTargets();

      tracker->GetFeatures(false, features.data());
      tracker->GetFeaturesPacked(packed.data(), 0.5f);
      tracker->TrackBox(BoundingBox(10, 10, 90, 70), timestamp - 5 * 33);
      for (const auto& entry : tracker->objects()) {
        const TrackedObject* object = entry.second.get();
        if (!Finite(object->position_) || std::isnan(object->correlation_)) {
          std::printf("tracker: FAILED: target %s has box (%g, %g, %g, %g), correlation %g at "
                      "frame %d\n",
                      entry.first.c_str(), object->position_.left_, object->position_.top_,
                      object->position_.right_, object->position_.bottom_, object->correlation_, i);
          ok = false;
        }
        object->IsVisible();
      }
      most_targets = std::max(most_targets, static_cast<int>(tracker->objects().size()));
      watch.AfterFrame(i);
      if (!ok) break;
    }
    std::printf("tracker: %d frames of %d x %d, up to %d targets at once\n", tracker->frame_count(),
                width, height, most_targets);
  }
  ok = watch.Finish() && ok;
  return ok;
}

// The gyro phase. The frame size changes every 40 frames, through every
// reduction factor and sizes the gyro must skip (reduced to nothing, zero,
// negative, no frame at all); a second gyro is replaced by a new one every
// 1000 frames. Both hand out their transform every frame.
bool SoakGyro(vistrel_test::TrackingSequence* sequence, int frames) {
  struct FrameSize {
    int width, height;
  };
  static const FrameSize kSizes[] = {{640, 480}, {320, 240}, {176, 144}, {160, 120}, {39, 29},
                                     {40, 30},   {79, 59},   {80, 60},   {1, 1},     {3, 2},
                                     {640, 360}, {17, 5},    {0, 0},     {-4, 8},    {319, 239},
                                     {2, 2},     {352, 288}, {64, 480}};
  const int count = sizeof(kSizes) / sizeof(kSizes[0]);
  const int clip = sequence->frames();
  std::vector<std::vector<uint8_t>> clip_frames(clip);
  for (int i = 0; i < clip; ++i) clip_frames[i] = sequence->Frame(i);
  const int source_width = sequence->width();
  const int source_height = sequence->height();

  HeapWatch watch("gyro", 2000);
  bool ok = true;
  {
    std::unique_ptr<VisionGyroWrapper> steady(new VisionGyroWrapper());
    std::unique_ptr<VisionGyroWrapper> replaced(new VisionGyroWrapper());
    std::vector<uint8_t> frame;
    float transform[9];
    for (int i = 0; i < frames; ++i) {
      const FrameSize size = kSizes[(i / 40) % count];
      const std::vector<uint8_t>& source = clip_frames[PingPong(i, clip)];
      const unsigned char* data = nullptr;
      if (size.width > 0 && size.height > 0) {
        // The clip's frame repeated as tiles, cut to exactly width x height.
        frame.assign(static_cast<size_t>(size.width) * size.height, 0);
        for (int y = 0; y < size.height; ++y) {
          const uint8_t* row = source.data() + static_cast<size_t>(y % source_height) * source_width;
          uint8_t* out = frame.data() + static_cast<size_t>(y) * size.width;
          for (int x = 0; x < size.width; x += source_width) {
            std::memcpy(out + x, row, std::min(source_width, size.width - x));
          }
        }
        data = frame.data();
      }
      if (i % 1000 == 0) replaced.reset(new VisionGyroWrapper());
      steady->NextFrame(i % 97 == 96 ? nullptr : data, size.width, size.height);
      replaced->NextFrame(data, size.width, size.height);
      for (VisionGyroWrapper* gyro : {steady.get(), replaced.get()}) {
        for (bool centred : {false, true}) {
          gyro->FillArrayWithLastTransformConverted(centred, transform);
          for (float v : transform) {
            if (!std::isfinite(v)) {
              std::printf("gyro: FAILED: a transform element is %g at frame %d (%d x %d)\n", v, i,
                          size.width, size.height);
              ok = false;
            }
          }
        }
      }
      watch.AfterFrame(i);
      if (!ok) break;
    }
    std::printf("gyro: %d frames, %d frame sizes\n", frames, count);
  }
  ok = watch.Finish() && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 10000;
  // 640 x 480 is the app's preview size; a quarter of it keeps the run
  // within half a minute in the ASan build.
  int width = 320, height = 240;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (arg == "--width" && i + 1 < argc) {
      width = std::atoi(argv[++i]);
    } else if (arg == "--height" && i + 1 < argc) {
      height = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: vistrel_soak [--frames N] [--width W --height H]\n");
      return 2;
    }
  }
  if (frames < 2500 || width < 64 || height < 64) {
    std::fprintf(stderr, "vistrel_soak: at least 2500 frames (2000 are warm-up) of 64 x 64\n");
    return 2;
  }

  // A clip of 120 frames: four textured targets drifting over a panning
  // background under a swaying camera, played back and forth.
  vistrel_test::SequenceOptions options;
  options.width = width;
  options.height = height;
  options.frames = 120;
  options.num_targets = 4;
  options.target_size = std::min(width, height) / 6;
  options.max_speed = 3.0f;
  options.camera_speed = 1.5f;
  options.noise_sigma = 2.0f;
  options.seed = 7;
  vistrel_test::TrackingSequence sequence(options);

  const auto start = std::chrono::steady_clock::now();
  bool ok = SoakTracker(&sequence, frames);
  const auto middle = std::chrono::steady_clock::now();
  ok = SoakGyro(&sequence, frames) && ok;
  const auto end = std::chrono::steady_clock::now();
  ok = NoLeaksSoFar() && ok;
  using seconds = std::chrono::duration<double>;
  std::printf("soak: tracker %.1f s, gyro %.1f s: %s\n", seconds(middle - start).count(),
              seconds(end - middle).count(), ok ? "flat" : "FAILED");
  return ok ? 0 : 1;
}
