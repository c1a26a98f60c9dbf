/*
 * Checks the 3x3 projective matrix that maps points between quadrilaterals. The tests fix the
 * argument order of Initialize, the order of composition in Multiply and the adjugate identity,
 * then use TransformPoints to see where corners and other points land. Failure paths are covered
 * too: degenerate quadrilaterals must leave the output matrix alone, and a zero W stops the
 * transformation partway through the list.
 */
#include "barcode/common/perspective_transform.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

// Lists the fields in name order, which is the transpose of the order Initialize takes them in.
// Comparing the vectors is exact, with no tolerance.
std::vector<float> Coefficients(const PerspectiveTransform& t) {
  return {t.a11, t.a12, t.a13, t.a21, t.a22, t.a23, t.a31, t.a32, t.a33};
}

// Intersection of the segment p0-p2 with p1-p3 (the quadrilateral's diagonals).
void DiagonalCrossing(const float q[8], float* x, float* y) {
  const float ax = q[0], ay = q[1], bx = q[4], by = q[5];
  const float cx = q[2], cy = q[3], dx = q[6], dy = q[7];
  // d is the cross product of the two diagonals and would be 0 if they were parallel, so callers
  // pass quadrilaterals whose diagonals cross. s is the fraction of the way from p0 to p2. For
  // (300,50), (300,250), (100,250), (100,50), d is 80000 and s is 40000 / 80000 = 0.5, giving
  // (200, 150).
  const float d = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
  const float s = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / d;
  *x = ax + s * (bx - ax);
  *y = ay + s * (by - ay);
}

TEST(PerspectiveTransformTest, InitializeTakesTheMatrixColumnByColumn) {
  PerspectiveTransform t;
  EXPECT_EQ(Coefficients(t), std::vector<float>(9, 0.0f));
  t.Initialize(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(Coefficients(t), (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  // x' = (a11 x + a21 y + a31) / (a13 x + a23 y + a33)
  std::vector<float> p{1.0f, 1.0f};
  ASSERT_TRUE(t.TransformPoints(&p));
  // At (1, 1) the sums are 1+2+3 = 6, 4+5+6 = 15 and W = 7+8+9 = 24.
  EXPECT_FLOAT_EQ(p[0], 6.0f / 24.0f);
  EXPECT_FLOAT_EQ(p[1], 15.0f / 24.0f);
}

TEST(PerspectiveTransformTest, SquareOntoItselfIsScaledIdentity) {
  const float sizes[] = {1.0f, 7.0f, 21.0f, 57.0f};
  for (float n : sizes) {
    PerspectiveTransform t;
    ASSERT_TRUE(PerspectiveTransform::QuadrilateralToQuadrilateral(0, 0, n, 0, n, n, 0, n, 0, 0, n,
                                                                   0, n, n, 0, n, &t))
        << n;
    // The common factor n * n cancels in the division by W, so the points stay put although the
    // matrix is not the plain identity. The exact comparison pins this scale as well as the
    // mapping.
    const float n2 = n * n;
    EXPECT_EQ(Coefficients(t), (std::vector<float>{n2, 0, 0, 0, n2, 0, 0, 0, n2})) << n;
    std::vector<float> p{0.5f, 0.5f, 3.25f, 0.75f, n, n};
    const std::vector<float> before = p;
    ASSERT_TRUE(t.TransformPoints(&p));
    for (size_t i = 0; i < p.size(); ++i) EXPECT_FLOAT_EQ(p[i], before[i]) << n << " i=" << i;
  }
}

TEST(PerspectiveTransformTest, QuadrilateralCornersAndCentreMap) {
  struct Case {
    const char* name;
    float from[8];
    float to[8];
  } cases[] = {
      {"grid to perspective quad",
       {3.5f, 3.5f, 17.5f, 3.5f, 17.5f, 17.5f, 3.5f, 17.5f},
       {120.3f, 80.1f, 410.7f, 95.4f, 380.2f, 360.9f, 140.5f, 330.0f}},
      {"perspective to perspective",
       {10.0f, 12.0f, 200.0f, 30.0f, 190.0f, 220.0f, 5.0f, 180.0f},
       {0.0f, 0.0f, 21.0f, 0.0f, 21.0f, 21.0f, 0.0f, 21.0f}},
      {"rotated and mirrored",
       {0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 10.0f, 0.0f, 10.0f},
       {300.0f, 50.0f, 300.0f, 250.0f, 100.0f, 250.0f, 100.0f, 50.0f}},
  };
  for (const Case& c : cases) {
    const float* f = c.from;
    const float* s = c.to;
    PerspectiveTransform t;
    ASSERT_TRUE(PerspectiveTransform::QuadrilateralToQuadrilateral(
        f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], s[0], s[1], s[2], s[3], s[4], s[5], s[6],
        s[7], &t))
        << c.name;
    std::vector<float> p(f, f + 8);
    float fx, fy, sx, sy;
    DiagonalCrossing(f, &fx, &fy);
    DiagonalCrossing(s, &sx, &sy);
    // Matching corners alone would not prove the map projective, since a bilinear interpolation
    // hits them too. The crossing of the diagonals tells the two apart.
    p.push_back(fx);
    p.push_back(fy);
    ASSERT_TRUE(t.TransformPoints(&p)) << c.name;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(p[i], s[i], 1e-3) << c.name << " element " << i;
    // A projective map keeps incidence: the diagonals' crossing maps onto
    // the other quadrilateral's crossing.
    EXPECT_NEAR(p[8], sx, 1e-2) << c.name;
    EXPECT_NEAR(p[9], sy, 1e-2) << c.name;
  }
}

TEST(PerspectiveTransformTest, DegenerateQuadrilateralLeavesOutUnchanged) {
  PerspectiveTransform t;
  // Nine distinct values are loaded first so that even a partial write to the output would show.
  t.Initialize(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const std::vector<float> before = Coefficients(t);
  // All four corners on one line (not axis-aligned): zero denominator.
  EXPECT_FALSE(PerspectiveTransform::QuadrilateralToQuadrilateral(0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1,
                                                                  0, 1, 1, 0, 1, &t));
  EXPECT_EQ(Coefficients(t), before);
  // Here the source is a proper square and the target corners are collinear, so the check has to
  // cover both sides.
  EXPECT_FALSE(PerspectiveTransform::QuadrilateralToQuadrilateral(0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1,
                                                                  1, 2, 2, 3, 3, &t));
  EXPECT_EQ(Coefficients(t), before);
}

TEST(PerspectiveTransformTest, AdjugateTimesMatrixIsDeterminantTimesIdentity) {
  PerspectiveTransform t;
  t.Initialize(2.0f, -1.0f, 30.0f, 0.5f, 3.0f, -12.0f, 0.001f, 0.002f, 1.0f);
  // Expansion along the first row; these entries give 6.048 + 0.53 - 0.078 = 6.5. The determinant
  // must stay positive because it also scales the tolerance below.
  const float det = t.a11 * (t.a22 * t.a33 - t.a23 * t.a32) - t.a12 * (t.a21 * t.a33 - t.a23 * t.a31) +
                    t.a13 * (t.a21 * t.a32 - t.a22 * t.a31);
  PerspectiveTransform adj;
  t.BuildAdjugate(&adj);
  PerspectiveTransform both_ways[2];
  // The identity holds in either order, so both products are compared with the same expected
  // matrix.
  t.Multiply(adj, &both_ways[0]);
  adj.Multiply(t, &both_ways[1]);
  const std::vector<float> expected{det, 0, 0, 0, det, 0, 0, 0, det};
  for (const PerspectiveTransform& p : both_ways) {
    std::vector<float> got = Coefficients(p);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], expected[i], 1e-3f * det) << "element " << i;
  }
}

TEST(PerspectiveTransformTest, MultiplyAppliesTheArgumentFirst) {
  PerspectiveTransform scale, shift, composed;
  scale.Initialize(2, 0, 0, 0, 3, 0, 0, 0, 1);   // (x, y) -> (2x, 3y)
  shift.Initialize(1, 0, 5, 0, 1, -7, 0, 0, 1);  // (x, y) -> (x + 5, y - 7)
  scale.Multiply(shift, &composed);              // shift, then scale
  std::vector<float> p{1.0f, 2.0f};
  ASSERT_TRUE(composed.TransformPoints(&p));
  // Shifting first takes (1, 2) to (6, -5), and scaling then gives (12, -15). The opposite order
  // would give (7, -1).
  EXPECT_FLOAT_EQ(p[0], 12.0f);
  EXPECT_FLOAT_EQ(p[1], -15.0f);
}

TEST(PerspectiveTransformTest, TransformPointsStopsAtZeroW) {
  PerspectiveTransform t;
  t.Initialize(1, 0, 0, 0, 1, 0, 1, 0, 0);  // W = x
  // The first point has W = 2 and becomes (1, 2). The second has W = 0, so it keeps its values and
  // the third is never reached; otherwise that one would have become (1, 1).
  std::vector<float> p{2.0f, 4.0f, 0.0f, 3.0f, 5.0f, 5.0f};
  EXPECT_FALSE(t.TransformPoints(&p));
  EXPECT_EQ(p, (std::vector<float>{1.0f, 2.0f, 0.0f, 3.0f, 5.0f, 5.0f}));
}

}  // namespace
}  // namespace quillon
