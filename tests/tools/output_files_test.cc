/*
 * Checks WriteFileSafely, which hands an open FILE to a callback and must leave either the
 * complete new content or what was there before, and DrawingNames, which picks output names that
 * do not overwrite inputs. The callbacks come from Writes, which succeeds, and FailsAfter, which
 * writes some bytes and then reports an error. The tests look at the real file system afterwards:
 * contents, directory listing, permissions and file types.
 */
#include "vistrel/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vistrel {
namespace tool {
namespace {

namespace fs = std::filesystem;

// A fresh directory of its own for each test.
class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests run side by side do not touch each other's files.
    dir_ = fs::path(::testing::TempDir()) /
           ("output_files_" + std::string(
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left; Listing compares the whole directory,
    // so one stray file would fail a test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A file that cannot be opened reads as an empty string.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Put(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next step.
    std::ofstream(path, std::ios::binary) << text;
  }
  // The names in the directory.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified; sorting makes the comparison stable.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

std::function<bool(std::FILE*, std::string*)> Writes(const std::string& text) {
  // Captures the text by value, so the callback does not depend on the caller's string. A short
  // write returns false without giving a reason.
  return [text](std::FILE* file, std::string*) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  };
}

// Writes part of the text, then fails as a full disk would.
std::function<bool(std::FILE*, std::string*)> FailsAfter(const std::string& text) {
  return [text](std::FILE* file, std::string* reason) {
    // Some output is produced before the failure, so the test can tell whether a partial file
    // replaces the old one.
    std::fwrite(text.data(), 1, text.size(), file);
    *reason = "the disk is full";
    return false;
  };
}

TEST_F(OutputFilesTest, WritesNewFilesAndReplacesOldOnesWhole) {
  std::string error;
  ASSERT_TRUE(WriteFileSafely(Path("a.bin"), Writes("first"), &error)) << error;
  EXPECT_EQ(Contents(Path("a.bin")), "first");
  ASSERT_TRUE(WriteFileSafely(Path("a.bin"), Writes("second"), &error)) << error;
  EXPECT_EQ(Contents(Path("a.bin")), "second");
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.bin"});  // no temporary file left
}

TEST_F(OutputFilesTest, AFailedWriteLeavesWhatWasThere) {
  Put(Path("earlier.png"), "an earlier drawing");
  ::chmod(Path("earlier.png").c_str(), 0640);
  std::string error;
  EXPECT_FALSE(WriteFileSafely(Path("earlier.png"), FailsAfter("half a drawing"), &error));
  // The callback's own reason must reach the caller's message.
  EXPECT_NE(error.find("the disk is full"), std::string::npos) << error;
  EXPECT_EQ(Contents(Path("earlier.png")), "an earlier drawing");
  EXPECT_FALSE(WriteFileSafely(Path("new.png"), FailsAfter("half"), &error));
  // Neither new.png nor a temporary file may remain after the two failures.
  EXPECT_EQ(Listing(), std::vector<std::string>{"earlier.png"});
  // A replacement keeps the replaced file's permissions.
  ASSERT_TRUE(WriteFileSafely(Path("earlier.png"), Writes("a new drawing"), &error)) << error;
  struct stat s;
  ASSERT_EQ(::stat(Path("earlier.png").c_str(), &s), 0);
  // The mask drops the file type bits of st_mode. 0640 was set before the failed write, so it has
  // to survive that as well as the replacement.
  EXPECT_EQ(s.st_mode & 0777, 0640u);
}

TEST_F(OutputFilesTest, WritesThroughLinksAndIntoDevicesWithoutRemovingThem) {
  Put(Path("target.nv21"), "old frame");
  fs::create_symlink(Path("target.nv21"), Path("link.nv21"));
  std::string error;
  // The write must land in the link's target; renaming a new file over the link would turn the
  // link into a regular file.
  ASSERT_TRUE(WriteFileSafely(Path("link.nv21"), Writes("new frame"), &error)) << error;
  EXPECT_TRUE(fs::is_symlink(Path("link.nv21")));
  EXPECT_EQ(Contents(Path("target.nv21")), "new frame");

  // A link to a full device: the write fails, the link and the device stay.
  fs::create_symlink("/dev/full", Path("full.png"));
  // Writes to /dev/full fail with "no space left". 70000 bytes are more than a usual stdio buffer
  // holds, so the error need not wait for the final flush.
  EXPECT_FALSE(WriteFileSafely(Path("full.png"), Writes(std::string(70000, 'x')), &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_symlink(Path("full.png")));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  // Succeeds, yet the device must still be a device afterwards, not a regular file put in its
  // place.
  ASSERT_TRUE(WriteFileSafely("/dev/null", Writes("gone"), &error)) << error;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A missing parent directory is an error and is not created.
  EXPECT_FALSE(WriteFileSafely(Path("no_such_dir/x.png"), Writes("x"), &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  EXPECT_FALSE(WriteFileSafely(dir_.string(), Writes("x"), &error));
  EXPECT_NE(error.find("directory"), std::string::npos) << error;
}

TEST_F(OutputFilesTest, DrawingNamesNeverMeetAnInputOrEachOther) {
  // The directory a must exist for the path a/../x.png below to resolve.
  fs::create_directories(dir_ / "a");
  fs::create_directories(dir_ / "b");
  Put(Path("x.png"), "input in the drawing directory");
  Put(Path("a/x.png"), "input");
  Put(Path("b/x.png"), "input");
  Put(Path("x-2.png"), "an earlier drawing");
  // The input in the drawing directory named another way, and inputs of the
  // same name elsewhere and of another extension.
  const std::vector<std::string> inputs = {Path("a/../x.png"), Path("a/x.png"), Path("b/x.png"),
                                           Path("x.jpg")};
  DrawingNames names(dir_.string(), inputs);
  // x.png is taken, as it is the input spelled a/../x.png. x-2.png exists but is no input, so it
  // may be reused.
  EXPECT_EQ(names.Next("x"), Path("x-2.png"));  // replaces the earlier drawing only
  // No file is written between these calls, so x-2.png is skipped only because names remembers
  // what it gave out.
  EXPECT_EQ(names.Next("x"), Path("x-3.png"));
  EXPECT_EQ(names.Next("x"), Path("x-4.png"));
  EXPECT_EQ(names.Next("y"), Path("y.png"));
  // The directory and the extension are dropped; a path with no file name falls back to "image".
  EXPECT_EQ(DrawingName("dir/ean13.png"), "ean13");
  EXPECT_EQ(DrawingName("dir/"), "image");
  EXPECT_EQ(DrawingName("-"), "stdin");  // standard input
  EXPECT_EQ(DrawingName("dir/-"), "-");  // a file of that name
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
