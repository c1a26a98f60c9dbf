// Where and how the tool writes its files: never over an input, never two
// outputs of one run to one name, and never losing what was at a path
// when a write fails.
#ifndef VISTREL_TOOLS_VISTREL_OUTPUT_FILES_H_
#define VISTREL_TOOLS_VISTREL_OUTPUT_FILES_H_

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vistrel {
namespace tool {

// "-", which names standard input where a command reads a file and standard
// output where it writes one.
inline bool IsStandardStream(const std::string& path) { return path == "-"; }

// Writes a file's contents through `write`, which returns false with a
// reason when it cannot. A regular file (or none) at `path`, also behind a
// symbolic link, is replaced only once the whole new file is written: the
// contents go to a temporary file beside it, which is renamed into place
// on success and removed on failure, so that what was there stays as it
// was. Anything else at `path` (a device such as /dev/stdout, a pipe) is
// written in place and never removed. "-" writes to standard output, which
// is flushed at the end, so that a full disk or a closed descriptor is a
// failure here.
bool WriteFileSafely(const std::string& path,
                     const std::function<bool(std::FILE*, std::string*)>& write,
                     std::string* error);

// Creates the directory (and those above it) where it does not exist yet;
// false with the reason when it cannot or the path is something else.
bool MakeDirectory(const std::string& dir, std::string* error);

// The name a drawing of the image at `path` is given: the file's name
// without its extension, "stdin" for "-", or "image".
std::string DrawingName(const std::string& path);

// Names for the drawings of one run in one directory: NAME.png, or where
// that is taken by an earlier drawing of the run or is one of the run's
// input files, NAME-2.png, NAME-3.png and so on.
class DrawingNames {
 public:
  DrawingNames(const std::string& dir, const std::vector<std::string>& inputs);
  // The path for the drawing called `name` (without .png).
  std::string Next(const std::string& name);

 private:
  bool Taken(const std::string& path) const;

  std::string dir_;
  std::set<std::string> inputs_;  // the inputs' canonical paths
  std::set<std::string> given_;
};

}  // namespace tool
}  // namespace vistrel

#endif  // VISTREL_TOOLS_VISTREL_OUTPUT_FILES_H_
