/*
 * Turns relative intrinsics and an image size into pixel intrinsics and per-level tables, and
 * projects points with them. The setters store their inputs and Recalc derives the rest; the
 * identity camera is the exception, with its pixel intrinsics pinned after Recalc. The mapping
 * functions scale the level-0 intrinsics by powers of two. The pose and the homography do not
 * depend on any of this: they move a point before it is projected at level 0.
 */
#include "alignment/nt_camera.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <Eigen/Geometry>
#include <Eigen/LU>

namespace vistrel {
namespace client_vision {

NTCamera::NTCamera(float fx_rel, float fy_rel, float cx_rel, float cy_rel)
    : fx_rel_(fx_rel), fy_rel_(fy_rel), cx_rel_(cx_rel), cy_rel_(cy_rel) {
  // The defaults supply the size and the level scales that Recalc reads, so they come first.
  InitDefaults();
  Recalc();
}

NTCamera::NTCamera() {
  InitDefaults();
  SetToIdentity();
}

void NTCamera::InitDefaults() {
  is_identity_ = false;
  width_ = 640.0f;
  height_ = 480.0f;
  width_i_ = 0;
  height_i_ = 0;
  // Eigen leaves fixed-size matrices uninitialised, so each one is given a value here.
  pose_.setIdentity();
  homography_.setIdentity();
  for (int l = 0; l < kLevels; ++l) {
    level_scale_[l] = std::ldexp(1.0f, l);
    level_inv_scale_[l] = std::ldexp(1.0f, -l);
    level_covariance_[l].setZero();
    level_information_[l].setZero();
  }
}

int NTCamera::ClampLevel(int level) {
  return level < 0 ? 0 : (level > kLevels - 1 ? kLevels - 1 : level);
}

void NTCamera::SetParameters(float fx_rel, float fy_rel, float cx_rel, float cy_rel) {
  fx_rel_ = fx_rel;
  fy_rel_ = fy_rel;
  cx_rel_ = cx_rel;
  cy_rel_ = cy_rel;
  is_identity_ = false;
  Recalc();
}

void NTCamera::SetSize(const NTImageRef& size) {
  width_ = static_cast<float>(size.x);
  height_ = static_cast<float>(size.y);
  // Recalc would replace the pinned focal length of 1: a relative value taken at width 640 gives
  // 0.5 at width 320.
  if (is_identity_) {
    width_i_ = size.x;
    height_i_ = size.y;
  } else {
    Recalc();
  }
}

void NTCamera::SetToIdentity() {
  fx_rel_ = 1.0f / width_;
  fy_rel_ = fx_rel_;
  // Chosen so that the centre term in Recalc cancels and cx comes out as 0.
  cx_rel_ = -0.5f * (width_ - 1.0f) / width_;
  cy_rel_ = -0.5f * (height_ - 1.0f) / width_;
  Recalc();
  // Recalc has filled the integer size and the level tables; these exact values then replace its
  // rounded ones.
  fx_ = 1.0f;
  fy_ = 1.0f;
  inv_fx_ = 1.0;
  inv_fy_ = 1.0;
  cx_ = 0.0f;
  cy_ = 0.0f;
  is_identity_ = true;
}

void NTCamera::Recalc() {
  fx_ = fx_rel_ * width_;
  fy_ = fy_rel_ * width_;
  inv_fx_ = 1.0 / static_cast<double>(fx_);
  inv_fy_ = 1.0 / static_cast<double>(fy_);
  // Pixel centres lie on whole numbers, so the image centre is (width - 1) / 2: cx_rel = 0 at
  // width 640 gives 319.5.
  cx_ = cx_rel_ * width_ + (width_ - 1.0f) * 0.5f;
  cy_ = cy_rel_ * width_ + (height_ - 1.0f) * 0.5f;
  width_i_ = static_cast<int>(width_ + 0.5f);
  height_i_ = static_cast<int>(height_ + 0.5f);
  // The loop goes through Project and Unproject, so the intrinsics above must already be set.
  for (int l = 0; l < kLevels; ++l) {
    const Eigen::Vector2f d = GetPixelCamDeviance(static_cast<unsigned char>(l));
    const float a = level_scale_[l] * d.x();
    const float b = level_scale_[l] * d.y();
    level_covariance_[l] << a * a, 0.0f, 0.0f, b * b;
    level_information_[l] << 1.0f / (a * a), 0.0f, 0.0f, 1.0f / (b * b);
  }
}

Eigen::Vector2f NTCamera::Unproject(const Eigen::Vector2f& pixel, int level) const {
  // The pixel is first scaled up to level 0: with fx = 500 and cx = 319.5, x = 100 at level 2
  // becomes 400 and then 80.5 / 500 = 0.161.
  const float s = level_scale_[ClampLevel(level)];
  return Eigen::Vector2f(
      static_cast<float>(static_cast<double>(s * pixel.x() - cx_) * inv_fx_),
      static_cast<float>(static_cast<double>(s * pixel.y() - cy_) * inv_fy_));
}

Eigen::Vector2f NTCamera::Project(const Eigen::Vector2f& normalised, int level) const {
  const float s = level_inv_scale_[ClampLevel(level)];
  return Eigen::Vector2f((cx_ + normalised.x() * fx_) * s, (cy_ + normalised.y() * fy_) * s);
}

// Halves the full width until the wanted width is at least twice the current one. From 640, a
// width of 200 picks 160 (level 2), and 240 ties between 320 and 160 and stays at level 1. The
// result is not limited to 7: a width of 1 gives 9.
int NTCamera::GetLevelForImageWidth(int width) const {
  int64_t current = width_i_;
  int64_t best = 9999999;
  int level = 0;
  for (int l = 0; l < 99; ++l) {
    if (width >= 2 * current) break;
    const int64_t diff = std::llabs(current - width);
    if (diff < best) {
      best = diff;
      level = l;
    }
    current /= 2;
  }
  return level;
}

NTCamera::Matrix3 NTCamera::GetCameraMatrix(unsigned char level, NTImageRef offset) const {
  const float s = level_inv_scale_[ClampLevel(level)];
  Matrix3 k;
  // The offset is subtracted after scaling, so it counts in pixels of the level.
  k << fx_ * s, 0.0f, cx_ * s - static_cast<float>(offset.x),  //
      0.0f, fy_ * s, cy_ * s - static_cast<float>(offset.y),   //
      0.0f, 0.0f, 1.0f;
  return k;
}

NTCamera::Matrix3 NTCamera::GetInverseCameraMatrix(unsigned char level,
                                                   NTImageRef offset) const {
  const Matrix3 k = GetCameraMatrix(level, NTImageRef{0, 0});
  const float a = k(0, 0);
  const float b = k(1, 1);
  const float c = k(0, 2);
  const float d = k(1, 2);
  Matrix3 inv;
  // Closed-form inverse: the offset is added back to the pixel before the principal point is
  // removed. With focal length 250, centre 159.75 and offset 10, pixel 0 maps to -149.75 / 250 =
  // -0.599.
  inv << 1.0f / a, 0.0f, (static_cast<float>(offset.x) - c) / a,  //
      0.0f, 1.0f / b, (static_cast<float>(offset.y) - d) / b,      //
      0.0f, 0.0f, 1.0f;
  return inv;
}

Eigen::Vector2f NTCamera::GetPixelCamDeviance(unsigned char level) const {
  // The principal point cancels between the two calls, which leaves the one-pixel step.
  const Eigen::Vector2f origin = Project(Eigen::Vector2f::Zero(), level);
  return Unproject(origin + Eigen::Vector2f(1.0f, 1.0f), level) - Eigen::Vector2f::Zero();
}

float NTCamera::GetApproximateWidthFOV() const {
  const Eigen::Vector2f p0 = Unproject(Eigen::Vector2f::Zero(), 0);
  const Eigen::Vector2f p1 = Unproject(
      Eigen::Vector2f(static_cast<float>(static_cast<int>(width_)),
                      static_cast<float>(static_cast<int>(height_))),
      0);
  // The principal point cancels in the difference, so the angle is that of a centred camera: width
  // 640 and fx = 500 give 2 * atan(0.64), about 1.14.
  return 2.0f * std::atan2((p1.x() - p0.x()) * 0.5f, 1.0f);
}

std::array<float, 6> NTCamera::GetFrustumGeometry(float depth) const {
  const Eigen::Vector2f p0 = Unproject(Eigen::Vector2f::Zero(), 0);
  const Eigen::Vector2f p1 = Unproject(
      Eigen::Vector2f(static_cast<float>(static_cast<int>(width_)),
                      static_cast<float>(static_cast<int>(height_))),
      0);
  return {depth * p0.x(), depth * p0.y(), depth, depth * p1.x(), depth * p1.y(), depth};
}

Eigen::Vector2f NTCamera::FullProject(const Eigen::Matrix<float, 3, 1>& point) const {
  const Eigen::Vector3f v = pose_.topLeftCorner<3, 3>() * point + pose_.topRightCorner<3, 1>();
  return Project(Eigen::Vector2f(v.x() / v.z(), v.y() / v.z()), 0);
}

Eigen::Vector2f NTCamera::FullProjectSL3(const Eigen::Matrix<float, 3, 1>& point) const {
  // The homography acts on normalised coordinates, since the intrinsics are applied only
  // afterwards.
  const Eigen::Vector3f v = homography_ * point;
  return Project(Eigen::Vector2f(v.x() / v.z(), v.y() / v.z()), 0);
}

NTCamera::Matrix3 NTCamera::GetHomography() const {
  const double det = static_cast<double>(homography_.determinant());
  // Scaling a 3 x 3 matrix by k scales its determinant by k^3, hence the cube root. The sign of
  // the determinant survives, and a determinant of 0 gives non-finite entries.
  const float scale = static_cast<float>(std::pow(std::fabs(det), 0.33333333));
  return homography_ / scale;
}

NTCamera::Pose NTCamera::GetPose() const {
  // Row 0 keeps its direction, row 2 is made perpendicular to rows 0 and 1, and row 1 is rebuilt
  // from those two, which gives a right-handed basis. The stored row 2 is not read; rows 0 and 1
  // must be non-zero and not parallel.
  const Eigen::Vector3f row0 = pose_.block<1, 3>(0, 0).transpose().normalized();
  const Eigen::Vector3f row1 = pose_.block<1, 3>(1, 0).transpose();
  const Eigen::Vector3f row2 = row0.cross(row1).normalized();
  Pose pose;
  pose.rotation.row(0) = row0.transpose();
  pose.rotation.row(1) = row2.cross(row0).transpose();
  pose.rotation.row(2) = row2.transpose();
  pose.translation = pose_.topRightCorner<3, 1>();
  return pose;
}

const Eigen::Matrix2f& NTCamera::level_covariance(int level) const {
  return level_covariance_[ClampLevel(level)];
}

const Eigen::Matrix2f& NTCamera::level_information(int level) const {
  return level_information_[ClampLevel(level)];
}

}  // namespace client_vision
}  // namespace vistrel
