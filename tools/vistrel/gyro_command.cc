// vistrel gyro: the camera's frame-to-frame motion through a sequence of
// frames, measured by the library's vision gyro.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "alignment/vision_gyro.h"
#include "command.h"
#include "frame_source.h"
#include "image_io.h"
#include "json_writer.h"
#include "text_escape.h"

namespace vistrel {
namespace tool {
namespace {

// Feeds frames from a FrameSource one by one to a single gyro object, which keeps the state that
// links a frame to the one before. From the second frame on, the gyro's last transform is printed
// as a tab-separated line or a JSON object. Frames are read, checked for size, handed to the gyro
// and printed in that order, with one frame buffer reused throughout. Unlike a list of independent
// images, the sequence cannot skip a bad frame, so the first failure ends the run.
int RunGyro(const std::vector<std::string>& args);

// Holds the address of RunGyro, which in turn passes this table to UsageError; hence the
// declaration ahead of it.
const Command kGyro = {
    "gyro",
    "[--relative-to-center] [--refine] [--json] FRAME...",
    "measure the camera's motion between consecutive frames",
    "Runs the vision gyro over all frames and prints, after every frame from\n"
    "the second on, one line:\n"
    "  INDEX<TAB>M00<TAB>M01<TAB>M02<TAB>M10<TAB>M11<TAB>M12<TAB>M20<TAB>M21<TAB>M22\n"
    "INDEX counts the frames from 0 (the first line is frame 1); M is the 3x3\n"
    "transform, row by row, with six decimals, that maps a pixel position in\n"
    "the frame before to the same scene point's position in this frame (x to\n"
    "the right, y downwards, from the top-left pixel): a rotation in the\n"
    "upper-left 2x2 block, the translation in M02 and M12, last row 0 0 1.\n"
    "The gyro aligns copies of the frames reduced to 20 to 40 pixels across\n"
    "(640x480 becomes 40x30), which suits motion of a few pixels of those\n"
    "copies per frame. A frame of another size than the one before is not\n"
    "aligned: it starts over, and its line repeats the last transform (the\n"
    "identity before any pair was aligned).\n"
    "\n"
    "FRAME is an image file (PNG, JPEG, PGM or PPM; colour is turned into\n"
    "luma), or a single .y4m video (YUV4MPEG2, 8-bit 420, 411, 422, 444 or mono)\n"
    "whose luma planes are the frames. A frame that cannot be read ends the\n"
    "run with a message on standard error and exit status 1; the lines of the\n"
    "frames before it are printed. FRAME - reads standard input (once in a\n"
    "run): one image, or, as the only FRAME, a YUV4MPEG2 stream when it starts\n"
    "with Y.\n"
    "\n"
    "options:\n"
    "  --relative-to-center  measure both positions from the image centre\n"
    "                        instead of the top-left pixel\n"
    "  --refine              the refined alignment, for hand-held or fast motion\n"
    "                        (16 pixels a frame or more at 640x480): copies\n"
    "                        reduced half as much (80x60), aligned coarse to fine\n"
    "                        over them and their halves until the motion settles;\n"
    "                        the same output, 2 to 4 times the time per frame\n"
    "  --json                print one JSON object a line instead of each line:\n"
    "                        {\"index\":INDEX,\"file\":FRAME,\"transform\":[[M00,M01,\n"
    "                        M02],[M10,M11,M12],[M20,M21,M22]]}, FRAME the image\n"
    "                        or video the frame came from, the values with six\n"
    "                        decimals (null where not finite)\n",
    RunGyro,
};

VISTREL_COMMAND(kGyro);

// Six decimals; a value that rounds to zero is written 0.000000, without
// a minus sign.
std::string FormatValue(float value) {
  // The largest float has 39 digits before the point; with sign, point, six decimals and the
  // terminator that is 48 bytes.
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
  std::string s = text;
  // Looks for anything but zeros and points after the sign: "-0.000000" has nothing else and loses
  // its minus, "-0.000001" keeps it because of the 1, and "-inf" or "-nan" because of their
  // letters.
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

void PrintTransform(int index, const std::string& name,
                    const client_vision::VisionGyroWrapper& gyro, bool relative_to_center,
                    bool json) {
  float m[9];
  // Fills m row by row, so the element at row r and column c is m[3 * r + c]; the vertical
  // translation M12 is m[5].
  gyro.FillArrayWithLastTransformConverted(relative_to_center, m);
  if (json) {
    std::vector<std::string> rows;
    for (int r = 0; r < 3; ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < 3; ++c) {
        const float value = m[3 * r + c];
        // JSON has no notation for infinity or NaN, so such values become null; the tab-separated
        // form below prints them as text.
        row.push_back(std::isfinite(value) ? FormatValue(value) : "null");
      }
      rows.push_back(JsonArray(row));
    }
    JsonObject line;
    line.Add("index", std::to_string(index))
        .Add("file", JsonString(name))
        .Add("transform", JsonArray(rows));
    std::printf("%s\n", line.Text().c_str());
    return;
  }
  std::string line = std::to_string(index);
  // Each value brings its own leading tab, which gives ten columns with the index and no tab at
  // the end.
  for (float value : m) line += "\t" + FormatValue(value);
  std::printf("%s\n", line.c_str());
}

int RunGyro(const std::vector<std::string>& args) {
  std::vector<ParsedOption> options;
  std::vector<std::string> frames;
  std::string error;
  if (!ParseOptions(args, {{"relative-to-center", false}, {"refine", false}, {"json", false}},
                    &options, &frames, &error)) {
    return UsageError(kGyro, error);
  }
  bool relative_to_center = false;
  bool json = false;
  // The default options stand unless --refine is given; they must be complete before the gyro is
  // constructed from them.
  client_vision::VisionGyroOptions gyro_options;
  for (const ParsedOption& option : options) {
    if (option.name == "relative-to-center") relative_to_center = true;
    if (option.name == "json") json = true;
    if (option.name == "refine") gyro_options.refine = true;
  }
  if (frames.empty()) return UsageError(kGyro, "no frame given");
  const std::string twice = StandardInputTwice(frames);
  if (!twice.empty()) return UsageError(kGyro, twice);

  std::string usage_error;
  std::unique_ptr<FrameSource> source = OpenFrames(frames, &usage_error, &error);
  // Tested before the null check, because source is null for a usage error as well, and only this
  // string tells the two cases apart.
  if (!usage_error.empty()) return UsageError(kGyro, usage_error);
  if (!source) {
    // Naming the first operand is enough: OpenFrames reports this kind of failure for a video,
    // which has to be the only operand.
    std::fprintf(stderr, "vistrel gyro: %s: %s\n",
                 EscapeText(frames[0]).c_str(), EscapeText(error).c_str());
    return kExitFailure;
  }

  client_vision::VisionGyroWrapper gyro(gyro_options);
  GreyImage frame;
  std::string name;
  // No end condition here: the number of frames is not known in advance, and the loop is left when
  // Next returns false or a frame is refused.
  for (int index = 0;; ++index) {
    if (!source->Next(&frame, &name, &error)) {
      // Next returns false both at the end and on a failure; an empty error marks the normal end.
      if (error.empty()) break;
      // Brings out the lines of the earlier frames ahead of the message, since standard output may
      // still be buffering them.
      std::fflush(stdout);
      std::fprintf(stderr, "vistrel gyro: %s: %s\n",
                   EscapeText(name).c_str(), EscapeText(error).c_str());
      return kExitFailure;
    }
    // Must come before NextFrame, so that the gyro is given only sizes it accepts. The limits in
    // the message come from the gyro's own constants.
    if (!client_vision::VisionGyroWrapper::AcceptsFrameSize(frame.width, frame.height)) {
      std::fflush(stdout);
      std::fprintf(stderr,
                   "vistrel gyro: %s: frame of %dx%d pixels; the gyro takes sides up to %d "
                   "and %lld pixels in all\n",
                   EscapeText(name).c_str(), frame.width, frame.height,
                   client_vision::VisionGyroWrapper::kMaxFrameSide,
                   client_vision::VisionGyroWrapper::kMaxFramePixels);
      return kExitFailure;
    }
    // Frame 0 goes in as well, although it prints nothing, because frame 1 is measured against it.
    gyro.NextFrame(frame.pixels.data(), frame.width, frame.height);
    // N frames give N - 1 lines: three frames print indexes 1 and 2, and a single frame prints
    // nothing and still succeeds.
    if (index > 0) PrintTransform(index, name, gyro, relative_to_center, json);
  }
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
