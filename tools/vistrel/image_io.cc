#include "image_io.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

// jpeglib.h needs <cstdio> before it.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "output_files.h"

namespace vistrel {
namespace tool {
namespace {

// Larger files are refused before they are read in full.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

// Limits each side to 2^30 first, so the product stays within 2^60 and cannot wrap in 64 bits. A
// zero side is refused too, which is why SizeReason has to tell the two cases apart. With
// kMaxImagePixels at 2^26, 8192x8192 is just accepted and 8193x8192 is not.
bool TooManyPixels(unsigned long long width, unsigned long long height) {
  return width == 0 || height == 0 || width > (1u << 30) || height > (1u << 30) ||
         width * height > static_cast<unsigned long long>(kMaxImagePixels);
}

std::string SizeReason(unsigned long long width, unsigned long long height) {
  if (width == 0 || height == 0) return "image has no pixels";
  return "image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")";
}

// What the decoders produce: 1 (grey) or 3 (RGB) bytes per pixel, as the
// caller asked in channels, rows without padding.
struct Raster {
  explicit Raster(int wanted) : channels(wanted) {}
  int channels;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

// Composites a grey value with alpha over white.
inline unsigned char OverWhite(unsigned value, unsigned alpha) {
  // The 127 rounds the division by 255 to nearest. Alpha 255 returns value unchanged and alpha 0
  // gives 255; value 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177. Both arguments must
  // be at most 255, or 255u - alpha wraps.
  return static_cast<unsigned char>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// ---------------------------------------------------------------------------
// PNG. libpng reports errors by calling the error function, which must not
// return; it jumps back to the setjmp of the stage that was running. The
// stages below hold no objects with destructors, so the jump skips nothing
// that needs cleaning up; the caller owns and frees everything.

struct PngMemorySource {
  const unsigned char* data;
  std::size_t size;
  std::size_t position;
};

struct PngErrorState {
  char message[256];
};

// Keeps the reason in the caller's state, cut to 255 characters, because the jump discards the
// frames in between. It lands at the latest setjmp made on png, which must belong to a function
// that has not returned.
void PngFail(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void PngIgnoreWarning(png_structp, png_const_charp) {}

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
  if (length > source->size - source->position) png_error(png, "PNG file is truncated");
  std::memcpy(out, source->data + source->position, length);
  source->position += length;
}

struct PngLayout {
  png_uint_32 width;
  png_uint_32 height;
  int channels;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA, 8 bits each
  std::size_t row_bytes;
};

// Reads the header and sets up the transformations to 8-bit grey, grey+alpha,
// RGB or RGBA rows.
bool PngReadHeader(png_structp png, png_infop info, PngLayout* layout, PngErrorState* state) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
  if (TooManyPixels(width, height)) {
    std::snprintf(state->message, sizeof state->message, "%s", SizeReason(width, height).c_str());
    return false;
  }
  png_set_expand(png);  // palette to RGB, 1/2/4-bit grey to 8 bits, tRNS to alpha
  // Rounds 16-bit samples to the nearest 8-bit value; png_set_strip_16 would just drop the low
  // byte.
  if (bit_depth == 16) png_set_scale_16(png);
  png_set_interlace_handling(png);
  // Applies the settings above to info; the channel count and row size read below describe the
  // converted rows only after this call. A palette file with transparency, for instance, reports 4
  // channels here.
  png_read_update_info(png, info);
  layout->width = width;
  layout->height = height;
  layout->channels = png_get_channels(png, info);
  layout->row_bytes = png_get_rowbytes(png, info);
  // DecodePng indexes the rows as width times channels bytes and switches on 1 to 4 channels, so a
  // layout that differs must stop here.
  if (png_get_bit_depth(png, info) != 8 || layout->channels < 1 || layout->channels > 4 ||
      layout->row_bytes != static_cast<std::size_t>(width) * layout->channels) {
    std::snprintf(state->message, sizeof state->message, "unsupported PNG layout");
    return false;
  }
  return true;
}

// Needs a successful PngReadHeader and one pointer per image row, each to row_bytes writable
// bytes. png_read_end also reads the chunks after the pixels, so a file cut off there fails too.
bool PngReadRows(png_structp png, png_infop info, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

// The vectors are sized between the two stages, outside their setjmp, so a jump never skips a
// destructor. libpng keeps the addresses of state and source, which therefore must live until png
// is destroyed.
bool DecodePng(const unsigned char* data, std::size_t size, Raster* image, std::string* error) {
  PngErrorState state{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngFail,
                                           PngIgnoreWarning);
  if (png == nullptr) {
    *error = "cannot initialise the PNG decoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = "cannot initialise the PNG decoder";
    return false;
  }
  PngMemorySource source{data, size, 0};
  png_set_read_fn(png, &source, PngReadFromMemory);

  PngLayout layout{};
  std::vector<unsigned char> decoded;
  std::vector<png_bytep> rows;
  bool ok = PngReadHeader(png, info, &layout, &state);
  if (ok) {
    decoded.resize(layout.row_bytes * layout.height);
    rows.resize(layout.height);
    for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = &decoded[y * layout.row_bytes];
    ok = PngReadRows(png, info, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    *error = state.message[0] != '\0' ? state.message : "corrupt PNG file";
    return false;
  }

  const std::size_t count = static_cast<std::size_t>(layout.width) * layout.height;
  image->width = static_cast<int>(layout.width);
  image->height = static_cast<int>(layout.height);
  image->pixels.resize(count * image->channels);
  const unsigned char* in = decoded.data();
  unsigned char* out = image->pixels.data();
  if (image->channels == 3) {
    switch (layout.channels) {
      case 1:
        for (std::size_t i = 0; i < count; ++i) {
          out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
        }
        break;
      case 2:
        for (std::size_t i = 0; i < count; ++i) {
          out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = OverWhite(in[2 * i], in[2 * i + 1]);
        }
        break;
      case 3:
        std::memcpy(out, in, count * 3);
        break;
      // Four channels, the only count left after PngReadHeader's check. Each colour channel is
      // composited on its own.
      default:
        for (std::size_t i = 0; i < count; ++i) {
          for (int c = 0; c < 3; ++c) out[3 * i + c] = OverWhite(in[4 * i + c], in[4 * i + 3]);
        }
        break;
    }
    return true;
  }
  switch (layout.channels) {
    case 1:
      std::memcpy(out, in, count);
      break;
    case 2:
      for (std::size_t i = 0; i < count; ++i) out[i] = OverWhite(in[2 * i], in[2 * i + 1]);
      break;
    case 3:
      for (std::size_t i = 0; i < count; ++i) {
        out[i] = LumaFromRgb(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
      }
      break;
    default:
      for (std::size_t i = 0; i < count; ++i) {
        // Takes the luma first and composites the single grey value, so a fully transparent pixel
        // becomes 255 whatever its colour.
        out[i] = OverWhite(LumaFromRgb(in[4 * i], in[4 * i + 1], in[4 * i + 2]), in[4 * i + 3]);
      }
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// JPEG. The error manager's exit jumps back to the stage that was running;
// as with PNG the stages hold nothing with a destructor.

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;  // the data ended before the image
  bool damaged;    // some other data was corrupt or missing
  char damage[JMSG_LENGTH_MAX];  // the first such warning
};

// libjpeg expects error_exit not to return. The text is formatted into the manager first, where it
// survives the jump.
void JpegFail(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings are not printed. The decoder goes on past missing or corrupt
// data by inventing pixels, so a file that warns of either (every warning
// but an unknown JFIF revision or Adobe transform) is refused afterwards.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF) {
    manager->truncated = true;
  } else if (code != JWRN_JFIF_MAJOR && code != JWRN_ADOBE_XFORM && !manager->damaged) {
    manager->damaged = true;
    (*cinfo->err->format_message)(cinfo, manager->damage);
  }
  cinfo->err->num_warnings++;
}

// Replaces the default handler, which would print to standard error.
void JpegSilent(j_common_ptr) {}

// Reads the header and starts decompression to one grey channel (the Y of a
// YCbCr file, the luma of an RGB one) or to three RGB channels.
bool JpegStart(jpeg_decompress_struct* cinfo, const unsigned char* data, std::size_t size,
               int channels, JpegErrorManager* manager) {
  // Overwrites the jump set in DecodeJpeg, so an error here returns to this stage and leaves the
  // cleanup to DecodeJpeg.
  if (setjmp(manager->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(cinfo, TRUE);
  // libjpeg does not convert these to grey or RGB, so they are refused with a clear reason before
  // it raises its own error.
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    std::snprintf(manager->message, sizeof manager->message, "CMYK JPEG is not supported");
    return false;
  }
  if (TooManyPixels(cinfo->image_width, cinfo->image_height)) {
    std::snprintf(manager->message, sizeof manager->message, "%s",
                  SizeReason(cinfo->image_width, cinfo->image_height).c_str());
    return false;
  }
  // Must be set after jpeg_read_header, which fills in a default, and before
  // jpeg_start_decompress, which uses it.
  cinfo->out_color_space = channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_components != channels) {
    std::snprintf(manager->message, sizeof manager->message, "unsupported JPEG layout");
    return false;
  }
  return true;
}

bool JpegReadRows(jpeg_decompress_struct* cinfo, unsigned char* pixels,
                  JpegErrorManager* manager) {
  if (setjmp(manager->jump)) return false;
  const std::size_t row_bytes =
      static_cast<std::size_t>(cinfo->output_width) * cinfo->output_components;
  // jpeg_read_scanlines advances output_scanline, which both places the next row and ends the
  // loop. jpeg_finish_decompress raises an error if rows are left unread.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + static_cast<std::size_t>(cinfo->output_scanline) * row_bytes;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool DecodeJpeg(const unsigned char* data, std::size_t size, Raster* image, std::string* error) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager manager;
  std::memset(&manager, 0, sizeof manager);
  cinfo.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = JpegFail;
  manager.base.emit_message = JpegMessage;
  manager.base.output_message = JpegSilent;
  if (setjmp(manager.jump)) {
    *error = manager.message;
    return false;
  }
  jpeg_create_decompress(&cinfo);

  bool ok = JpegStart(&cinfo, data, size, image->channels, &manager);
  if (ok) {
    image->width = static_cast<int>(cinfo.output_width);
    image->height = static_cast<int>(cinfo.output_height);
    image->pixels.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_height *
                         image->channels);
    ok = JpegReadRows(&cinfo, image->pixels.data(), &manager);
  }
  jpeg_destroy_decompress(&cinfo);
  if (ok && manager.truncated) {
    ok = false;
    std::snprintf(manager.message, sizeof manager.message, "JPEG file is truncated");
  } else if (ok && manager.damaged) {
    ok = false;
    std::snprintf(manager.message, sizeof manager.message, "%s", manager.damage);
  }
  if (!ok) {
    *image = Raster(image->channels);
    *error = manager.message[0] != '\0' ? manager.message : "corrupt JPEG file";
  }
  return ok;
}

// ---------------------------------------------------------------------------
// PGM and PPM, binary (P5, P6) and plain (P2, P3), maxval up to 65535.

class PnmParser {
 public:
  PnmParser(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  // Needs at least two bytes, which DecodeRaster has checked: data_[1] is the digit after the P.
  // The local channels is what the file holds, image->channels what the caller wants.
  bool Decode(Raster* image, std::string* error) {
    const char kind = static_cast<char>(data_[1]);
    const bool plain = kind == '2' || kind == '3';
    const int channels = (kind == '3' || kind == '6') ? 3 : 1;
    position_ = 2;
    unsigned long width = 0, height = 0, maxval = 0;
    if (!HeaderNumber(&width) || !HeaderNumber(&height) || !HeaderNumber(&maxval)) {
      *error = "corrupt PGM/PPM header";
      return false;
    }
    if (maxval == 0 || maxval > 65535) {
      *error = "PGM/PPM maxval out of range";
      return false;
    }
    if (TooManyPixels(width, height)) {
      *error = SizeReason(width, height);
      return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    const std::size_t samples = count * channels;
    // Refuse a raster too short for the header before allocating anything:
    // a binary sample takes one or two bytes, a plain one a digit and a
    // separator (the last may end the file).
    const std::size_t bytes_per_sample = maxval < 256 ? 1 : 2;
    if (!plain) {
      // Exactly one whitespace byte separates maxval from the raster.
      if (position_ >= size_ || !IsSpace(data_[position_])) {
        *error = "corrupt PGM/PPM header";
        return false;
      }
      // Just one is skipped, since the next byte may be a sample that happens to look like
      // whitespace.
      ++position_;
    }
    // Three plain samples need at least 5 bytes, as in "1 2 3"; in binary they need 3 bytes, or 6
    // with maxval above 255. Passing this check also keeps the binary reads below inside the data.
    const std::size_t needed = plain ? 2 * samples - 1 : bytes_per_sample * samples;
    if (size_ - position_ < needed) {
      *error = "PGM/PPM file is truncated";
      return false;
    }

    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels.resize(count * image->channels);
    const unsigned long half = maxval / 2;
    unsigned rgb[3] = {0, 0, 0};
    for (std::size_t i = 0; i < samples; ++i) {
      unsigned long value = 0;
      if (plain) {
        // Stopping at the end of the data means truncation, and stopping on another byte means a
        // bad character or number.
        if (!PlainNumber(&value)) {
          *error = position_ >= size_ ? "PGM/PPM file is truncated" : "corrupt PGM/PPM data";
          return false;
        }
        if (value > maxval) {
          *error = "PGM/PPM sample above maxval";
          return false;
        }
      } else {
        const unsigned char* in = data_ + position_ + i * bytes_per_sample;
        value = bytes_per_sample == 1 ? in[0] : (static_cast<unsigned long>(in[0]) << 8) | in[1];
        // A binary sample above maxval is clamped, where a plain one is refused; either way scaled
        // stays at or below 255.
        if (value > maxval) value = maxval;
      }
      // Adding half rounds to nearest: with maxval 1023, sample 512 gives (130560 + 511) / 1023 =
      // 128, where plain division would give 127.
      const unsigned scaled = static_cast<unsigned>((value * 255ul + half) / maxval);
      if (channels == image->channels) {
        image->pixels[i] = static_cast<unsigned char>(scaled);
      } else if (channels == 1) {
        unsigned char* out = &image->pixels[3 * i];
        out[0] = out[1] = out[2] = static_cast<unsigned char>(scaled);
      } else {
        rgb[i % 3] = scaled;
        // The third sample completes a colour: i = 5 writes pixel 1. The luma is taken from the
        // scaled samples.
        if (i % 3 == 2) image->pixels[i / 3] = LumaFromRgb(rgb[0], rgb[1], rgb[2]);
      }
    }
    return true;
  }

 private:
  static bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  // Skips whitespace and comments (from '#' to the end of the line).
  void SkipSpace() {
    // The line end after a comment is left for the next round, which skips it as whitespace. A
    // comment that reaches the end of the data simply ends the loop.
    while (position_ < size_) {
      if (data_[position_] == '#') {
        while (position_ < size_ && data_[position_] != '\n' && data_[position_] != '\r') {
          ++position_;
        }
      } else if (IsSpace(data_[position_])) {
        ++position_;
      } else {
        break;
      }
    }
  }

  bool Digits(unsigned long* value) {
    const std::size_t start = position_;
    unsigned long v = 0;
    while (position_ < size_ && data_[position_] >= '0' && data_[position_] <= '9') {
      v = v * 10 + (data_[position_] - '0');
      if (v > 0xFFFFFFFFul) return false;
      ++position_;
    }
    *value = v;
    return position_ > start;
  }

  // A header number must be followed by whitespace or a comment.
  bool HeaderNumber(unsigned long* value) {
    SkipSpace();
    if (!Digits(value)) return false;
    // The separator is checked but not consumed, so that Decode can skip a single byte after
    // maxval.
    return position_ < size_ && (IsSpace(data_[position_]) || data_[position_] == '#');
  }

  // A raster number of a plain file; the last one may end the file.
  bool PlainNumber(unsigned long* value) {
    SkipSpace();
    if (!Digits(value)) return false;
    return position_ == size_ || IsSpace(data_[position_]) || data_[position_] == '#';
  }

  const unsigned char* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// ---------------------------------------------------------------------------
// PNG writing.

bool PngWriteRows(png_structp png, png_infop info, const RgbImage* image, png_bytep* rows,
                  std::FILE* file) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width),
               static_cast<png_uint_32>(image->height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// ---------------------------------------------------------------------------
// Dispatch on the leading bytes, and files.

// Decodes into image, which says how many channels it wants.
bool DecodeRaster(const unsigned char* data, std::size_t size, Raster* image,
                  std::string* error) {
  static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size == 0) {
    *error = "empty file";
    return false;
  }
  bool ok = false;
  // The size is tested before the bytes in each case, so a short file falls through to the last
  // message instead of being read past its end.
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) {
    ok = DecodePng(data, size, image, error);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    ok = DecodeJpeg(data, size, image, error);
  } else if (size >= 2 && data[0] == 'P' &&
             (data[1] == '2' || data[1] == '3' || data[1] == '5' || data[1] == '6')) {
    ok = PnmParser(data, size).Decode(image, error);
  } else {
    *error = "not a PNG, JPEG, PGM or PPM file";
  }
  // A decoder may fail with pixels partly filled; this drops them and keeps the wanted channel
  // count.
  if (!ok) *image = Raster(image->channels);
  return ok;
}

// Reads the whole file, or standard input for "-", refusing it beyond
// kMaxFileBytes. What has been read is held in blocks until the end, so that
// memory stops at the cap however long a stream or device goes on (a vector
// grown by doubling would take twice the cap just before it).
bool ReadImageFile(const std::string& path, std::vector<unsigned char>* bytes,
                   std::string* error) {
  const bool standard_input = IsStandardStream(path);
  std::FILE* file = standard_input ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  const std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::vector<unsigned char>> blocks;
  std::size_t total = 0;
  bool ok = true;
  for (;;) {
    std::vector<unsigned char> block(kBlock);
    const std::size_t n = std::fread(block.data(), 1, block.size(), file);
    total += n;
    if (total > kMaxFileBytes) {
      *error = "file too large";
      ok = false;
      break;
    }
    block.resize(n);
    blocks.push_back(std::move(block));
    if (n < kBlock) {
      if (std::ferror(file)) {
        *error = std::string("cannot read: ") + std::strerror(errno);
        ok = false;
      }
      break;
    }
  }
  if (!standard_input) std::fclose(file);
  if (!ok) return false;
  if (blocks.size() == 1) {
    bytes->swap(blocks[0]);
    return true;
  }
  bytes->clear();
  bytes->reserve(total);
  for (std::vector<unsigned char>& block : blocks) {
    bytes->insert(bytes->end(), block.begin(), block.end());
    std::vector<unsigned char>().swap(block);
  }
  return true;
}

// A template because GreyImage and RgbImage share field names but no base. The pixels are moved,
// not copied, so raster is spent afterwards.
template <typename Image>
void TakeRaster(Raster* raster, Image* image) {
  image->width = raster->width;
  image->height = raster->height;
  image->pixels = std::move(raster->pixels);
}

}  // namespace

// The Raster's 1 asks the decoders for luma. The result is cleared first and filled only on
// success, so a failure cannot leave an earlier picture in it.
bool DecodeGreyImage(const unsigned char* data, std::size_t size, GreyImage* image,
                     std::string* error) {
  *image = GreyImage();
  Raster raster(1);
  if (!DecodeRaster(data, size, &raster, error)) return false;
  TakeRaster(&raster, image);
  return true;
}

bool DecodeRgbImage(const unsigned char* data, std::size_t size, RgbImage* image,
                    std::string* error) {
  *image = RgbImage();
  Raster raster(3);
  if (!DecodeRaster(data, size, &raster, error)) return false;
  TakeRaster(&raster, image);
  return true;
}

// Clears the image here as well, because a file that cannot be read returns before DecodeGreyImage
// runs.
bool ReadGreyImage(const std::string& path, GreyImage* image, std::string* error) {
  *image = GreyImage();
  std::vector<unsigned char> bytes;
  return ReadImageFile(path, &bytes, error) &&
         DecodeGreyImage(bytes.data(), bytes.size(), image, error);
}

bool ReadRgbImage(const std::string& path, RgbImage* image, std::string* error) {
  *image = RgbImage();
  std::vector<unsigned char> bytes;
  return ReadImageFile(path, &bytes, error) &&
         DecodeRgbImage(bytes.data(), bytes.size(), image, error);
}

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    *error = "no image to write";
    return false;
  }
  auto encode = [&image](std::FILE* file, std::string* reason) {
    PngErrorState state{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngFail,
                                              PngIgnoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    if (ok) {
      std::vector<png_bytep> rows(image.height);
      for (int y = 0; y < image.height; ++y) {
        rows[y] =
            const_cast<png_bytep>(&image.pixels[static_cast<std::size_t>(y) * image.width * 3]);
      }
      ok = PngWriteRows(png, info, &image, rows.data(), file);
    } else {
      std::snprintf(state.message, sizeof state.message, "cannot initialise the PNG encoder");
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) *reason = state.message;
    return ok;
  };
  std::string reason;
  if (!WriteFileSafely(path, encode, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

RgbImage RgbFromGrey(const GreyImage& grey) {
  RgbImage rgb;
  rgb.width = grey.width;
  rgb.height = grey.height;
  // Sized from the grey buffer rather than from width times height, so the loop stays within both
  // buffers.
  rgb.pixels.resize(grey.pixels.size() * 3);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
    rgb.pixels[3 * i] = rgb.pixels[3 * i + 1] = rgb.pixels[3 * i + 2] = grey.pixels[i];
  }
  return rgb;
}

}  // namespace tool
}  // namespace vistrel
