// Where the device's 32-bit words could change a result: sizes that wrap a
// 32-bit size_t, addresses that fit a Java int, and alignment sums that
// outgrow 32 bits. Every expectation holds on 64-bit hosts as well; on a
// 32-bit build these are the cases that a long, a size_t or a pointer in
// the wrong place would break.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "alignment/esm_models.h"
#include "alignment/nt_image.h"
#include "alignment/pixel_kernels.h"
#include "jni/handle_table.h"
#include "preview/preview_frame.h"

namespace vistrel {
namespace {

constexpr double kTwoTo31 = 2147483648.0;

// Frames whose pixel counts wrap a 32-bit size_t to a small value, and
// buffers as large as such a wrapped count (and 1.5 times it for NV21)
// would ask for. They must never pass for the frame: on a 32-bit build the
// size does not fit at all, on a 64-bit one the buffers are short.
TEST(WordSizeTest, FrameSizesBeyondTheAddressSpaceAreRejected) {
  struct Case {
    const char* name;
    int width, height;
  };
  const Case cases[] = {
      {"2^32 + 2^18 pixels", 65536, 65540},
      {"2^33 + 2^19 pixels", 131072, 65540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t pixels = static_cast<uint64_t>(c.width) * static_cast<uint64_t>(c.height);
    const bool fits = pixels <= std::numeric_limits<size_t>::max() / 2;
    EXPECT_EQ(static_cast<uint64_t>(preview::Nv21FrameSize(c.width, c.height)),
              fits ? pixels + pixels / 2 : 0);

    const size_t wrapped = static_cast<uint32_t>(pixels);
    ASSERT_LE(wrapped, size_t{1} << 20) << "the premise: buffers that can be allocated";
    std::vector<uint8_t> yuv(wrapped + wrapped / 2, 0);
    std::vector<uint8_t> half(wrapped + wrapped / 2, 0);
    std::vector<uint32_t> argb(wrapped, 0x12345678u);
    EXPECT_FALSE(preview::ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(),
                                                      argb.size(), c.width, c.height, 0));
    EXPECT_FALSE(preview::ConvertYuvToRotatedARGB8888(yuv.data(), yuv.size(), argb.data(),
                                                      argb.size(), c.width, c.height, 90));
    EXPECT_FALSE(preview::ConvertARGB8888ToYuv(argb.data(), argb.size(), yuv.data(), yuv.size(),
                                               c.width, c.height));
    EXPECT_FALSE(preview::DownsampleYuvFrameByHalf(yuv.data(), yuv.size(), half.data(),
                                                   half.size(), c.width / 2, c.height / 2));
    EXPECT_FALSE(preview::IsEmpty(yuv.data(), yuv.size(), c.width, c.height))
        << "only a part of the plane could be read";
    bool untouched = true;
    for (uint8_t v : yuv) untouched = untouched && v == 0;
    for (uint8_t v : half) untouched = untouched && v == 0;
    for (uint32_t v : argb) untouched = untouched && v == 0x12345678u;
    EXPECT_TRUE(untouched) << "a rejected call writes nothing";
  }
  // Past 2^31 pixels there is no room left for the chroma plane.
  const bool wide = sizeof(size_t) > 4;
  EXPECT_EQ(static_cast<uint64_t>(preview::Nv21FrameSize(46342, 46342)),
            wide ? uint64_t{46342} * 46342 * 3 / 2 : 0);
}

// On a 32-bit device an object's address fits a Java int exactly; the
// table must still answer only to the handles it issued.
TEST(WordSizeTest, AddressesAreNeverTakenForHandles) {
  using jni::HandleTable;
  struct Object {
    int id;
  };
  constexpr int kCount = 64;
  std::vector<Object> objects(kCount);
  HandleTable table;
  std::vector<HandleTable::Handle> handles;
  for (int i = 0; i < kCount; ++i) {
    objects[i].id = i;
    handles.push_back(table.Register(&objects[i]));
    ASSERT_EQ(handles.back(), i + 1) << "handles count up from 1, whatever the address";
  }
  for (int i = 0; i < kCount; ++i) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(&objects[i]);
    const auto as_int = static_cast<HandleTable::Handle>(static_cast<uint32_t>(address));
    if (as_int >= 1 && as_int <= kCount) continue;  // an address that low is no address
    EXPECT_EQ(table.Lookup<Object>(as_int), nullptr) << "object " << i;
    EXPECT_EQ(table.Remove<Object>(as_int), nullptr) << "object " << i;
  }
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(table.Lookup<Object>(handles[i]), &objects[i]) << "object " << i;
  }
}

// ---------------------------------------------- alignment sums past 32 bits

namespace cv = client_vision;
using cv::NTImage;
using cv::NTImageRef;

// The working images of a model, open to the test.
template <typename Model>
class Probe : public Model {
 public:
  explicit Probe(const NTImage<unsigned char>& align) {
    this->set_align_image(align);
    for (int y = 0; y < align.height; ++y) {
      short* r = this->residual_.Row(y);
      cv::GradientPixel* g = this->warped_gradient_.Row(y);
      for (int x = 0; x < align.width; ++x) {
        r[x] = kResidual;
        g[x] = cv::GradientPixel{{kGradient, 0}};
      }
    }
  }
  // Every pixel: residual 255 (still inside the brightness limit) and the
  // largest combined gradient, along x.
  static constexpr short kResidual = 255;
  static constexpr int kGradient = 127;
};

NTImage<unsigned char> Plane(int w, int h) {
  NTImage<unsigned char> image;
  image.Allocate(NTImageRef{w, h});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) image.Row(y)[x] = static_cast<unsigned char>(x + y);
  }
  return image;
}

// The models measure positions from (w / 2, w / 2), the width's half on
// both axes. With the gradient (g, 0) the Euclidean rotation column is
// g * (-Y) and the homography's columns 6 and 7 are g * (-X^2) and
// g * (-X Y). The sums below are exact in double.
TEST(WordSizeTest, AlignmentSumsBeyondThirtyTwoBitsAreExact) {
  const int w = 96, h = 72;
  const NTImage<unsigned char> align = Plane(w, h);
  const double g = Probe<cv::NTEuclideanEsm>::kGradient;
  const double r = Probe<cv::NTEuclideanEsm>::kResidual;
  double rotation_r = 0, rotation_rotation = 0;  // Euclidean J^T r (2), J^T J (2, 2)
  double x2_r = 0, x2_xy = 0, tx_x2 = 0;         // homography J^T r (6), J^T J (6, 7), (0, 6)
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double X = x - w / 2, Y = y - w / 2;
      rotation_r += r * (-g * Y);
      rotation_rotation += (g * Y) * (g * Y);
      x2_r += r * (-g * X * X);
      x2_xy += (g * X * X) * (g * X * Y);
      tx_x2 += g * (-g * X * X);
    }
  }
  for (double v : {rotation_r, rotation_rotation, x2_r, x2_xy, tx_x2}) {
    ASSERT_GT(v > 0 ? v : -v, kTwoTo31) << "the premise: past the int32 range";
  }

  Probe<cv::NTEuclideanEsm> euclidean(align);
  euclidean.UpdateTransformation(nullptr);
  EXPECT_EQ(euclidean.jtr()(2), rotation_r);
  EXPECT_EQ(euclidean.jtj()(2, 2), rotation_rotation + 1.0) << "with the damping of 1";

  Probe<cv::NTHomographyEsm> homography(align);
  homography.UpdateTransformation(nullptr);
  EXPECT_EQ(homography.jtr()(6), x2_r);
  EXPECT_EQ(homography.jtj()(6, 7), x2_xy);
  EXPECT_EQ(homography.jtj()(7, 6), x2_xy);
  EXPECT_EQ(homography.jtj()(0, 6), tx_x2);
}

}  // namespace
}  // namespace vistrel
