// A pinhole camera for a fixed-size preview image and its power-of-two
// pyramid (levels 0 .. 7). Intrinsics are given relative to the image width;
// the camera converts between pixels of a level and normalised image
// coordinates, holds a pose and a homography for projecting points, and
// derives the level for an image width, the field of view and the frustum.
// Nothing checks its input: a zero focal length or width, or a point with
// z = 0, gives non-finite values.
#ifndef VISTREL_ALIGNMENT_NT_CAMERA_H_
#define VISTREL_ALIGNMENT_NT_CAMERA_H_

#include <array>

#include <Eigen/Core>

#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {

class NTCamera {
 public:
  using Matrix3 = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;
  using Matrix4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

  static constexpr int kLevels = 8;

  // A rotation and the translation that follows it.
  struct Pose {
    Matrix3 rotation;
    Eigen::Vector3f translation;
  };

  // Focal lengths in x and y and the principal point's offset from the image
  // centre in x and y, all in units of the image width; 640 x 480 pixels.
  NTCamera(float fx_rel, float fy_rel, float cx_rel, float cy_rel);
  // The identity camera at 640 x 480: pixels are normalised coordinates.
  NTCamera();

  void SetParameters(float fx_rel, float fy_rel, float cx_rel, float cy_rel);
  // Records the size; an identity camera keeps fx = fy = 1, cx = cy = 0 and
  // only takes the integer size, any other camera recomputes everything.
  void SetSize(const NTImageRef& size);
  void SetToIdentity();
  // Recomputes the pixel intrinsics, the integer size and the per-level
  // covariances from the relative parameters and the size.
  void Recalc();

  // The pyramid level whose width is nearest to width (ties take the lower
  // level; a width of twice the full width or more gives 0).
  int GetLevelForImageWidth(int width) const;

  // Maps normalised coordinates to pixels of level (at most 7) measured from
  // offset, and back.
  Matrix3 GetCameraMatrix(unsigned char level, NTImageRef offset) const;
  Matrix3 GetInverseCameraMatrix(unsigned char level, NTImageRef offset) const;

  // The normalised displacement of one pixel at level: (2^l / fx, 2^l / fy).
  Eigen::Vector2f GetPixelCamDeviance(unsigned char level) const;
  // The horizontal field of view in radians.
  float GetApproximateWidthFOV() const;
  // Two opposite image corners at depth: (x0, y0, z, x1, y1, z).
  std::array<float, 6> GetFrustumGeometry(float depth) const;

  // Level-0 pixel of point moved by the pose / mapped by the homography.
  Eigen::Vector2f FullProject(const Eigen::Matrix<float, 3, 1>& point) const;
  Eigen::Vector2f FullProjectSL3(const Eigen::Matrix<float, 3, 1>& point) const;

  // The homography scaled to a determinant of magnitude 1.
  Matrix3 GetHomography() const;
  // The pose's rotation block orthonormalised by rows, and its translation.
  Pose GetPose() const;

  void SetupGLProjection(float, float) const {}

  // Pixel (x, y) of level (clamped to 0 .. 7) to normalised coordinates.
  Eigen::Vector2f Unproject(const Eigen::Vector2f& pixel, int level) const;
  // Normalised coordinates to a pixel of level (clamped to 0 .. 7).
  Eigen::Vector2f Project(const Eigen::Vector2f& normalised, int level) const;

  float fx_rel() const { return fx_rel_; }
  float fy_rel() const { return fy_rel_; }
  float cx_rel() const { return cx_rel_; }
  float cy_rel() const { return cy_rel_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float fx() const { return fx_; }
  float fy() const { return fy_; }
  double inv_fx() const { return inv_fx_; }
  double inv_fy() const { return inv_fy_; }
  float cx() const { return cx_; }
  float cy() const { return cy_; }
  int width_i() const { return width_i_; }
  int height_i() const { return height_i_; }
  bool is_identity() const { return is_identity_; }
  const Matrix4& pose() const { return pose_; }
  const Matrix3& homography() const { return homography_; }
  void set_pose(const Matrix4& pose) { pose_ = pose; }
  void set_homography(const Matrix3& homography) { homography_ = homography; }
  // Diagonal 2 x 2 covariance of one pixel of level l in normalised units,
  // and its inverse (l clamped to 0 .. 7).
  const Eigen::Matrix2f& level_covariance(int level) const;
  const Eigen::Matrix2f& level_information(int level) const;

 private:
  static int ClampLevel(int level);
  void InitDefaults();

  float fx_rel_ = 0.0f;
  float fy_rel_ = 0.0f;
  float cx_rel_ = 0.0f;
  float cy_rel_ = 0.0f;
  float width_ = 640.0f;
  float height_ = 480.0f;
  float level_scale_[kLevels] = {};
  float level_inv_scale_[kLevels] = {};
  float fx_ = 0.0f;
  float fy_ = 0.0f;
  double inv_fx_ = 0.0;
  double inv_fy_ = 0.0;
  float cx_ = 0.0f;
  float cy_ = 0.0f;
  Matrix4 pose_;
  Matrix3 homography_;
  Eigen::Matrix2f level_covariance_[kLevels];
  Eigen::Matrix2f level_information_[kLevels];
  bool is_identity_ = false;
  int width_i_ = 0;
  int height_i_ = 0;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_NT_CAMERA_H_
