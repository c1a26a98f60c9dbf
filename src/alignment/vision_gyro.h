// The vision gyro: the camera's frame-to-frame motion from its preview
// frames. Each frame's grey plane is reduced to a small image (about 20 to
// 40 pixels wide); the previous small image is aligned to the current one
// by three ESM steps of the Euclidean model, and the rigid motion is kept
// and handed out as a 3 x 3 matrix in full-resolution pixels.
//
// NTVisionGyro is the estimator; VisionGyroWrapper owns it with the reduced
// frames and is the native object behind one Java VisionGyro. Neither is
// thread-safe: one caller at a time.
//
// The refined mode (VisionGyroOptions::refine, off by default) is for motion
// of a reduced pixel or more a frame, where three steps from the last motion
// stop short, and for finer results: the frames are reduced half as much
// (640 x 480 becomes 80 x 60) and aligned coarse to fine over that image
// and its halves (40 x 30, 20 x 15), the coarsest from the last motion and
// from none, each level stepping until the motion settles. Off, every
// result is the three-step one.
#ifndef VISTREL_ALIGNMENT_VISION_GYRO_H_
#define VISTREL_ALIGNMENT_VISION_GYRO_H_

#include <cstdint>
#include <memory>

#include <Eigen/Core>

#include "alignment/esm_models.h"
#include "alignment/nt_globals.h"
#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {

class NTCamera;

// A rigid 2-D motion in centred coordinates of the reduced frames: a point
// p of the previous frame, relative to its centre, moves to A p + t of the
// current frame, relative to its centre.
struct Transform2D {
  Eigen::Matrix<float, 2, 2, Eigen::RowMajor> A =
      Eigen::Matrix<float, 2, 2, Eigen::RowMajor>::Identity();
  Eigen::Matrix<float, 2, 1> t = Eigen::Matrix<float, 2, 1>::Zero();
};

using GyroMatrix = Eigen::Matrix<float, 3, 3, Eigen::RowMajor>;

// [[A00, A01, tx], [A10, A11, ty], [0, 0, 1]].
GyroMatrix TransformToMatrix(const Transform2D& transform);
// The rotation of the first row of m's upper-left block (normalised) and
// the translation divided by m(2, 2); scale and shear are dropped.
Transform2D MatrixToTransform(const GyroMatrix& m);
// The twist (ux, uy, theta) whose exponential is the transform.
Eigen::Vector3f TransformLog(const Transform2D& transform);

// How the gyro aligns a frame pair.
struct VisionGyroOptions {
  // Off: three ESM steps on the reduced frames, from the last motion. On:
  // the wrapper reduces by VisionGyroWrapper::RefinedFactorForWidth, and
  // the estimator aligns a pyramid of the two images and up to two halvings
  // (each level at least kRefineMinCoarseWidth x kRefineMinCoarseHeight
  // pixels): up to kRefineMaxCoarseSteps steps on the coarsest, from the
  // last motion and, when that is not the identity, from the identity as
  // well (the run whose last step left the lower truncated residual wins),
  // up to kRefineMaxSteps on a middle level and kRefineMaxFineSteps on the
  // images themselves; each run ends early at a step that moves no pixel
  // by more than kRefineSettled of the level's pixels. A start whose twist
  // exceeds the twist limit (sqrt(32) level pixels for 40 pixels of width,
  // in proportion above) is dropped for the identity, as in the default.
  bool refine = false;

  static constexpr int kRefineMaxCoarseSteps = 5;
  static constexpr int kRefineMaxSteps = 10;
  static constexpr int kRefineMaxFineSteps = 4;
  static constexpr int kRefineMinCoarseWidth = 8;
  static constexpr int kRefineMinCoarseHeight = 6;
  static constexpr float kRefineSettled = 0.05f;
};

class NTVisionGyro : public NTDrawable {
 public:
  NTVisionGyro() = default;
  ~NTVisionGyro() override = default;
  NTVisionGyro(const NTVisionGyro&) = delete;
  NTVisionGyro& operator=(const NTVisionGyro&) = delete;

  void Draw(NTDrawMode) override {}

  // Aligns previous to current and keeps the motion. An empty image
  // returns false and changes nothing. The images must stay alive until
  // the next call (the aligner refers to them).
  bool ComputeAlignment(const NTImage<unsigned char>& previous,
                        const NTImage<unsigned char>& current);

  // The last motion in full-resolution pixels of frames reduced by factor:
  // from the top-left pixel of the previous frame to the current one, or
  // with both positions relative to the image centre.
  GyroMatrix GetLastTransformConverted(int factor, bool relative_to_center) const;
  // The last motion in the camera's normalised image coordinates.
  GyroMatrix GetLastTransformConverted(const NTCamera* camera) const;

  const Transform2D& last_transform() const { return last_transform_; }
  int32_t last_width() const { return last_width_; }
  int32_t last_height() const { return last_height_; }
  bool start_from_last() const { return start_from_last_; }
  void set_start_from_last(bool on) { start_from_last_ = on; }
  // Seeds the next alignment (when it starts from the last motion).
  void set_last_transform(const Transform2D& transform) { last_transform_ = transform; }
  const VisionGyroOptions& options() const { return options_; }
  // Takes effect from the next alignment; the last motion stays.
  void set_options(const VisionGyroOptions& options) { options_ = options; }
  // ESM steps the last alignment took on the images themselves and on
  // their halvings (both starts included; 0 without a halving or in the
  // default mode).
  int last_steps() const { return last_steps_; }
  int last_coarse_steps() const { return last_coarse_steps_; }

 private:
  // The refined alignment of previous to current from transform.
  Transform2D RefineAlignment(const NTImage<unsigned char>& previous,
                              const NTImage<unsigned char>& current, Transform2D transform);

  bool start_from_last_ = true;
  Transform2D last_transform_;
  int32_t last_width_ = 0;
  int32_t last_height_ = 0;
  NTEuclideanEsm esm_;
  VisionGyroOptions options_;
  int last_steps_ = 0;
  int last_coarse_steps_ = 0;
  // The refined mode's halvings and their aligners: allocated on the first
  // refined alignment and again only when the frame size changes.
  static constexpr int kRefineLevels = 3;
  NTEuclideanEsm coarse_esm_[kRefineLevels - 1];
  NTImage<unsigned char> coarse_previous_[kRefineLevels - 1];
  NTImage<unsigned char> coarse_current_[kRefineLevels - 1];
};

class VisionGyroWrapper {
 public:
  // The reduction of a frame of this width: the factor, 1 .. 16.
  static int FactorForWidth(int width);
  // The refined mode's reduction: half that factor (at least 1).
  static int RefinedFactorForWidth(int width);

  // The frames the gyro takes: sides of 1 to kMaxFrameSide pixels and at
  // most kMaxFramePixels in all (the tracker's limits); others are bad
  // input, skipped.
  static constexpr int kMaxFrameSide = 16384;
  static constexpr long long kMaxFramePixels = 1LL << 26;
  static bool AcceptsFrameSize(int width, int height);

  VisionGyroWrapper();
  explicit VisionGyroWrapper(const VisionGyroOptions& options);
  ~VisionGyroWrapper();
  VisionGyroWrapper(const VisionGyroWrapper&) = delete;
  VisionGyroWrapper& operator=(const VisionGyroWrapper&) = delete;

  // Reduces the grey frame (width columns, height rows, stride width) and
  // aligns the previous reduced frame to it. A null frame, a size the gyro
  // does not take, or a frame whose reduced image would be empty is
  // skipped: nothing changes.
  // A frame whose reduced size differs from the previous one's starts a
  // new stream: it is kept for the next frame and the last transform stays.
  void NextFrame(const unsigned char* data, int width, int height);

  // The last transform (divided by its element (2, 2)) into out[0..8] row
  // by row, or the identity before two frames have been aligned. A null
  // out writes nothing.
  void FillArrayWithLastTransformConverted(bool relative_to_center, float* out) const;

  // Takes effect from the next frame; the last transform stays. Turning the
  // refined mode on or off changes the reduction of frames 80 pixels wide
  // or more, so that the next such frame starts a new stream.
  void SetOptions(const VisionGyroOptions& options) { gyro_->set_options(options); }
  const VisionGyroOptions& options() const { return gyro_->options(); }

  bool valid() const { return valid_; }
  int factor() const { return factor_; }
  const NTVisionGyro& gyro() const { return *gyro_; }
  const NTImage<unsigned char>& current() const { return *current_; }

 private:
  std::unique_ptr<NTVisionGyro> gyro_;
  bool valid_ = false;
  std::unique_ptr<NTImage<unsigned char>> current_;
  std::unique_ptr<NTImage<unsigned char>> previous_;
  std::unique_ptr<NTImage<unsigned char>> scratch_;
  int factor_ = 1;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_VISION_GYRO_H_
