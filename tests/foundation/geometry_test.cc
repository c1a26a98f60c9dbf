/*
 * Checks the box and square arithmetic and the text the two types produce in a log stream. Most
 * tests run a table of named cases through one operation and put the case name into the failure
 * message. SameBox compares whole boxes for the intersection, scaling and square tests. The log
 * tests read the pending line of a stream directly, so they never end a line with aendl.
 */
#include "foundation/geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/android_log_stream.h"

namespace vistrel {
namespace {

::testing::AssertionResult SameBox(const BoundingBox& got, const BoundingBox& want) {
  // Compares with == and no tolerance, so an expected box in the tables must be exactly what the
  // float arithmetic yields. The result carries a message, so a failed EXPECT_TRUE shows both
  // boxes.
  if (got.left_ == want.left_ && got.top_ == want.top_ && got.right_ == want.right_ &&
      got.bottom_ == want.bottom_) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got (" << got.left_ << ", " << got.top_ << ", " << got.right_ << ", "
         << got.bottom_ << "), want (" << want.left_ << ", " << want.top_ << ", "
         << want.right_ << ", " << want.bottom_ << ")";
}

// Each side must be positive by itself; testing the product alone would let a box with two
// negative sides through. The regular case is (4 - 1) * (7 - 2) = 15.
TEST(BoundingBoxTest, AreaIsZeroUnlessBothSidesArePositive) {
  struct Case {
    const char* name;
    BoundingBox box;
    float area;
  } cases[] = {
      {"regular", BoundingBox(1, 2, 4, 7), 15.0f},
      {"fractional", BoundingBox(0.5f, 0.25f, 1.0f, 1.0f), 0.375f},
      {"zero width", BoundingBox(3, 1, 3, 9), 0.0f},
      {"negative width", BoundingBox(5, 0, 2, 4), 0.0f},
      {"both negative", BoundingBox(5, 5, 2, 2), 0.0f},  // product would be 9
  };
  for (const Case& c : cases) EXPECT_EQ(c.box.Area(), c.area) << c.name;
}

// Boxes that only share an edge count as disjoint: the result is the all-zero box, not a box of
// zero width at the shared edge. In the corner case the overlap is 1 x 2 = 2 and the union 16 + 42
// - 2 = 56, which gives 2 / 56.
TEST(BoundingBoxTest, IntersectAndIntersectionOverUnion) {
  struct Case {
    const char* name;
    BoundingBox a, b;
    BoundingBox intersection;
    float iou;
  } cases[] = {
      {"self", BoundingBox(1, 2, 5, 8), BoundingBox(1, 2, 5, 8), BoundingBox(1, 2, 5, 8), 1.0f},
      {"half overlap", BoundingBox(0, 0, 2, 2), BoundingBox(1, 0, 3, 2), BoundingBox(1, 0, 2, 2),
       2.0f / 6.0f},
      {"inner", BoundingBox(0, 0, 10, 10), BoundingBox(2, 3, 4, 8), BoundingBox(2, 3, 4, 8),
       10.0f / 100.0f},
      {"corner", BoundingBox(0, 0, 4, 4), BoundingBox(3, 2, 9, 9), BoundingBox(3, 2, 4, 4),
       2.0f / (16.0f + 42.0f - 2.0f)},
      {"touching edge", BoundingBox(0, 0, 2, 2), BoundingBox(2, 0, 4, 2), BoundingBox(0, 0, 0, 0),
       0.0f},
      {"touching bottom", BoundingBox(0, 0, 2, 2), BoundingBox(0, 2, 2, 4), BoundingBox(0, 0, 0, 0),
       0.0f},
      {"disjoint", BoundingBox(10, 10, 12, 12), BoundingBox(20, 30, 25, 35),
       BoundingBox(0, 0, 0, 0), 0.0f},
      {"overlap in x only", BoundingBox(0, 0, 5, 1), BoundingBox(2, 3, 7, 4),
       BoundingBox(0, 0, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    // Both operations are run with the arguments in either order, since neither may depend on
    // which box comes first.
    const BoundingBox ab = BoundingBox::Intersect(c.a, c.b);
    EXPECT_TRUE(SameBox(ab, c.intersection)) << c.name;
    EXPECT_TRUE(SameBox(BoundingBox::Intersect(c.b, c.a), c.intersection)) << c.name;
    EXPECT_FLOAT_EQ(BoundingBox::IntersectionOverUnion(c.a, c.b), c.iou) << c.name;
    EXPECT_FLOAT_EQ(BoundingBox::IntersectionOverUnion(c.b, c.a), c.iou) << c.name;
    if (c.iou == 0.0f) {
      EXPECT_EQ(ab.Area(), 0.0f) << c.name;
    }
  }
}

// The factors apply to width and height about the centre. In the grow case the centre is (2, 1);
// the width goes from 4 to 8 and the height from 2 to 6, giving -2 to 6 and -2 to 4. A factor of
// zero leaves an empty box on the centre line, here x = 4.
TEST(BoundingBoxTest, ScaleKeepsTheCentre) {
  struct Case {
    const char* name;
    BoundingBox box;
    float sx, sy;
    BoundingBox scaled;
  } cases[] = {
      {"grow", BoundingBox(0, 0, 4, 2), 2.0f, 3.0f, BoundingBox(-2, -2, 6, 4)},
      {"shrink", BoundingBox(10, 20, 18, 30), 0.5f, 0.2f, BoundingBox(12, 24, 16, 26)},
      {"identity", BoundingBox(1, 2, 3, 5), 1.0f, 1.0f, BoundingBox(1, 2, 3, 5)},
      {"collapse", BoundingBox(2, 2, 6, 4), 0.0f, 1.0f, BoundingBox(4, 2, 4, 4)},
  };
  for (const Case& c : cases) {
    // Scale changes the box in place, so it works on a copy and the table stays const.
    BoundingBox box = c.box;
    box.Scale(c.sx, c.sy);
    EXPECT_TRUE(SameBox(box, c.scaled)) << c.name;
  }
}

TEST(BoundingBoxTest, ContainsIncludesTheEdges) {
  // All four edges belong to the box, so the corners (1, 2) and (5, 6) are inside while 0.99 and
  // 5.01 in x are not.
  const BoundingBox box(1, 2, 5, 6);
  struct PointCase {
    Point2f p;
    bool inside;
  } points[] = {{{3, 4}, true},   {{1, 2}, true},    {{5, 6}, true},  {{1, 6}, true},
                {{0.99f, 4}, false}, {{5.01f, 4}, false}, {{3, 1.99f}, false},
                {{3, 6.01f}, false}};
  for (const PointCase& c : points) {
    EXPECT_EQ(box.Contains(c.p), c.inside) << "point " << c.p.x << "," << c.p.y;
  }
  // A box is inside when none of its edges passes the outer one, so a box contains itself. Each of
  // the four "out" cases breaks just one edge, and the last breaks all of them.
  struct BoxCase {
    const char* name;
    BoundingBox inner;
    bool inside;
  } boxes[] = {
      {"itself", box, true},
      {"strictly inside", BoundingBox(2, 3, 4, 5), true},
      {"left out", BoundingBox(0.5f, 3, 4, 5), false},
      {"right out", BoundingBox(2, 3, 5.5f, 5), false},
      {"top out", BoundingBox(2, 1, 4, 5), false},
      {"bottom out", BoundingBox(2, 3, 4, 7), false},
      {"encloses", BoundingBox(0, 0, 9, 9), false},
  };
  for (const BoxCase& c : boxes) EXPECT_EQ(box.Contains(c.inner), c.inside) << c.name;
}

// The corner is the box's corner plus half the difference in size: for the smaller case (10 - 4) /
// 2 = 3 and (6 - 4) / 2 = 1. A square larger than the box gets a negative half and sticks out on
// both sides: 2 + (2 - 6) / 2 = 0.
TEST(BoundingSquareTest, IsCentredInTheBox) {
  struct Case {
    const char* name;
    BoundingBox box;
    float size;
    float x, y;
  } cases[] = {
      {"smaller", BoundingBox(0, 0, 10, 6), 4.0f, 3.0f, 1.0f},
      {"larger", BoundingBox(2, 3, 4, 5), 6.0f, 0.0f, 1.0f},
      {"fractional", BoundingBox(1, 1, 2, 4), 1.5f, 0.75f, 1.75f},
  };
  for (const Case& c : cases) {
    const BoundingSquare square(c.box, c.size);
    EXPECT_FLOAT_EQ(square.x_, c.x) << c.name;
    EXPECT_FLOAT_EQ(square.y_, c.y) << c.name;
    EXPECT_EQ(square.size_, c.size) << c.name;
    EXPECT_TRUE(SameBox(square.ToBoundingBox(),
                        BoundingBox(c.x, c.y, c.x + c.size, c.y + c.size)))
        << c.name;
  }
}

TEST(GeometryLogTest, BoxAndSquareFormats) {
  // The stream must be enabled, or the line would stay empty. A box is printed as its x range, its
  // y range and then its width and height, here 3.5 - 1 = 2.5 and 6.25 - 2 = 4.25.
  AndroidLogStream stream(4, true);
  stream << BoundingBox(1.0f, 2.0f, 3.5f, 6.25f);
  EXPECT_EQ(stream.line(), "[1.000 - 3.500, 2.000 - 6.250,  w:2.500 h:4.250]");
  // Drops the pending text so that the next comparison sees the square alone.
  stream.Forget();
  stream << BoundingSquare(-1.5f, 2.0f, 10.0f);
  EXPECT_EQ(stream.line(), "[-1.500,2.000 10.000]");
  stream.Forget();
  // The numbers follow the stream's float format.
  stream << FloatFormatTrigger("%.1f") << BoundingBox(0, 0, 2, 1) << " "
         << BoundingSquare(0.25f, 0.5f, 3);
  // 0.25 is a tie at one decimal and goes to the even digit, hence 0.2.
  EXPECT_EQ(stream.line(), "[0.0 - 2.0, 0.0 - 1.0,  w:2.0 h:1.0] [0.2,0.5 3.0]");
}

TEST(GeometryLogTest, DisabledStreamStaysEmpty) {
  AndroidLogStream stream(4, false);
  stream << BoundingBox(1, 2, 3, 4) << BoundingSquare(1, 2, 3);
  EXPECT_TRUE(stream.line().empty());
}

}  // namespace
}  // namespace vistrel
