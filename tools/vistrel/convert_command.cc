// vistrel convert: turn an NV21 frame into a (rotated) PNG, or an image into
// an NV21 frame, through the library's preview conversions.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "output_files.h"
#include "preview/preview_frame.h"
#include "text_escape.h"

namespace vistrel {
namespace tool {
namespace {

// Declared early because kConvert stores its address, while the definition needs kConvert for its
// usage errors.
int RunConvert(const std::vector<std::string>& args);

const Command kConvert = {
    "convert",
    "--size WxH [--rotate 0|90|180|270] NV21FILE PNGFILE | IMAGE NV21FILE",
    "turn an NV21 frame into a PNG, or an image into an NV21 frame",
    "With --size, reads NV21FILE, a camera frame of WxH pixels in NV21 layout\n"
    "(W*H luminance bytes, then H/2 rows of W/2 V,U pairs; W*H*3/2 bytes in\n"
    "all), and writes it as the colour PNG PNGFILE, turned by --rotate. Without\n"
    "--size, reads IMAGE (PNG, JPEG, PGM or PPM) and writes its colours as the\n"
    "NV21 frame NV21FILE. Both directions use the library's conversions, so the\n"
    "output is what the app would show or receive. NV21 needs an even width and\n"
    "height.\n"
    "\n"
    "On success prints one line, OUTPUT<TAB>PNG<TAB>WxH or\n"
    "OUTPUT<TAB>NV21<TAB>WxH, with the size of what was written. A file that\n"
    "cannot be read or written, an odd size or an NV21 file of the wrong length\n"
    "gives FILE<TAB>ERROR<TAB>REASON, a message on standard error and exit\n"
    "status 1.\n"
    "\n"
    "An input file - reads standard input. An output file - writes the PNG or\n"
    "NV21 bytes to standard output; the line then goes to standard error, so\n"
    "that standard output holds the bytes alone.\n"
    "\n"
    "options:\n"
    "  --size WxH     the NV21 frame's width and height; selects NV21 to PNG\n"
    "  --rotate DEG   90 turns the picture a quarter counter-clockwise, 270 a\n"
    "                 quarter clockwise (both swap width and height), 180 half\n"
    "                 a turn; 0 (the default) leaves it as it is\n",
    RunConvert,
};

// Registration stores a copy of kConvert, so the object has to be complete by this point.
VISTREL_COMMAND(kConvert);

struct FrameSize {
  int width = 0;
  int height = 0;
};

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// "WxH" with two whole numbers from 1 to 2^30.
bool ParseSize(const std::string& text, FrameSize* size) {
  // The split is at the first lower-case x. "640x480" gives "640" and "480", while "640x480x2"
  // leaves "480x2", which ParseInt refuses because of the letter.
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long width = 0, height = 0;
  if (!ParseInt(text.substr(0, x), 1, 1L << 30, &width) ||
      !ParseInt(text.substr(x + 1), 1, 1L << 30, &height)) {
    return false;
  }
  // The upper bound of 2^30 makes both casts to int lossless. The size is written only after both
  // halves have parsed, so a failure leaves the caller's value alone.
  size->width = static_cast<int>(width);
  size->height = static_cast<int>(height);
  return true;
}

// The conversion's result line goes to standard output, or to standard
// error when the converted bytes do.
std::FILE* LineStream(const std::string& output) {
  return IsStandardStream(output) ? stderr : stdout;
}

// Reports a file that could not be converted and returns kExitFailure.
int Fail(std::FILE* lines, const std::string& path, const std::string& reason) {
  std::fprintf(lines, "%s\n", ErrorLine(path, reason, false).c_str());
  // Flushing here puts the result line ahead of the message below when both streams end up in the
  // same place.
  std::fflush(lines);
  std::fprintf(stderr, "vistrel convert: %s: %s\n",
               EscapeText(path).c_str(), EscapeText(reason).c_str());
  return kExitFailure;
}

// The size passed in is that of the written picture, which after a quarter turn differs from the
// size given on the command line.
int Succeed(std::FILE* lines, const std::string& path, const char* format, int width,
            int height) {
  std::fprintf(lines, "%s\t%s\t%s\n", EscapeText(path).c_str(), format,
               SizeText(width, height).c_str());
  return kExitOk;
}

// The reason an NV21 frame of this size cannot exist, or empty.
std::string Nv21SizeProblem(int width, int height) {
  // Both directions run this check before allocating pixel buffers, so an oversized frame is
  // refused before memory is requested for it.
  if (width % 2 != 0 || height % 2 != 0) {
    return "NV21 needs an even width and height, not " + SizeText(width, height);
  }
  // The product is formed in long long, since two sides of up to 2^30 would overflow an int; 2^60
  // still fits. A frame size of 0 from the library is treated as a refusal as well.
  if (static_cast<long long>(width) * height > kMaxImagePixels ||
      preview::Nv21FrameSize(width, height) == 0) {
    return "frame too large (" + SizeText(width, height) + ")";
  }
  return std::string();
}

// Reads the file at path, or standard input for "-", which must hold
// exactly the bytes of an NV21 frame of that size.
bool ReadFrameFile(const std::string& path, FrameSize size, std::vector<uint8_t>* bytes,
                   std::string* error) {
  // The size must already have passed Nv21SizeProblem, so that this is a real frame length. For
  // 640x480 it is 460800 bytes, and the buffer below gets 460801.
  const std::size_t expected = preview::Nv21FrameSize(size.width, size.height);
  const bool standard_input = IsStandardStream(path);
  std::FILE* file = standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  // One byte more than needed tells a longer file from an exact one.
  bytes->resize(expected + 1);
  const std::size_t n = std::fread(bytes->data(), 1, bytes->size(), file);
  const bool read_error = std::ferror(file) != 0;
  // Saved before fclose, which may set errno itself and so replace the reason for the failed read.
  const int read_errno = errno;
  if (!standard_input) std::fclose(file);
  if (read_error) {
    *error = std::string("cannot read: ") + std::strerror(read_errno);
    return false;
  }
  if (n != expected) {
    std::string length = std::to_string(n);
    // A short file was read to its end, so n is its true length. For a longer one n stops at
    // expected + 1, so the real length is asked of the file system; for standard input, or when
    // that query fails, the message says "more than 460800" in the 640x480 case.
    if (n > expected) {
      std::error_code ec;
      const std::uintmax_t file_size =
          standard_input ? 0 : std::filesystem::file_size(path, ec);
      length = standard_input || ec ? "more than " + std::to_string(expected)
                                    : std::to_string(file_size);
    }
    *error = length + " bytes, but an NV21 frame of " + SizeText(size.width, size.height) +
             " has " + std::to_string(expected);
    return false;
  }
  // Drops the spare byte, so that the caller passes on exactly one frame's length.
  bytes->resize(expected);
  return true;
}

bool WriteFrameFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string* error) {
  // The callback only writes the bytes and reports a short write; opening the destination is left
  // to WriteFileSafely, which hands it the stream.
  return WriteFileSafely(
      path,
      [&bytes](std::FILE* file, std::string* reason) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size()) return true;
        *reason = std::strerror(errno);
        return false;
      },
      error);
}

// Goes from checked size to frame bytes, then packed ARGB, then RGB and finally PNG. Failures up
// to the conversion are reported against the input and a failed write against the output, so the
// error line names the file concerned.
int Nv21ToPng(const std::string& input, const std::string& output, FrameSize size,
              int rotation) {
  std::FILE* lines = LineStream(output);
  const std::string problem = Nv21SizeProblem(size.width, size.height);
  if (!problem.empty()) return Fail(lines, input, problem);
  std::vector<uint8_t> frame;
  std::string error;
  if (!ReadFrameFile(input, size, &frame, &error)) return Fail(lines, input, error);

  const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
  std::vector<uint32_t> argb(pixels);
  if (!preview::ConvertYuvToRotatedARGB8888(frame.data(), frame.size(), argb.data(), argb.size(),
                                            size.width, size.height, rotation)) {
    return Fail(lines, input, "the frame could not be converted");
  }
  // A quarter turn swaps the sides but keeps the pixel count: 640x480 turned by 90 becomes
  // 480x640, still 307200 pixels. The buffers can therefore be sized before the rotation is
  // considered, but the PNG must carry the swapped sides or its rows would break in the wrong
  // places.
  const bool quarter = rotation == 90 || rotation == 270;
  RgbImage picture;
  picture.width = quarter ? size.height : size.width;
  picture.height = quarter ? size.width : size.height;
  picture.pixels.resize(pixels * 3);
  // Each packed value is 0xAARRGGBB. The narrowing casts keep the low eight bits, so 0xFF123456
  // gives 0x12, 0x34, 0x56 and the alpha is dropped.
  for (std::size_t i = 0; i < pixels; ++i) {
    picture.pixels[3 * i] = static_cast<unsigned char>(argb[i] >> 16);
    picture.pixels[3 * i + 1] = static_cast<unsigned char>(argb[i] >> 8);
    picture.pixels[3 * i + 2] = static_cast<unsigned char>(argb[i]);
  }
  if (!WritePng(output, picture, &error)) return Fail(lines, output, error);
  return Succeed(lines, output, "PNG", picture.width, picture.height);
}

// The reverse path takes its size from the decoded image, so the size check can only follow the
// read. An image with an odd side, such as 641x480, is refused rather than cropped or padded.
int ImageToNv21(const std::string& input, const std::string& output) {
  std::FILE* lines = LineStream(output);
  RgbImage image;
  std::string error;
  if (!ReadRgbImage(input, &image, &error)) return Fail(lines, input, error);
  const std::string problem = Nv21SizeProblem(image.width, image.height);
  if (!problem.empty()) return Fail(lines, input, problem);

  const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
  std::vector<uint32_t> argb(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned char* rgb = &image.pixels[3 * i];
    // Alpha is set to fully opaque, and the bytes 0x12, 0x34, 0x56 become 0xFF123456, the same
    // channel order that Nv21ToPng unpacks.
    argb[i] = 0xFF000000u | static_cast<uint32_t>(rgb[0]) << 16 |
              static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  std::vector<uint8_t> frame(preview::Nv21FrameSize(image.width, image.height));
  if (!preview::ConvertARGB8888ToYuv(argb.data(), argb.size(), frame.data(), frame.size(),
                                     image.width, image.height)) {
    return Fail(lines, input, "the image could not be converted");
  }
  if (!WriteFrameFile(output, frame, &error)) return Fail(lines, output, error);
  return Succeed(lines, output, "NV21", image.width, image.height);
}

// Everything about the command line is checked before a file is touched, so a usage error, exit
// status 2, leaves the output as it was.
int RunConvert(const std::vector<std::string>& args) {
  std::vector<ParsedOption> options;
  std::vector<std::string> files;
  std::string error;
  if (!ParseOptions(args, {{"size", true}, {"rotate", true}}, &options, &files, &error)) {
    return UsageError(kConvert, error);
  }
  bool have_size = false;
  bool have_rotation = false;
  FrameSize size;
  long rotation = 0;
  // Options are taken in order, so a repeated one overrides the earlier value, but each occurrence
  // must still be valid.
  for (const ParsedOption& option : options) {
    if (option.name == "size") {
      if (!ParseSize(option.value, &size)) {
        return UsageError(kConvert, "--size needs WIDTHxHEIGHT, two whole numbers from 1 to " +
                                        std::to_string(1L << 30) + ", not '" + option.value +
                                        "'");
      }
      have_size = true;
    } else if (option.name == "rotate") {
      // The range together with the remainder test leaves just 0, 90, 180 and 270; 45 passes the
      // range but fails the remainder, and 360 fails the range.
      if (!ParseInt(option.value, 0, 270, &rotation) || rotation % 90 != 0) {
        return UsageError(kConvert,
                          "--rotate needs 0, 90, 180 or 270, not '" + option.value + "'");
      }
      have_rotation = true;
    }
  }
  // This tests whether the option was given, not its value, so even "--rotate 0" without --size is
  // an error.
  if (have_rotation && !have_size) {
    return UsageError(kConvert, "--rotate turns an NV21 frame and needs --size");
  }
  if (files.size() != 2) {
    return UsageError(kConvert, files.size() < 2 ? "an input and an output file are needed"
                                                 : "too many files");
  }
  // The direction depends on --size alone; file name extensions play no part in it.
  if (have_size) return Nv21ToPng(files[0], files[1], size, static_cast<int>(rotation));
  return ImageToNv21(files[0], files[1]);
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
