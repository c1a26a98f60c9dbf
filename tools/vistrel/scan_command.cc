// vistrel scan: recognise the barcode in each image file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "barcode/barcode_format.h"
#include "barcode/quillon.h"
#include "barcode/result.h"
#include "command.h"
#include "image_io.h"
#include "json_writer.h"
#include "output_files.h"
#include "point_marks.h"
#include "text_escape.h"

namespace vistrel {
namespace tool {
namespace {

// Declared ahead because kScan points to it while its body passes kScan to UsageError.
int RunScan(const std::vector<std::string>& args);

const Command kScan = {
    "scan",
    "[--time] [--repeat N] [--draw DIR] [--json] IMAGE...",
    "read the barcode in each image",
    "Reads the barcode in each image (PNG, JPEG, PGM or PPM; colour is turned\n"
    "into luma) and prints one line per image:\n"
    "  IMAGE<TAB>FORMAT<TAB>TEXT\n"
    "FORMAT is the symbology (EAN_13, CODE_128, ...) or - when nothing was\n"
    "found, with TEXT empty. TEXT escapes backslash, tab, newline, carriage\n"
    "return and other control bytes as \\\\, \\t, \\n, \\r and \\xHH. An image\n"
    "that cannot be read gives IMAGE<TAB>ERROR<TAB>REASON; the other images\n"
    "are still scanned and the exit status is 1. IMAGE - reads one image from\n"
    "standard input (once in a run).\n"
    "\n"
    "options:\n"
    "  --time        add a fourth column: the microseconds of the fastest of the\n"
    "                runs of the recognizer alone, image decoding excluded\n"
    "  --repeat N    run the recognizer N times on each image (default 1)\n"
    "  --draw DIR    write DIR/NAME.png, the image with the result's points\n"
    "                marked by red crosses (DIR is created if needed); where\n"
    "                NAME.png is an input or drawn already, NAME-2.png, ...;\n"
    "                the drawing of - is stdin.png\n"
    "  --json        print one JSON object a line instead of each line:\n"
    "                {\"file\":IMAGE,\"format\":FORMAT,\"text\":TEXT,\"points\":[[X,Y],...]}\n"
    "                with FORMAT null and TEXT \"\" when nothing was found, the\n"
    "                result's points in pixels (two decimals), \"microseconds\"\n"
    "                added by --time; {\"file\":IMAGE,\"error\":REASON} for an\n"
    "                image that cannot be read. Strings are JSON strings of the\n"
    "                text itself, ill-formed UTF-8 replaced by U+FFFD\n",
    RunScan,
};

VISTREL_COMMAND(kScan);

constexpr long kMaxRepeat = 1000000;

// The line of a scanned image; fastest_us counts when time is set.
std::string ResultLine(const std::string& path, const quillon::Result& result, bool time,
                       double fastest_us, bool json) {
  // The text alone decides whether something was found; with an empty text the format and points
  // are ignored.
  const bool found = !result.text.empty();
  if (json) {
    std::vector<std::string> points;
    if (found) {
      for (const quillon::ResultPoint& p : result.points) {
        // A point at (12.5, 40) becomes [12.50,40.00].
        points.push_back(JsonArray({JsonNumber(p.x, 2), JsonNumber(p.y, 2)}));
      }
    }
    // The first four keys are present whatever the outcome: nothing found gives "format":null,
    // "text":"" and "points":[]. Only the time is optional.
    JsonObject line;
    line.Add("file", JsonString(path))
        .Add("format", found ? JsonString(quillon::BarcodeFormatName(result.format)) : "null")
        .Add("text", JsonString(result.text))
        .Add("points", JsonArray(points));
    if (time) line.Add("microseconds", JsonNumber(fastest_us, 1));
    return line.Text();
  }
  // Escaping leaves no tab or line break in the path, so a reader can split the line on tabs.
  std::string line = EscapeText(path);
  line += '\t';
  line += found ? quillon::BarcodeFormatName(result.format) : "-";
  line += '\t';
  // The tab before TEXT is already written, so the time stays the fourth column even when nothing
  // was found: a.png, -, an empty field, 12.3.
  if (found) line += EscapeText(result.text);
  if (time) {
    // Room for the tab, 28 digits, the point, one decimal and the closing null.
    char column[32];
    std::snprintf(column, sizeof column, "\t%.1f", fastest_us);
    line += column;
  }
  return line;
}

int RunScan(const std::vector<std::string>& args) {
  std::vector<ParsedOption> options;
  std::vector<std::string> images;
  std::string error;
  // The flag beside each name tells whether the option takes a value.
  if (!ParseOptions(args, {{"time", false}, {"repeat", true}, {"draw", true}, {"json", false}},
                    &options, &images, &error)) {
    return UsageError(kScan, error);
  }
  bool time = false;
  bool json = false;
  long repeat = 1;
  std::string draw_dir;
  // Entries are applied in order, so a later value replaces an earlier one, yet each value is
  // checked.
  for (const ParsedOption& option : options) {
    if (option.name == "time") {
      time = true;
    } else if (option.name == "repeat") {
      if (!ParseInt(option.value, 1, kMaxRepeat, &repeat)) {
        return UsageError(kScan, "--repeat needs a whole number from 1 to " +
                                     std::to_string(kMaxRepeat) + ", not '" + option.value + "'");
      }
    } else if (option.name == "draw") {
      // An empty draw_dir means no drawing further down, so an empty argument has to be refused
      // here.
      if (option.value.empty()) return UsageError(kScan, "--draw needs a directory");
      draw_dir = option.value;
    } else if (option.name == "json") {
      json = true;
    }
  }
  if (images.empty()) return UsageError(kScan, "no image given");
  // Standard input can be read to its end only once; an empty string means there is no complaint.
  const std::string twice = StandardInputTwice(images);
  if (!twice.empty()) return UsageError(kScan, twice);

  // Stays null without --draw, which the loop uses as its test. It is made once, before the loop,
  // so that it knows every input before the first drawing is written and numbers equal names
  // across the run. A directory that cannot be created ends the command before any image is read.
  std::unique_ptr<DrawingNames> drawings;
  if (!draw_dir.empty()) {
    if (!MakeDirectory(draw_dir, &error)) {
      std::fprintf(stderr, "vistrel scan: cannot create directory %s: %s\n",
                   EscapeText(draw_dir).c_str(), EscapeText(error).c_str());
      return kExitFailure;
    }
    drawings = std::make_unique<DrawingNames>(draw_dir, images);
  }

  bool failed = false;
  for (const std::string& path : images) {
    GreyImage image;
    if (!ReadGreyImage(path, &image, &error)) {
      // The failure goes to standard output as this image's result line and to standard error as a
      // message. The flush between them keeps the two in order when both streams end in the same
      // place.
      std::printf("%s\n", ErrorLine(path, error, json).c_str());
      std::fflush(stdout);
      std::fprintf(stderr, "vistrel scan: %s: %s\n",
                   EscapeText(path).c_str(), EscapeText(error).c_str());
      failed = true;
      // Skips the drawing as well, so an unreadable image uses up no name.
      continue;
    }

    quillon::Result result;
    // Any measured time is below infinity, and repeat is at least 1, so a finite value is printed.
    double fastest_us = std::numeric_limits<double>::infinity();
    for (long run = 0; run < repeat; ++run) {
      // A steady clock is not moved by changes to the system time. Only the recognizer call lies
      // between the two readings.
      const auto start = std::chrono::steady_clock::now();
      quillon::Quillon::Recognize(image.width, image.height, image.pixels.data(), &result);
      const auto stop = std::chrono::steady_clock::now();
      // Runs of 130.4, 118.2 and 121.0 microseconds report 118.2; the minimum is the run least
      // disturbed by other work on the machine.
      fastest_us =
          std::min(fastest_us, std::chrono::duration<double, std::micro>(stop - start).count());
    }

    std::printf("%s\n", ResultLine(path, result, time, fastest_us, json).c_str());
    // Each line appears as soon as its image is done. A write error stays set on the stream, where
    // main's FinishOutput finds it after this function returns.
    std::fflush(stdout);

    if (drawings) {
      // The picture is made from the grey frame, so it shows what the recognizer was given and not
      // the file's colours. It is written without crosses when nothing was found.
      RgbImage picture = RgbFromGrey(image);
      if (!result.text.empty()) MarkPoints(result.points, &picture);
      if (!WritePng(drawings->Next(DrawingName(path)), picture, &error)) {
        std::fprintf(stderr, "vistrel scan: %s\n", EscapeText(error).c_str());
        // A failed drawing does not stop the run; the remaining images are still scanned.
        failed = true;
      }
    }
  }
  // An image without a barcode is not a failure; only an unreadable image or an unwritten drawing
  // changes the status.
  return failed ? kExitFailure : kExitOk;
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
