// The image types of the alignment code: a size/position pair, a strided
// non-owning view, a reference-counted 16-byte-aligned image that is a view
// of its own buffer, an exclusively owning image header, and a plain
// fixed-size matrix used as a pixel type (the gradient pixel).
#ifndef VISTREL_ALIGNMENT_NT_IMAGE_H_
#define VISTREL_ALIGNMENT_NT_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vistrel {
namespace client_vision {

// A width/height pair or a column/row position.
struct NTImageRef {
  int32_t x = 0;
  int32_t y = 0;
};

inline bool operator==(const NTImageRef& a, const NTImageRef& b) {
  return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const NTImageRef& a, const NTImageRef& b) { return !(a == b); }

// R x C values of T stored row after row, with no behaviour.
template <typename T, int R, int C>
struct PlainOldMatrix {
  T data[R * C];
};

// A strided view of a 2-D array of T: element (x, y) is
// data[y * stride + x], the stride counted in elements. A view never frees
// its data.
template <typename T>
struct NTSubImage {
  T* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;

  NTImageRef size() const { return NTImageRef{width, height}; }
  // The first element of row y.
  T* Row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }
  // The w x h view whose top-left element is (x, y), with this stride.
  NTSubImage SubView(int x, int y, int w, int h) const {
    NTSubImage view;
    view.data = Row(y) + x;
    view.width = w;
    view.height = h;
    view.stride = stride;
    return view;
  }
};

// True when both views have the same width and height.
template <typename T, typename U>
bool SameSize(const NTSubImage<T>& a, const NTSubImage<U>& b) {
  return a.width == b.width && a.height == b.height;
}

namespace nt_image_internal {

// count * element_size bytes aligned to 16, uninitialised. An exhausted heap
// (or a size that does not fit size_t) prints "out of memory\n" on standard
// output and ends the process with status 1.
void* AllocateAligned16(size_t count, size_t element_size);
void FreeAligned16(void* p);

// A new counter holding 1 (same out-of-memory handling), and its release.
int32_t* NewCounter();
void DeleteCounter(int32_t* counter);

}  // namespace nt_image_internal

// An image that owns its pixels jointly with its copies. The first four
// fields are the view, so an NTImage is accepted wherever an NTSubImage is
// expected. Copies share the buffer through a separately allocated counter;
// the last holder to let go frees it. An empty image has every field
// zero/null. Pixels are 16-byte aligned and rows packed (stride == width).
template <typename T>
class NTImage : public NTSubImage<T> {
  static_assert(std::is_trivial<T>::value, "NTImage holds trivial pixel types only");

 public:
  int32_t* refcount = nullptr;

  NTImage() = default;

  NTImage(const NTImage& other) : NTSubImage<T>(other), refcount(other.refcount) {
    if (refcount != nullptr) ++*refcount;
  }

  // Shares other's pixels. Self-assignment, and assignment between two
  // images that already share a buffer, keep the counter equal to the
  // number of holders.
  NTImage& operator=(const NTImage& other) {
    if (this == &other) return *this;
    if (other.refcount != nullptr) ++*other.refcount;
    Release();
    static_cast<NTSubImage<T>&>(*this) = other;
    refcount = other.refcount;
    return *this;
  }

  ~NTImage() { Release(); }

  // With both members positive: keeps the pixels when the size is already
  // size; otherwise lets go of the current buffer and takes a new packed,
  // 16-byte-aligned one (uninitialised) held by this image alone. A member
  // <= 0 leaves the image unchanged.
  void Allocate(const NTImageRef& size) {
    if (size.x <= 0 || size.y <= 0) return;
    if (this->width == size.x && this->height == size.y && this->data != nullptr) return;
    Release();
    this->data = static_cast<T*>(nt_image_internal::AllocateAligned16(
        static_cast<size_t>(size.x) * static_cast<size_t>(size.y), sizeof(T)));
    this->width = size.x;
    this->height = size.y;
    this->stride = size.x;
    refcount = nt_image_internal::NewCounter();
  }

  // Lets go of the buffer: decrements the counter, frees buffer and counter
  // when this was the last holder, and in every case leaves this image
  // empty, so that a later Release or the destructor does not count again.
  // An empty image is left as it is.
  void Release() {
    if (this->data != nullptr && refcount != nullptr && *refcount > 0) {
      if (--*refcount == 0) {
        nt_image_internal::FreeAligned16(this->data);
        nt_image_internal::DeleteCounter(refcount);
      }
    }
    this->data = nullptr;
    this->width = 0;
    this->height = 0;
    this->stride = 0;
    refcount = nullptr;
  }
};

// An image header with the four fields of a view that owns its buffer
// alone: Allocate takes a packed, 16-byte-aligned buffer (same size rules as
// NTImage::Allocate), Release and the destructor free it. Copying is not
// allowed; moving hands the buffer over. The header frees only the buffer it
// allocated itself, so pointing data at other memory never frees that
// memory (nor leaks the own buffer).
template <typename T>
class NTBasicImage : public NTSubImage<T> {
  static_assert(std::is_trivial<T>::value, "NTBasicImage holds trivial pixel types only");

 public:
  NTBasicImage() = default;
  explicit NTBasicImage(const NTImageRef& size) { Allocate(size); }

  NTBasicImage(const NTBasicImage&) = delete;
  NTBasicImage& operator=(const NTBasicImage&) = delete;

  NTBasicImage(NTBasicImage&& other) noexcept
      : NTSubImage<T>(other), buffer_(other.buffer_) {
    other.Forget();
  }

  NTBasicImage& operator=(NTBasicImage&& other) noexcept {
    if (this != &other) {
      Release();
      static_cast<NTSubImage<T>&>(*this) = other;
      buffer_ = other.buffer_;
      other.Forget();
    }
    return *this;
  }

  ~NTBasicImage() { Release(); }

  void Allocate(const NTImageRef& size) {
    if (size.x <= 0 || size.y <= 0) return;
    if (buffer_ != nullptr && this->data == buffer_ && this->width == size.x &&
        this->height == size.y && this->stride == size.x) {
      return;
    }
    Release();
    buffer_ = static_cast<T*>(nt_image_internal::AllocateAligned16(
        static_cast<size_t>(size.x) * static_cast<size_t>(size.y), sizeof(T)));
    this->data = buffer_;
    this->width = size.x;
    this->height = size.y;
    this->stride = size.x;
  }

  // Frees the own buffer (if any) and empties the header.
  void Release() {
    if (buffer_ != nullptr) nt_image_internal::FreeAligned16(buffer_);
    Forget();
  }

 private:
  void Forget() {
    buffer_ = nullptr;
    this->data = nullptr;
    this->width = 0;
    this->height = 0;
    this->stride = 0;
  }

  T* buffer_ = nullptr;
};

}  // namespace client_vision
}  // namespace vistrel

#endif  // VISTREL_ALIGNMENT_NT_IMAGE_H_
