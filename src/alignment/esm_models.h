// The motion models of the ESM aligner. Each supplies the per-pixel spatial
// Jacobian, accumulates the Gauss-Newton normal equations from the residual
// and the combined gradient left by NTEsm::Step, solves them (Eigen LDLT)
// and turns the solution into an incremental 3 x 3 transform, in
// coordinates relative to the align image's centre.
//
// Every Jacobian uses c = width / 2 for both axes: X = x - c, Y = y - c.
// The brightness column is 1 for a residual below 256 (so replaced
// outliers and out-of-border pixels drop out), 0 otherwise.
#ifndef VISTREL_ALIGNMENT_ESM_MODELS_H_
#define VISTREL_ALIGNMENT_ESM_MODELS_H_

#include <cstdint>

#include <Eigen/Core>

#include "alignment/nt_esm.h"
#include "alignment/nt_image.h"

namespace vistrel {
namespace client_vision {

namespace transforms {

// The matrix exponential by scaling and squaring with a truncated Taylor
// series (at most 9 terms), all in the matrix's scalar type.
template <typename Matrix>
Matrix MatrixExp(const Matrix& g);

}  // namespace transforms

// Full projective motion: the eight generators of sl(3) and a brightness
// offset (parameters A1 .. A8, then brightness).
class NTHomographyEsm : public NTEsm {
 public:
  using JacobianPixel = PlainOldMatrix<int, 2, 8>;  // the x row, then the y row
  using ProjectionPixel = PlainOldMatrix<int, 8, 1>;
  using Matrix9d = Eigen::Matrix<double, 9, 9, Eigen::RowMajor>;
  using Vector9d = Eigen::Matrix<double, 9, 1>;

  int NumParameters() const override { return 9; }
  Matrix3 UpdateTransformation(int* brightness_step) override;
  void PrepareJacobians(const NTImageRef& size) override;

  void FillSpatialJacobian();
  void ComputeJtjJtr();
  // The vector form: caches the eight projections of every pixel, sums
  // J^T r in 32-bit lanes, then J^T J from the cache in 64 bits. Equal to
  // ComputeJtjJtr while every partial J^T r sum fits in 32 bits.
  void ComputeJtjJtr_SIMD();

  const NTImage<JacobianPixel>& spatial_jacobian() const { return spatial_jacobian_; }
  const Matrix9d& jtj() const { return jtj_; }
  const Vector9d& jtr() const { return jtr_; }

 private:
  void ClearSums();
  void StoreSums();

  NTImage<JacobianPixel> spatial_jacobian_;
  NTImage<ProjectionPixel> projection_cache_;
  Matrix9d jtj_ = Matrix9d::Zero();
  Vector9d jtr_ = Vector9d::Zero();
  // The upper triangle of J^T J, row by row, and J^T r.
  int64_t jtj_sums_[45] = {};
  int64_t jtr_sums_[9] = {};
};

// Planar rotation and translation and a brightness offset (parameters tx,
// ty, theta, brightness).
class NTEuclideanEsm : public NTEsm {
 public:
  using Matrix4d = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;
  using Vector4d = Eigen::Matrix<double, 4, 1>;

  int NumParameters() const override { return 4; }
  Matrix3 UpdateTransformation(int* brightness_step) override;
  void PrepareJacobians(const NTImageRef& size) override;

  // Per pixel the rotation displacement (-Y, X).
  void FillSpatialJacobian();
  void ComputeJtjJtr();
  // The vector form, two pixels per step with the J^T J sums in 32-bit
  // lanes. Does nothing (all sums stay zero) for an odd width; otherwise
  // equal to ComputeJtjJtr while the sums fit in 32 bits.
  void ComputeJtjJtr_SIMD();

  const NTImage<GradientPixel>& spatial_jacobian() const { return spatial_jacobian_; }
  const Matrix4d& jtj() const { return jtj_; }
  const Vector4d& jtr() const { return jtr_; }

 private:
  void ClearSums();
  void StoreSums();

  NTImage<GradientPixel> spatial_jacobian_;
  Matrix4d jtj_ = Matrix4d::Zero();
  Vector4d jtr_ = Vector4d::Zero();
  // gx gx, gx gy, gx Jt, gx b, gy gy, gy Jt, gy b, Jt Jt, Jt b, b.
  int64_t jtj_sums_[10] = {};
  // r gx, r gy, r Jt, r b.
  int64_t jtr_sums_[4] = {};
};

// A single scale about the image centre.
class NTScaleEsm : public NTEsm {
 public:
  int NumParameters() const override { return 1; }
  Matrix3 UpdateTransformation(int* brightness_step) override;
  void PrepareJacobians(const NTImageRef& size) override;

  // Per pixel (X, Y).
  void FillSpatialJacobian();
  void ComputeJtjJtr();

  const NTImage<GradientPixel>& spatial_jacobian() const { return spatial_jacobian_; }
  double jtj() const { return jtj_; }
  double jtr() const { return jtr_; }

 private:
  NTImage<GradientPixel> spatial_jacobian_;
  double jtj_ = 0.0;
  double jtr_ = 0.0;
  int64_t jtj_sum_ = 0;
  int64_t jtr_sum_ = 0;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_ESM_MODELS_H_
