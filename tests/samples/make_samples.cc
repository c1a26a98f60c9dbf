// Writes the demo images of samples/: one camera-like 640x480 frame per
// symbology (zint's modules, placed, tilted, lit, blurred and noised) with
// samples/expected.tsv, the result each must give, and a colour frame with
// an open hand (the gesture model's procedural scenes) with
// samples/hand_truth.tsv, the box the hand was drawn to fill:
//   IMAGE<TAB>X<TAB>Y<TAB>W<TAB>H
//   make_samples OUTPUT_DIR
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gesture_train/hand_scene.h"
#include "support/synth_frame.h"
#include "support/twod_fixture.h"
#include "support/zint_fixture.h"
#include "vistrel/image_io.h"

namespace {

// Stores an 8-bit grey image whose rows lie back to back without padding, so grey must hold width
// * height bytes. False means that the file could not be opened, that libpng reported an error or
// that the final close failed.
bool WritePng(const std::string& path, const std::vector<uint8_t>& grey, int width, int height) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so a failure in the png_ calls below ends in
  // this branch, which frees both structs and closes the file. What was written by then stays on
  // disk.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, grey.data() + size_t(y) * width);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  return std::fclose(out) == 0;
}

struct Sample {
  const char* file;
  const char* fixture;
  // The tables in main fill these by position, and a swapped pair would still compile: 2.5, 3,
  // 0.8, 4, 0.3 is module_px 2.5, angle 3 (degrees), blur 0.8, noise 4, falloff 0.3.
  double module_px, angle, blur, noise, falloff;
};

// The same escaping as the text column of `vistrel scan`.
std::string Escape(const std::string& raw) {
  std::string text;
  // Unsigned, so that UTF-8 and Latin-1 bytes from 0x80 up are not negative, which would pass the
  // test for control characters; they are copied unchanged.
  for (unsigned char c : raw) {
    char buf[8];
    // Doubling the backslash keeps a literal backslash followed by t distinct from an escaped tab.
    if (c == '\\') text += "\\\\";
    else if (c == '\t') text += "\\t";
    else if (c == '\n') text += "\\n";
    else if (c == '\r') text += "\\r";
    else if (c < 0x20 || c == 0x7f) { std::snprintf(buf, sizeof buf, "\\x%02X", c); text += buf; }
    else text.push_back(char(c));
  }
  return text;
}

// Fields not set here, such as width, height and quiet_modules, keep the defaults of SynthParams;
// main reads or overrides them afterwards.
vistrel_test::SynthParams Params(const Sample& s, uint32_t seed) {
  vistrel_test::SynthParams p;
  p.module_px = s.module_px;
  p.angle_deg = s.angle;
  p.blur_sigma = s.blur;
  p.noise_sigma = s.noise;
  p.light_falloff = s.falloff;
  p.seed = seed;
  return p;
}

// hand.png: 400x300, an open hand at the detector's smallest window
// (144x192) beside a closed hand, which is not the gesture. The seed is one
// whose open hand the built-in model finds, and only that.
bool WriteHand(const std::string& dir) {
  namespace scenes = vistrel::gesture_train;
  scenes::FrameOptions options;
  options.width = 400;
  options.height = 300;
  options.min_hands = options.max_hands = 1;
  options.min_distractors = options.max_distractors = 1;
  const scenes::SceneFrame frame = scenes::RenderFrame(6, options);
  if (frame.hands.size() != 1) return false;
  vistrel::tool::RgbImage image;
  image.width = frame.image.width;
  image.height = frame.image.height;
  image.pixels = frame.image.pixels;
  std::string error;
  if (!vistrel::tool::WritePng(dir + "/hand.png", image, &error)) {
    std::fprintf(stderr, "make_samples: %s\n", error.c_str());
    return false;
  }
  FILE* truth = std::fopen((dir + "/hand_truth.tsv").c_str(), "w");
  if (!truth) return false;
  const scenes::Box& b = frame.hands[0];
  std::fprintf(truth, "hand.png\t%d\t%d\t%d\t%d\n", b.x, b.y, b.width, b.height);
  return std::fclose(truth) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_samples OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Sample samples[] = {
      {"ean13.png", "ean13_4006381333931", 2.5, 3, 0.8, 4, 0.3},
      {"upca.png", "upca_012345678905", 2.2, -4, 0.7, 4, 0.2},
      {"ean8.png", "ean8_96385074", 3.0, 6, 0.9, 5, 0.3},
      {"upce.png", "upce_01234565", 3.0, -2, 0.8, 4, 0.2},
      {"code128.png", "code128_abc_mixed", 2.5, 5, 0.6, 4, 0.2},
      {"code128_upright.png", "code128_c_digits", 2.5, 90, 0.7, 4, 0.3},
      {"code39.png", "code39_code39", 2.5, -3, 0.6, 4, 0.2},
      {"code93.png", "code93_fullascii", 2.0, -2, 0.6, 4, 0.2},
      {"itf.png", "itf_14", 2.4, 2, 0.8, 5, 0.3},
      {"codabar.png", "codabar_a1234567b", 2.2, -6, 0.7, 4, 0.2},
  };
  FILE* expected = std::fopen((dir + "/expected.tsv").c_str(), "w");
  if (!expected) return 1;
  uint32_t seed = 7;
  for (const Sample& s : samples) {
    const vistrel_test::OnedFixture& f = vistrel_test::OnedFixtureNamed(s.fixture);
    vistrel_test::SynthParams p = Params(s, seed++);
    // Code 39 and Codabar want white behind the stop twice a character wide.
    if (f.format == "CODE_39" || f.format == "CODABAR") p.quiet_modules = 30;
    const std::vector<uint8_t> frame = vistrel_test::SynthFrame({f.modules}, p);
    if (!WritePng(dir + "/" + s.file, frame, p.width, p.height)) return 1;
    std::fprintf(expected, "%s\t%s\t%s\n", s.file, f.format.c_str(), Escape(f.text).c_str());
  }
  const Sample twod[] = {
      {"qrcode.png", "qr_v03_Q_byte", 4.0, 23, 0.8, 4, 0.3},
      {"datamatrix.png", "dm_16x16_c40", 5.0, -21, 0.8, 4, 0.2},
      {"qrcode_utf8.png", "qr_byte_utf8", 4.0, -12, 0.8, 4, 0.2},
      {"datamatrix_latin1.png", "dm_latin1_zint", 5.0, 14, 0.8, 4, 0.2},
  };
  for (const Sample& s : twod) {
    const vistrel_test::TwodFixture& f = vistrel_test::TwodFixtureNamed(s.fixture);
    vistrel_test::SynthParams p = Params(s, seed++);
    // White all round the tilted symbol's upright bounding box: the Data
    // Matrix detector grows a white rectangle around it.
    p.quiet_modules = 8;
    const std::vector<uint8_t> frame = vistrel_test::SynthFrame(f.modules, p);
    if (!WritePng(dir + "/" + s.file, frame, p.width, p.height)) return 1;
    const char* format = f.family == "qrcode" ? "QR_CODE" : "DATA_MATRIX";
    std::fprintf(expected, "%s\t%s\t%s\n", s.file, format, Escape(f.text).c_str());
  }
  // Frames that only the wider search reads: a symbol held at an angle, a
  // small Data Matrix symbol without a light margin around it.
  const Sample wider[] = {
      {"ean13_turned.png", "ean13_9780201379624", 2.4, 38, 0.8, 4, 0.3},
      {"datamatrix_small.png", "dm_14x14_ascii", 4.5, 17, 0.8, 4, 0.2},
  };
  {
    const vistrel_test::OnedFixture& f = vistrel_test::OnedFixtureNamed(wider[0].fixture);
    const vistrel_test::SynthParams p = Params(wider[0], seed++);
    if (!WritePng(dir + "/" + wider[0].file, vistrel_test::SynthFrame({f.modules}, p), p.width,
                  p.height)) {
      return 1;
    }
    std::fprintf(expected, "%s\t%s\t%s\n", wider[0].file, f.format.c_str(), Escape(f.text).c_str());
  }
  {
    const vistrel_test::TwodFixture& f = vistrel_test::TwodFixtureNamed(wider[1].fixture);
    vistrel_test::SynthParams p = Params(wider[1], seed++);
    p.quiet_modules = 1;
    p.background = 90;
    if (!WritePng(dir + "/" + wider[1].file, vistrel_test::SynthFrame(f.modules, p), p.width,
                  p.height)) {
      return 1;
    }
    std::fprintf(expected, "%s\tDATA_MATRIX\t%s\n", wider[1].file, Escape(f.text).c_str());
  }
  vistrel_test::SynthParams p;
  p.blur_sigma = 0.8;
  p.noise_sigma = 4;
  p.seed = 99;
  if (!WritePng(dir + "/nothing.png", vistrel_test::ClutterFrame(p), p.width, p.height)) return 1;
  std::fprintf(expected, "nothing.png\t-\t\n");
  if (std::fclose(expected) != 0) return 1;
  return WriteHand(dir) ? 0 : 1;
}
