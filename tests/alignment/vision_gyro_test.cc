#include "alignment/vision_gyro.h"

#include <gtest/gtest.h>

#include <Eigen/LU>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "alignment/image_sampler.h"
#include "alignment/nt_camera.h"
#include "alignment/nt_globals.h"
#include "support/value_noise.h"

namespace vistrel {
namespace client_vision {
namespace {

using Mat3 = GyroMatrix;

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A scene with structure at the scales the reduced frames keep (a 640-wide
// frame becomes 40 pixels wide).
float Scene(float x, float y) {
  return 128.0f + 70.0f * vistrel_test::ValueNoise(31, x, y, 96.0f) +
         40.0f * vistrel_test::ValueNoise(32, x, y, 40.0f) +
         15.0f * vistrel_test::ValueNoise(33, x, y, 17.0f);
}

// Texture finer than one reduced pixel's width at factor 16 dominates: the
// kind of scene where a shift of a reduced pixel is already far.
float FineScene(float x, float y) {
  return 128.0f + 30.0f * vistrel_test::ValueNoise(41, x, y, 64.0f) +
         60.0f * vistrel_test::ValueNoise(42, x, y, 24.0f) +
         35.0f * vistrel_test::ValueNoise(43, x, y, 12.0f);
}

// The frame that shows the scene through pose (scene point -> frame pixel),
// with Gaussian noise of sigma noise.
std::vector<unsigned char> Render(int w, int h, const Mat3& pose, float noise,
                                  std::mt19937* rng, float (*scene)(float, float) = Scene) {
  const Mat3 inverse = pose.inverse();
  std::normal_distribution<float> grain(0.0f, noise);
  std::vector<unsigned char> frame(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Eigen::Vector3f p = inverse * Eigen::Vector3f(x, y, 1.0f);
      float v = scene(p.x(), p.y()) + (noise > 0 ? grain(*rng) : 0.0f);
      v = std::round(v);
      frame[static_cast<size_t>(y) * w + x] =
          static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  return frame;
}

// A rotation by degrees about the frame centre (w / 2, h / 2) followed by
// the shift (dx, dy), in full-resolution pixels.
Mat3 Motion(int w, int h, float dx, float dy, float degrees) {
  const float a = degrees * 3.14159265f / 180.0f;
  const float cx = w / 2.0f, cy = h / 2.0f;
  Mat3 m;
  m << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
  Mat3 to_centre = Mat3::Identity(), back = Mat3::Identity();
  to_centre(0, 2) = -cx;
  to_centre(1, 2) = -cy;
  back(0, 2) = cx + dx;
  back(1, 2) = cy + dy;
  return back * m * to_centre;
}

Mat3 Read(const VisionGyroWrapper& gyro, bool relative) {
  float out[9];
  gyro.FillArrayWithLastTransformConverted(relative, out);
  Mat3 m;
  for (int i = 0; i < 9; ++i) m(i / 3, i % 3) = out[i];
  return m;
}

// Mean and worst distance of the four frame corners mapped by both.
void CornerErrors(int w, int h, const Mat3& a, const Mat3& b, float* mean, float* worst) {
  *mean = 0.0f;
  *worst = 0.0f;
  for (float x : {0.0f, w - 1.0f}) {
    for (float y : {0.0f, h - 1.0f}) {
      const Eigen::Vector3f p = a * Eigen::Vector3f(x, y, 1.0f);
      const Eigen::Vector3f q = b * Eigen::Vector3f(x, y, 1.0f);
      const float d = std::hypot(p.x() / p.z() - q.x() / q.z(), p.y() / p.z() - q.y() / q.z());
      *mean += d / 4.0f;
      *worst = std::fmax(*worst, d);
    }
  }
}

TEST(VisionGyro, IdentityUntilTwoFramesAndForIdenticalFrames) {
  const int w = 320, h = 240;
  std::mt19937 rng(1);
  const std::vector<unsigned char> frame = Render(w, h, Mat3::Identity(), 2.0f, &rng);
  VisionGyroWrapper gyro;
  float out[9] = {};
  gyro.FillArrayWithLastTransformConverted(false, out);
  EXPECT_TRUE(std::equal(out, out + 9, kIdentity));
  gyro.NextFrame(frame.data(), w, h);
  EXPECT_FALSE(gyro.valid());
  for (bool relative : {false, true}) {
    gyro.FillArrayWithLastTransformConverted(relative, out);
    EXPECT_TRUE(std::equal(out, out + 9, kIdentity)) << relative;
  }
  gyro.NextFrame(frame.data(), w, h);
  EXPECT_TRUE(gyro.valid());
  for (bool relative : {false, true}) {
    gyro.FillArrayWithLastTransformConverted(relative, out);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], kIdentity[i]) << relative << " " << i;
  }
  gyro.FillArrayWithLastTransformConverted(false, nullptr);  // writes nothing
  // The estimator is listed once in the draw box, and leaves it with the
  // wrapper.
  const NTGLDrawBox& box = NTGlobals::Instance()->draw_box();
  const NTVisionGyro* estimator = &gyro.gyro();
  EXPECT_TRUE(box.Contains(estimator));
  const size_t listed = box.size();
  gyro.NextFrame(frame.data(), w, h);
  EXPECT_EQ(box.size(), listed);
  {
    VisionGyroWrapper other;
    other.NextFrame(frame.data(), w, h);
    EXPECT_EQ(box.size(), listed + 1);
  }
  EXPECT_EQ(box.size(), listed);
}

TEST(VisionGyro, ReductionByFrameWidth) {
  struct Case {
    int width, height, factor, reduced_w, reduced_h;
  };
  const Case cases[] = {{39, 30, 1, 39, 30},   {40, 30, 2, 20, 15},  {79, 41, 2, 39, 20},
                        {80, 60, 4, 20, 15},   {159, 99, 4, 39, 24}, {160, 120, 8, 20, 15},
                        {319, 240, 8, 39, 30}, {320, 240, 16, 20, 15}, {640, 480, 16, 40, 30},
                        {647, 487, 16, 40, 30}};
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(VisionGyroWrapper::FactorForWidth(c.width), c.factor);
    std::vector<unsigned char> frame(static_cast<size_t>(c.width) * c.height);
    for (unsigned char& v : frame) v = static_cast<unsigned char>(byte(rng));
    VisionGyroWrapper gyro;
    gyro.NextFrame(frame.data(), c.width, c.height);
    EXPECT_EQ(gyro.factor(), c.factor);
    const NTImage<unsigned char>& reduced = gyro.current();
    ASSERT_EQ(reduced.width, c.reduced_w);
    ASSERT_EQ(reduced.height, c.reduced_h);
    // Every reduced pixel is the truncated mean of its block (the factor 8
    // and 16 routes truncate twice: first 4 x 4, then 2 x 2 or 4 x 4).
    for (int y = 0; y < reduced.height; ++y) {
      for (int x = 0; x < reduced.width; ++x) {
        auto block_mean = [&](int bx, int by, int n) {
          int sum = 0;
          for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) sum += frame[static_cast<size_t>(by + j) * c.width + bx + i];
          }
          return sum / (n * n);
        };
        int expected;
        if (c.factor <= 4) {
          expected = block_mean(x * c.factor, y * c.factor, c.factor);
        } else {
          const int inner = c.factor / 4;
          int sum = 0;
          for (int j = 0; j < inner; ++j) {
            for (int i = 0; i < inner; ++i) {
              sum += block_mean((x * inner + i) * 4, (y * inner + j) * 4, 4);
            }
          }
          expected = sum / (inner * inner);
        }
        ASSERT_EQ(reduced.Row(y)[x], expected) << x << "," << y;
      }
    }
  }
}

TEST(VisionGyro, ShiftOfSixteenPixelsAtFactorSixteen) {
  const int w = 640, h = 480;
  std::mt19937 rng(3);
  VisionGyroWrapper gyro;
  const std::vector<unsigned char> first = Render(w, h, Mat3::Identity(), 0.0f, &rng);
  const std::vector<unsigned char> second = Render(w, h, Motion(w, h, 16, 0, 0), 0.0f, &rng);
  gyro.NextFrame(first.data(), w, h);
  gyro.NextFrame(second.data(), w, h);
  ASSERT_EQ(gyro.factor(), 16);
  for (bool relative : {false, true}) {
    SCOPED_TRACE(relative);
    const Mat3 m = Read(gyro, relative);
    EXPECT_NEAR(m(0, 2), 16.0f, 0.5f);
    EXPECT_NEAR(m(1, 2), 0.0f, 0.5f);
    EXPECT_NEAR(m(1, 0), 0.0f, 2e-3f) << "no rotation";
    EXPECT_EQ(m(2, 0), 0.0f);
    EXPECT_EQ(m(2, 1), 0.0f);
    EXPECT_EQ(m(2, 2), 1.0f);
    // The upper-left block is a rotation.
    EXPECT_NEAR(m(0, 0) * m(0, 0) + m(1, 0) * m(1, 0), 1.0f, 1e-5f);
    EXPECT_EQ(m(0, 0), m(1, 1));
    EXPECT_EQ(m(0, 1), -m(1, 0));
  }
}

// Camera motion: a smoothly varying pan of up to 20 full-resolution pixels
// a frame and a rotation of up to 2 degrees a frame, with sensor noise.
TEST(VisionGyro, FollowsSyntheticCameraMotion) {
  struct Size {
    int w, h;
  };
  for (const Size& size : {Size{320, 240}, Size{640, 480}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    const int w = size.w, h = size.h;
    std::mt19937 rng(4);
    VisionGyroWrapper gyro;
    Mat3 pose = Mat3::Identity();
    std::vector<unsigned char> frame = Render(w, h, pose, 3.0f, &rng);
    gyro.NextFrame(frame.data(), w, h);
    float mean_sum = 0.0f, worst = 0.0f;
    const int frames = 16;
    for (int k = 1; k <= frames; ++k) {
      const float dx = 20.0f * std::sin(k * 0.7f);
      const float dy = 14.0f * std::cos(k * 0.45f);
      const float degrees = 2.0f * std::sin(k * 0.9f);
      const Mat3 step = Motion(w, h, dx, dy, degrees);
      pose = step * pose;
      frame = Render(w, h, pose, 3.0f, &rng);
      gyro.NextFrame(frame.data(), w, h);
      float mean = 0.0f, frame_worst = 0.0f;
      CornerErrors(w, h, Read(gyro, false), step, &mean, &frame_worst);
      mean_sum += mean;
      worst = std::fmax(worst, frame_worst);
      // Relative to the centre: the same motion with both origins moved to
      // the factor times the reduced frame's centre ((10, 7) * 16 for
      // 320 x 240).
      Mat3 shift = Mat3::Identity();
      shift(0, 2) = static_cast<float>(gyro.factor() * (gyro.current().width >> 1));
      shift(1, 2) = static_cast<float>(gyro.factor() * (gyro.current().height >> 1));
      const Mat3 relative = shift.inverse() * Read(gyro, false) * shift;
      EXPECT_TRUE(Read(gyro, true).isApprox(relative, 1e-4f)) << k;
    }
    EXPECT_LT(mean_sum / frames, 1.0f);
    EXPECT_LE(worst, 2.0f);
  }
}

TEST(VisionGyro, RestartsFromTheIdentityPastTheTwistLimit) {
  const int w = 40, h = 30;
  NTImage<unsigned char> image;
  image.Allocate(NTImageRef{w, h});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      image.Row(y)[x] = static_cast<unsigned char>(std::lround(Scene(x * 16.0f, y * 16.0f)));
    }
  }
  // A seed whose twist is 6 pixels (36 >= 32) is dropped: identical images
  // then give exactly the identity. One of 5 pixels (25) is kept, and three
  // steps do not bring it all the way back.
  for (float seed : {6.0f, 5.0f}) {
    SCOPED_TRACE(seed);
    NTVisionGyro gyro;
    Transform2D start;
    start.t << seed, 0.0f;
    gyro.set_last_transform(start);
    ASSERT_TRUE(gyro.ComputeAlignment(image, image));
    const Transform2D& got = gyro.last_transform();
    if (seed > 5.66f) {
      EXPECT_EQ(TransformToMatrix(got), Mat3::Identity());
    } else {
      EXPECT_GT(std::fabs(got.t.x()), 0.05f);
    }
  }
  // Without starting from the last motion, every alignment starts at the
  // identity.
  NTVisionGyro gyro;
  gyro.set_start_from_last(false);
  Transform2D start;
  start.t << 4.0f, 1.0f;
  gyro.set_last_transform(start);
  ASSERT_TRUE(gyro.ComputeAlignment(image, image));
  EXPECT_EQ(TransformToMatrix(gyro.last_transform()), Mat3::Identity());
  // An empty image changes nothing.
  NTImage<unsigned char> empty;
  EXPECT_FALSE(gyro.ComputeAlignment(empty, image));
  EXPECT_FALSE(gyro.ComputeAlignment(image, empty));
  EXPECT_EQ(gyro.last_width(), w);
}

TEST(VisionGyro, TransformHelpers) {
  // TransformLog inverts the rigid-motion exponential of the Euclidean model.
  for (float theta : {0.0f, 0.004f, 0.3f, -1.2f}) {
    const float a = 1.5f, b = -2.25f;
    float alpha = 1.0f, beta = 0.5f;
    if (theta * theta >= 1e-6f) {
      alpha = std::sin(theta) / theta;
      beta = (1.0f - std::cos(theta)) / (theta * theta);
    }
    Transform2D t;
    t.A << std::cos(theta), -std::sin(theta), std::sin(theta), std::cos(theta);
    t.t << alpha * a - beta * theta * b, alpha * b + beta * theta * a;
    const Eigen::Vector3f twist = TransformLog(t);
    EXPECT_NEAR(twist.x(), a, 1e-4f) << theta;
    EXPECT_NEAR(twist.y(), b, 1e-4f) << theta;
    EXPECT_NEAR(twist.z(), theta, 1e-6f) << theta;
  }
  // MatrixToTransform keeps the first row's rotation only.
  Mat3 m;
  m << 2.0f, 0.0f, 6.0f, 0.5f, 3.0f, -4.0f, 0.0f, 0.0f, 2.0f;
  const Transform2D t = MatrixToTransform(m);
  EXPECT_EQ(t.A(0, 0), 1.0f);
  EXPECT_EQ(t.A(1, 1), 1.0f);
  EXPECT_EQ(t.A(0, 1), 0.0f);
  EXPECT_EQ(t.t.x(), 3.0f);
  EXPECT_EQ(t.t.y(), -2.0f);
}

TEST(VisionGyro, CameraCoordinates) {
  NTVisionGyro gyro;
  NTImage<unsigned char> image;
  image.Allocate(NTImageRef{40, 30});
  for (int i = 0; i < 1200; ++i) image.data[i] = static_cast<unsigned char>((i * 37) % 251);
  gyro.set_start_from_last(false);
  ASSERT_TRUE(gyro.ComputeAlignment(image, image));
  NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
  // The identity motion is the identity in any coordinates.
  EXPECT_TRUE(gyro.GetLastTransformConverted(&camera).isApprox(Mat3::Identity(), 1e-6f));
  // A shift of one reduced pixel at level 4 (40 of 640): 16 / 608 in
  // normalised coordinates.
  Transform2D shift;
  shift.t << 1.0f, 0.0f;
  gyro.set_last_transform(shift);
  const Mat3 m = gyro.GetLastTransformConverted(&camera);
  EXPECT_NEAR(m(0, 2), 16.0f / 608.0f, 1e-6f);
  EXPECT_NEAR(m(1, 2), 0.0f, 1e-6f);
}

// Frames of another size, and of a size whose reduced image would be
// empty, mid-stream: the process goes on, the frame is skipped (or starts a
// new stream) and the last transform is kept.
TEST(VisionGyro, SizeChangesMidStream) {
  std::mt19937 rng(6);
  const std::vector<unsigned char> a = Render(640, 480, Mat3::Identity(), 1.0f, &rng);
  const std::vector<unsigned char> b = Render(640, 480, Motion(640, 480, 16, 8, 0), 1.0f, &rng);
  VisionGyroWrapper gyro;
  gyro.NextFrame(a.data(), 640, 480);
  gyro.NextFrame(b.data(), 640, 480);
  ASSERT_TRUE(gyro.valid());
  const Mat3 measured = Read(gyro, false);
  ASSERT_NEAR(measured(0, 2), 16.0f, 1.0f);

  struct Frame {
    int w, h;
  };
  // Reduced to nothing: 640 x 10 (height 10 / 16), 300 x 7 (7 / 8), and
  // sizes that are no frame at all.
  const std::vector<unsigned char> big(640 * 480, 90);
  for (const Frame& f : {Frame{640, 10}, Frame{300, 7}, Frame{100, 3}, Frame{0, 480},
                         Frame{640, -1}}) {
    SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h));
    gyro.NextFrame(big.data(), f.w, f.h);
    EXPECT_EQ(Read(gyro, false), measured);
    EXPECT_EQ(gyro.current().width, 40) << "the last good frame stays";
  }
  gyro.NextFrame(nullptr, 640, 480);
  EXPECT_EQ(Read(gyro, false), measured);
  // Sizes beyond the gyro's limits are bad input, skipped before a byte is
  // read (the buffer holds far fewer bytes): sides above 16384, more than 2^26
  // pixels in all.
  for (const Frame& f : {Frame{600000, 32}, Frame{16, 16000000}, Frame{16385, 16},
                         Frame{8193, 8193}}) {
    SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h));
    EXPECT_FALSE(VisionGyroWrapper::AcceptsFrameSize(f.w, f.h));
    gyro.NextFrame(big.data(), f.w, f.h);
    EXPECT_EQ(Read(gyro, false), measured);
    EXPECT_EQ(gyro.current().width, 40) << "the last good frame stays";
  }
  EXPECT_TRUE(VisionGyroWrapper::AcceptsFrameSize(16384, 4096));
  EXPECT_TRUE(VisionGyroWrapper::AcceptsFrameSize(1, 1));
  // The next good frame aligns against the last good one: b to b.
  gyro.NextFrame(b.data(), 640, 480);
  float mean = 0.0f, worst = 0.0f;
  CornerErrors(640, 480, Read(gyro, false), Mat3::Identity(), &mean, &worst);
  EXPECT_LT(worst, 2.0f) << "b against b, seeded with the last motion";

  // Another size starts a new stream: that frame keeps the last motion,
  // the next one of the same size is aligned (at its own factor).
  const std::vector<unsigned char> c = Render(200, 150, Mat3::Identity(), 1.0f, &rng);
  const std::vector<unsigned char> d = Render(200, 150, Motion(200, 150, 8, 0, 0), 1.0f, &rng);
  const Mat3 before = Read(gyro, false);
  gyro.NextFrame(c.data(), 200, 150);
  EXPECT_EQ(Read(gyro, false), before);
  gyro.NextFrame(d.data(), 200, 150);
  EXPECT_EQ(gyro.factor(), 8);
  EXPECT_NEAR(Read(gyro, false)(0, 2), 8.0f, 1.0f);
  // Tiny frames at full resolution: 1 x 1 is aligned but never valid as a
  // fresh stream.
  VisionGyroWrapper tiny;
  const unsigned char pixel = 7;
  tiny.NextFrame(&pixel, 1, 1);
  tiny.NextFrame(&pixel, 1, 1);
  EXPECT_FALSE(tiny.valid());
  float out[9];
  tiny.FillArrayWithLastTransformConverted(false, out);
  EXPECT_TRUE(std::equal(out, out + 9, kIdentity));
}


VisionGyroOptions Refined() {
  VisionGyroOptions options;
  options.refine = true;
  return options;
}

// Motion of one to three reduced pixels (16 to 48 at factor 16) over a
// finely textured scene: three steps from the identity stay off (by tens
// of pixels past two reduced pixels), the refined mode gets the true
// motion.
TEST(VisionGyro, RefinedModeFollowsMotionTheThreeStepsMiss) {
  const int w = 640, h = 480;
  struct Case {
    float dx, dy, degrees;
    float default_off;  // the least mean corner error of the default
  };
  for (const Case& c : {Case{16, -8, 1.0f, 0.3f}, Case{10, -4, 1.0f, 0.5f},
                        Case{40, -24, 2.0f, 10.0f}, Case{-48, 8, -1.0f, 10.0f}}) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + "," +
                 std::to_string(c.degrees));
    std::mt19937 rng(9);
    const std::vector<unsigned char> a = Render(w, h, Mat3::Identity(), 2.0f, &rng, FineScene);
    const Mat3 truth = Motion(w, h, c.dx, c.dy, c.degrees);
    const std::vector<unsigned char> b = Render(w, h, truth, 2.0f, &rng, FineScene);
    float mean[2], worst[2];
    for (bool refine : {false, true}) {
      VisionGyroWrapper gyro(refine ? Refined() : VisionGyroOptions());
      gyro.NextFrame(a.data(), w, h);
      gyro.NextFrame(b.data(), w, h);
      CornerErrors(w, h, Read(gyro, false), truth, &mean[refine], &worst[refine]);
      EXPECT_EQ(gyro.gyro().last_coarse_steps() > 0, refine);
    }
    EXPECT_GT(mean[0], c.default_off) << "the three steps fall short";
    EXPECT_LT(mean[1], 0.3f);
    EXPECT_LT(worst[1], 0.4f);
  }
}

// A hand-held camera turning back: the last motion, where the steps
// start, is three reduced pixels from this one.
TEST(VisionGyro, RefinedModeFollowsMotionThatTurnsBack) {
  const int w = 640, h = 480;
  std::mt19937 rng(12);
  const Mat3 there = Motion(w, h, 24, -16, 1.0f);
  const Mat3 back = Motion(w, h, -28, 12, -0.5f);
  const std::vector<unsigned char> a = Render(w, h, Mat3::Identity(), 2.0f, &rng, FineScene);
  const std::vector<unsigned char> b = Render(w, h, there, 2.0f, &rng, FineScene);
  const std::vector<unsigned char> c = Render(w, h, back * there, 2.0f, &rng, FineScene);
  float mean[2], worst[2];
  for (bool refine : {false, true}) {
    VisionGyroWrapper gyro(refine ? Refined() : VisionGyroOptions());
    for (const std::vector<unsigned char>* frame : {&a, &b, &c}) {
      gyro.NextFrame(frame->data(), w, h);
    }
    CornerErrors(w, h, Read(gyro, false), back, &mean[refine], &worst[refine]);
  }
  EXPECT_GT(mean[0], 10.0f) << "the three steps fall short";
  EXPECT_LT(mean[1], 0.6f);
  EXPECT_LT(worst[1], 0.7f);
}

// Without the option (or with it turned off again) every result is that
// of a default-constructed gyro, bit for bit; with it, they differ.
TEST(VisionGyro, DefaultModeIsUnchangedByTheOptions) {
  const int w = 640, h = 480;
  std::mt19937 rng(10);
  std::vector<std::vector<unsigned char>> frames;
  Mat3 pose = Mat3::Identity();
  for (int k = 0; k < 5; ++k) {
    pose = Motion(w, h, 14.0f - 7.0f * k, 5.0f * k - 9.0f, 0.8f * (k - 2)) * pose;
    frames.push_back(Render(w, h, pose, 2.0f, &rng, FineScene));
  }
  VisionGyroWrapper plain;
  VisionGyroWrapper off{VisionGyroOptions()};
  VisionGyroWrapper toggled(Refined());
  toggled.SetOptions(VisionGyroOptions());
  VisionGyroWrapper refined(Refined());
  EXPECT_FALSE(plain.options().refine);
  EXPECT_TRUE(refined.options().refine);
  bool differs = false;
  for (const std::vector<unsigned char>& frame : frames) {
    for (VisionGyroWrapper* gyro : {&plain, &off, &toggled, &refined}) {
      gyro->NextFrame(frame.data(), w, h);
    }
    for (bool relative : {false, true}) {
      float expected[9], got[9];
      plain.FillArrayWithLastTransformConverted(relative, expected);
      for (const VisionGyroWrapper* gyro : {&off, &toggled}) {
        gyro->FillArrayWithLastTransformConverted(relative, got);
        EXPECT_EQ(std::memcmp(expected, got, sizeof(got)), 0);
      }
      refined.FillArrayWithLastTransformConverted(relative, got);
      differs = differs || std::memcmp(expected, got, sizeof(got)) != 0;
    }
  }
  EXPECT_TRUE(differs);
}

// The refined mode on identical frames, a size change mid-stream, frames
// too small for the halved level, and bad input: as the default.
TEST(VisionGyro, RefinedModeEdgeCases) {
  std::mt19937 rng(11);
  const std::vector<unsigned char> a = Render(640, 480, Mat3::Identity(), 2.0f, &rng);
  const std::vector<unsigned char> b = Render(640, 480, Motion(640, 480, 16, 8, 0), 2.0f, &rng);
  VisionGyroWrapper gyro(Refined());
  gyro.NextFrame(a.data(), 640, 480);
  gyro.NextFrame(a.data(), 640, 480);
  for (bool relative : {false, true}) {
    EXPECT_EQ(Read(gyro, relative), Mat3::Identity()) << "identical frames, " << relative;
  }
  EXPECT_GT(gyro.gyro().last_coarse_steps(), 0);
  EXPECT_EQ(gyro.current().width, 80);
  EXPECT_EQ(gyro.current().height, 60);
  gyro.NextFrame(b.data(), 640, 480);
  const Mat3 measured = Read(gyro, false);
  EXPECT_NEAR(measured(0, 2), 16.0f, 0.5f);
  EXPECT_NEAR(measured(1, 2), 8.0f, 0.5f);
  // Bad frames are skipped.
  const std::vector<unsigned char> flat(640 * 480, 90);
  gyro.NextFrame(nullptr, 640, 480);
  gyro.NextFrame(flat.data(), 640, 10);
  gyro.NextFrame(flat.data(), 0, 480);
  gyro.NextFrame(flat.data(), 16385, 16);
  EXPECT_EQ(Read(gyro, false), measured);
  // Another size starts a new stream, then is aligned at its own factor.
  const std::vector<unsigned char> c = Render(200, 150, Mat3::Identity(), 1.0f, &rng);
  const std::vector<unsigned char> d = Render(200, 150, Motion(200, 150, 8, 0, 0), 1.0f, &rng);
  gyro.NextFrame(c.data(), 200, 150);
  EXPECT_EQ(Read(gyro, false), measured);
  gyro.NextFrame(d.data(), 200, 150);
  EXPECT_EQ(gyro.factor(), 4) << "half the default factor";
  EXPECT_NEAR(Read(gyro, false)(0, 2), 8.0f, 0.5f);
  // The refined reduction is half the default one, never below 1.
  struct Width {
    int width, factor;
  };
  for (const Width& c : {Width{1, 1}, Width{39, 1}, Width{40, 1}, Width{79, 1}, Width{80, 2},
                         Width{159, 2}, Width{160, 4}, Width{319, 4}, Width{320, 8},
                         Width{640, 8}, Width{4000, 8}}) {
    EXPECT_EQ(VisionGyroWrapper::RefinedFactorForWidth(c.width), c.factor) << c.width;
  }
  // Reduced frames whose halves would be under 8 x 6 align on their own
  // level only; 1 x 1 frames are aligned but never valid.
  NTVisionGyro small;
  small.set_options(Refined());
  NTImage<unsigned char> image;
  image.Allocate(NTImageRef{15, 11});
  for (int i = 0; i < 15 * 11; ++i) image.data[i] = static_cast<unsigned char>((i * 37) % 251);
  ASSERT_TRUE(small.ComputeAlignment(image, image));
  EXPECT_EQ(small.last_coarse_steps(), 0);
  EXPECT_EQ(TransformToMatrix(small.last_transform()), Mat3::Identity());
  NTImage<unsigned char> empty;
  EXPECT_FALSE(small.ComputeAlignment(empty, image));
  VisionGyroWrapper tiny(Refined());
  const unsigned char pixel = 7;
  tiny.NextFrame(&pixel, 1, 1);
  tiny.NextFrame(&pixel, 1, 1);
  EXPECT_FALSE(tiny.valid());
  EXPECT_EQ(Read(tiny, false), Mat3::Identity());
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
