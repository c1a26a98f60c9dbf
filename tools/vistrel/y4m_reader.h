// YUV4MPEG2 (.y4m) video for the vistrel tool: the luma plane of every
// frame, read one frame at a time.
//
// The stream starts with the line "YUV4MPEG2" followed by space-separated
// parameters, each a letter and a value: W (width) and H (height) are
// required, C names the chroma layout (420jpeg when absent), F, I, A and X
// are accepted and ignored. Every frame is the line "FRAME" (with optional
// parameters) followed by the Y plane and, depending on C, the chroma
// planes, which are skipped. Only 8-bit layouts are read: 420, 420jpeg,
// 420mpeg2, 420paldv, 411, 422, 444, 444alpha and mono.
#ifndef VISTREL_TOOLS_VISTREL_Y4M_READER_H_
#define VISTREL_TOOLS_VISTREL_Y4M_READER_H_

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace vistrel {
namespace tool {

class Y4mReader {
 public:
  // Reads from in, which must outlive the reader.
  explicit Y4mReader(std::istream* in) : in_(in) {}

  // Reads and checks the stream header. On failure returns false with a
  // reason; the reader then reads nothing more. Call it once.
  bool ReadHeader(std::string* error);

  // Reads the next frame's luma plane into *luma (width() x height()
  // bytes, rows without padding). Returns false at the end of the stream
  // with *error empty, or on a malformed or truncated frame with a reason;
  // after either every further call returns false the same way.
  bool ReadFrame(std::vector<unsigned char>* luma, std::string* error);

  int width() const { return width_; }
  int height() const { return height_; }
  // The C tag as given, or "420jpeg" when the header has none.
  const std::string& colorspace() const { return colorspace_; }
  // Bytes of the chroma (and alpha) planes that follow each Y plane.
  std::size_t chroma_bytes() const { return chroma_bytes_; }
  // Frames read so far.
  int frames_read() const { return frames_read_; }

 private:
  // Reads one line without its '\n' into *line, at most max_length bytes.
  // Returns false at the end of the stream before any byte (*too_long
  // false) or when the line is longer (*too_long true).
  bool ReadLine(std::size_t max_length, std::string* line, bool* too_long, bool* at_end);

  enum class State { kNoHeader, kReading, kEnded, kFailed };

  std::istream* in_;
  State state_ = State::kNoHeader;
  int width_ = 0;
  int height_ = 0;
  std::string colorspace_;
  std::size_t chroma_bytes_ = 0;
  int frames_read_ = 0;
};

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_Y4M_READER_H_
