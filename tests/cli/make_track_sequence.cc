// Writes a synthetic tracking sequence (tests/support/tracking_sequence.h)
// for the end-to-end checks of `vistrel track`, as binary PGM files or as
// one YUV4MPEG2 video, and prints the true boxes:
//   INDEX<TAB>TARGET<TAB>L<TAB>T<TAB>R<TAB>B
// or, with --motion, from the second frame on how far target 0 moved since
// the frame before:
//   INDEX<TAB>DX<TAB>DY
// With --speed 0 and no pan the target keeps its place in the scene and
// moves only with the camera's sway (--camera-speed), so that this is the
// motion of the whole picture: what `vistrel gyro` measures.
//
//   make_track_sequence [--width W] [--height H] [--frames N] [--targets N]
//       [--size S] [--speed V] [--pan-x P] [--pan-y P] [--camera-speed V]
//       [--noise SIGMA] [--seed S] [--occluder START,END] [--motion]
//       (--pgm DIR | --y4m FILE [--colorspace 420jpeg|420|422|444|mono])
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/tracking_sequence.h"

namespace {

int Usage(const char* message) {
  std::fprintf(stderr,
               "make_track_sequence: %s\n"
               "usage: make_track_sequence [--width W] [--height H] [--frames N] [--targets N]\n"
               "  [--size S] [--speed V] [--pan-x P] [--pan-y P] [--camera-speed V]\n"
               "  [--noise SIGMA] [--seed S] [--occluder START,END] [--motion]\n"
               "  (--pgm DIR | --y4m FILE [--colorspace C])\n",
               message);
  return 2;
}

bool WriteAll(std::FILE* file, const void* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// Bytes of the chroma planes that follow the luma plane, or -1.
long ChromaBytes(const std::string& colorspace, long width, long height) {
  // Halves are rounded up so that an odd last column or row still gets a chroma sample: a width of
  // 5 gives 3. For 320 x 240, "420" needs 2 * 160 * 120 = 38400 bytes.
  const long half_w = (width + 1) / 2, half_h = (height + 1) / 2;
  if (colorspace == "420jpeg" || colorspace == "420") return 2 * half_w * half_h;
  if (colorspace == "422") return 2 * half_w * height;
  if (colorspace == "444") return 2 * width * height;
  if (colorspace == "mono") return 0;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  vistrel_test::SequenceOptions options;
  options.width = 320;
  options.height = 240;
  options.frames = 30;
  options.target_size = 60;
  options.max_speed = 3;
  std::string pgm_dir, y4m_path, colorspace = "420jpeg";
  bool motion = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--motion") {
      motion = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(("no value for " + name).c_str());
    const char* value = argv[++i];
    if (name == "--width") options.width = std::atoi(value);
    else if (name == "--height") options.height = std::atoi(value);
    else if (name == "--frames") options.frames = std::atoi(value);
    else if (name == "--targets") options.num_targets = std::atoi(value);
    else if (name == "--size") options.target_size = std::atoi(value);
    else if (name == "--speed") options.max_speed = static_cast<float>(std::atof(value));
    else if (name == "--pan-x") options.pan_per_frame_x = static_cast<float>(std::atof(value));
    else if (name == "--pan-y") options.pan_per_frame_y = static_cast<float>(std::atof(value));
    else if (name == "--camera-speed") options.camera_speed = static_cast<float>(std::atof(value));
    else if (name == "--noise") options.noise_sigma = static_cast<float>(std::atof(value));
    else if (name == "--seed") options.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    else if (name == "--occluder") {
      if (std::sscanf(value, "%d,%d", &options.occluder_start, &options.occluder_end) != 2) {
        return Usage("--occluder needs START,END");
      }
    } else if (name == "--pgm") pgm_dir = value;
    else if (name == "--y4m") y4m_path = value;
    else if (name == "--colorspace") colorspace = value;
    else return Usage(("unknown option " + name).c_str());
  }
  if (pgm_dir.empty() == y4m_path.empty()) return Usage("give one of --pgm and --y4m");

  vistrel_test::TrackingSequence sequence(options);
  const int width = sequence.width(), height = sequence.height();
  const long chroma = ChromaBytes(colorspace, width, height);
  if (chroma < 0) return Usage("unknown --colorspace");

  std::FILE* video = nullptr;
  if (!y4m_path.empty()) {
    video = std::fopen(y4m_path.c_str(), "wb");
    if (video == nullptr || std::fprintf(video, "YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C%s\n", width,
                                         height, colorspace.c_str()) < 0) {
      std::fprintf(stderr, "make_track_sequence: cannot write %s\n", y4m_path.c_str());
      return 1;
    }
  }
  const std::vector<uint8_t> grey_chroma(static_cast<std::size_t>(chroma), 128);
  for (int i = 0; i < sequence.frames(); ++i) {
    const std::vector<uint8_t>& frame = sequence.Frame(i);
    bool ok = true;
    if (video != nullptr) {
      ok = std::fputs("FRAME\n", video) >= 0 && WriteAll(video, frame.data(), frame.size()) &&
           WriteAll(video, grey_chroma.data(), grey_chroma.size());
    } else {
      char name[32];
      std::snprintf(name, sizeof name, "/frame_%03d.pgm", i);
      const std::string path = pgm_dir + name;
      std::FILE* file = std::fopen(path.c_str(), "wb");
      ok = file != nullptr && std::fprintf(file, "P5\n%d %d\n255\n", width, height) > 0 &&
           WriteAll(file, frame.data(), frame.size());
      if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) {
      std::fprintf(stderr, "make_track_sequence: cannot write frame %d\n", i);
      return 1;
    }
    if (motion) {
      if (i > 0) {
        const vistrel::BoundingBox before = sequence.Truth(0, i - 1), now = sequence.Truth(0, i);
        std::printf("%d\t%.3f\t%.3f\n", i, now.left_ - before.left_, now.top_ - before.top_);
      }
    } else {
      for (int t = 0; t < sequence.num_targets(); ++t) {
        const vistrel::BoundingBox box = sequence.Truth(t, i);
        std::printf("%d\t%d\t%.2f\t%.2f\t%.2f\t%.2f\n", i, t, box.left_, box.top_, box.right_,
                    box.bottom_);
      }
    }
  }
  if (video != nullptr && std::fclose(video) != 0) {
    std::fprintf(stderr, "make_track_sequence: cannot write %s\n", y4m_path.c_str());
    return 1;
  }
  return 0;
}
