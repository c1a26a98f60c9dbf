// The frames of the tool's video commands (track, gyro), one at a time:
// a list of image files, or the luma planes of one YUV4MPEG2 (.y4m) video;
// "-" reads standard input.
#ifndef VISTREL_TOOLS_VISTREL_FRAME_SOURCE_H_
#define VISTREL_TOOLS_VISTREL_FRAME_SOURCE_H_

#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "image_io.h"
#include "y4m_reader.h"

namespace vistrel {
namespace tool {

// True for a path that names a video: its extension is .y4m, in any case.
bool IsVideoPath(const std::string& path);

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next frame into *frame. False at the end (*error empty) or on a
  // failure (*error says why); *name names the file the frame came from.
  virtual bool Next(GreyImage* frame, std::string* name, std::string* error) = 0;
};

// Every file of the list in turn, read by ReadGreyImage ("-" is one image
// on standard input).
class ImageFileFrames : public FrameSource {
 public:
  explicit ImageFileFrames(const std::vector<std::string>& paths) : paths_(paths) {}
  bool Next(GreyImage* frame, std::string* name, std::string* error) override;

 private:
  std::vector<std::string> paths_;
  std::size_t next_ = 0;
};

// The luma planes of a .y4m video, or of a YUV4MPEG2 stream on standard
// input for "-". A video without any frame is an error.
class VideoFileFrames : public FrameSource {
 public:
  explicit VideoFileFrames(const std::string& path);
  // Opens the file and reads its header; false with a reason on failure.
  bool Open(std::string* error);
  bool Next(GreyImage* frame, std::string* name, std::string* error) override;

 private:
  std::string path_;
  std::ifstream in_;
  Y4mReader reader_;
};

// The source for a command's FRAME operands: one .y4m video, or image
// files. "-" as the only operand is a YUV4MPEG2 stream when standard input
// starts with 'Y' (as "YUV4MPEG2" does and no image file does), else one
// image. Null with *usage_error set when a video is given with other
// operands (a usage error), or with *error set when the video cannot be
// opened (a failure).
std::unique_ptr<FrameSource> OpenFrames(const std::vector<std::string>& paths,
                                        std::string* usage_error, std::string* error);

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_FRAME_SOURCE_H_
