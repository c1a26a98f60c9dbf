#include "frame_source.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ios>

namespace vistrel {
namespace tool {

bool IsVideoPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".y4m";
}

bool ImageFileFrames::Next(GreyImage* frame, std::string* name, std::string* error) {
  error->clear();
  if (next_ >= paths_.size()) return false;
  *name = paths_[next_++];
  return ReadGreyImage(*name, frame, error);
}

bool VideoFileFrames::Open(std::string* error) {
  std::error_code failure;
  if (std::filesystem::is_directory(path_, failure)) {
    *error = "is a directory, not a video file";
    return false;
  }
  in_.open(path_, std::ios::binary);
  if (!in_) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  return reader_.ReadHeader(error);
}

bool VideoFileFrames::Next(GreyImage* frame, std::string* name, std::string* error) {
  *name = path_;
  if (!reader_.ReadFrame(&frame->pixels, error)) {
    if (error->empty() && reader_.frames_read() == 0) *error = "the video has no frames";
    return false;
  }
  frame->width = reader_.width();
  frame->height = reader_.height();
  return true;
}

std::unique_ptr<FrameSource> OpenFrames(const std::vector<std::string>& paths,
                                        std::string* usage_error, std::string* error) {
  usage_error->clear();
  error->clear();
  bool video = false;
  for (const std::string& path : paths) video = video || IsVideoPath(path);
  if (!video) return std::make_unique<ImageFileFrames>(paths);
  if (paths.size() != 1) {
    *usage_error = "a .y4m video must be the only FRAME";
    return nullptr;
  }
  auto file = std::make_unique<VideoFileFrames>(paths[0]);
  if (!file->Open(error)) return nullptr;
  return file;
}

}  // namespace tool
}  // namespace vistrel
