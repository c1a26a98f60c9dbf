/*
 * Presents still images and a .y4m video as the same kind of frame sequence. OpenFrames picks the
 * source from the paths, or from the first byte of standard input, and the caller then calls Next
 * until it returns false. An empty error at that point means the end of the frames, and a
 * non-empty one a failure.
 */
#include "frame_source.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ios>
#include <iostream>

#include "output_files.h"

namespace vistrel {
namespace tool {

bool IsVideoPath(const std::string& path) {
  // The extension is compared in lower case, so "clip.Y4M" counts as video.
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

// Standard input is read through std::cin, which shares the C library's
// buffer of stdin (the streams are synchronised unless a program says
// otherwise), so that a byte looked at with getc and put back is read again.
VideoFileFrames::VideoFileFrames(const std::string& path)
    : path_(path),
      reader_(IsStandardStream(path) ? static_cast<std::istream*>(&std::cin) : &in_) {}

bool VideoFileFrames::Open(std::string* error) {
  if (IsStandardStream(path_)) return reader_.ReadHeader(error);
  std::error_code failure;
  // Checked first because on some systems a directory opens as a stream and fails only when read.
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
    // An end before the first frame becomes an error, so an empty video is not taken for a normal
    // finish.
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
  if (paths.size() == 1 && IsStandardStream(paths[0])) {
    const int first = std::getc(stdin);
    // The byte must go back, or the reader chosen below would miss the start of its data.
    if (first != EOF) std::ungetc(first, stdin);
    // A Y4M stream begins with "YUV4MPEG2"; anything else, including empty input, is handled as an
    // image.
    video = first == 'Y';
  }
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
