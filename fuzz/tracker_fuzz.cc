// ObjectTracker driven through all its entry points on small frames and on
// thin ones at the limits of its sides.
// Input: width and height (one byte each: 1 .. 96, or a side at or beyond
// the tracker's limits, the other side then cut to a few rows), then
// operations, each an opcode byte followed by its arguments (see below);
// bytes past the end of the input read as 0. The top bit of the input's
// last byte picks the tracker's mode: set, the robust one. Frames are windows of a
// textured scene (fuzz_scene.h) that each NextFrame moves by a few pixels
// and over which it pastes input bytes, so that features are found and
// followed. Every frame and output buffer is exactly as large as the
// tracker may touch.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzz_scene.h"
#include "tracking/feature.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"

namespace {

using vistrel::BoundingBox;
using vistrel::BoundingSquare;
using vistrel::client_vision::kMaxFeaturesPerFrame;
using vistrel::client_vision::ObjectTracker;
using vistrel::client_vision::TrackedObject;
using vistrel_fuzz::ByteReader;

constexpr int kMaxSide = 96;
// Frames at the limits of the tracker's sides are cut to a few rows.
constexpr int kMaxPixels = 65536;

// A frame side from a byte: 1 .. 96 most often, else one at or beyond the
// tracker's limits (16 to 16384 a side).
int ReadSide(ByteReader* in) {
  constexpr int kMin = ObjectTracker::kMinFrameSide;
  constexpr int kMax = ObjectTracker::kMaxFrameSide;
  static const int kLimits[] = {kMin - 1, kMin, kMin + 1, kMax / 4, kMax / 2, kMax - 1, kMax,
                                kMax + 1, 2 * kMax - 1, 2 * kMax, 600000, 16000000};
  const uint8_t b = in->Byte();
  if (b < 240) return 1 + b % kMaxSide;
  return kLimits[(b - 240) % (sizeof(kLimits) / sizeof(kLimits[0]))];
}
constexpr int kMaxOperations = 48;
constexpr int kMaxFrames = 20;

const char* const kIds[] = {"a", "b", "target", "", "\xff\x01"};

std::string ReadId(ByteReader* in) { return kIds[in->Byte() % 5]; }

bool SameBits(const BoundingBox& a, const BoundingBox& b) {
  const float fa[4] = {a.left_, a.top_, a.right_, a.bottom_};
  const float fb[4] = {b.left_, b.top_, b.right_, b.bottom_};
  return std::memcmp(fa, fb, sizeof(fa)) == 0;
}

// A box of one of several kinds: inside the frame, anywhere near it,
// degenerate, inverted, with a NaN or infinite side, huge, or four raw
// floats.
BoundingBox ReadBox(ByteReader* in, int width, int height) {
  const int kind = in->Byte() % 9;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float a = in->Byte() / 255.0f, b = in->Byte() / 255.0f;
  const float c = in->Byte() / 255.0f, d = in->Byte() / 255.0f;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  switch (kind) {
    case 0:  // inside, ordered
      return BoundingBox(std::fmin(a, c) * w, std::fmin(b, d) * h, std::fmax(a, c) * w,
                         std::fmax(b, d) * h);
    case 1:  // around the frame, up to one frame beyond each side
      return BoundingBox((a * 3 - 1) * w, (b * 3 - 1) * h, (c * 3 - 1) * w, (d * 3 - 1) * h);
    case 2:  // a point or a line
      return BoundingBox(a * w, b * h, a * w, (c > 0.5f ? d : b) * h);
    case 3:  // inverted
      return BoundingBox(std::fmax(a, c) * w, std::fmax(b, d) * h, std::fmin(a, c) * w,
                         std::fmin(b, d) * h);
    case 4: {  // one side not a number
      BoundingBox box(a * w, b * h, (a + c) * w, (b + d) * h);
      float* sides[4] = {&box.left_, &box.top_, &box.right_, &box.bottom_};
      *sides[in->Byte() % 4] = nan;
      return box;
    }
    case 5: {  // one side infinite
      BoundingBox box(a * w, b * h, (a + c) * w, (b + d) * h);
      float* sides[4] = {&box.left_, &box.top_, &box.right_, &box.bottom_};
      *sides[in->Byte() % 4] = (in->Byte() & 1) ? inf : -inf;
      return box;
    }
    case 6: {  // far away or enormous
      const float scale = (in->Byte() & 1) ? 1e6f : 1e30f;
      return BoundingBox(-a * scale, -b * scale, c * scale, d * scale);
    }
    case 7:  // the whole frame
      return BoundingBox(0, 0, w, h);
    default: {
      const float l = vistrel_fuzz::RawFloat(in), t = vistrel_fuzz::RawFloat(in);
      const float r = vistrel_fuzz::RawFloat(in), btm = vistrel_fuzz::RawFloat(in);
      return BoundingBox(l, t, r, btm);
    }
  }
}

// A timestamp after (or at, or before) last; steps wrap around the range
// of long long like a host's counter would.
long long ReadTimestamp(ByteReader* in, long long last) {
  const unsigned long long base = static_cast<unsigned long long>(last);
  switch (in->Byte() % 5) {
    case 0:
      return static_cast<long long>(base + 33);
    case 1:
      return last;  // the same time again
    case 2:
      return static_cast<long long>(base - 1 - in->Byte());  // backwards
    case 3:
      return static_cast<long long>(base + 1 + in->Word());
    default: {
      unsigned long long bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 8 | in->Byte();
      return static_cast<long long>(bits);
    }
  }
}

// Checks what the feature queries promise: counts within 0 .. 76, the found
// ones a subset, the packed ones exactly the found ones.
void CheckFeatures(const ObjectTracker& tracker, ByteReader* in) {
  std::vector<float> all(7 * kMaxFeaturesPerFrame);
  std::vector<float> found(7 * kMaxFeaturesPerFrame);
  std::vector<unsigned short> packed(4 * kMaxFeaturesPerFrame);
  const int n_all = tracker.GetFeatures(false, all.data());
  const int n_found = tracker.GetFeatures(true, found.data());
  float scale = in->Byte() / 16.0f;
  if (in->Byte() & 1) scale = vistrel_fuzz::RawFloat(in);
  const int n_packed = tracker.GetFeaturesPacked(packed.data(), scale);
  FUZZ_CHECK(n_all >= 0 && n_all <= kMaxFeaturesPerFrame);
  FUZZ_CHECK(n_found >= 0 && n_found <= n_all);
  FUZZ_CHECK(n_packed == n_found);
  if (tracker.frame_count() < 2) FUZZ_CHECK(n_all == 0);
  for (int i = 0; i < n_found; ++i) FUZZ_CHECK(found[7 * i + 2] == 1.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  int width = ReadSide(&in);
  int height = ReadSide(&in);
  // The shorter side is cut so that the frames stay small.
  if (static_cast<long long>(width) * height > kMaxPixels) {
    if (width >= height) {
      height = std::max(1, kMaxPixels / width);
    } else {
      width = std::max(1, kMaxPixels / height);
    }
  }
  if (!ObjectTracker::AcceptsFrameSize(width, height)) {
    // Beyond the limits (1 .. 15, above 16384 a side): a tracker that takes
    // nothing and holds no frame of that size, whatever it is given.
    vistrel::client_vision::ObjectTrackerOptions robust;
    robust.robust = true;
    ObjectTracker refused(width, height, robust);
    FUZZ_CHECK(!refused.usable());
    const unsigned char pixel = 0;
    refused.NextFrame(&pixel, 1, nullptr);
    refused.RegisterObjectFromFrame("a", &pixel, BoundingBox(0, 0, 1, 1));
    FUZZ_CHECK(refused.frame_count() == 0 && !refused.HaveObject("a"));
    if (width > ObjectTracker::kMaxFrameSide || height > ObjectTracker::kMaxFrameSide) return 0;
  }
  vistrel::client_vision::ObjectTrackerOptions options;
  options.robust = size > 0 && (data[size - 1] & 0x80) != 0;
  ObjectTracker tracker(width, height, options);
  FUZZ_CHECK(tracker.options().robust == options.robust);

  std::vector<uint8_t> frame;
  std::vector<uint8_t> other;
  int origin_x = 0, origin_y = 0;
  vistrel_fuzz::RenderScene(origin_x, origin_y, width, height, &frame);
  int frames = 0;
  long long last_time = 0;

  for (int op = 0; op < kMaxOperations && in.remaining() > 0; ++op) {
    switch (in.Byte() % 12) {
      case 0:
      case 1:
      case 2: {  // NextFrame
        if (frames >= kMaxFrames) break;
        origin_x += static_cast<int8_t>(in.Byte()) % 5;
        origin_y += static_cast<int8_t>(in.Byte()) % 5;
        vistrel_fuzz::RenderScene(origin_x, origin_y, width, height, &frame);
        vistrel_fuzz::PasteBytes(&in, &frame);
        const long long timestamp = ReadTimestamp(&in, last_time);
        float prior[6] = {1, 0, 0, 0, 1, 0};
        const float* prior_arg = nullptr;
        switch (in.Byte() % 4) {
          case 1:  // a translation
            prior[2] = static_cast<int8_t>(in.Byte()) / 8.0f;
            prior[5] = static_cast<int8_t>(in.Byte()) / 8.0f;
            prior_arg = prior;
            break;
          case 2:  // a small affine motion
            for (float& v : prior) v += static_cast<int8_t>(in.Byte()) / 64.0f;
            prior_arg = prior;
            break;
          case 3:  // anything, NaN and infinities included
            for (float& v : prior) v = vistrel_fuzz::RawFloat(&in);
            prior_arg = prior;
            break;
          default:
            break;
        }
        std::vector<uint8_t> exact(frame);  // exactly width x height bytes
        tracker.NextFrame(exact.data(), timestamp, prior_arg);
        FUZZ_CHECK(tracker.usable() == ObjectTracker::AcceptsFrameSize(width, height));
        if (!tracker.usable()) {  // below 16 a side: takes no frame
          FUZZ_CHECK(tracker.frame_count() == 0);
          break;
        }
        ++frames;
        last_time = timestamp;
        FUZZ_CHECK(tracker.frame_count() == frames);
        FUZZ_CHECK(tracker.num_frame_pairs() == frames);
        FUZZ_CHECK(tracker.last_frame_time() == timestamp);
        break;
      }
      case 3: {  // RegisterObjectFromFrame, from the last frame or another one
        const std::string id = ReadId(&in);
        const BoundingBox box = ReadBox(&in, width, height);
        const uint8_t which = in.Byte();
        if (which & 1) {
          vistrel_fuzz::RenderScene(origin_x + (which >> 4), origin_y - (which & 14), width,
                                    height, &other);
        } else {
          other = frame;
        }
        const bool had = tracker.HaveObject(id);
        tracker.RegisterObjectFromFrame(id, other.data(), box);
        FUZZ_CHECK(tracker.HaveObject(id) ==
                   (had || (tracker.usable() && ObjectTracker::AcceptsBox(box))));
        break;
      }
      case 4: {  // MaybeAddObject
        const std::string id = ReadId(&in);
        const BoundingBox box = ReadBox(&in, width, height);
        const bool had = tracker.HaveObject(id);
        TrackedObject* object = tracker.MaybeAddObject(id, box);
        if (!had && !ObjectTracker::AcceptsBox(box)) {  // beyond +-65536, NaN or infinite
          FUZZ_CHECK(object == nullptr && !tracker.HaveObject(id));
          break;
        }
        FUZZ_CHECK(object != nullptr && object == tracker.GetObject(id));
        FUZZ_CHECK(object->id_ == id);
        if (!had) FUZZ_CHECK(SameBits(object->position_, box) && object->IsVisible());
        break;
      }
      case 5: {  // SetPreviousPositionOfObject
        const std::string id = ReadId(&in);
        const BoundingBox box = ReadBox(&in, width, height);
        const long long timestamp = ReadTimestamp(&in, last_time);
        if (tracker.HaveObject(id)) tracker.SetPreviousPositionOfObject(id, box, timestamp);
        break;
      }
      case 6: {  // ForgetTarget
        const std::string id = ReadId(&in);
        tracker.ForgetTarget(id);
        FUZZ_CHECK(!tracker.HaveObject(id) && tracker.GetObject(id) == nullptr);
        break;
      }
      case 7: {  // TrackBox over the stored history and over one pair
        const BoundingBox box = ReadBox(&in, width, height);
        const long long timestamp = ReadTimestamp(&in, last_time);
        tracker.TrackBox(box, timestamp);
        // Nothing happened since the newest frame.
        FUZZ_CHECK(SameBits(tracker.TrackBox(box, tracker.last_frame_time()), box));
        if (tracker.num_frame_pairs() > 0) {
          const int k = in.Byte() % tracker.num_frame_pairs();
          tracker.TrackBox(box, tracker.GetFramePairFromEnd(k));
        } else {
          FUZZ_CHECK(SameBits(tracker.TrackBox(box, timestamp), box));
        }
        break;
      }
      case 8:
        CheckFeatures(tracker, &in);
        break;
      case 9: {  // what the host reads of every target
        int visible = 0;
        for (const auto& entry : tracker.objects()) {
          const TrackedObject* object = entry.second.get();
          FUZZ_CHECK(object->id_ == entry.first);
          if (object->IsVisible()) ++visible;
          const float c = object->correlation_;
          FUZZ_CHECK(std::isnan(c) || (c >= -1.001f && c <= 1.001f));
        }
        FUZZ_CHECK(visible <= static_cast<int>(tracker.objects().size()));
        break;
      }
      case 10:
        tracker.DetectTargets();
        break;
      default: {
        const BoundingBox box = ReadBox(&in, width, height);
        for (const BoundingSquare& square :
             ObjectTracker::SearchSquares(box, width, height)) {
          const BoundingBox b = square.ToBoundingBox();
          FUZZ_CHECK(b.left_ >= 0 && b.top_ >= 0 && b.right_ <= width && b.bottom_ <= height);
        }
        break;
      }
    }
  }
  // A size it does not accept leaves the tracker at the smallest one.
  const int side = ObjectTracker::kMinFrameSide;
  FUZZ_CHECK(tracker.usable() ? tracker.frame_width() == width && tracker.frame_height() == height
                              : tracker.frame_width() == side && tracker.frame_height() == side);
  return 0;
}
