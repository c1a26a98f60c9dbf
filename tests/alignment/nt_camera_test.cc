#include "alignment/nt_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace vistrel {
namespace client_vision {
namespace {

using Matrix3 = NTCamera::Matrix3;
using Matrix4 = NTCamera::Matrix4;

void ExpectMatrixNear(const Matrix3& actual, const Matrix3& expected, float tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "entry (" << r << ", " << c << ")";
    }
  }
}

TEST(NTCameraTest, DefaultCameraIntrinsics) {
  const NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
  EXPECT_FALSE(camera.is_identity());
  EXPECT_FLOAT_EQ(camera.width(), 640.0f);
  EXPECT_FLOAT_EQ(camera.height(), 480.0f);
  EXPECT_FLOAT_EQ(camera.fx(), 608.0f);
  EXPECT_FLOAT_EQ(camera.fy(), 608.0f);  // the y focal length is scaled by the width too
  EXPECT_FLOAT_EQ(camera.cx(), 319.5f);
  EXPECT_FLOAT_EQ(camera.cy(), 239.5f);
  EXPECT_DOUBLE_EQ(camera.inv_fx(), 1.0 / static_cast<double>(camera.fx()));
  EXPECT_EQ(camera.width_i(), 640);
  EXPECT_EQ(camera.height_i(), 480);
  EXPECT_TRUE(camera.pose().isIdentity());
  EXPECT_TRUE(camera.homography().isIdentity());

  // The centre offsets are scaled by the width on both axes: 0.125 * 640 = 80 and -0.0625 * 640 =
  // -40, where the height would have given -30.
  const NTCamera offset(0.5f, 0.25f, 0.125f, -0.0625f);
  EXPECT_FLOAT_EQ(offset.fx(), 320.0f);
  EXPECT_FLOAT_EQ(offset.fy(), 160.0f);
  EXPECT_FLOAT_EQ(offset.cx(), 80.0f + 319.5f);
  EXPECT_FLOAT_EQ(offset.cy(), -40.0f + 239.5f);
}

TEST(NTCameraTest, CameraMatrixAtLevelTwo) {
  const NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
  // Level 2 divides the intrinsics by 4, and the image offset is then taken off the centre: 608 /
  // 4 = 152, 319.5 / 4 - 80 = -0.125 and 239.5 / 4 - 60 = -0.125.
  Matrix3 expected;
  expected << 152.0f, 0.0f, -0.125f, 0.0f, 152.0f, -0.125f, 0.0f, 0.0f, 1.0f;
  const Matrix3 k = camera.GetCameraMatrix(2, NTImageRef{80, 60});
  ExpectMatrixNear(k, expected, 1e-5f);

  Matrix3 expected_inverse;
  expected_inverse << 1.0f / 152, 0.0f, 0.125f / 152, 0.0f, 1.0f / 152, 0.125f / 152, 0.0f, 0.0f,
      1.0f;
  ExpectMatrixNear(camera.GetInverseCameraMatrix(2, NTImageRef{80, 60}), expected_inverse, 1e-7f);
}

// Checks a * b = I entry by entry, to float rounding of the magnitudes
// involved: b is formed entry by entry from a's own entries with one rounding
// each (1 / f, and (o - c) / f where o - c negates a's entry exactly), so
// b = a^-1 + E with |E| <= u |b|, u = 2^-24; a 3 x 3 product adds at most
// gamma_3 |a| |b| ~ 3u |a| |b|. Together |a b - I| <= 4u |a| |b|. An entry
// whose terms are large but cancel, such as (0, 2) = f q + c with
// q = fl(-c / f), is off by up to |c| u: rounded twice (multiply, then add)
// it often comes out exactly zero, but rounded once, as a fused multiply-add
// (which GCC forms from a * b + c by default on AArch64), it is the exact
// residual, about 1.5e-5 for c = 351.5. Structural zeros get a zero
// tolerance.
void ExpectProductIsIdentity(const Matrix3& a, const Matrix3& b) {
  const Matrix3 product = a * b;
  const Matrix3 magnitude = a.cwiseAbs() * b.cwiseAbs();
  const float u = std::ldexp(1.0f, -24);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 4 * u * magnitude(r, c))
          << "entry (" << r << ", " << c << ")";
    }
  }
}

TEST(NTCameraTest, InverseCameraMatrixUndoesTheCameraMatrix) {
  const NTCamera camera(0.9f, 0.7f, 0.05f, -0.03f);
  struct Case {
    const char* name;
    unsigned char level;
    NTImageRef offset;
  } cases[] = {
      {"level 0, no offset", 0, {0, 0}},
      {"level 2, (80, 60)", 2, {80, 60}},
      {"level 3, negative offset", 3, {-17, 5}},
      {"level 7", 7, {1, 2}},
      {"level 9 (clamped)", 9, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix3 k = camera.GetCameraMatrix(c.level, c.offset);
    const Matrix3 k_inv = camera.GetInverseCameraMatrix(c.level, c.offset);
    ExpectProductIsIdentity(k, k_inv);
    ExpectProductIsIdentity(k_inv, k);
    // The matrix maps a normalised point to the level's pixel less the offset.
    const Eigen::Vector2f n(0.1f, -0.2f);
    const Eigen::Vector3f pixel = k * Eigen::Vector3f(n.x(), n.y(), 1.0f);
    const Eigen::Vector2f projected = camera.Project(n, c.level);
    EXPECT_NEAR(pixel.x(), projected.x() - static_cast<float>(c.offset.x), 1e-3f);
    EXPECT_NEAR(pixel.y(), projected.y() - static_cast<float>(c.offset.y), 1e-3f);
  }
  ExpectMatrixNear(camera.GetCameraMatrix(9, {3, 4}), camera.GetCameraMatrix(7, {3, 4}), 0.0f);
}

// The result is the level whose width, 640 / 2^level, lies nearest to the asked width, and a tie
// keeps the lower level. For 330 the distances are 310, 10 and 170 at levels 0 to 2, so the answer
// is 1.
TEST(NTCameraTest, LevelForImageWidth) {
  const NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
  struct Case {
    int width;
    int level;
  } cases[] = {
      {640, 0},  {330, 1}, {160, 2}, {100, 3},  // |80 - 100| < |160 - 100|
      {2000, 0},                                // more than twice the width
      {1279, 0}, {1280, 0},                     //
      {480, 0},                                 // tie between 640 and 320: lower level
      {240, 1},                                 // tie between 320 and 160
      {5, 7},    {1, 9},                        // the search does not stop at level 7
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera.GetLevelForImageWidth(c.width), c.level) << "width " << c.width;
  }
}

TEST(NTCameraTest, FieldOfViewAndFrustum) {
  const NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
  EXPECT_NEAR(camera.GetApproximateWidthFOV(), 2.0 * std::atan(640.0 / (2.0 * 608.0)), 1e-6);
  // 2 atan(320 / 608) = 0.96896 rad, about 55.5 degrees.
  EXPECT_NEAR(camera.GetApproximateWidthFOV(), 0.96896f, 1e-5f);

  // The six values are two corners at the given depth: pixels (0, 0) and (640, 480), unprojected
  // and multiplied by 2. The far corner is one past the last pixel, so 640 - 319.5 = 320.5 and the
  // sides are not mirror images.
  const std::array<float, 6> frustum = camera.GetFrustumGeometry(2.0f);
  const float expected[6] = {2.0f * -319.5f / 608, 2.0f * -239.5f / 608, 2.0f,
                             2.0f * 320.5f / 608,  2.0f * 240.5f / 608,  2.0f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(frustum[i], expected[i], 1e-6f) << "value " << i;
}

TEST(NTCameraTest, ProjectAndUnprojectAreInverse) {
  const NTCamera camera(0.9f, 0.7f, 0.05f, -0.03f);
  const Eigen::Vector2f pixels[] = {{0, 0}, {12.5f, 3}, {79, 59}, {-4, 300}};
  for (int level = 0; level < 8; ++level) {
    for (const Eigen::Vector2f& p : pixels) {
      const Eigen::Vector2f n = camera.Unproject(p, level);
      const float s = std::ldexp(1.0f, level);
      // A level pixel is scaled up to level 0 before the intrinsics apply: with fx = 576 and cx =
      // 351.5, x = 79 at level 2 gives (316 - 351.5) / 576 = -0.0616.
      EXPECT_NEAR(n.x(), (s * p.x() - camera.cx()) / camera.fx(), 1e-5f);
      const Eigen::Vector2f back = camera.Project(n, level);
      EXPECT_NEAR(back.x(), p.x(), 1e-3f) << "level " << level;
      EXPECT_NEAR(back.y(), p.y(), 1e-3f) << "level " << level;
    }
  }
}

TEST(NTCameraTest, IdentityCameraMakesPixelsNormalisedCoordinates) {
  NTCamera from_default(0.95f, 0.95f, 0.1f, 0.1f);
  from_default.SetToIdentity();
  const NTCamera constructed;
  const NTCamera* cameras[] = {&from_default, &constructed};
  for (const NTCamera* camera : cameras) {
    SCOPED_TRACE(camera == &constructed ? "constructed" : "set to identity");
    EXPECT_TRUE(camera->is_identity());
    EXPECT_EQ(camera->fx(), 1.0f);
    EXPECT_EQ(camera->fy(), 1.0f);
    EXPECT_EQ(camera->cx(), 0.0f);
    EXPECT_EQ(camera->cy(), 0.0f);
    EXPECT_EQ(camera->inv_fx(), 1.0);
    EXPECT_EQ(camera->width_i(), 640);
    for (const Eigen::Vector2f& p : {Eigen::Vector2f(0, 0), Eigen::Vector2f(17.25f, -3.5f),
                                     Eigen::Vector2f(639, 479)}) {
      EXPECT_EQ(camera->Unproject(p, 0), p);
      EXPECT_EQ(camera->Project(p, 0), p);
      // The level scale applies to an identity camera as well, so a level 2 pixel spans 4 units.
      EXPECT_EQ(camera->Unproject(p, 2), 4.0f * p);
    }
  }
}

TEST(NTCameraTest, SetSizeOnIdentityAndOrdinaryCameras) {
  NTCamera identity;
  identity.SetSize(NTImageRef{320, 240});
  EXPECT_EQ(identity.width(), 320.0f);
  EXPECT_EQ(identity.height(), 240.0f);
  EXPECT_EQ(identity.width_i(), 320);
  EXPECT_EQ(identity.height_i(), 240);
  EXPECT_EQ(identity.fx(), 1.0f);
  EXPECT_EQ(identity.cx(), 0.0f);
  EXPECT_TRUE(identity.is_identity());

  NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
  // An ordinary camera derives its intrinsics again from the stored fractions: 0.95 * 320 = 304
  // and 160 - 0.5 = 159.5. The level search follows the new width, so 160 is now level 1 and not
  // 2.
  camera.SetSize(NTImageRef{320, 240});
  EXPECT_FLOAT_EQ(camera.fx(), 304.0f);
  EXPECT_FLOAT_EQ(camera.fy(), 304.0f);
  EXPECT_FLOAT_EQ(camera.cx(), 159.5f);
  EXPECT_FLOAT_EQ(camera.cy(), 119.5f);
  EXPECT_EQ(camera.width_i(), 320);
  EXPECT_EQ(camera.height_i(), 240);
  EXPECT_EQ(camera.GetLevelForImageWidth(160), 1);

  // SetParameters turns an identity camera into an ordinary one.
  identity.SetParameters(0.5f, 0.5f, 0.0f, 0.0f);
  EXPECT_FALSE(identity.is_identity());
  EXPECT_FLOAT_EQ(identity.fx(), 160.0f);
  EXPECT_FLOAT_EQ(identity.cx(), 159.5f);
}

TEST(NTCameraTest, PixelCamDevianceIsOnePixelOfTheLevel) {
  const NTCamera camera(0.9f, 0.7f, 0.05f, -0.03f);
  for (int level = 0; level < 8; ++level) {
    // The deviance is the distance between neighbouring pixels of the level in normalised
    // coordinates: 8 / 576 = 0.0139 in x at level 3.
    const Eigen::Vector2f d = camera.GetPixelCamDeviance(static_cast<unsigned char>(level));
    const float s = std::ldexp(1.0f, level);
    EXPECT_NEAR(d.x(), s / camera.fx(), 1e-6f * s) << "level " << level;
    EXPECT_NEAR(d.y(), s / camera.fy(), 1e-6f * s) << "level " << level;
  }
  // Per-level covariances: (2^l * deviance)^2 on the diagonal, and inverses.
  const float a1 = 4.0f / camera.fx();
  // The level factor enters twice, once in the deviance and once on top of it: at level 1 that is
  // 2 * 2 / 576 = 0.00694, squared.
  EXPECT_NEAR(camera.level_covariance(1)(0, 0), a1 * a1, 1e-9f);
  EXPECT_EQ(camera.level_covariance(1)(0, 1), 0.0f);
  EXPECT_NEAR(camera.level_information(1)(0, 0) * camera.level_covariance(1)(0, 0), 1.0f, 1e-5f);
  EXPECT_NEAR(camera.level_information(0)(1, 1) / (camera.fy() * camera.fy()), 1.0f, 1e-5f);
}

TEST(NTCameraTest, PoseIsOrthonormalisedByRows) {
  struct Case {
    const char* name;
    Matrix3 block;
    Matrix3 rotation;
  };
  const Matrix3 r = Eigen::AngleAxisf(0.7f, Eigen::Vector3f(1, 2, -0.5f).normalized())
                        .toRotationMatrix();
  // Orthonormalising by rows keeps the direction of row 0 and takes its share out of row 1, so
  // this shear vanishes and r comes back. Working by columns would give another rotation.
  Matrix3 sheared = r;
  sheared.row(1) += 0.3f * r.row(0);  // row 1 leans towards row 0
  const Case cases[] = {
      {"2 I", 2.0f * Matrix3::Identity(), Matrix3::Identity()},
      {"3 R", 3.0f * r, r},
      {"R with a sheared second row", sheared, r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
    Matrix4 pose = Matrix4::Identity();
    pose.topLeftCorner<3, 3>() = c.block;
    pose.topRightCorner<3, 1>() = Eigen::Vector3f(0.5f, -1.0f, 2.0f);
    camera.set_pose(pose);
    const NTCamera::Pose result = camera.GetPose();
    ExpectMatrixNear(result.rotation, c.rotation, 1e-5f);
    EXPECT_EQ(result.translation, Eigen::Vector3f(0.5f, -1.0f, 2.0f));
  }
}

TEST(NTCameraTest, HomographyIsScaledToUnitDeterminant) {
  struct Case {
    const char* name;
    Matrix3 h;
  };
  Matrix3 general;
  general << 2.0f, 0.5f, 3.0f, 0.1f, 3.0f, -1.0f, 0.01f, 0.02f, 4.0f;
  const Case cases[] = {
      {"identity", Matrix3::Identity()},
      {"8 I", 8.0f * Matrix3::Identity()},
      {"general", general},
      {"negative determinant", Eigen::Vector3f(-2.0f, 1.0f, 1.0f).asDiagonal().toDenseMatrix()},
      {"small", 1e-3f * general},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
    camera.set_homography(c.h);
    const Matrix3 h = camera.GetHomography();
    EXPECT_NEAR(std::fabs(h.determinant()), 1.0f, 1e-5f);
    EXPECT_EQ(h.determinant() < 0, c.h.determinant() < 0);
    // Only the scale changes.
    const float scale = h(0, 0) / c.h(0, 0);
    ExpectMatrixNear(h, scale * c.h, 1e-5f * h.cwiseAbs().maxCoeff());
  }
  NTCamera eight(0.95f, 0.95f, 0.0f, 0.0f);
  eight.set_homography(8.0f * Matrix3::Identity());
  ExpectMatrixNear(eight.GetHomography(), Matrix3::Identity(), 1e-5f);
}

TEST(NTCameraTest, FullProjectionThroughPoseAndHomography) {
  NTCamera camera(0.95f, 0.95f, 0.0f, 0.0f);
  const Eigen::Vector3f point(0.5f, 0.25f, 1.0f);
  // Identity pose and homography: the pinhole projection.
  Eigen::Vector2f p = camera.FullProject(point);
  EXPECT_NEAR(p.x(), 319.5f + 608.0f * 0.5f, 1e-3f);
  EXPECT_NEAR(p.y(), 239.5f + 608.0f * 0.25f, 1e-3f);
  // Doubling the point doubles x, y and z alike, and the division by z cancels it.
  p = camera.FullProjectSL3(2.0f * point);
  EXPECT_NEAR(p.x(), 319.5f + 608.0f * 0.5f, 1e-3f);

  Matrix4 pose = Matrix4::Identity();
  pose.topRightCorner<3, 1>() = Eigen::Vector3f(0.1f, -0.2f, 1.0f);
  camera.set_pose(pose);
  p = camera.FullProject(point);  // (0.6, 0.05, 2)
  EXPECT_NEAR(p.x(), 319.5f + 608.0f * 0.3f, 1e-3f);
  EXPECT_NEAR(p.y(), 239.5f + 608.0f * 0.025f, 1e-3f);

  Matrix3 h = Matrix3::Identity();
  h(0, 2) = 0.25f;
  h(2, 0) = 0.5f;
  camera.set_homography(h);
  // The pose set above is still in place, but FullProjectSL3 uses the homography alone. The scale
  // of the homography drops out in the division: 0.75 / 1.25 = 0.6 and 0.25 / 1.25 = 0.2.
  p = camera.FullProjectSL3(point);  // (0.75, 0.25, 1.25)
  EXPECT_NEAR(p.x(), 319.5f + 608.0f * 0.6f, 1e-3f);
  EXPECT_NEAR(p.y(), 239.5f + 608.0f * 0.2f, 1e-3f);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
