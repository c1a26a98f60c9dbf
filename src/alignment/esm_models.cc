/*
 * Turns a residual image and a gradient image into an incremental 3 x 3 transform under one of
 * three motion models: homography, rotation with translation, or scale. PrepareJacobians fills a
 * table of per-pixel displacements and has to run, at the residual's size, before
 * UpdateTransformation. That call clears the sums, accumulates J^T J and J^T r over the image,
 * adds 1 to the diagonal, solves, and maps the solution to a matrix. The sums are members shared
 * by these steps, kept as 64-bit integers until they are converted to double for the solve.
 */
#include "alignment/esm_models.h"

#include <cmath>
#include <cstdint>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/LU>

#include "alignment/nt_globals.h"

namespace vistrel {
namespace client_vision {

namespace transforms {

template <typename Matrix>
Matrix MatrixExp(const Matrix& g) {
  using Scalar = typename Matrix::Scalar;
  const Scalar norm = g.cwiseAbs().rowwise().sum().maxCoeff();
  // p is the smallest power of two not below the norm's integer part.
  const Scalar whole = std::floor(norm);
  // A norm of 5.7 has integer part 5, giving p = 8 and k = 3, while a norm of 1.9 is left
  // unscaled; short of the cap, the scaled norm is thus below 2. The cap on k keeps p within
  // int64_t.
  int64_t p = 1;
  int k = 0;
  while (static_cast<Scalar>(p) < whole && k < 62) {
    p *= 2;
    ++k;
  }
  const Matrix a = g / static_cast<Scalar>(p);
  Matrix result = Matrix::Zero();
  Matrix term = Matrix::Identity();
  for (int i = 1; i <= 9; ++i) {
    // The test precedes the addition, so a term this small is dropped and ends the series. A zero
    // g therefore returns the identity after one addition.
    if (term.cwiseAbs().rowwise().sum().maxCoeff() <= static_cast<Scalar>(1e-7)) break;
    result += term;
    term = (a * term) / static_cast<Scalar>(i);
  }
  // exp(g) = exp(g / 2^k)^(2^k), so k squarings undo the division by p = 2^k.
  for (int i = 0; i < k; ++i) result = result * result;
  return result;
}

// The template body is visible only in this source file, so a matrix type used elsewhere needs its
// own instantiation here or it fails to link.
template Eigen::Matrix<float, 3, 3, Eigen::RowMajor> MatrixExp(
    const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>&);

}  // namespace transforms

namespace {

inline int Brightness(short r) { return r < 256 ? 1 : 0; }

inline int RoundStep(double x) { return static_cast<int>(x + 0.5); }

// Writes value(X, Y) into every pixel, with X = x - c and Y = y - c for the
// width's half c on both axes.
template <typename Pixel, typename Value>
void FillCentred(NTImage<Pixel>* image, Value value) {
  // A width of 4 gives X from -2 to 1; Y also starts at -2, whatever the height.
  const int c = image->width / 2;
  for (int y = 0; y < image->height; ++y) {
    Pixel* row = image->Row(y);
    for (int x = 0; x < image->width; ++x) value(x - c, y - c, &row[x]);
  }
}

}  // namespace

// ------------------------------------------------------------- homography

void NTHomographyEsm::PrepareJacobians(const NTImageRef& size) {
  spatial_jacobian_.Allocate(size);
  projection_cache_.Allocate(size);
  FillSpatialJacobian();
}

void NTHomographyEsm::FillSpatialJacobian() {
  FillCentred(&spatial_jacobian_, [](int X, int Y, JacobianPixel* j) {
    // Column k is the first-order displacement of (X, Y) per unit of parameter k, after the
    // perspective division; that division is where the negative and quadratic entries come from.
    // The column order has to match the placement of p[0] to p[7] in UpdateTransformation.
    const int row_x[8] = {1, 0, Y, 0, X, -X, -X * X, -X * Y};
    const int row_y[8] = {0, 1, 0, X, -Y, -2 * Y, -X * Y, -Y * Y};
    for (int k = 0; k < 8; ++k) {
      j->data[k] = row_x[k];
      j->data[8 + k] = row_y[k];
    }
  });
}

void NTHomographyEsm::ClearSums() {
  for (int64_t& v : jtj_sums_) v = 0;
  for (int64_t& v : jtr_sums_) v = 0;
  jtj_.setZero();
  jtr_.setZero();
}

void NTHomographyEsm::StoreSums() {
  int index = 0;
  for (int i = 0; i < 9; ++i) {
    // Walks the triangle in the same order as the accumulation loop in ComputeJtjJtr: entry 8 is
    // (0, 8) and entry 9 is (1, 1).
    for (int j = i; j < 9; ++j) {
      const double v = static_cast<double>(jtj_sums_[index++]);
      jtj_(i, j) = v;
      jtj_(j, i) = v;
    }
    jtr_(i) = static_cast<double>(jtr_sums_[i]);
  }
}

void NTHomographyEsm::ComputeJtjJtr() {
  const int width = residual_.width;
  const int height = residual_.height;
  for (int y = 0; y < height; ++y) {
    const short* res = residual_.Row(y);
    const GradientPixel* g = warped_gradient_.Row(y);
    const JacobianPixel* j = spatial_jacobian_.Row(y);
    for (int x = 0; x < width; ++x) {
      const int r = res[x];
      const int gx = g[x].data[0];
      const int gy = g[x].data[1];
      int jp[9];
      for (int k = 0; k < 8; ++k) jp[k] = gx * j[x].data[k] + gy * j[x].data[8 + k];
      jp[8] = Brightness(res[x]);
      int index = 0;
      for (int a = 0; a < 9; ++a) {
        jtr_sums_[a] += static_cast<int64_t>(jp[a]) * r;
        for (int b = a; b < 9; ++b) {
          // Widened before multiplying: with gx = 100, gy = 0 and X = 100, column 6 is -1000000,
          // and its square no longer fits in 32 bits.
          jtj_sums_[index++] += static_cast<int64_t>(jp[a]) * jp[b];
        }
      }
    }
  }
  StoreSums();
}

NTEsm::Matrix3 NTHomographyEsm::UpdateTransformation(int* brightness_step) {
  ClearSums();
  if (NTGlobals::Instance()->neon()) {
    ComputeJtjJtr_SIMD();
  } else {
    ComputeJtjJtr();
  }
  const double projective_damping = static_cast<double>(1.4f);
  jtj_(6, 6) *= projective_damping;
  jtj_(7, 7) *= projective_damping;
  // J^T J is positive semidefinite, so the added 1 makes it positive definite even for an image
  // without gradient, where the motion part solves to zero and H is the identity. It follows the
  // damping: a diagonal entry of 10 at index 6 becomes about 14, then 15.
  for (int i = 0; i < 9; ++i) jtj_(i, i) += 1.0;
  const Vector9d x = Eigen::LDLT<Matrix9d>(jtj_).solve(jtr_);
  float p[8];
  for (int i = 0; i < 8; ++i) p[i] = static_cast<float>(x(i));
  // G = -(p1 A1 + ... + p8 A8).
  Matrix3 g;
  g << p[4], p[2], p[0],  //
      p[3], -p[4] - p[5], p[1],  //
      p[6], p[7], p[5];
  g = -g;
  Matrix3 h = transforms::MatrixExp(g);
  const double det = static_cast<double>(h.determinant());
  // Scaling a 3 x 3 matrix by f scales its determinant by f cubed, so dividing by the cube root
  // brings the magnitude to about 1; a determinant of 8 means dividing by 2.
  const float scale = static_cast<float>(std::pow(std::fabs(det), 0.33333333));
  h /= scale;
  if (brightness_step != nullptr) *brightness_step = RoundStep(x(8));
  return h;
}

// -------------------------------------------------------------- Euclidean

void NTEuclideanEsm::PrepareJacobians(const NTImageRef& size) {
  spatial_jacobian_.Allocate(size);
  FillSpatialJacobian();
}

void NTEuclideanEsm::FillSpatialJacobian() {
  // The rotation displacement (-Y, X).
  FillCentred(&spatial_jacobian_,
              [](int X, int Y, GradientPixel* j) { *j = GradientPixel{{-Y, X}}; });
}

// The matrices are cleared along with the integer sums, so a pass that stores nothing leaves zeros
// rather than the previous system, and the solve then yields a zero step.
void NTEuclideanEsm::ClearSums() {
  for (int64_t& v : jtj_sums_) v = 0;
  for (int64_t& v : jtr_sums_) v = 0;
  jtj_.setZero();
  jtr_.setZero();
}

void NTEuclideanEsm::StoreSums() {
  const int64_t* s = jtj_sums_;
  // Rows of the symmetric matrix in the order tx, ty, theta, brightness.
  const int map[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) jtj_(i, j) = static_cast<double>(s[map[i][j]]);
    jtr_(i) = static_cast<double>(jtr_sums_[i]);
  }
}

void NTEuclideanEsm::ComputeJtjJtr() {
  const int width = residual_.width;
  const int height = residual_.height;
  int64_t s[10] = {};
  int64_t t[4] = {};
  for (int y = 0; y < height; ++y) {
    const short* res = residual_.Row(y);
    const GradientPixel* g = warped_gradient_.Row(y);
    const GradientPixel* j = spatial_jacobian_.Row(y);
    for (int x = 0; x < width; ++x) {
      const int r = res[x];
      const int gx = g[x].data[0];
      const int gy = g[x].data[1];
      const int jt = gx * j[x].data[0] + gy * j[x].data[1];
      const int b = Brightness(res[x]);
      s[0] += gx * gx;
      s[1] += gx * gy;
      s[2] += gx * jt;
      s[3] += gx * b;
      s[4] += gy * gy;
      s[5] += gy * jt;
      s[6] += gy * b;
      s[7] += static_cast<int64_t>(jt) * jt;
      s[8] += jt * b;
      // b is 0 or 1, so b also stands for b * b in the last diagonal entry.
      s[9] += b;
      t[0] += r * gx;
      t[1] += r * gy;
      t[2] += static_cast<int64_t>(r) * jt;
      t[3] += r * b;
    }
  }
  for (int i = 0; i < 10; ++i) jtj_sums_[i] += s[i];
  for (int i = 0; i < 4; ++i) jtr_sums_[i] += t[i];
  StoreSums();
}

NTEsm::Matrix3 NTEuclideanEsm::UpdateTransformation(int* brightness_step) {
  ClearSums();
  if (NTGlobals::Instance()->neon()) {
    ComputeJtjJtr_SIMD();
  } else {
    ComputeJtjJtr();
  }
  for (int i = 0; i < 4; ++i) jtj_(i, i) += 1.0;
  const Vector4d x = Eigen::LDLT<Matrix4d>(jtj_).solve(jtr_);
  const float a = -static_cast<float>(x(0));
  const float b = -static_cast<float>(x(1));
  const float theta = -static_cast<float>(x(2));
  const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
  const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
  float alpha = 1.0f;
  float beta = 0.5f;
  // Below |theta| = 0.001 the limits 1 and 0.5 stand in for the quotients, which would be 0 / 0 at
  // zero and lose most digits of 1 - c near it.
  if (!(theta * theta < 1e-6f)) {
    alpha = s / theta;
    beta = (1.0f - c) / (theta * theta);
  }
  // The translation is integrated along the rotation, as in the exponential of a planar rigid
  // motion. For theta = pi / 2, a = 1 and b = 0, alpha is 0.637 and beta 0.405, so tx and ty are
  // both about 0.637.
  const float tx = alpha * a - beta * theta * b;
  const float ty = alpha * b + beta * theta * a;
  Matrix3 m;
  m << c, -s, tx,  //
      s, c, ty,    //
      0.0f, 0.0f, 1.0f;
  if (brightness_step != nullptr) *brightness_step = RoundStep(x(3));
  return m;
}

// ------------------------------------------------------------------ scale

void NTScaleEsm::PrepareJacobians(const NTImageRef& size) {
  spatial_jacobian_.Allocate(size);
  FillSpatialJacobian();
}

void NTScaleEsm::FillSpatialJacobian() {
  FillCentred(&spatial_jacobian_,
              [](int X, int Y, GradientPixel* j) { *j = GradientPixel{{X, Y}}; });
}

void NTScaleEsm::ComputeJtjJtr() {
  for (int y = 0; y < residual_.height; ++y) {
    const short* res = residual_.Row(y);
    const GradientPixel* g = warped_gradient_.Row(y);
    const GradientPixel* j = spatial_jacobian_.Row(y);
    for (int x = 0; x < residual_.width; ++x) {
      const int js = g[x].data[0] * j[x].data[0] + g[x].data[1] * j[x].data[1];
      jtj_sum_ += static_cast<int64_t>(js) * js;
      jtr_sum_ += static_cast<int64_t>(res[x]) * js;
    }
  }
  jtj_ = static_cast<double>(jtj_sum_);
  jtr_ = static_cast<double>(jtr_sum_);
}

NTEsm::Matrix3 NTScaleEsm::UpdateTransformation(int* brightness_step) {
  jtj_sum_ = 0;
  jtr_sum_ = 0;
  jtj_ = 0.0;
  jtr_ = 0.0;
  ComputeJtjJtr();
  // Keeps the division below defined when the sum is zero. With sums of 99 and 25 the step is 25 /
  // 100 = 0.25 and s = 1 / 1.25 = 0.8.
  jtj_ += 1.0;
  const float s = static_cast<float>(1.0 / (1.0 + jtr_ / jtj_));
  Matrix3 m = Matrix3::Identity();
  m(0, 0) = s;
  m(1, 1) = s;
  if (brightness_step != nullptr) *brightness_step = 0;
  return m;
}

}  // namespace client_vision
}  // namespace vistrel
