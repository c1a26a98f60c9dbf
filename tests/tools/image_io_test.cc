// The tool's image reader on files written by other encoders: PNGs put
// together here by hand (zlib and CRC, no libpng), JPEGs from libjpeg's
// compressor, PGM/PPM as literal bytes. Corrupt and truncated files must
// give a reason, never a crash (the sanitizer build runs these too).
#include "vistrel/image_io.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/jpeg_bytes.h"

namespace vistrel {
namespace tool {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<unsigned char>;

// Copies by length, so zero bytes inside the string survive. Literals that contain them need the s
// suffix, since a plain literal turned into a std::string ends at its first zero byte.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The type of the image argument picks the overload, so a test decodes to grey or to colour with
// the same call shape. Both hand the raw bytes and their count to the library unchanged.
bool Decode(const Bytes& bytes, GreyImage* image, std::string* error) {
  return DecodeGreyImage(bytes.data(), bytes.size(), image, error);
}

bool Decode(const Bytes& bytes, RgbImage* image, std::string* error) {
  return DecodeRgbImage(bytes.data(), bytes.size(), image, error);
}

// Each grey value three times.
std::vector<unsigned char> Triple(const std::vector<unsigned char>& grey) {
  std::vector<unsigned char> rgb;
  for (unsigned char v : grey) rgb.insert(rgb.end(), {v, v, v});
  return rgb;
}

// ---------------------------------------------------------------------------
// A PNG writer of its own.

void PutBig32(std::string* out, uint32_t v) {
  // Most significant byte first, as PNG stores its integers: 259 becomes 00 00 01 03. The cast to
  // char keeps just the low eight bits of each shifted value.
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

// One PNG chunk: length, four-letter type, payload, CRC. The length counts the payload alone while
// the CRC covers type and payload, so an empty IEND has length 0 and still carries a checksum. The
// type must have at least four characters, as exactly four are read.
std::string Chunk(const char* type, const std::string& payload) {
  std::string chunk;
  PutBig32(&chunk, static_cast<uint32_t>(payload.size()));
  const std::string body = std::string(type, 4) + payload;
  chunk += body;
  PutBig32(&chunk, static_cast<uint32_t>(
                       crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return chunk;
}

// What AssemblePng writes into the header, and how MakePng packs the samples. Nothing here is
// validated, so the corrupt cases can ask for a zero width or a bit depth of 3.
struct PngLayout {
  // The defaults let a plain case be written as {3, 2, 8, 0}; interlacing, palette and
  // transparency follow only where a case needs them.
  PngLayout(int w, int h, int depth, int type, bool adam7 = false, std::string plte = "",
          std::string transparency = "")
      : width(w), height(h), bit_depth(depth), color_type(type), interlaced(adam7),
        palette(std::move(plte)), trns(std::move(transparency)) {}
  int width;
  int height;
  int bit_depth;
  int color_type;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  bool interlaced;
  std::string palette;  // PLTE payload
  std::string trns;     // tRNS payload
};

// Samples per pixel. Grey and palette images share the default of 1, and so would an unknown type.
int Channels(int color_type) {
  switch (color_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Declared ahead because MakePng uses both helpers. They are separate so that the corrupt cases
// can pair a header with data that does not belong to it.
std::string Deflate(const std::string& raw);
Bytes AssemblePng(const PngLayout& layout, const std::string& idat);

// samples: width * height * channels values, row-major.
Bytes MakePng(const PngLayout& layout, const std::vector<unsigned>& samples) {
  const int channels = Channels(layout.color_type);
  // Pixels of each Adam7 pass (or the one full pass), packed into rows
  // behind filter byte 0.
  struct Pass {
    // First column and row of the pass, then the step between its columns and between its rows.
    int x0, y0, dx, dy;
  };
  std::vector<Pass> passes = {{0, 0, 1, 1}};
  if (layout.interlaced) {
    // The seven Adam7 passes in file order. On a 3 x 3 frame they hold 1, 0, 0, 1, 2, 2 and 3
    // pixels, nine together, with each pixel in exactly one pass.
    passes = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  }
  std::string raw;
  for (const Pass& pass : passes) {
    for (int y = pass.y0; y < layout.height; y += pass.dy) {
      // A pass with no columns must add no rows, not even filter bytes, or the decoder would lose
      // its place in the stream. With width 3 the second pass, which starts at column 4, ends
      // here. A pass with no rows never enters the loop.
      if (pass.x0 >= layout.width) break;
      // The filter byte stands in front of each row of each pass; 0 means the row is stored
      // unfiltered.
      raw.push_back(0);
      unsigned accumulator = 0;
      int bits = 0;
      for (int x = pass.x0; x < layout.width; x += pass.dx) {
        for (int c = 0; c < channels; ++c) {
          // Samples are addressed in the full frame, whatever the pass, so a test gives them in
          // plain row order and the interlacing happens only here.
          const unsigned v = samples[(static_cast<size_t>(y) * layout.width + x) * channels + c];
          if (layout.bit_depth == 16) {
            // High byte first, the PNG order for 16-bit samples.
            raw.push_back(static_cast<char>(v >> 8));
            raw.push_back(static_cast<char>(v));
          } else if (layout.bit_depth == 8) {
            raw.push_back(static_cast<char>(v));
          } else {
            // Samples below 8 bits are packed from the high end of the byte. Depths 1, 2 and 4
            // divide 8, so the count hits 8 exactly. The value is not masked and must fit the
            // depth, or it would spill into its neighbour. At 4 bits, samples 0 and 15 make 0x0F.
            accumulator = (accumulator << layout.bit_depth) | v;
            bits += layout.bit_depth;
            if (bits == 8) {
              raw.push_back(static_cast<char>(accumulator));
              accumulator = 0;
              bits = 0;
            }
          }
        }
      }
      // Each row starts on a byte of its own, so a partial byte is shifted up and padded with zero
      // bits. In the 4-bit case the third sample, 5, is left over and becomes 0x50; the 2-bit row
      // 0, 1, 2, 1, 0 becomes 0x19 0x00.
      if (bits > 0) raw.push_back(static_cast<char>(accumulator << (8 - bits)));
    }
  }
  return AssemblePng(layout, Deflate(raw));
}

std::string Deflate(const std::string& raw) {
  // The buffer starts at zlib's worst-case size. compress2 replaces packed_size with the length it
  // really wrote, and the resize below cuts the string to that, so no spare zero bytes end up in
  // IDAT.
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
            reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  packed.resize(packed_size);
  return packed;
}

// Signature, IHDR from the layout, PLTE and tRNS when given, one IDAT, IEND.
Bytes AssemblePng(const PngLayout& layout, const std::string& idat) {
  std::string ihdr;
  // Width, height, depth and type go in exactly as given and are not compared with idat. Chunk
  // still computes a correct CRC, so a nonsense header reaches the decoder as a well-formed chunk
  // and has to be refused for its content.
  PutBig32(&ihdr, layout.width);
  PutBig32(&ihdr, layout.height);
  ihdr += static_cast<char>(layout.bit_depth);
  ihdr += static_cast<char>(layout.color_type);
  ihdr += '\0';  // deflate
  ihdr += '\0';  // adaptive filtering
  ihdr += static_cast<char>(layout.interlaced ? 1 : 0);

  // The signature has no zero byte, so a plain literal holds all eight bytes.
  std::string png = "\x89PNG\r\n\x1A\n";
  png += Chunk("IHDR", ihdr);
  // PNG requires this order: the palette before tRNS, whose entries refer to it, and both before
  // the image data.
  if (!layout.palette.empty()) png += Chunk("PLTE", layout.palette);
  if (!layout.trns.empty()) png += Chunk("tRNS", layout.trns);
  png += Chunk("IDAT", idat);
  png += Chunk("IEND", "");
  return ToBytes(png);
}

// One layout with its input and result. The samples are in the units of the layout's bit depth, or
// are palette indices, while grey is on the 0 to 255 scale after transparency has been blended
// over white.
struct PngCase {
  const char* name;
  PngLayout layout;
  std::vector<unsigned> samples;
  std::vector<unsigned char> grey;  // the expected frame
};

// Expected values follow Y = (77 R + 150 G + 29 B + 128) >> 8 and, for
// alpha, (Y a + 255 (255 - a) + 127) / 255: red 77, green 149, blue 29,
// (10, 200, 30) 124, black at half alpha 127.
std::vector<PngCase> PngCases() {
  // Samples scale so that the largest becomes 255: 5 of 15 gives 85. 16-bit values are written as
  // 257 * v, which has the byte v in both halves and so comes down to v whether the reader rounds
  // or drops the low byte. In the tRNS key case the sample 17 matches the key, turns transparent
  // and shows as white, while 18 stays.
  std::vector<PngCase> cases = {
      {"grey 8", {3, 2, 8, 0}, {0, 17, 255, 128, 1, 254}, {0, 17, 255, 128, 1, 254}},
      {"grey 1", {10, 1, 1, 0}, {0, 1, 1, 0, 0, 0, 0, 0, 1, 1},
       {0, 255, 255, 0, 0, 0, 0, 0, 255, 255}},
      {"grey 4", {3, 1, 4, 0}, {0, 15, 5}, {0, 255, 85}},
      {"grey 16", {3, 1, 16, 0}, {0, 65535, 257 * 100}, {0, 255, 100}},
      {"rgb 8", {4, 1, 8, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 30}, {77, 149, 29, 124}},
      {"rgb 16", {2, 1, 16, 2}, {65535, 0, 0, 257 * 10, 257 * 200, 257 * 30}, {77, 124}},
      {"rgba 8",
       {4, 1, 8, 6},
       {0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 128, 255, 0, 0, 255},
       {255, 0, 127, 77}},
      {"grey alpha 8", {3, 1, 8, 4}, {100, 255, 0, 0, 0, 128}, {100, 255, 127}},
      {"palette with transparency",
       {4, 1, 8, 3, false, "\xFF\0\0\0\0\xFF\0\0\0"s, "\xFF\xFF\0"s},
       {0, 1, 2, 0},
       {77, 29, 255, 77}},
      {"palette 2-bit",
       {5, 1, 2, 3, false, "\0\0\0\xFF\xFF\xFF\x0A\xC8\x1E"s, ""},
       {0, 1, 2, 1, 0},
       {0, 255, 124, 255, 0}},
      {"grey tRNS key",
       {3, 1, 8, 0, false, "", "\0\x11"s},
       {17, 18, 0},
       {255, 18, 0}},
  };
  // An interlaced frame whose every pixel differs from its neighbours, on a
  // size that leaves passes partly empty.
  PngCase interlaced{"grey 8 interlaced 11x9", {11, 9, 8, 0, true}, {}, {}};
  // 37 is odd and the frame has only 99 pixels, so no value repeats modulo 256, and a pixel put in
  // the wrong place by a wrong pass offset changes the result. For instance i = 7 gives 259 % 256
  // = 3.
  for (int i = 0; i < 11 * 9; ++i) {
    interlaced.samples.push_back((i * 37) % 256);
    interlaced.grey.push_back(static_cast<unsigned char>((i * 37) % 256));
  }
  cases.push_back(interlaced);
  PngCase interlaced_rgb{"rgb 8 interlaced 3x3", {3, 3, 8, 2, true}, {}, {}};
  // The width is odd, so alternating on i makes a checkerboard: red and blue also differ between
  // one row and the next.
  for (int i = 0; i < 9; ++i) {
    const bool red = i % 2 == 0;
    interlaced_rgb.samples.insert(interlaced_rgb.samples.end(),
                                  {red ? 255u : 0u, 0u, red ? 0u : 255u});
    interlaced_rgb.grey.push_back(red ? 77 : 29);
  }
  cases.push_back(interlaced_rgb);
  return cases;
}

TEST(ImageIoTest, DecodesEveryPngLayout) {
  for (const PngCase& c : PngCases()) {
    GreyImage image;
    std::string error;
    // The ASSERT ends the test at the first layout that fails to decode, as there would be no
    // frame to compare. The EXPECT lines below carry on to later cases, so the name is in each
    // message.
    ASSERT_TRUE(Decode(MakePng(c.layout, c.samples), &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, c.layout.width) << c.name;
    EXPECT_EQ(image.height, c.layout.height) << c.name;
    EXPECT_EQ(image.pixels, c.grey) << c.name;
  }
}

// The same writer, read through the colour overload. Grey files must come back with three equal
// channels, and colour ones with their channels in R, G, B order and no luma weighting.
TEST(ImageIoTest, DecodesEveryPngLayoutInColour) {
  struct Case {
    const char* name;
    PngLayout layout;
    std::vector<unsigned> samples;
    std::vector<unsigned char> rgb;
  };
  // Alpha composites each channel over white: (v a + 255 (255 - a) + 127) / 255,
  // so black at alpha 128 gives 127, 200 gives 227 and 100 gives 177.
  const Case cases[] = {
      {"grey 8", {3, 2, 8, 0}, {0, 17, 255, 128, 1, 254}, Triple({0, 17, 255, 128, 1, 254})},
      {"grey 16", {3, 1, 16, 0}, {0, 65535, 257 * 100}, Triple({0, 255, 100})},
      {"grey 2", {3, 1, 2, 0}, {0, 3, 1}, Triple({0, 255, 85})},
      {"rgb 8", {4, 1, 8, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 30},
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 200, 30}},
      {"rgb 16", {2, 1, 16, 2}, {65535, 0, 0, 257 * 10, 257 * 200, 257 * 30},
       {255, 0, 0, 10, 200, 30}},
      {"rgba 8",
       {4, 1, 8, 6},
       {0, 0, 0, 0, 0, 0, 0, 255, 200, 100, 0, 128, 255, 0, 0, 255},
       {255, 255, 255, 0, 0, 0, 227, 177, 127, 255, 0, 0}},
      {"grey alpha 8", {3, 1, 8, 4}, {100, 255, 0, 0, 0, 128}, Triple({100, 255, 127})},
      {"palette with transparency",
       {4, 1, 8, 3, false, "\xFF\0\0\0\0\xFF\0\0\0"s, "\xFF\xFF\0"s},
       {0, 1, 2, 0},
       {255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0}},
      {"rgb 8 interlaced 3x3",
       {3, 3, 8, 2, true},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
        25, 26, 27},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
        25, 26, 27}},
  };
  // The interlaced case numbers its 27 samples from 1 to 27, so a swapped channel or a misplaced
  // pixel shows up as a wrong number.
  for (const Case& c : cases) {
    RgbImage image;
    std::string error;
    ASSERT_TRUE(Decode(MakePng(c.layout, c.samples), &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, c.layout.width) << c.name;
    EXPECT_EQ(image.height, c.layout.height) << c.name;
    EXPECT_EQ(image.pixels, c.rgb) << c.name;
  }
}

TEST(ImageIoTest, RefusesEveryTruncationOfAPng) {
  // Entry 4 is the 8-bit RGB case. The index depends on the order of the list in PngCases, as does
  // entry 0 in the corruption test, so new cases belong at the end.
  const PngCase c = PngCases()[4];
  const Bytes png = MakePng(c.layout, c.samples);
  // Stops one byte short of the whole file, so the cuts include those that only damage the closing
  // IEND chunk: complete pixel data is not enough for the reader to accept a file.
  for (size_t size = 1; size < png.size(); ++size) {
    GreyImage image;
    std::string error;
    const Bytes cut(png.begin(), png.begin() + size);
    EXPECT_FALSE(Decode(cut, &image, &error)) << "first " << size << " bytes";
    EXPECT_FALSE(error.empty()) << "first " << size << " bytes";
    EXPECT_TRUE(image.pixels.empty() && image.width == 0 && image.height == 0)
        << "first " << size << " bytes";
    RgbImage colour;
    // Cleared because the grey decode has just filled it; otherwise a colour decode that failed
    // without a reason would pass on the old text.
    error.clear();
    EXPECT_FALSE(Decode(cut, &colour, &error)) << "colour, first " << size << " bytes";
    EXPECT_FALSE(error.empty()) << "colour, first " << size << " bytes";
    EXPECT_TRUE(colour.pixels.empty() && colour.width == 0 && colour.height == 0)
        << "colour, first " << size << " bytes";
  }
}

// Damages a good file in place or builds a bad one from the helpers, then expects the same from
// each case: failure, a reason and no pixels. Only cases marked may_decode have another way to
// pass.
TEST(ImageIoTest, RefusesCorruptPngs) {
  const PngCase grey = PngCases()[0];
  const Bytes good = MakePng(grey.layout, grey.samples);

  struct Case {
    const char* name;
    Bytes bytes;
    bool may_decode = false;  // libpng's choice: fail, or decode the whole frame
  };
  std::vector<Case> cases;
  Bytes flipped = good;
  // Counting from the end, IEND takes 12 bytes and the IDAT checksum 4, so this is the fourth byte
  // from the end of the compressed data.
  flipped[good.size() - 20] ^= 0x40;  // inside IDAT: the CRC no longer matches
  cases.push_back({"flipped IDAT byte", flipped});
  Bytes bad_ihdr_crc = good;
  // The signature (8), the length (4), the type (4) and the header payload (13) come to 29, so
  // this index is the first byte of the IHDR checksum.
  bad_ihdr_crc[29] ^= 0x01;
  cases.push_back({"IHDR CRC", bad_ihdr_crc});
  // Headers that promise more than the data holds, or nonsense.
  const std::string few_rows = Deflate(std::string(12, '\0'));
  // The 12 zero bytes in few_rows are three complete rows of a 3-pixel 8-bit grey image, each one
  // a filter byte and three pixels. The sizes claimed here need far more than that.
  cases.push_back({"huge size", AssemblePng({100000, 100000, 8, 0}, few_rows)});
  cases.push_back({"wide and flat", AssemblePng({1 << 30, 1, 8, 0}, few_rows)});
  cases.push_back({"rows missing", AssemblePng({3, 100, 8, 0}, few_rows)});
  cases.push_back({"zero width", AssemblePng({0, 5, 8, 0}, few_rows)});
  // PNG has no depth of 3, and allows RGB only at 8 or 16 bits, so both headers are invalid
  // although their checksums match.
  cases.push_back({"bit depth 3", AssemblePng({3, 1, 3, 0}, few_rows)});
  cases.push_back({"RGB at 4 bits", AssemblePng({3, 1, 4, 2}, few_rows)});
  {
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string ihdr;
    PutBig32(&ihdr, 4);
    PutBig32(&ihdr, 4);
    // Depth 8, grey, and three zero method bytes complete the 13-byte header. The s suffix is
    // needed, as the plain literal would end after the first byte.
    ihdr += "\x08\0\0\0\0"s;
    png += Chunk("IHDR", ihdr) + Chunk("IDAT", "this is not deflate data") + Chunk("IEND", "");
    cases.push_back({"IDAT not deflate", ToBytes(png)});
    std::string no_idat = "\x89PNG\r\n\x1A\n" + Chunk("IHDR", ihdr) + Chunk("IEND", "");
    cases.push_back({"no IDAT", ToBytes(no_idat)});
  }
  {
    // Palette indices beyond the palette.
    cases.push_back({"palette index out of range",
                     MakePng({2, 1, 8, 3, false, "\0\0\0"s, ""}, {0, 200}), true});
  }
  {
    Bytes noise = ToBytes("\x89PNG\r\n\x1A\n");
    // A fixed start value makes the noise the same on each run, so a failure can be repeated.
    // Unsigned arithmetic wraps without undefined behaviour, and the top byte is used because the
    // low bits of such a generator have short periods.
    uint32_t state = 12345;
    for (int i = 0; i < 500; ++i) {
      state = state * 1103515245u + 12345u;
      noise.push_back(static_cast<unsigned char>(state >> 24));
    }
    cases.push_back({"noise after the signature", noise});
  }
  for (const Case& c : cases) {
    GreyImage image;
    std::string error;
    const bool ok = Decode(c.bytes, &image, &error);
    // When decoding is allowed, it must deliver the whole 2 x 1 frame. If the same case is refused
    // instead, it falls through to the checks for all other cases.
    if (ok && c.may_decode) {
      EXPECT_EQ(image.pixels.size(), 2u) << c.name;
      continue;
    }
    EXPECT_FALSE(ok) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(image.pixels.empty()) << c.name;
  }
}

// ---------------------------------------------------------------------------
// JPEG, written by libjpeg's compressor.

Bytes MakeJpeg(int width, int height, int components, const std::vector<unsigned char>& pixels,
               bool progressive) {
  // Quality is fixed at 100 here, since the tolerances of the JPEG tests count on very small
  // losses.
  return vistrel_test::JpegBytes(width, height, components, pixels, 100, progressive);
}

// 8 x 8 blocks of one colour each, so that quality 100 keeps them nearly
// exact.
struct BlockFrame {
  // Size in pixels and interleaved samples, laid out as MakeJpeg takes them.
  int width, height, components;
  std::vector<unsigned char> pixels;
};

// Fills the blocks with the colours in reading order, starting again when they run out. The list
// must not be empty, and each colour needs at least as many components as the first, which sets
// the count for the frame.
BlockFrame Blocks(const std::vector<std::vector<unsigned char>>& colours, int blocks_x,
                  int blocks_y) {
  const int components = static_cast<int>(colours[0].size());
  BlockFrame f{8 * blocks_x, 8 * blocks_y, components, {}};
  f.pixels.resize(static_cast<size_t>(f.width) * f.height * components);
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      // The block number is counted across, then down. With 5 blocks per row and 4 colours, the
      // first block of the second row is number 5 and takes colour 1.
      const auto& colour = colours[((y / 8) * blocks_x + x / 8) % colours.size()];
      for (int c = 0; c < components; ++c) {
        f.pixels[(static_cast<size_t>(y) * f.width + x) * components + c] = colour[c];
      }
    }
  }
  return f;
}

// Decodes to grey and compares each pixel with the luma of its block, for one and three components
// and for both sequential and progressive files.
TEST(ImageIoTest, DecodesJpegsToLuma) {
  struct Case {
    const char* name;
    std::vector<std::vector<unsigned char>> colours;
    std::vector<int> luma;  // per colour
    bool progressive;
  };
  // libjpeg's own colour conversion uses 0.299 / 0.587 / 0.114, which lands
  // within 1 of the tool's weights; quality 100 adds at most a step or two.
  const Case cases[] = {
      {"grey baseline", {{0}, {40}, {128}, {255}}, {0, 40, 128, 255}, false},
      {"grey progressive", {{255}, {3}, {200}}, {255, 3, 200}, true},
      {"colour baseline",
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 200, 30}, {255, 255, 255}},
       {77, 149, 29, 124, 255},
       false},
      {"colour progressive", {{0, 0, 0}, {10, 200, 30}}, {0, 124}, true},
  };
  for (const Case& c : cases) {
    // Makes a frame of 40 x 24 pixels.
    const BlockFrame frame = Blocks(c.colours, 5, 3);
    GreyImage image;
    std::string error;
    ASSERT_TRUE(Decode(MakeJpeg(frame.width, frame.height, frame.components, frame.pixels,
                                c.progressive),
                       &image, &error))
        << c.name << ": " << error;
    ASSERT_EQ(image.width, frame.width) << c.name;
    ASSERT_EQ(image.height, frame.height) << c.name;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        // Repeats the block formula of Blocks, so the 5 must stay equal to the blocks_x passed
        // above, and luma must list its values in the same order and number as colours.
        const int expected = c.luma[((y / 8) * 5 + x / 8) % c.luma.size()];
        ASSERT_NEAR(image.pixels[static_cast<size_t>(y) * frame.width + x], expected, 3)
            << c.name << " at " << x << "," << y;
      }
    }
  }
}

// Compares sample by sample in colour. A one-component file must still yield three samples per
// pixel, with grey 40 read as 40, 40, 40.
TEST(ImageIoTest, DecodesJpegsInColour) {
  struct Case {
    const char* name;
    std::vector<unsigned char> colour;  // one or three components
    std::vector<int> rgb;
    bool progressive;
  };
  // One colour per file: the compressor keeps chroma at half resolution,
  // which would blend neighbouring 8 x 8 blocks of different colours.
  const Case cases[] = {
      {"red", {255, 0, 0}, {255, 0, 0}, false},
      {"green", {0, 255, 0}, {0, 255, 0}, false},
      {"blue, progressive", {0, 0, 255}, {0, 0, 255}, true},
      {"mixed", {10, 200, 30}, {10, 200, 30}, false},
      {"pink, progressive", {250, 20, 90}, {250, 20, 90}, true},
      {"grey", {40}, {40, 40, 40}, false},
      {"white grey", {255}, {255, 255, 255}, true},
  };
  for (const Case& c : cases) {
    const BlockFrame frame = Blocks({c.colour}, 3, 2);
    RgbImage image;
    std::string error;
    ASSERT_TRUE(Decode(MakeJpeg(frame.width, frame.height, frame.components, frame.pixels,
                                c.progressive),
                       &image, &error))
        << c.name << ": " << error;
    ASSERT_EQ(image.width, frame.width) << c.name;
    ASSERT_EQ(image.height, frame.height) << c.name;
    // Checked before the loop, which runs over whatever pixels came back and would otherwise pass
    // on an empty or short frame.
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(frame.width) * frame.height * 3) << c.name;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      // Quality 100 and the YCbCr round trip keep a few steps.
      ASSERT_NEAR(image.pixels[i], c.rgb[i % 3], 4) << c.name << " at sample " << i;
    }
  }
  // A CMYK file is refused in colour too.
  const std::vector<unsigned char> cmyk(16 * 8 * 4, 100);
  RgbImage image;
  std::string error;
  EXPECT_FALSE(Decode(MakeJpeg(16, 8, 4, cmyk, false), &image, &error));
  EXPECT_NE(error.find("CMYK"), std::string::npos) << error;
  EXPECT_TRUE(image.pixels.empty());
}

// Covers three kinds of damage: files simply cut off, files cut but closed with an end marker, and
// files whose header or contents cannot be read as asked.
TEST(ImageIoTest, RefusesTruncatedAndCorruptJpegs) {
  const BlockFrame frame = Blocks({{10, 200, 30}, {250, 20, 90}, {0, 0, 0}}, 6, 4);
  for (bool progressive : {false, true}) {
    const Bytes jpeg =
        MakeJpeg(frame.width, frame.height, frame.components, frame.pixels, progressive);
    // Every cut that loses part of the entropy-coded data. The last two
    // bytes are the end marker, which libjpeg does without.
    for (size_t size = 1; size + 2 < jpeg.size(); ++size) {
      GreyImage image;
      std::string error;
      // The longest cut drops three bytes: the two of the end marker and the last one before it.
      const Bytes cut(jpeg.begin(), jpeg.begin() + size);
      EXPECT_FALSE(Decode(cut, &image, &error))
          << (progressive ? "progressive" : "baseline") << ", first " << size << " bytes";
      EXPECT_FALSE(error.empty()) << size;
      EXPECT_TRUE(image.pixels.empty()) << size;
    }
  }

  // The entropy-coded data of a sequential file cut short but the end
  // marker kept: libjpeg only warns, and fills the rest of the picture in.
  // Every such file is either refused or, where the cut took only padding,
  // read exactly as the whole. (A progressive file that ends after a whole
  // scan is a valid picture of less detail, which libjpeg does not warn of.)
  {
    const Bytes jpeg =
        MakeJpeg(frame.width, frame.height, frame.components, frame.pixels, false);
    GreyImage whole;
    std::string error;
    // The undamaged picture is the reference for cuts that still decode, so this must succeed
    // before the loop means anything.
    ASSERT_TRUE(Decode(jpeg, &whole, &error)) << error;
    int refused = 0;
    for (size_t size = 1; size + 2 < jpeg.size(); ++size) {
      Bytes cut(jpeg.begin(), jpeg.begin() + size);
      // FF D9 is the JPEG end marker. With it in place the file looks properly finished, and the
      // loss shows only in the data before it.
      cut.push_back(0xFF);
      cut.push_back(0xD9);
      GreyImage image;
      // Success is accepted only with pixels identical to the whole picture; a frame with invented
      // parts fails here.
      if (Decode(cut, &image, &error)) {
        EXPECT_EQ(image.pixels, whole.pixels) << "first " << size << " bytes";
      } else {
        EXPECT_FALSE(error.empty()) << size;
        EXPECT_TRUE(image.pixels.empty()) << size;
        ++refused;
      }
    }
    // Keeps the loop from passing on exact decodes alone: the number of refused cuts must exceed
    // half the file's length in bytes.
    EXPECT_GT(refused, static_cast<int>(jpeg.size()) / 2);
  }

  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;  // a part of the reason, or null
  };
  std::vector<Case> cases;
  // Starts with the bytes that mark a JPEG, so that the noise gets as far as the JPEG decoder
  // instead of being turned away as an unknown format.
  Bytes noise = {0xFF, 0xD8, 0xFF};
  uint32_t state = 99;
  for (int i = 0; i < 400; ++i) {
    state = state * 1103515245u + 12345u;
    noise.push_back(static_cast<unsigned char>(state >> 24));
  }
  cases.push_back({"noise after SOI", noise, nullptr});
  // A header that claims 8192 x 8192 pixels over the data of 16 x 8: the
  // decoder would invent almost all of the picture.
  Bytes huge = MakeJpeg(16, 8, 1, std::vector<unsigned char>(16 * 8, 120), false);
  // The case depends on the changed header, so the test stops if the size could not be set.
  ASSERT_TRUE(vistrel_test::SetJpegSize(&huge, 8192, 8192));
  // This text is how libjpeg words its warning about damaged data, so the case expects such a
  // warning to end in a refusal with its message passed on.
  cases.push_back({"8192 x 8192 claimed", huge, "Corrupt JPEG data"});
  const std::vector<unsigned char> cmyk(16 * 8 * 4, 100);
  cases.push_back({"CMYK", MakeJpeg(16, 8, 4, cmyk, false), "CMYK"});
  for (const Case& c : cases) {
    GreyImage image;
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, &image, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    if (c.reason != nullptr) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
  }
}

// ---------------------------------------------------------------------------
// PGM and PPM.

TEST(ImageIoTest, DecodesPgmAndPpm) {
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    std::vector<unsigned char> grey;
  };
  // Samples scale by 255 / maxval to the nearest step: 7 of 15 gives 119, 49 of 100 gives 124.95
  // and so 125, and 50 gives 127.5 and so 128. Two-byte samples are big-endian, and 0x8080 is 257
  // * 128, hence 128. In the binary form a sample of 200 with maxval 100 is clamped to 255.
  const Case cases[] = {
      {"P5 with comments", "P5\n# made by hand\n3 2 # size\n255\n\x00\x11\xFF\x80\x01\xFE"s,
       3, 2, {0, 17, 255, 128, 1, 254}},
      {"P5 maxval 15", "P5 3 1 15\n\x00\x07\x0F"s, 3, 1, {0, 119, 255}},
      {"P5 16-bit", "P5 3 1 65535\n\x00\x00\xFF\xFF\x80\x80"s, 3, 1, {0, 255, 128}},
      {"P5 sample above maxval clamps", "P5 2 1 100\n\x64\xC8"s, 2, 1, {255, 255}},
      {"P5 trailing bytes ignored", "P5 1 1 255\n\x2AP5 1 1 255\n\x00"s, 1, 1, {42}},
      {"P2 plain", "P2\n2 2\n255\n0 10\n200 255\n", 2, 2, {0, 10, 200, 255}},
      {"P2 last sample ends the file", "P2 2 1 255 7 8", 2, 1, {7, 8}},
      {"P2 maxval 1", "P2 3 1 1\n0 1 0\n", 3, 1, {0, 255, 0}},
      {"P2 maxval 100 rounds to nearest", "P2 4 1 100\n0 50 49 100\n", 4, 1, {0, 128, 125, 255}},
      {"P6", "P6 3 1 255\n\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF"s, 3, 1,
       {77, 149, 29}},
      {"P6 16-bit", "P6 1 1 65535\n\x0A\x0A\xC8\xC8\x1E\x1E"s, 1, 1, {124}},
      {"P3", "P3 2 1 255\n10 200 30  255 255 255\n", 2, 1, {124, 255}},
  };
  for (const Case& c : cases) {
    GreyImage image;
    std::string error;
    ASSERT_TRUE(Decode(ToBytes(c.bytes), &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.pixels, c.grey) << c.name;
  }
}

// The scaling rules are those of the grey test, applied to each channel alone: 5 of 15 becomes 85.
// P5 and P2 files yield three equal channels.
TEST(ImageIoTest, DecodesPgmAndPpmInColour) {
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
    std::vector<unsigned char> rgb;
  };
  const Case cases[] = {
      {"P5", "P5 3 1 255\n\x00\x11\xFF"s, 3, 1, Triple({0, 17, 255})},
      {"P2 maxval 100", "P2 2 1 100\n0 50\n", 2, 1, Triple({0, 128})},
      {"P6", "P6 3 1 255\n\xFF\x00\x00\x00\xFF\x00\x0A\xC8\x1E"s, 3, 1,
       {255, 0, 0, 0, 255, 0, 10, 200, 30}},
      {"P6 16-bit", "P6 1 1 65535\n\x0A\x0A\xC8\xC8\x1E\x1E"s, 1, 1, {10, 200, 30}},
      {"P6 maxval 15", "P6 1 1 15\n\x0F\x00\x05"s, 1, 1, {255, 0, 85}},
      {"P3", "P3 2 1 255\n10 200 30  1 2 3\n", 2, 1, {10, 200, 30, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    RgbImage image;
    std::string error;
    ASSERT_TRUE(Decode(ToBytes(c.bytes), &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
    EXPECT_EQ(image.pixels, c.rgb) << c.name;
  }
  // In order: a raster with 5 of its 6 bytes, a letter glued to the last number, another format's
  // signature, and no bytes at all. For the last one the vector is empty, so the data pointer may
  // be null with size 0.
  const std::string broken[] = {"P6 2 1 255\n\x00\x01\x02\x03\x04"s, "P3 1 1 255\n1 2 3x\n",
                                "GIF89a", ""};
  for (const std::string& bytes : broken) {
    RgbImage image;
    std::string error;
    EXPECT_FALSE(Decode(ToBytes(bytes), &image, &error)) << "'" << bytes << "'";
    EXPECT_FALSE(error.empty()) << "'" << bytes << "'";
    EXPECT_TRUE(image.pixels.empty() && image.width == 0) << "'" << bytes << "'";
  }
}

// Each case must be refused for its own cause, so the message is searched for a word that tells
// the causes apart.
TEST(ImageIoTest, RefusesBrokenPgmAndPpm) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // The huge case has no raster at all, yet must be reported as too large, so the size has to be
  // judged before the data is looked for. A plain-text sample above maxval is refused, unlike the
  // binary one that the decoding test expects to be clamped.
  const Case cases[] = {
      {"header cut", "P5 3", "header"},
      {"no maxval", "P5 3 2\n", "header"},
      {"letters for a size", "P5 a 2 255\n", "header"},
      {"no space before the raster", "P5 1 1 255\x00"s, "header"},
      {"maxval 0", "P5 1 1 0\n\x00", "maxval"},
      {"maxval too large", "P5 1 1 65536\n\x00\x00", "maxval"},
      {"zero width", "P5 0 4 255\n", "no pixels"},
      {"huge", "P5 100000 100000 255\n", "too large"},
      {"raster cut", "P5 3 2 255\n\x00\x01\x02\x03\x04"s, "truncated"},
      {"16-bit raster cut", "P5 2 1 65535\n\x00\x00\x01"s, "truncated"},
      {"P6 raster cut", "P6 2 1 255\n\x00\x01\x02\x03\x04"s, "truncated"},
      {"plain raster cut", "P2 2 2 255\n1 2 3", "truncated"},
      {"plain sample above maxval", "P2 2 1 100\n5 101\n", "maxval"},
      {"plain junk", "P2 2 1 255\n5 x5 \n", "corrupt"},
      {"plain glued junk", "P3 1 1 255\n1 2 3x\n", "corrupt"},
      {"not an image", "GIF89a....", "not a PNG"},
      {"bitmap", "P4 8 1\n\xFF", "not a PNG"},
      {"empty", "", "empty"},
  };
  for (const Case& c : cases) {
    GreyImage image;
    std::string error;
    EXPECT_FALSE(Decode(ToBytes(c.bytes), &image, &error)) << c.name;
    // An empty message fails this search as well, so it needs no check of its own.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": '" << error << "'";
    EXPECT_TRUE(image.pixels.empty()) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Files.

std::string TempPath(const std::string& name) { return ::testing::TempDir() + "/" + name; }

// Goes through the path-based reader, for a good file, a missing one and a directory.
TEST(ImageIoTest, ReadsAFileAndReportsMissingOnes) {
  const std::string path = TempPath("image_io_test_frame.pgm");
  {
    // The inner scope closes the stream, which flushes the bytes to disk before the file is read.
    // Binary mode keeps the newline in the header a single byte on platforms that translate it.
    std::ofstream out(path, std::ios::binary);
    out << "P5 2 2 255\n" << "\x05\x06\x07\x08"s;
  }
  GreyImage image;
  std::string error;
  ASSERT_TRUE(ReadGreyImage(path, &image, &error)) << error;
  EXPECT_EQ(image.pixels, (std::vector<unsigned char>{5, 6, 7, 8}));
  std::remove(path.c_str());

  // The image still holds the 2 x 2 frame from the read above, so the emptiness check below shows
  // that a failed read clears earlier contents.
  EXPECT_FALSE(ReadGreyImage(TempPath("no_such_image.png"), &image, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_TRUE(image.pixels.empty());
  // A directory must be refused too. Its wording is left open, because platforms differ on whether
  // opening one fails or only reading from it does.
  EXPECT_FALSE(ReadGreyImage(::testing::TempDir(), &image, &error));
  EXPECT_FALSE(error.empty());
}

// Round trip from grey through a colour PNG and back. The luma weights 77, 150 and 29 add up to
// 256, so a pixel with three equal channels returns to exactly its old value.
TEST(ImageIoTest, WrittenPngReadsBack) {
  GreyImage grey;
  grey.width = 37;
  grey.height = 5;
  for (int i = 0; i < grey.width * grey.height; ++i) {
    // The cast wraps the value modulo 256: i = 37, the first pixel of the second row, gives 259
    // and so 3.
    grey.pixels.push_back(static_cast<unsigned char>(i * 7));
  }
  RgbImage rgb = RgbFromGrey(grey);
  ASSERT_EQ(rgb.pixels.size(), grey.pixels.size() * 3);
  // One coloured pixel: pure blue reads back as its luma.
  rgb.pixels[0] = 0;
  rgb.pixels[1] = 0;
  rgb.pixels[2] = 255;
  const std::string path = TempPath("image_io_test_written.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, rgb, &error)) << error;
  GreyImage back;
  ASSERT_TRUE(ReadGreyImage(path, &back, &error)) << error;
  std::remove(path.c_str());
  std::vector<unsigned char> expected = grey.pixels;
  // The luma of pure blue: (29 * 255 + 128) >> 8 = 29. The other pixels were left grey and must be
  // unchanged.
  expected[0] = 29;
  EXPECT_EQ(back.width, grey.width);
  EXPECT_EQ(back.height, grey.height);
  EXPECT_EQ(back.pixels, expected);
}

// Colour in, colour out, with no luma step between, so each sample has to match exactly.
TEST(ImageIoTest, WrittenColourPngReadsBackExactly) {
  RgbImage rgb;
  rgb.width = 13;
  rgb.height = 6;
  for (int i = 0; i < rgb.width * rgb.height * 3; ++i) {
    // The frame has 234 samples and 53 is odd, so no value occurs twice, and swapped channels or
    // shifted rows cannot go unnoticed.
    rgb.pixels.push_back(static_cast<unsigned char>(i * 53 + 11));
  }
  const std::string path = TempPath("image_io_test_colour.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, rgb, &error)) << error;
  RgbImage back;
  ASSERT_TRUE(ReadRgbImage(path, &back, &error)) << error;
  std::remove(path.c_str());
  EXPECT_EQ(back.width, rgb.width);
  EXPECT_EQ(back.height, rgb.height);
  EXPECT_EQ(back.pixels, rgb.pixels);

  EXPECT_FALSE(ReadRgbImage(TempPath("no_such_image.png"), &back, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  // back was filled by the successful read, so this shows that a failed colour read resets the
  // frame and its width.
  EXPECT_TRUE(back.pixels.empty() && back.width == 0);
}

// Two failures of different kinds: a path that cannot be created, and an image whose pixel count
// does not fit its size.
TEST(ImageIoTest, WritePngReportsFailures) {
  RgbImage rgb;
  rgb.width = 2;
  rgb.height = 2;
  // 2 x 2 pixels of three channels need 12 samples, which makes this image valid and leaves the
  // path as the only reason to fail.
  rgb.pixels.assign(12, 200);
  std::string error;
  const std::string missing_dir = TempPath("no_such_dir/x.png");
  EXPECT_FALSE(WritePng(missing_dir, rgb, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  RgbImage inconsistent = rgb;
  // Still claims 2 x 2 pixels but has 5 samples in place of 12.
  inconsistent.pixels.resize(5);
  const std::string path = TempPath("image_io_test_inconsistent.png");
  EXPECT_FALSE(WritePng(path, inconsistent, &error));
  // The image must be checked before the output is opened, as a later check would leave an empty
  // or partial file behind.
  EXPECT_FALSE(std::ifstream(path).good()) << "nothing written for a bad image";
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
