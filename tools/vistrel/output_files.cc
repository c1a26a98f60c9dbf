/*
 * Puts output on disk or standard output and picks names for drawings. A write goes one of three
 * ways: to standard output, straight into something that is not a regular file, or into a
 * temporary file that is renamed over the target. The name picker remembers the run's inputs and
 * each name it hands out, so one instance has to serve a whole run.
 */
#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vistrel {
namespace tool {

namespace fs = std::filesystem;

namespace {

// Runs `write` on `file` and closes it; false with the reason when either
// fails.
bool WriteAndClose(std::FILE* file, const std::function<bool(std::FILE*, std::string*)>& write,
                   std::string* reason) {
  // The file is closed even after a failed write, whose reason is kept. A failed close counts too,
  // because buffered bytes may reach the disk only then.
  bool ok = write(file, reason);
  errno = 0;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    *reason = std::strerror(errno);
  }
  return ok;
}

// The permissions a file made by the tool gets: those of the file it
// replaces, or what the process's mask leaves of read and write for all.
mode_t NewFileMode(const fs::path& replaced, bool exists) {
  struct stat old;
  // The mask drops the file type and keeps the permission, set-ID and sticky bits.
  if (exists && ::stat(replaced.c_str(), &old) == 0) return old.st_mode & 07777;
  // The mask can be read only by setting it, so the next call puts the old one back. A mask of 022
  // gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool WriteFileSafely(const std::string& path,
                     const std::function<bool(std::FILE*, std::string*)>& write,
                     std::string* error) {
  std::string reason;
  if (IsStandardStream(path)) {
    errno = 0;
    bool ok = write(stdout, &reason);
    // An error from an earlier write shows only in ferror, since the last flush can still succeed.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      if (ok) reason = errno != 0 ? std::strerror(errno) : "write error";
      ok = false;
    }
    if (!ok) *error = "cannot write to standard output: " + reason;
    return ok;
  }
  std::error_code ec;
  fs::path target = path;
  // Through symbolic links to what they name (a dangling link is replaced).
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    // canonical fails on a dangling link; target then stays the link itself, and the rename
    // replaces it.
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status status = fs::status(target, ec);
  const bool exists = fs::exists(status);
  if (exists && fs::is_directory(status)) {
    *error = "is a directory";
    return false;
  }
  // Renaming onto a device or pipe would put a regular file in its place, so it is opened and
  // written directly.
  if (exists && !fs::is_regular_file(status)) {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (file == nullptr) {
      *error = std::string("cannot open: ") + std::strerror(errno);
      return false;
    }
    if (!WriteAndClose(file, write, &reason)) {
      *error = "cannot write: " + reason;
      return false;
    }
    return true;
  }

  // rename works only within one file system, so the temporary file shares the target's directory;
  // out/a.png is first written as out/.a.png.XXXXXX, with the X's filled in by mkstemp.
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temporary = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(&temporary[0]);
  if (fd < 0) {
    *error = std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, NewFileMode(target, exists));
  std::FILE* file = ::fdopen(fd, "wb");
  bool ok = file != nullptr;
  if (!ok) {
    reason = std::strerror(errno);
    ::close(fd);
  } else {
    ok = WriteAndClose(file, write, &reason);
  }
  // Only a completely written and closed file gets here, so a failure up to this point leaves the
  // old contents alone.
  if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    reason = std::string("cannot put it in place: ") + std::strerror(errno);
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    *error = "cannot write: " + reason;
  }
  return ok;
}

bool MakeDirectory(const std::string& dir, std::string* error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && fs::is_directory(dir, ec)) return true;
  *error = ec ? ec.message() : "not a directory";
  return false;
}

std::string DrawingName(const std::string& path) {
  if (IsStandardStream(path)) return "stdin";
  // Only the last extension goes: b.tar.gz gives b.tar. A path ending in a slash has no file name
  // and gives the fallback.
  const std::string stem = fs::path(path).stem().string();
  return stem.empty() ? "image" : stem;
}

DrawingNames::DrawingNames(const std::string& dir, const std::vector<std::string>& inputs)
    : dir_(dir) {
  // Inputs are stored in resolved form, so that ./a.png, a.png and a link to it compare equal.
  for (const std::string& input : inputs) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(input, ec);
    inputs_.insert(ec ? fs::absolute(input, ec).lexically_normal().string() : canonical.string());
  }
}

// Names given earlier compare as spelled, since Next builds them all from the same directory;
// inputs need the resolved path. weakly_canonical accepts a file that does not exist yet.
bool DrawingNames::Taken(const std::string& path) const {
  if (given_.count(path) != 0) return true;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  return inputs_.count(ec ? path : canonical.string()) != 0;
}

std::string DrawingNames::Next(const std::string& name) {
  std::string path = (fs::path(dir_) / (name + ".png")).string();
  // Inputs a/x.png and b/x.png drawn into out give out/x.png and out/x-2.png.
  for (int k = 2; Taken(path); ++k) {
    path = (fs::path(dir_) / (name + "-" + std::to_string(k) + ".png")).string();
  }
  given_.insert(path);
  return path;
}

}  // namespace tool
}  // namespace vistrel
