// Plain value types of the tracker: points, sizes, float boxes and squares.
#ifndef VISTREL_FOUNDATION_GEOMETRY_H_
#define VISTREL_FOUNDATION_GEOMETRY_H_

namespace vistrel {

class AndroidLogStream;

struct Point2f {
  float x;
  float y;
};

struct Size {
  int width;
  int height;
};

// A box in pixels; valid when right >= left and bottom >= top.
class BoundingBox {
 public:
  BoundingBox() : left_(0), top_(0), right_(0), bottom_(0) {}
  BoundingBox(float left, float top, float right, float bottom)
      : left_(left), top_(top), right_(right), bottom_(bottom) {}

  float GetWidth() const { return right_ - left_; }
  float GetHeight() const { return bottom_ - top_; }
  Point2f GetCenter() const {
    return Point2f{(left_ + right_) / 2.0f, (top_ + bottom_) / 2.0f};
  }

  // Width times height when both are positive, else 0.
  float Area() const;
  // The common part of two boxes, or (0, 0, 0, 0) when they do not overlap.
  static BoundingBox Intersect(const BoundingBox& a, const BoundingBox& b);
  // Area of the intersection over the area of the union; 0 without overlap.
  static float IntersectionOverUnion(const BoundingBox& a,
                                     const BoundingBox& b);
  // Scales the half width by sx and the half height by sy about the centre.
  void Scale(float sx, float sy);
  // Edges included.
  bool Contains(const Point2f& point) const;
  bool Contains(const BoundingBox& inner) const;

  float left_;
  float top_;
  float right_;
  float bottom_;
};

// The square (x, y, x + size, y + size).
class BoundingSquare {
 public:
  BoundingSquare(float x, float y, float size) : x_(x), y_(y), size_(size) {}
  // The square of the given side centred in the box.
  BoundingSquare(const BoundingBox& box, float size);

  BoundingBox ToBoundingBox() const {
    return BoundingBox(x_, y_, x_ + size_, y_ + size_);
  }

  float x_;
  float y_;
  float size_;
};

// "[left - right, top - bottom,  w:W h:H]" and "[x,y size]".
AndroidLogStream& operator<<(AndroidLogStream& stream, const BoundingBox& box);
AndroidLogStream& operator<<(AndroidLogStream& stream,
                             const BoundingSquare& square);

}  // namespace vistrel

#endif  // VISTREL_FOUNDATION_GEOMETRY_H_
