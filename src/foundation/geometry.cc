/*
 * Computes overlap, scaling and containment of float boxes, centres squares in them and prints
 * both to a log stream. IntersectionOverUnion builds on Intersect and Area, which both treat a box
 * without positive width and height as empty.
 */
#include "foundation/geometry.h"

#include <algorithm>

#include "foundation/android_log_stream.h"

namespace vistrel {

float BoundingBox::Area() const {
  const float width = GetWidth();
  const float height = GetHeight();
  // Both sides are tested because two negative ones would multiply to a positive area.
  return (width > 0.0f && height > 0.0f) ? width * height : 0.0f;
}

BoundingBox BoundingBox::Intersect(const BoundingBox& a, const BoundingBox& b) {
  const float left = std::max(a.left_, b.left_);
  const float top = std::max(a.top_, b.top_);
  const float right = std::min(a.right_, b.right_);
  const float bottom = std::min(a.bottom_, b.bottom_);
  // Boxes that merely share an edge do not overlap.
  if (left < right && top < bottom) return BoundingBox(left, top, right, bottom);
  return BoundingBox(0.0f, 0.0f, 0.0f, 0.0f);
}

float BoundingBox::IntersectionOverUnion(const BoundingBox& a,
                                         const BoundingBox& b) {
  const float intersection = Intersect(a, b).Area();
  // Also keeps two empty boxes from dividing 0 by 0. For (0, 0, 2, 2) and (1, 1, 3, 3) the result
  // is 1 / (4 + 4 - 1), about 0.14.
  if (intersection <= 0.0f) return 0.0f;
  return intersection / (a.Area() + b.Area() - intersection);
}

void BoundingBox::Scale(float sx, float sy) {
  // Taken first, since the edges it derives from are overwritten below.
  const Point2f center = GetCenter();
  const float half_width = sx * (GetWidth() / 2.0f);
  const float half_height = sy * (GetHeight() / 2.0f);
  left_ = center.x - half_width;
  right_ = center.x + half_width;
  top_ = center.y - half_height;
  bottom_ = center.y + half_height;
}

bool BoundingBox::Contains(const Point2f& point) const {
  return left_ <= point.x && point.x <= right_ && top_ <= point.y &&
         point.y <= bottom_;
}

bool BoundingBox::Contains(const BoundingBox& inner) const {
  return inner.left_ >= left_ && inner.right_ <= right_ &&
         inner.top_ >= top_ && inner.bottom_ <= bottom_;
}

// A size larger than the box gives a negative offset: side 30 in (10, 20, 50, 40) starts at (15,
// 15), above the box.
BoundingSquare::BoundingSquare(const BoundingBox& box, float size)
    : x_(box.left_ + (box.GetWidth() - size) / 2.0f),
      y_(box.top_ + (box.GetHeight() - size) / 2.0f),
      size_(size) {}

AndroidLogStream& operator<<(AndroidLogStream& stream, const BoundingBox& box) {
  return stream << "[" << box.left_ << " - " << box.right_ << ", " << box.top_
                << " - " << box.bottom_ << ",  w:" << box.GetWidth()
                << " h:" << box.GetHeight() << "]";
}

AndroidLogStream& operator<<(AndroidLogStream& stream,
                             const BoundingSquare& square) {
  return stream << "[" << square.x_ << "," << square.y_ << " " << square.size_
                << "]";
}

}  // namespace vistrel
