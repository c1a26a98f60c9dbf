// vistrel gesture: find open hands in each image file with the library's
// HOG gesture detector.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "foundation/geometry.h"
#include "gesture/tamsel_gesture_detector.h"
#include "image_io.h"
#include "json_writer.h"
#include "output_files.h"
#include "text_escape.h"
#include "track_drawing.h"

namespace vistrel {
namespace tool {
namespace {

// Parses the options and image names, then runs one detector over the images in the order given,
// printing what it found in an image before reading the next. Usage errors, a drawing directory
// that cannot be made and a detector that cannot be made end the run before any image is read.
// After that, a failed read or drawing only sets a flag that turns the exit status into a failure.
// The output lines and the optional drawing of an image come from the same detection list, so
// boxes and lines agree in content and order.
int RunGesture(const std::vector<std::string>& args);

// RunGesture is declared before this table because each needs the other: the table holds its
// address, and it passes the table to UsageError.
const Command kGesture = {
    "gesture",
    "[--draw DIR] [--json] IMAGE...",
    "find open hands in each image",
    "Runs the gesture detector (an open hand, palm to the camera, fingers up)\n"
    "on each image (PNG, JPEG, PGM or PPM, read in colour) and prints one line\n"
    "per detection kept after overlap thinning, best score first, at most 10:\n"
    "  IMAGE<TAB>X<TAB>Y<TAB>W<TAB>H<TAB>SCORE\n"
    "X, Y is the box's top-left pixel and W, H its size, in pixels of the\n"
    "image; SCORE is the classifier's score (above 0) with three decimals.\n"
    "An image without a detection prints IMAGE<TAB>-. The detector scores\n"
    "windows of five sizes, 144x192, 192x256, 240x320, 288x384 and 336x448\n"
    "pixels, on a grid of steps of 1/6 of the window's width.\n"
    "An image that cannot be read gives IMAGE<TAB>ERROR<TAB>REASON; the other\n"
    "images are still searched and the exit status is 1. IMAGE - reads one\n"
    "image from standard input (once in a run).\n"
    "\n"
    "options:\n"
    "  --draw DIR    write DIR/NAME.png, the image with the kept boxes drawn\n"
    "                (DIR is created if needed); where NAME.png is an input\n"
    "                or drawn already, NAME-2.png, ...; the drawing of - is\n"
    "                stdin.png\n"
    "  --json        print one JSON object a line instead of each line:\n"
    "                {\"file\":IMAGE,\"detection\":{\"x\":X,\"y\":Y,\"width\":W,\n"
    "                \"height\":H,\"score\":SCORE}}, or \"detection\":null for\n"
    "                IMAGE<TAB>-, or {\"file\":IMAGE,\"error\":REASON}; SCORE\n"
    "                with three decimals, IMAGE a JSON string of the name itself,\n"
    "                ill-formed UTF-8 replaced by U+FFFD\n",
    RunGesture,
};

VISTREL_COMMAND(kGesture);

// The detector's input format of 3 bytes a pixel, and the most detections
// printed for an image.
constexpr int kRgbFormat = 2;
// The help text above promises "at most 10", so the two must change together.
constexpr int kMaxResults = 10;

// The line of a detection in the image at path, or of none for null.
std::string JsonLine(const std::string& path, const Detection* d) {
  // Stays the bare word null, not a quoted string, when the image has no detection.
  std::string detection = "null";
  if (d != nullptr) {
    detection = JsonObject()
                    .Add("x", std::to_string(d->x))
                    .Add("y", std::to_string(d->y))
                    .Add("width", std::to_string(d->width))
                    .Add("height", std::to_string(d->height))
                    .Add("score", JsonNumber(d->score, 3))
                    .Text();
  }
  return JsonObject().Add("file", JsonString(path)).Add("detection", detection).Text();
}

// The caller passes the name already escaped, so that the tabs added here are the column
// separators.
std::string DetectionLine(const std::string& image, const Detection& d) {
  // Large enough for the widest values: four ints of up to 11 characters, a float of up to 44 with
  // its decimals, and five tabs make 93 characters.
  char columns[128];
  std::snprintf(columns, sizeof columns, "\t%d\t%d\t%d\t%d\t%.3f", d.x, d.y, d.width, d.height,
                static_cast<double>(d.score));
  return image + columns;
}

// The image with each box outlined in its own colour, in rank order.
RgbImage Drawing(const RgbImage& image, const std::vector<Detection>& detections) {
  RgbImage picture = image;
  // One pixel for each 240 of the shorter side, but at least one: 640x480 gives 480 / 240 = 2,
  // while 200x100 gives 0 and is raised to 1.
  const int thickness = std::max(1, std::min(image.width, image.height) / 240);
  for (std::size_t i = 0; i < detections.size(); ++i) {
    const Detection& d = detections[i];
    // BoundingBox takes edges, not a size: x 10 with width 144 becomes left 10 and right 154.
    const BoundingBox box(static_cast<float>(d.x), static_cast<float>(d.y),
                          static_cast<float>(d.x) + static_cast<float>(d.width),
                          static_cast<float>(d.y) + static_cast<float>(d.height));
    DrawBox(box, TargetColour(static_cast<int>(i)), thickness, false, &picture);
  }
  return picture;
}

int RunGesture(const std::vector<std::string>& args) {
  std::vector<ParsedOption> options;
  std::vector<std::string> images;
  std::string error;
  if (!ParseOptions(args, {{"draw", true}, {"json", false}}, &options, &images, &error)) {
    return UsageError(kGesture, error);
  }
  std::string draw_dir;
  bool json = false;
  for (const ParsedOption& option : options) {
    if (option.name == "draw") {
      // An empty draw_dir means "no drawing" further down, so an empty value has to be refused
      // here.
      if (option.value.empty()) return UsageError(kGesture, "--draw needs a directory");
      draw_dir = option.value;
    } else if (option.name == "json") {
      json = true;
    }
  }
  if (images.empty()) return UsageError(kGesture, "no image given");
  // Standard input can be read to its end only once, so a second "-" would find nothing left.
  const std::string twice = StandardInputTwice(images);
  if (!twice.empty()) return UsageError(kGesture, twice);

  // Stays null without --draw; the loop tests it to decide whether to draw.
  std::unique_ptr<DrawingNames> drawings;
  if (!draw_dir.empty()) {
    std::string reason;
    if (!MakeDirectory(draw_dir, &reason)) {
      std::fprintf(stderr, "vistrel gesture: cannot create directory %s: %s\n",
                   EscapeText(draw_dir).c_str(), EscapeText(reason).c_str());
      return kExitFailure;
    }
    // Gets the full list of images up front, as a drawing must not take the name of an input that
    // is still to be read.
    drawings = std::make_unique<DrawingNames>(draw_dir, images);
  }

  std::unique_ptr<TamselGestureDetector> detector(TamselGestureDetector::Construct(nullptr));
  if (!detector) {
    std::fprintf(stderr, "vistrel gesture: the detector could not be made\n");
    return kExitFailure;
  }

  bool failed = false;
  // Shared by all images and not cleared in the loop, so each result relies on Detect replacing
  // the content.
  std::vector<Detection> detections;
  for (const std::string& path : images) {
    const std::string name = EscapeText(path);
    RgbImage image;
    if (!ReadRgbImage(path, &image, &error)) {
      std::printf("%s\n", ErrorLine(path, error, json).c_str());
      // Flushed before the message goes to standard error, so that the two keep their order when
      // both streams end up in the same place.
      std::fflush(stdout);
      std::fprintf(stderr, "vistrel gesture: %s: %s\n",
                   EscapeText(path).c_str(), EscapeText(error).c_str());
      failed = true;
      // Skips detection and drawing, so an unreadable image gets its error line and no PNG.
      continue;
    }

    detector->Detect(kRgbFormat, image.pixels.data(), image.width, image.height, kMaxResults,
                     &detections);
    if (json) {
      // With no detections the loop below prints nothing, so this line alone stands for the image.
      if (detections.empty()) std::printf("%s\n", JsonLine(path, nullptr).c_str());
      for (const Detection& d : detections) std::printf("%s\n", JsonLine(path, &d).c_str());
    } else if (detections.empty()) {
      std::printf("%s\t-\n", name.c_str());
    } else {
      for (const Detection& d : detections) std::printf("%s\n", DetectionLine(name, d).c_str());
    }
    std::fflush(stdout);

    // Runs for an image without detections too, which is then written without boxes. A failed
    // write is reported but does not stop the remaining images.
    if (drawings &&
        !WritePng(drawings->Next(DrawingName(path)), Drawing(image, detections), &error)) {
      std::fprintf(stderr, "vistrel gesture: %s\n", EscapeText(error).c_str());
      failed = true;
    }
  }
  return failed ? kExitFailure : kExitOk;
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
