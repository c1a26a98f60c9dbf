#include "alignment/image_warp.h"

#include <cmath>
#include <cstdint>

namespace vistrel {
namespace client_vision {
namespace {

using Vec2 = Eigen::Matrix<float, 2, 1>;

// 16.16 positions are walked with wrapping 32-bit adds: a transform far out
// of range then gives garbage positions that the bounds tests reject, never
// undefined arithmetic.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(n));
}

inline int32_t WrapNeg(int32_t a) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

inline bool StrictlyInside(float x, float y, const NTImageRef& src) {
  return x > 0.0f && x < static_cast<float>(src.x - 1) && y > 0.0f &&
         y < static_cast<float>(src.y - 1);
}

// The 16.16 position is a valid top-left corner of a bilinear block.
inline bool FixedInside(int64_t sx, int64_t sy, int32_t max_x, int32_t max_y) {
  return sx >= 0 && sy >= 0 && sx < max_x && sy < max_y;
}

// The 16.16 positions of an affine map, walked pixel by pixel and row by
// row: pixel (x, y) is at (x0 + x dx_x + y dy_x, y0 + x dx_y + y dy_y).
struct AffineWalk {
  int32_t x, y;
  int32_t dx_x, dx_y, dy_x, dy_y;
  int32_t row_x, row_y;  // from one past the end of a row to the next start

  AffineWalk(int32_t x0, int32_t y0, int32_t a00, int32_t a10, int32_t a01, int32_t a11, int w)
      : x(x0), y(y0), dx_x(a00), dx_y(a10), dy_x(a01), dy_y(a11),
        row_x(WrapAdd(a01, WrapNeg(WrapMul(a00, w)))),
        row_y(WrapAdd(a11, WrapNeg(WrapMul(a10, w)))) {}

  // The position of pixel (px, py) computed directly, as the walk reaches it.
  bool InsideAt(int64_t px, int64_t py, int32_t max_x, int32_t max_y) const {
    return FixedInside(x + px * dx_x + py * dy_x, y + px * dx_y + py * dy_y, max_x, max_y);
  }
  void Position(int32_t* sx, int32_t* sy) const {
    *sx = x;
    *sy = y;
  }
  bool Inside(int32_t max_x, int32_t max_y, int32_t* sx, int32_t* sy) const {
    Position(sx, sy);
    return FixedInside(x, y, max_x, max_y);
  }
  void Step() {
    x = WrapAdd(x, dx_x);
    y = WrapAdd(y, dx_y);
  }
  void NextRow() {
    x = WrapAdd(x, row_x);
    y = WrapAdd(y, row_y);
  }
};

// The homogeneous 16.16 positions of a projective map, walked the same
// way; the sample position is (X / Z, Y / Z).
struct ProjectiveWalk {
  int32_t X, Y, Z;
  int32_t dx_X, dx_Y, dx_Z, dy_X, dy_Y, dy_Z;
  int32_t row_X, row_Y, row_Z;

  ProjectiveWalk(const int32_t origin[3], const int32_t column[3], const int32_t row[3], int w)
      : X(origin[0]), Y(origin[1]), Z(origin[2]), dx_X(column[0]), dx_Y(column[1]),
        dx_Z(column[2]), dy_X(row[0]), dy_Y(row[1]), dy_Z(row[2]),
        row_X(WrapAdd(row[0], WrapNeg(WrapMul(column[0], w)))),
        row_Y(WrapAdd(row[1], WrapNeg(WrapMul(column[1], w)))),
        row_Z(WrapAdd(row[2], WrapNeg(WrapMul(column[2], w)))) {}

  // Pixel (px, py) computed directly; its Z sign through *z_positive. A Z
  // of 0 or a homogeneous value beyond 32 bits counts as outside.
  bool InsideAt(int64_t px, int64_t py, int32_t max_x, int32_t max_y, bool* z_positive) const {
    const int64_t hx = X + px * dx_X + py * dy_X;
    const int64_t hy = Y + px * dx_Y + py * dy_Y;
    const int64_t hz = Z + px * dx_Z + py * dy_Z;
    *z_positive = hz > 0;
    if (hz == 0 || hx > INT32_MAX || hx < INT32_MIN || hy > INT32_MAX || hy < INT32_MIN ||
        hz > INT32_MAX || hz < INT32_MIN) {
      return false;
    }
    return FixedInside(hx * 65536 / hz, hy * 65536 / hz, max_x, max_y);
  }
  void Position(int32_t* sx, int32_t* sy) const {
    *sx = static_cast<int32_t>(static_cast<int64_t>(X) * 65536 / Z);
    *sy = static_cast<int32_t>(static_cast<int64_t>(Y) * 65536 / Z);
  }
  bool Inside(int32_t max_x, int32_t max_y, int32_t* sx, int32_t* sy) const {
    if (Z == 0) return false;
    const int64_t x = static_cast<int64_t>(X) * 65536 / Z;
    if (x < 0 || x >= max_x) return false;
    const int64_t y = static_cast<int64_t>(Y) * 65536 / Z;
    if (y < 0 || y >= max_y) return false;
    *sx = static_cast<int32_t>(x);
    *sy = static_cast<int32_t>(y);
    return true;
  }
  void Step() {
    X = WrapAdd(X, dx_X);
    Y = WrapAdd(Y, dx_Y);
    Z = WrapAdd(Z, dx_Z);
  }
  void NextRow() {
    X = WrapAdd(X, row_X);
    Y = WrapAdd(Y, row_Y);
    Z = WrapAdd(Z, row_Z);
  }
};

// Samples every destination pixel along the walk: without bounds tests when
// fast, else writing out_of_border (and counting) where the bilinear block
// would leave the source.
template <typename Walk>
int Resample(const NTSubImage<unsigned char>& src, Walk walk, bool fast, short out_of_border,
             NTSubImage<short>* dst) {
  const int w = dst->width;
  const int h = dst->height;
  int32_t sx = 0;
  int32_t sy = 0;
  if (fast) {
    for (int y = 0; y < h; ++y) {
      short* out = dst->Row(y);
      for (int x = 0; x < w; ++x) {
        walk.Position(&sx, &sy);
        out[x] = static_cast<short>(SampleBilinear16(src, sx, sy));
        walk.Step();
      }
      walk.NextRow();
    }
    return 0;
  }
  const int32_t max_x = ToFixed16(static_cast<float>(src.width - 1));
  const int32_t max_y = ToFixed16(static_cast<float>(src.height - 1));
  int outside = 0;
  for (int y = 0; y < h; ++y) {
    short* out = dst->Row(y);
    for (int x = 0; x < w; ++x) {
      if (walk.Inside(max_x, max_y, &sx, &sy)) {
        out[x] = static_cast<short>(SampleBilinear16(src, sx, sy));
      } else {
        out[x] = out_of_border;
        ++outside;
      }
      walk.Step();
    }
    walk.NextRow();
  }
  return outside;
}

// The bounds-tested affine loop, row by row. Along a row the positions are
// linear in x, so the pixels whose bilinear block lies inside the source
// form one run: the pixels before and after it are found from both ends
// and get out_of_border, the run itself is sampled without tests. The
// positions are those of the walk, computed exactly in 64 bits.
int ResampleAffineRows(const NTSubImage<unsigned char>& src, const AffineWalk& walk,
                       short out_of_border, NTSubImage<short>* dst) {
  const int w = dst->width;
  const int h = dst->height;
  const int32_t max_x = ToFixed16(static_cast<float>(src.width - 1));
  const int32_t max_y = ToFixed16(static_cast<float>(src.height - 1));
  int outside = 0;
  for (int y = 0; y < h; ++y) {
    short* out = dst->Row(y);
    const int64_t row_x = walk.x + static_cast<int64_t>(y) * walk.dy_x;
    const int64_t row_y = walk.y + static_cast<int64_t>(y) * walk.dy_y;
    auto inside = [&](int x) {
      return FixedInside(row_x + static_cast<int64_t>(x) * walk.dx_x,
                         row_y + static_cast<int64_t>(x) * walk.dx_y, max_x, max_y);
    };
    int first = 0;
    while (first < w && !inside(first)) ++first;
    int last = w - 1;
    while (last >= first && !inside(last)) --last;
    for (int x = 0; x < first; ++x) out[x] = out_of_border;
    for (int x = last + 1; x < w; ++x) out[x] = out_of_border;
    outside += first + (w - 1 - last);
    int32_t sx = static_cast<int32_t>(row_x + static_cast<int64_t>(first) * walk.dx_x);
    int32_t sy = static_cast<int32_t>(row_y + static_cast<int64_t>(first) * walk.dx_y);
    for (int x = first; x <= last; ++x) {
      out[x] = static_cast<short>(SampleBilinear16(src, sx, sy));
      sx += walk.dx_x;
      sy += walk.dx_y;
    }
  }
  return outside;
}

}  // namespace

int32_t ToFixed16(float f) {
  if (std::isnan(f)) return 0;
  const float scaled = f > 0.0f ? f * 65536.0f + 0.5f : f * 65536.0f - 0.5f;
  if (scaled >= 2147483647.0f) return INT32_MAX;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

template <>
int WarpImage<unsigned char, short>(const NTSubImage<unsigned char>& src,
                                    const Eigen::Matrix<float, 2, 2, Eigen::RowMajor>& A,
                                    const Eigen::Matrix<float, 2, 1>& t, short out_of_border,
                                    const Eigen::Matrix<float, 2, 1>& center,
                                    NTSubImage<short>* dst) {
  if (dst == nullptr) return 0;
  const int w = dst->width;
  const int h = dst->height;
  if (w <= 0 || h <= 0) return 0;
  const Vec2 corners[4] = {Vec2(0.0f, 0.0f), Vec2(static_cast<float>(w - 1), 0.0f),
                           Vec2(0.0f, static_cast<float>(h - 1)),
                           Vec2(static_cast<float>(w - 1), static_cast<float>(h - 1))};
  bool fast = true;
  Vec2 origin;
  for (int i = 0; i < 4; ++i) {
    const Vec2 p = A * (corners[i] - center) + t;
    if (i == 0) origin = p;
    if (!StrictlyInside(p.x(), p.y(), src.size())) fast = false;
  }
  const AffineWalk walk(ToFixed16(origin.x()), ToFixed16(origin.y()), ToFixed16(A(0, 0)),
                        ToFixed16(A(1, 0)), ToFixed16(A(0, 1)), ToFixed16(A(1, 1)), w);
  if (fast) {
    // The walk reaches every position exactly as computed from the origin,
    // so its corners bound all of them. Rounding may carry a corner that is
    // inside in float onto the last column or row; such a destination takes
    // the bounds-tested loop, so that no sample reads past the source.
    const int32_t max_x = ToFixed16(static_cast<float>(src.width - 1));
    const int32_t max_y = ToFixed16(static_cast<float>(src.height - 1));
    for (int corner = 0; corner < 4 && fast; ++corner) {
      fast = walk.InsideAt((corner & 1) * (w - 1), (corner >> 1) * (h - 1), max_x, max_y);
    }
  }
  if (fast) return Resample(src, walk, true, out_of_border, dst);
  return ResampleAffineRows(src, walk, out_of_border, dst);
}

template <>
int PerspectiveWarpImage<unsigned char, short>(
    const NTSubImage<unsigned char>& src, const Eigen::Matrix<float, 3, 3, Eigen::RowMajor>& H,
    short out_of_border, const Eigen::Matrix<float, 2, 1>& center, NTSubImage<short>* dst) {
  if (dst == nullptr) return 0;
  const int w = dst->width;
  const int h = dst->height;
  if (w <= 0 || h <= 0) return 0;
  using Vec3 = Eigen::Matrix<float, 3, 1>;
  // Corners in the order (0, 0), (w-1, 0), (w-1, h-1), (0, h-1).
  const float fw = static_cast<float>(w - 1);
  const float fh = static_cast<float>(h - 1);
  const Vec2 corners[4] = {Vec2(0.0f, 0.0f), Vec2(fw, 0.0f), Vec2(fw, fh), Vec2(0.0f, fh)};
  Vec2 projected[4];
  Vec3 origin;
  bool inside = true;
  for (int i = 0; i < 4; ++i) {
    const Vec3 v = H * Vec3(corners[i].x() - center.x(), corners[i].y() - center.y(), 1.0f);
    if (i == 0) origin = v;
    projected[i] = Vec2(v.x() / v.z(), v.y() / v.z());
    if (!StrictlyInside(projected[i].x(), projected[i].y(), src.size())) inside = false;
  }
  int negative = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec2& a = projected[i];
    const Vec2& b = projected[(i + 1) & 3];
    const Vec2& c = projected[(i + 2) & 3];
    const float cross = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
    if (cross < 0.0f) ++negative;
  }
  const bool convex = negative == 0 || negative == 4;
  bool fast = convex && inside;

  const int32_t origin_fixed[3] = {ToFixed16(origin.x()), ToFixed16(origin.y()),
                                   ToFixed16(origin.z())};
  const int32_t column[3] = {ToFixed16(H(0, 0)), ToFixed16(H(1, 0)), ToFixed16(H(2, 0))};
  const int32_t row[3] = {ToFixed16(H(0, 1)), ToFixed16(H(1, 1)), ToFixed16(H(2, 1))};
  const ProjectiveWalk walk(origin_fixed, column, row, w);
  if (fast) {
    // With Z of one sign over the destination the projected positions are
    // extreme at the corners; checking the corners as the walk computes
    // them keeps every sample of the untested loop inside the source (a
    // sign change of Z would map the destination across infinity).
    const int32_t max_x = ToFixed16(static_cast<float>(src.width - 1));
    const int32_t max_y = ToFixed16(static_cast<float>(src.height - 1));
    int positive_z = 0;
    for (int corner = 0; corner < 4 && fast; ++corner) {
      bool z_positive = false;
      fast = walk.InsideAt((corner & 1) * (w - 1), (corner >> 1) * (h - 1), max_x, max_y,
                           &z_positive);
      positive_z += z_positive ? 1 : 0;
    }
    if (fast && positive_z != 0 && positive_z != 4) fast = false;
  }
  return Resample(src, walk, fast, out_of_border, dst);
}

}  // namespace client_vision
}  // namespace vistrel
