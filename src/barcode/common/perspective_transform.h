// A 3x3 projective map between a symbol's module grid and image pixels.
#ifndef VISTREL_BARCODE_COMMON_PERSPECTIVE_TRANSFORM_H_
#define VISTREL_BARCODE_COMMON_PERSPECTIVE_TRANSFORM_H_

#include <vector>

namespace quillon {

// (x, y) maps as the row vector [x y 1] times the matrix with rows
// (a11 a12 a13), (a21 a22 a23), (a31 a32 a33), divided by its third element.
class PerspectiveTransform {
 public:
  PerspectiveTransform();
  ~PerspectiveTransform() {}

  // Arguments column by column of the matrix.
  void Initialize(float a11, float a21, float a31, float a12, float a22, float a32, float a13,
                  float a23, float a33);
  // The adjugate: the inverse up to scale.
  void BuildAdjugate(PerspectiveTransform* out) const;
  // out = other * this: the map applying `other` first, then this one.
  void Multiply(const PerspectiveTransform& other, PerspectiveTransform* out) const;

  // Maps corner i of the first quadrilateral onto corner i of the second;
  // false (out unchanged) when either is degenerate.
  static bool QuadrilateralToQuadrilateral(float x0, float y0, float x1, float y1, float x2,
                                           float y2, float x3, float y3, float s0, float t0,
                                           float s1, float t1, float s2, float t2, float s3,
                                           float t3, PerspectiveTransform* out);
  // The unit square's corners (0,0), (1,0), (1,1), (0,1) onto the four points.
  static bool SquareToQuadrilateral(PerspectiveTransform* out, float x0, float y0, float x1,
                                    float y1, float x2, float y2, float x3, float y3);

  // Maps x0, y0, x1, y1, ... in place; false at the first pair with W == 0
  // (pairs before it mapped, the rest untouched).
  bool TransformPoints(std::vector<float>* points) const;

  float a11, a12, a13, a21, a22, a23, a31, a32, a33;
};

}  // namespace quillon

#endif  // VISTREL_BARCODE_COMMON_PERSPECTIVE_TRANSFORM_H_
