/*
 * Checks Y4mReader on streams built in memory: the header is read first, then frames one by one,
 * keeping the luma and skipping the chroma. ReadFrame returns false both at the end and on an
 * error, and the message tells them apart: empty at a proper end, filled on a failure. Video
 * builds well-formed streams, and the malformed ones are written out by hand or made by adding bad
 * bytes to a good one.
 */
#include "vistrel/y4m_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vistrel {
namespace tool {
namespace {

// A video of frames frames, each a luma plane of distinct bytes followed by
// chroma bytes 0xC5 (never a luma value here).
std::string Video(const std::string& header, int width, int height, size_t chroma, int frames,
                  const std::string& frame_line = "FRAME\n") {
  std::string video = header;
  for (int f = 0; f < frames; ++f) {
    video += frame_line;
    // Values stay within 0 to 190, below the chroma byte 0xC5 (197), so chroma read as luma is
    // noticed. Adding f makes frames differ: byte 0 is 0 in frame 0 and 1 in frame 1.
    for (int i = 0; i < width * height; ++i) video.push_back(static_cast<char>((i * 7 + f) % 191));
    video.append(chroma, static_cast<char>(0xC5));
  }
  return video;
}

TEST(Y4mReaderTest, ReadsTheLumaOfEveryLayout) {
  struct Case {
    const char* name;
    std::string header;
    int width, height;
    size_t chroma;  // bytes after each luma plane
    std::string frame_line;
  };
  // Subsampled sides round up. 5 x 3 in 4:2:0 has two chroma planes of 3 x 2, 12 bytes; width 6 in
  // 4:1:1 has 2 samples a row, so 2 * 2 * 4 = 16. 444alpha has three further planes of 24 bytes,
  // 72 in all. The 420mpeg2 header puts H before W, as the order of parameters is free.
  const Case cases[] = {
      {"no colour space (4:2:0)", "YUV4MPEG2 W6 H4 F30:1 Ip A1:1\n", 6, 4, 12, "FRAME\n"},
      {"420jpeg of odd size", "YUV4MPEG2 W5 H3 C420jpeg\n", 5, 3, 2 * 3 * 2, "FRAME\n"},
      {"420mpeg2", "YUV4MPEG2 H4 W6 C420mpeg2 XYSCSS=420MPEG2\n", 6, 4, 12, "FRAME\n"},
      {"420paldv", "YUV4MPEG2 W6 H4 C420paldv\n", 6, 4, 12, "FRAME\n"},
      {"420", "YUV4MPEG2 W6 H4 C420\n", 6, 4, 12, "FRAME\n"},
      {"411", "YUV4MPEG2 W6 H4 C411\n", 6, 4, 2 * 2 * 4, "FRAME\n"},
      {"422 of odd width", "YUV4MPEG2 W5 H4 C422\n", 5, 4, 2 * 3 * 4, "FRAME\n"},
      {"444", "YUV4MPEG2 W6 H4 C444\n", 6, 4, 48, "FRAME\n"},
      {"444alpha", "YUV4MPEG2 W6 H4 C444alpha\n", 6, 4, 72, "FRAME\n"},
      {"mono", "YUV4MPEG2 W6 H4 Cmono\n", 6, 4, 0, "FRAME\n"},
      {"frame parameters", "YUV4MPEG2 W6 H4 Cmono\n", 6, 4, 0, "FRAME Ixyz Xanything\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three frames, because a wrong chroma size shows only once the next FRAME line is looked for
    // in the wrong place.
    std::istringstream in(Video(c.header, c.width, c.height, c.chroma, 3, c.frame_line));
    Y4mReader reader(&in);
    std::string error;
    ASSERT_TRUE(reader.ReadHeader(&error)) << error;
    EXPECT_EQ(reader.width(), c.width);
    EXPECT_EQ(reader.height(), c.height);
    EXPECT_EQ(reader.chroma_bytes(), c.chroma);
    std::vector<unsigned char> luma;
    for (int f = 0; f < 3; ++f) {
      ASSERT_TRUE(reader.ReadFrame(&luma, &error)) << "frame " << f << ": " << error;
      ASSERT_EQ(luma.size(), static_cast<size_t>(c.width * c.height));
      for (int i = 0; i < c.width * c.height; ++i) {
        ASSERT_EQ(luma[i], (i * 7 + f) % 191) << "frame " << f << " byte " << i;
      }
    }
    // Asked twice, since reading on past the end must give the same answer and not turn into an
    // error.
    for (int again = 0; again < 2; ++again) {
      EXPECT_FALSE(reader.ReadFrame(&luma, &error));
      EXPECT_EQ(error, "") << "the end of the video is not an error";
    }
    // The two calls at the end must not be counted as frames.
    EXPECT_EQ(reader.frames_read(), 3);
  }
}

TEST(Y4mReaderTest, RejectsMalformedHeaders) {
  struct Case {
    const char* name;
    std::string stream;
    const char* reason;  // a part of the message
  };
  // Each reason is only a part of the message, so the wording around it may change. 100000 x
  // 100000 is 10^10 pixels, more than a 32-bit int holds, though each side alone would fit.
  const Case cases[] = {
      {"empty", "", "empty"},
      {"another format", "P5\n6 4\n255\n", "not a YUV4MPEG2"},
      {"magic glued to a parameter", "YUV4MPEG2W6 H4\nFRAME\n", "not a YUV4MPEG2"},
      {"no line end", "YUV4MPEG2 W6 H4", "not ended"},
      {"endless line", "YUV4MPEG2 W6 H4 X" + std::string(10000, 'a') + "\n", "too long"},
      {"no width", "YUV4MPEG2 H4\n", "no width"},
      {"no height", "YUV4MPEG2 W6\n", "no height"},
      {"zero width", "YUV4MPEG2 W0 H4\n", "width"},
      {"negative height", "YUV4MPEG2 W6 H-4\n", "height"},
      {"width with letters", "YUV4MPEG2 W6x H4\n", "width"},
      {"too large", "YUV4MPEG2 W100000 H100000\n", "too large"},
      {"10-bit", "YUV4MPEG2 W6 H4 C420p10\n", "colour space"},
      {"16-bit mono", "YUV4MPEG2 W6 H4 Cmono16\n", "colour space"},
      {"unknown colour space", "YUV4MPEG2 W6 H4 Crgb\n", "colour space"},
      {"CRLF line end", "YUV4MPEG2 W6 H4 Cmono\r\nFRAME\r\n", "carriage return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.stream);
    Y4mReader reader(&in);
    std::string error;
    EXPECT_FALSE(reader.ReadHeader(&error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << "message: " << error;
    std::vector<unsigned char> luma;
    // Cleared so that the message checked below has to come from ReadFrame and not from the failed
    // header.
    error.clear();
    EXPECT_FALSE(reader.ReadFrame(&luma, &error));
    EXPECT_NE(error, "") << "a frame was read after a bad header";
  }
}

TEST(Y4mReaderTest, RejectsMalformedFrames) {
  const std::string header = "YUV4MPEG2 W6 H4 C420jpeg\n";
  // One complete frame of 24 luma and 12 chroma bytes, so each case below breaks at the second
  // frame.
  const std::string good = Video(header, 6, 4, 12, 1);
  struct Case {
    const char* name;
    std::string stream;
    const char* reason;
  };
  // Messages count frames from 0, so the broken one is frame 1. In "chroma cut short" all 24 luma
  // bytes are there and a single chroma byte is missing (11 of 12), yet the frame must be refused.
  // A stream ending in "FRAME" with no line end is an error too, not the end of the video.
  const Case cases[] = {
      {"luma cut short", good + "FRAME\n" + std::string(10, 'a'), "frame 1 is truncated"},
      {"chroma cut short", good + "FRAME\n" + std::string(24 + 11, 'a'), "frame 1 is truncated"},
      {"no FRAME line", good + std::string(36, 'a'), "frame 1: expected a FRAME"},
      {"FRAME glued to garbage", good + "FRAMES\n" + std::string(36, 'a'), "expected a FRAME"},
      {"FRAME line not ended", good + "FRAME", "ends inside a FRAME line"},
      {"endless FRAME line", good + "FRAME " + std::string(10000, 'x'), "too long"},
      {"CRLF after FRAME", good + "FRAME\r\n" + std::string(36, 'a'), "carriage return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.stream);
    Y4mReader reader(&in);
    std::string error;
    ASSERT_TRUE(reader.ReadHeader(&error)) << error;
    std::vector<unsigned char> luma;
    // The good frame must be delivered first; damage further on may not spoil it.
    ASSERT_TRUE(reader.ReadFrame(&luma, &error)) << error;
    EXPECT_FALSE(reader.ReadFrame(&luma, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << "message: " << error;
    // Nothing more after a failure, even where bytes follow.
    error.clear();
    EXPECT_FALSE(reader.ReadFrame(&luma, &error));
    // Only the frame that was delivered counts, not the failed attempts.
    EXPECT_EQ(reader.frames_read(), 1);
  }
}

}  // namespace
}  // namespace tool
}  // namespace vistrel
