/*
 * Parses a YUV4MPEG2 stream from front to back, keeping the Y plane of each frame and skipping the
 * rest. ReadHeader must succeed first: it sets the frame size and the number of bytes to skip,
 * which ReadFrame then relies on. Both take their text lines from ReadLine and share a state that
 * moves from no header to reading, and from there to ended or failed, neither of which is left
 * again. No seeking is done, so standard input works as well as a file.
 */
#include "y4m_reader.h"

#include <algorithm>

#include "image_io.h"

namespace vistrel {
namespace tool {
namespace {

// Longer header or FRAME lines are taken as garbage.
constexpr std::size_t kMaxLineBytes = 4096;

// A decimal number from 1 to 2^30, nothing else.
bool ParseDimension(const std::string& text, int* value) {
  // At most ten digits keeps the sum below 10^10, far inside long long, so the loop cannot
  // overflow. Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > (1LL << 30)) return false;
  *value = static_cast<int>(v);
  return true;
}

// Division rounded up, for chroma planes of odd-sized frames: Ceil(5, 2) is 3.
std::size_t Ceil(std::size_t value, std::size_t divisor) { return (value + divisor - 1) / divisor; }

// The bytes of the planes after Y for an 8-bit layout, false for a layout
// that is not read.
bool ChromaBytes(const std::string& tag, std::size_t width, std::size_t height,
                 std::size_t* bytes) {
  // Halved in both directions, two planes: a 5x3 frame has 2 * 3 * 2 = 12 chroma bytes after its
  // 15 luma bytes.
  if (tag == "420" || tag == "420jpeg" || tag == "420mpeg2" || tag == "420paldv") {
    *bytes = 2 * Ceil(width, 2) * Ceil(height, 2);
  } else if (tag == "411") {
    *bytes = 2 * Ceil(width, 4) * height;
  } else if (tag == "422") {
    *bytes = 2 * Ceil(width, 2) * height;
  } else if (tag == "444") {
    *bytes = 2 * width * height;
  } else if (tag == "444alpha") {
    *bytes = 3 * width * height;
  } else if (tag == "mono") {
    *bytes = 0;
  } else {
    return false;
  }
  return true;
}

// Runs of spaces produce no empty words, which lets ReadHeader look at word[0] without a check.
std::vector<std::string> SplitOnSpaces(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

}  // namespace

bool Y4mReader::ReadLine(std::size_t max_length, std::string* line, bool* too_long,
                         bool* at_end) {
  // On failure *line keeps the bytes read so far; the callers use them to choose their message.
  line->clear();
  *too_long = false;
  *at_end = false;
  for (;;) {
    const int c = in_->get();
    if (c == std::char_traits<char>::eof()) {
      *at_end = true;
      return false;
    }
    // Tested before the length, so a line of exactly max_length bytes is still accepted when its
    // newline follows.
    if (c == '\n') return true;
    if (line->size() >= max_length) {
      *too_long = true;
      return false;
    }
    line->push_back(static_cast<char>(c));
  }
}

bool Y4mReader::ReadHeader(std::string* error) {
  if (state_ != State::kNoHeader) {
    *error = "the YUV4MPEG2 header was read already";
    return false;
  }
  // Failed until proven otherwise: every early return below leaves the reader unusable, and only
  // the last step changes the state to reading.
  state_ = State::kFailed;
  std::string line;
  bool too_long = false, at_end = false;
  if (!ReadLine(kMaxLineBytes, &line, &too_long, &at_end)) {
    if (at_end && line.empty()) {
      *error = in_->bad() ? "the file cannot be read" : "empty file";
    } else if (line.compare(0, 9, "YUV4MPEG2") != 0) {
      *error = "not a YUV4MPEG2 video";
    } else {
      *error = too_long ? "YUV4MPEG2 header line too long" : "YUV4MPEG2 header line not ended";
    }
    return false;
  }
  const std::vector<std::string> words = SplitOnSpaces(line);
  // The two tests catch different lines: " YUV4MPEG2" has the right first word but not the right
  // start, and "YUV4MPEG2X" the right start but not the right word.
  if (line.compare(0, 9, "YUV4MPEG2") != 0 || words.empty() || words[0] != "YUV4MPEG2") {
    *error = "not a YUV4MPEG2 video";
    return false;
  }
  // Checked before the parameters, since the carriage return would otherwise stick to the last one
  // and "H480\r" would be reported as a bad height.
  if (!line.empty() && line.back() == '\r') {
    *error = "the YUV4MPEG2 header line ends in a carriage return (CRLF): its lines must end "
             "in a line feed alone";
    return false;
  }
  // Zero stands for "not given"; ParseDimension never yields it, so the test after the loop can
  // rely on it.
  width_ = 0;
  height_ = 0;
  colorspace_ = "420jpeg";
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // For a word of one letter this is an empty string, which W and H refuse. A repeated parameter
    // overrides the earlier one.
    const std::string value = word.substr(1);
    switch (word[0]) {
      case 'W':
        if (!ParseDimension(value, &width_)) {
          *error = "bad width in the YUV4MPEG2 header: '" + word + "'";
          return false;
        }
        break;
      case 'H':
        if (!ParseDimension(value, &height_)) {
          *error = "bad height in the YUV4MPEG2 header: '" + word + "'";
          return false;
        }
        break;
      case 'C':
        colorspace_ = value;
        break;
      default:  // F (frame rate), I (interlacing), A (aspect), X (extension)
        break;
    }
  }
  if (width_ == 0 || height_ == 0) {
    *error = "the YUV4MPEG2 header has no width (W) or no height (H)";
    return false;
  }
  // Multiplied as long long because two sides of up to 2^30 overflow int; their product, at most
  // 2^60, fits.
  if (static_cast<long long>(width_) * height_ > kMaxImagePixels) {
    *error = "video frames too large (" + std::to_string(width_) + "x" + std::to_string(height_) +
             ")";
    return false;
  }
  if (!ChromaBytes(colorspace_, width_, height_, &chroma_bytes_)) {
    *error = "unsupported YUV4MPEG2 colour space C" + colorspace_ +
             " (8-bit 420, 411, 422, 444, 444alpha and mono are read)";
    return false;
  }
  state_ = State::kReading;
  return true;
}

bool Y4mReader::ReadFrame(std::vector<unsigned char>* luma, std::string* error) {
  error->clear();
  // A finished stream keeps returning false with an empty error, which is how callers tell the end
  // from a failure.
  if (state_ == State::kEnded) return false;
  if (state_ != State::kReading) {
    *error = state_ == State::kNoHeader ? "the YUV4MPEG2 header has not been read"
                                        : "the video cannot be read any further";
    return false;
  }
  std::string line;
  bool too_long = false, at_end = false;
  const std::string frame_name = "frame " + std::to_string(frames_read_);
  if (!ReadLine(kMaxLineBytes, &line, &too_long, &at_end)) {
    // The stream may end only here, between frames. Ending after even one byte of a FRAME line is
    // an error.
    if (at_end && line.empty()) {
      state_ = State::kEnded;
      return false;
    }
    state_ = State::kFailed;
    // Compares only as many bytes as were read, so a cut-off "FRA" counts as an unfinished FRAME
    // line and not as a wrong one.
    const std::size_t n = std::min<std::size_t>(line.size(), 5);
    if (line.compare(0, n, "FRAME", n) != 0 || (line.size() > 5 && line[5] != ' ')) {
      *error = frame_name + ": expected a FRAME line";
    } else {
      *error = frame_name + ": " +
               (too_long ? "FRAME line too long" : "the video ends inside a FRAME line");
    }
    return false;
  }
  // After the word there must be nothing or a space: "FRAME Ip" passes, "FRAMES" does not.
  if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
    state_ = State::kFailed;
    *error = frame_name + (line == "FRAME\r" ? ": the FRAME line ends in a carriage return (CRLF)"
                                             : ": expected a FRAME line");
    return false;
  }
  const std::size_t plane = static_cast<std::size_t>(width_) * height_;
  luma->resize(plane);
  in_->read(reinterpret_cast<char*>(luma->data()), static_cast<std::streamsize>(plane));
  std::size_t got = static_cast<std::size_t>(in_->gcount());
  // The chroma is skipped only after a full luma plane, and its bytes are counted so that a frame
  // cut off in the chroma is noticed as well.
  if (got == plane && chroma_bytes_ > 0) {
    in_->ignore(static_cast<std::streamsize>(chroma_bytes_));
    got += static_cast<std::size_t>(in_->gcount());
  }
  // A 4x4 frame in 420 needs 16 + 8 = 24 bytes; if the stream stops after 20, the message says "20
  // of 24 bytes". The luma is cleared although it was complete, so no part of a damaged frame gets
  // out.
  if (got != plane + chroma_bytes_) {
    state_ = State::kFailed;
    luma->clear();
    *error = frame_name + " is truncated: " + std::to_string(got) + " of " +
             std::to_string(plane + chroma_bytes_) + " bytes";
    return false;
  }
  // Counted only once the frame is complete, so error messages number frames from 0 and name the
  // one being read.
  ++frames_read_;
  return true;
}

}  // namespace tool
}  // namespace vistrel
