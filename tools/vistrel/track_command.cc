// vistrel track: follow boxes through a sequence of frames with the
// library's object tracker.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "foundation/geometry.h"
#include "image_io.h"
#include "json_writer.h"
#include "output_files.h"
#include "text_escape.h"
#include "track_drawing.h"
#include "tracking/feature.h"
#include "tracking/object_tracker.h"
#include "tracking/tracked_object.h"
#include "frame_source.h"

namespace vistrel {
namespace tool {
namespace {

// Declared ahead of its definition because the two depend on each other: kTrack holds a pointer to
// RunTrack, and RunTrack hands kTrack to UsageError for each command-line mistake.
int RunTrack(const std::vector<std::string>& args);

const Command kTrack = {
    "track",
    "--box [ID=]L,T,R,B [--box ...] [--robust] [--redetect] [--draw DIR] [--json] FRAME...",
    "follow boxes through a sequence of frames",
    "Registers every --box in the first frame as a target of the object\n"
    "tracker, runs the tracker over all frames and prints, after every frame,\n"
    "one line per box in the order of the --box options:\n"
    "  INDEX<TAB>ID<TAB>L<TAB>T<TAB>R<TAB>B<TAB>CORRELATION<TAB>VISIBLE\n"
    "INDEX counts the frames from 0; L, T, R, B are the box's left, top, right\n"
    "and bottom in pixels with two decimals (x to the right, y downwards, from\n"
    "the top-left corner); CORRELATION is the appearance score with three\n"
    "decimals (0.000 before the first scored frame); VISIBLE is 1 while the\n"
    "tracker counts the target as visible, else 0. ID escapes backslash, tab,\n"
    "newline, carriage return and other control bytes as \\\\, \\t, \\n, \\r and\n"
    "\\xHH.\n"
    "\n"
    "FRAME is an image file (PNG, JPEG, PGM or PPM; colour is turned into\n"
    "luma), or a single .y4m video (YUV4MPEG2, 8-bit 420, 411, 422, 444 or mono)\n"
    "whose luma planes are the frames. Every frame must have the first frame's\n"
    "size. A frame that cannot be read or has another size ends the run with a\n"
    "message on standard error and exit status 1; the lines of the frames\n"
    "before it are printed. FRAME - reads standard input (once in a run): one\n"
    "image, or, as the only FRAME, a YUV4MPEG2 stream when it starts with Y.\n"
    "\n"
    "options:\n"
    "  --box [ID=]L,T,R,B  a target's box in the first frame (L < R, T < B);\n"
    "                      ID defaults to the box's place among the --box\n"
    "                      options: 0, 1, ... Give one --box per target.\n"
    "  --robust            the tracker's robust mode, for camera footage: points\n"
    "                      followed coarse to fine and checked backwards, boxes\n"
    "                      moved by the points inside them, a damaged frame\n"
    "                      bridged, a box that left the frame not visible, and\n"
    "                      re-detection that keeps a well-matching box\n"
    "  --redetect          after every frame from the second on, look for the\n"
    "                      targets again by their appearance (re-detection) and\n"
    "                      move a target to a better match\n"
    "  --draw DIR          write DIR/frame_NNNNN.png for every frame (NNNNN the\n"
    "                      index, five digits): each target's box in its own\n"
    "                      colour, dashed while not visible, and the features of\n"
    "                      the latest frame step, a green dot with a line to\n"
    "                      where the flow found it, or a red dot where it found\n"
    "                      nothing (DIR is created if needed); where the name is\n"
    "                      one of the frames, frame_NNNNN-2.png, ...\n"
    "  --json              print one JSON object a line instead of each line:\n"
    "                      {\"index\":INDEX,\"file\":FRAME,\"id\":ID,\"box\":{\"left\":L,\n"
    "                      \"top\":T,\"right\":R,\"bottom\":B},\"correlation\":CORRELATION,\n"
    "                      \"visible\":true or false}, FRAME the image or video\n"
    "                      the frame came from, the numbers with the decimals\n"
    "                      above (null where not finite), ID a JSON string of\n"
    "                      the ID itself, ill-formed UTF-8 replaced by U+FFFD\n",
    RunTrack,
};

VISTREL_COMMAND(kTrack);

// A target as given on the command line. The box is its place in the first frame only and is not
// updated later; current positions are fetched from the tracker by id, so ids must be unique.
struct Target {
  std::string id;
  BoundingBox box;
};

// A finite decimal number, nothing else.
bool ParseFloat(const std::string& text, float* value) {
  // strtof skips leading white space, so " 5" would pass the end check below. Empty text would
  // pass too, as zero, because the end pointer then equals both start and end of the string.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  // strtof sets errno on a range error but does not clear it on success, so a stale ERANGE would
  // reject a good number.
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // Three separate rejections: text left over after the number ("12px"), a value out of float
  // range, and the words "inf" and "nan", which strtof parses without complaint. *value stays
  // untouched on failure.
  if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// "[ID=]L,T,R,B"; index names the box when no ID is given.
bool ParseBox(const std::string& text, int index, Target* target, std::string* error) {
  // Without an '=' the whole text is numbers and the ID is the index. *target is filled in as
  // parsing goes on, so after a false return its contents must not be used.
  std::string numbers = text;
  target->id = std::to_string(index);
  // The last '=' separates the ID from the numbers, so an ID may itself contain '='. "a=b=1,2,3,4"
  // gives the ID "a=b" and the numbers "1,2,3,4".
  const std::size_t equals = text.rfind('=');
  if (equals != std::string::npos) {
    target->id = text.substr(0, equals);
    numbers = text.substr(equals + 1);
    if (target->id.empty()) {
      *error = "--box '" + text + "' has an empty ID before '='";
      return false;
    }
  }
  float v[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The first three numbers end at a comma, the fourth at the end of the text. A fifth number is
    // thus caught by ParseFloat: in "1,2,3,4,5" the last piece is "4,5", which is not one number.
    // "1,2,3," leaves an empty last piece, which fails as well.
    const std::size_t comma = i < 3 ? numbers.find(',', start) : numbers.size();
    if (comma == std::string::npos ||
        !ParseFloat(numbers.substr(start, comma - start), &v[i])) {
      *error = "--box needs [ID=]L,T,R,B with four numbers, not '" + text + "'";
      return false;
    }
    start = comma + 1;
  }
  // Both comparisons are strict, so a box of zero width or height is refused along with a reversed
  // one.
  if (!(v[0] < v[2] && v[1] < v[3])) {
    *error = "--box '" + text + "' needs L < R and T < B";
    return false;
  }
  target->box = BoundingBox(v[0], v[1], v[2], v[3]);
  if (!client_vision::ObjectTracker::AcceptsBox(target->box)) {
    *error = "--box '" + text + "' has a coordinate beyond +-" +
             std::to_string(static_cast<int>(client_vision::ObjectTracker::kMaxBoxCoordinate));
    return false;
  }
  return true;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// One target's line of frame index, which came from the file name.
std::string JsonLine(int index, const std::string& name, const std::string& id,
                     const client_vision::TrackedObject& object) {
  const BoundingBox& p = object.position_;
  // Values passed to Add are ready-made JSON text: the inner object is finished first and inserted
  // as text, strings go through JsonString for quoting, and the flag is the bare word true or
  // false.
  JsonObject box;
  box.Add("left", JsonNumber(p.left_, 2))
      .Add("top", JsonNumber(p.top_, 2))
      .Add("right", JsonNumber(p.right_, 2))
      .Add("bottom", JsonNumber(p.bottom_, 2));
  JsonObject line;
  line.Add("index", std::to_string(index))
      .Add("file", JsonString(name))
      .Add("id", JsonString(id))
      .Add("box", box.Text())
      .Add("correlation", JsonNumber(object.correlation_, 3))
      .Add("visible", object.IsVisible() ? "true" : "false");
  return line.Text();
}

void PrintTargets(int index, const std::string& name, const std::vector<Target>& targets,
                  const client_vision::ObjectTracker& tracker, bool json) {
  // Walking the targets rather than the tracker's own objects keeps the output in --box order on
  // every frame.
  for (const Target& target : targets) {
    const client_vision::TrackedObject* object = tracker.GetObject(target.id);
    // A target the tracker has no object for gets no line, so readers should match lines by ID and
    // not by counting.
    if (object == nullptr) continue;
    if (json) {
      // The ID goes in raw here because JsonLine does its own quoting; EscapeText on top would
      // escape it twice.
      std::printf("%s\n", JsonLine(index, name, target.id, *object).c_str());
      continue;
    }
    const BoundingBox& p = object->position_;
    // The ID is escaped so that a tab or newline inside it cannot split the line or shift its
    // columns.
    std::printf("%d\t%s\t%.2f\t%.2f\t%.2f\t%.2f\t%.3f\t%d\n", index,
                EscapeText(target.id).c_str(), p.left_, p.top_, p.right_, p.bottom_,
                object->correlation_, object->IsVisible() ? 1 : 0);
  }
}

// The frame with the newest pair's features and every target's box.
RgbImage Drawing(const GreyImage& frame, const std::vector<Target>& targets,
                 const client_vision::ObjectTracker& tracker) {
  RgbImage picture = RgbFromGrey(frame);
  // GetFeatures writes seven floats per feature, so the buffer is sized for the most features one
  // frame can have. Used here are the position (0, 1), a found flag (2) and the position the flow
  // led to (3, 4).
  float features[7 * client_vision::kMaxFeaturesPerFrame];
  const int count = tracker.GetFeatures(false, features);
  for (int i = 0; i < count; ++i) {
    const float* f = &features[7 * i];
    // Only a found feature has a usable end position, so a lost one gets a dot and no line. The
    // dot is drawn after the line to stay visible on top of its start.
    if (f[2] > 0) {
      DrawLine(f[0], f[1], f[3], f[4], kFoundFeatureColour, 0, &picture);
      DrawDot(f[0], f[1], 1, kFoundFeatureColour, &picture);
    } else {
      DrawDot(f[0], f[1], 1, kLostFeatureColour, &picture);
    }
  }
  // Outlines grow with the shorter side of the picture: 1920x1080 gives 1080 / 240 = 4 pixels,
  // 640x480 gives 2. Below 240 the division yields 0, which max raises to 1 so that boxes do not
  // vanish.
  const int thickness = std::max(1, std::min(frame.width, frame.height) / 240);
  // Boxes come last and so cover the features. The colour follows the target's place in the list,
  // not the number of boxes drawn, so it stays the same from frame to frame even if another target
  // is skipped.
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const client_vision::TrackedObject* object = tracker.GetObject(targets[t].id);
    if (object == nullptr) continue;
    DrawBox(object->position_, TargetColour(static_cast<int>(t)), thickness,
            !object->IsVisible(), &picture);
  }
  return picture;
}

// The base name without directory or extension; index 7 gives "frame_00007". Five digits is a
// minimum width, so index 100000 gets six.
std::string DrawingName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05d", index);
  return name;
}

// Checks the whole command line first, then opens the frames, then handles one frame per loop
// pass: track, print, draw. Mistakes in the arguments return through UsageError, while trouble
// with files or frames returns kExitFailure.
int RunTrack(const std::vector<std::string>& args) {
  std::vector<ParsedOption> options;
  std::vector<std::string> frames;
  std::string error;
  if (!ParseOptions(args, {{"box", true}, {"robust", false}, {"redetect", false}, {"draw", true}, {"json", false}},
                    &options, &frames, &error)) {
    return UsageError(kTrack, error);
  }
  std::vector<Target> targets;
  std::string draw_dir;
  bool redetect = false;
  client_vision::ObjectTrackerOptions tracker_options;
  bool json = false;
  // IDs seen so far. The tracker is addressed by ID alone, so two targets sharing one could not be
  // told apart.
  std::set<std::string> ids;
  for (const ParsedOption& option : options) {
    if (option.name == "box") {
      Target target;
      if (!ParseBox(option.value, static_cast<int>(targets.size()), &target, &error)) {
        return UsageError(kTrack, error);
      }
      // Default IDs can clash with given ones: with "--box 1=..." first and a plain "--box ..."
      // second, the second defaults to its index 1 and is refused here.
      if (!ids.insert(target.id).second) {
        return UsageError(kTrack, "two boxes have the ID '" + target.id + "'");
      }
      targets.push_back(target);
    } else if (option.name == "robust") {
      tracker_options.robust = true;
    } else if (option.name == "redetect") {
      redetect = true;
    } else if (option.name == "draw") {
      if (option.value.empty()) return UsageError(kTrack, "--draw needs a directory");
      draw_dir = option.value;
    } else if (option.name == "json") {
      json = true;
    }
  }
  if (targets.empty()) return UsageError(kTrack, "no --box given");
  if (frames.empty()) return UsageError(kTrack, "no frame given");
  const std::string twice = StandardInputTwice(frames);
  if (!twice.empty()) return UsageError(kTrack, twice);
  // OpenFrames reports through two strings: usage_error for a wrong combination of arguments, and
  // error, with a null source, for a failure to open. The usage case has to be tested first.
  std::string usage_error;
  std::unique_ptr<FrameSource> source = OpenFrames(frames, &usage_error, &error);
  if (!usage_error.empty()) return UsageError(kTrack, usage_error);
  if (!source) {
    std::fprintf(stderr, "vistrel track: %s: %s\n",
                 EscapeText(frames[0]).c_str(), EscapeText(error).c_str());
    return kExitFailure;
  }

  std::unique_ptr<DrawingNames> drawings;
  // The directory is made before any frame is read, so a bad --draw path ends the run before any
  // output. The frame names go to DrawingNames so that a drawing does not take the name of an
  // input.
  if (!draw_dir.empty()) {
    if (!MakeDirectory(draw_dir, &error)) {
      std::fprintf(stderr, "vistrel track: cannot create directory %s: %s\n",
                   EscapeText(draw_dir).c_str(), EscapeText(error).c_str());
      return kExitFailure;
    }
    drawings = std::make_unique<DrawingNames>(draw_dir, frames);
  }

  // Created in the first pass of the loop, because its constructor needs the frame size, which is
  // known only once a frame has been read. A null tracker therefore marks the first frame.
  std::unique_ptr<client_vision::ObjectTracker> tracker;
  GreyImage frame;
  std::string name;
  // Set when a drawing cannot be written. That does not stop the run: the remaining frames are
  // still tracked and printed, and only the exit status tells of it.
  bool failed = false;
  for (int index = 0;; ++index) {
    if (!source->Next(&frame, &name, &error)) {
      // Next returns false both at the end and on failure; an empty error means the end.
      if (error.empty()) break;
      // Standard output may be buffered, so it is flushed before the message to keep the lines of
      // earlier frames ahead of it when both go to one place.
      std::fflush(stdout);
      std::fprintf(stderr, "vistrel track: %s: %s\n",
                   EscapeText(name).c_str(), EscapeText(error).c_str());
      return kExitFailure;
    }
    if (!tracker) {
      if (!client_vision::ObjectTracker::AcceptsFrameSize(frame.width, frame.height)) {
        std::fprintf(stderr,
                     "vistrel track: %s: frames of %s cannot be tracked (sides of %d to %d "
                     "pixels, at most %lld in all)\n",
                     EscapeText(name).c_str(), SizeText(frame.width, frame.height).c_str(),
                     client_vision::ObjectTracker::kMinFrameSide,
                     client_vision::ObjectTracker::kMaxFrameSide,
                     client_vision::ObjectTracker::kMaxFramePixels);
        return kExitFailure;
      }
      tracker = std::make_unique<client_vision::ObjectTracker>(frame.width, frame.height,
                                                               tracker_options);
      // All boxes are checked before the tracker sees a frame. A box that merely touches the
      // border counts as outside: in a 640 pixel wide frame a left edge of 640 is refused, 639.5
      // is accepted. Boxes partly outside pass.
      for (const Target& target : targets) {
        const BoundingBox& b = target.box;
        if (b.right_ <= 0 || b.bottom_ <= 0 || b.left_ >= frame.width ||
            b.top_ >= frame.height) {
          std::fprintf(stderr, "vistrel track: box %s lies outside the first frame (%s)\n",
                       target.id.c_str(), SizeText(frame.width, frame.height).c_str());
          return kExitFailure;
        }
      }
      // The tracker takes in the first frame before the targets are registered, and registration
      // then uses the same pixels and the boxes as given.
      tracker->NextFrame(frame.pixels.data(), index, nullptr);
      for (const Target& target : targets) {
        tracker->RegisterObjectFromFrame(target.id, frame.pixels.data(), target.box);
      }
    } else if (frame.width != tracker->frame_width() ||
               frame.height != tracker->frame_height()) {
      std::fflush(stdout);
      std::fprintf(stderr, "vistrel track: %s: frame %d is %s, but the first frame is %s\n",
                   name.c_str(), index, SizeText(frame.width, frame.height).c_str(),
                   SizeText(tracker->frame_width(), tracker->frame_height()).c_str());
      return kExitFailure;
    } else {
      tracker->NextFrame(frame.pixels.data(), index, nullptr);
      // Runs before printing and drawing, so both show the box after any move. The first frame
      // takes the other branch and is never searched.
      if (redetect) tracker->DetectTargets();
    }
    // Reached by the first frame too, whose lines show the boxes just registered.
    PrintTargets(index, name, targets, *tracker, json);

    if (drawings) {
      if (!WritePng(drawings->Next(DrawingName(index)), Drawing(frame, targets, *tracker), &error)) {
        std::fprintf(stderr, "vistrel track: %s\n", EscapeText(error).c_str());
        failed = true;
      }
    }
  }
  std::fflush(stdout);
  return failed ? kExitFailure : kExitOk;
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
