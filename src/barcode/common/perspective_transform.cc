/*
 * Builds and applies 3x3 projective maps. A map between two quadrilaterals goes through the unit
 * square: SquareToQuadrilateral gives a matrix for each, BuildAdjugate turns the first around, and
 * Multiply chains the two. TransformPoints divides by the third element, so a common scale factor
 * in the matrix has no effect on the mapped points.
 */
#include "barcode/common/perspective_transform.h"

#include <cstddef>

namespace quillon {

PerspectiveTransform::PerspectiveTransform()
    : a11(0), a12(0), a13(0), a21(0), a22(0), a23(0), a31(0), a32(0), a33(0) {}

void PerspectiveTransform::Initialize(float a11, float a21, float a31, float a12, float a22,
                                      float a32, float a13, float a23, float a33) {
  // The parameters hide the fields of the same name, so this-> is needed to reach the fields.
  this->a11 = a11;
  this->a12 = a12;
  this->a13 = a13;
  this->a21 = a21;
  this->a22 = a22;
  this->a23 = a23;
  this->a31 = a31;
  this->a32 = a32;
  this->a33 = a33;
}

void PerspectiveTransform::BuildAdjugate(PerspectiveTransform* out) const {
  // Built from 2x2 cofactors without dividing by the determinant; the local result lets out be
  // this object.
  PerspectiveTransform adj;
  adj.a11 = a22 * a33 - a23 * a32;
  adj.a12 = a13 * a32 - a12 * a33;
  adj.a13 = a12 * a23 - a13 * a22;
  adj.a21 = a23 * a31 - a21 * a33;
  adj.a22 = a11 * a33 - a13 * a31;
  adj.a23 = a13 * a21 - a11 * a23;
  adj.a31 = a21 * a32 - a22 * a31;
  adj.a32 = a12 * a31 - a11 * a32;
  adj.a33 = a11 * a22 - a12 * a21;
  *out = adj;
}

void PerspectiveTransform::Multiply(const PerspectiveTransform& other,
                                    PerspectiveTransform* out) const {
  const PerspectiveTransform& o = other;
  PerspectiveTransform p;
  // With row vectors the map applied first stands on the left, so rows of other meet columns of
  // this.
  p.a11 = o.a11 * a11 + o.a12 * a21 + o.a13 * a31;
  p.a12 = o.a11 * a12 + o.a12 * a22 + o.a13 * a32;
  p.a13 = o.a11 * a13 + o.a12 * a23 + o.a13 * a33;
  p.a21 = o.a21 * a11 + o.a22 * a21 + o.a23 * a31;
  p.a22 = o.a21 * a12 + o.a22 * a22 + o.a23 * a32;
  p.a23 = o.a21 * a13 + o.a22 * a23 + o.a23 * a33;
  p.a31 = o.a31 * a11 + o.a32 * a21 + o.a33 * a31;
  p.a32 = o.a31 * a12 + o.a32 * a22 + o.a33 * a32;
  p.a33 = o.a31 * a13 + o.a32 * a23 + o.a33 * a33;
  // Written through a temporary so that `out` may alias this or `other`.
  *out = p;
}

bool PerspectiveTransform::SquareToQuadrilateral(PerspectiveTransform* out, float x0, float y0,
                                                 float x1, float y1, float x2, float y2,
                                                 float x3, float y3) {
  const float dy2 = y3 - y2;
  const float dy3 = y0 - y1 + y2 - y3;
  if (dy2 == 0.0f && dy3 == 0.0f) {
    // Affine: corners 0, 1 share a height and so do corners 2, 3.
    out->Initialize(x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0.0f, 0.0f, 1.0f);
    return true;
  }
  // a33 is fixed at 1, and corner (1,1) landing on (x2, y2) leaves two linear equations for a13
  // and a23: dx1*a13 + dx2*a23 = dx3, and the same with dy. Cramer's rule solves them. For (0,0),
  // (2,0), (3,3), (0,2) the denominator is -8 and both come to -0.25; a11 and a22 are then 1.5, so
  // (1,1) maps to 1.5 / 0.5 = 3 in x and y.
  const float dx1 = x1 - x2;
  const float dx2 = x3 - x2;
  const float dx3 = x0 - x1 + x2 - x3;
  const float dy1 = y1 - y2;
  const float denominator = dx1 * dy2 - dx2 * dy1;
  // Zero when corners 1, 2 and 3 lie on one line.
  if (denominator == 0.0f) return false;
  const float a13 = (dx3 * dy2 - dx2 * dy3) / denominator;
  const float a23 = (dx1 * dy3 - dx3 * dy1) / denominator;
  out->Initialize(x1 - x0 + a13 * x1, x3 - x0 + a23 * x3, x0, y1 - y0 + a13 * y1,
                  y3 - y0 + a23 * y3, y0, a13, a23, 1.0f);
  return true;
}

bool PerspectiveTransform::QuadrilateralToQuadrilateral(float x0, float y0, float x1, float y1,
                                                        float x2, float y2, float x3, float y3,
                                                        float s0, float t0, float s1, float t1,
                                                        float s2, float t2, float s3, float t3,
                                                        PerspectiveTransform* out) {
  PerspectiveTransform square_to_first;
  if (!SquareToQuadrilateral(&square_to_first, x0, y0, x1, y1, x2, y2, x3, y3)) return false;
  PerspectiveTransform first_to_square;
  square_to_first.BuildAdjugate(&first_to_square);
  PerspectiveTransform square_to_second;
  if (!SquareToQuadrilateral(&square_to_second, s0, t0, s1, t1, s2, t2, s3, t3)) return false;
  square_to_second.Multiply(first_to_square, out);
  return true;
}

bool PerspectiveTransform::TransformPoints(std::vector<float>* points) const {
  std::vector<float>& p = *points;
  for (size_t i = 0; i + 1 < p.size(); i += 2) {
    // Both results need the original pair, so it is copied before p[i] is overwritten.
    const float x = p[i];
    const float y = p[i + 1];
    const float w = a13 * x + a23 * y + a33;
    if (w == 0.0f) return false;
    p[i] = (a11 * x + a21 * y + a31) / w;
    p[i + 1] = (a12 * x + a22 * y + a32) / w;
  }
  return true;
}

}  // namespace quillon
