/*
 * Tests how the image types hold their pixels: NTImage shares a buffer among its copies through a
 * counter, NTBasicImage owns one alone and hands it over on a move, and NTSubImage is the view
 * through which an NTImage can be read or written. The cases call Allocate, assign, move or
 * release, then look straight at the fields. Many first write a pattern that depends on position,
 * so a replaced or damaged buffer shows in the pixels. Leaks, double frees and writes past the end
 * fail no expectation here and need a run under ASan.
 */
#include "alignment/nt_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vistrel {
namespace client_vision {
namespace {

using Gradient = PlainOldMatrix<int, 2, 1>;

// Rules out padding and hidden members, so an array of gradient pixels is an unbroken run of ints.
static_assert(sizeof(Gradient) == 2 * sizeof(int), "a gradient pixel is two packed ints");
static_assert(std::is_trivial<Gradient>::value, "a gradient pixel is a plain aggregate");

// Null also passes, as 0 % 16 is 0, so callers assert a non-null pointer first.
bool Aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// Each pixel gets seed + 31 * y + x: with seed 100, the last pixel of a 7x3 image is 100 + 62 + 6
// = 168. Rows are reached through the stride, and an empty image is left untouched.
void FillPattern(NTSubImage<short>* image, short seed) {
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      image->data[y * image->stride + x] = static_cast<short>(seed + 31 * y + x);
    }
  }
}

// True for an empty image, since there is no pixel to compare; the cases that start empty rely on
// IsEmpty as well.
bool HasPattern(const NTSubImage<short>& image, short seed) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.data[y * image.stride + x] != static_cast<short>(seed + 31 * y + x)) return false;
    }
  }
  return true;
}

// The state of an image that holds nothing, whether never allocated or released: all five fields
// are reset, not just the pointer.
bool IsEmpty(const NTImage<short>& image) {
  return image.data == nullptr && image.width == 0 && image.height == 0 && image.stride == 0 &&
         image.refcount == nullptr;
}

// Every case allocates over an image whose buffer is also held by a second
// image, so a fresh buffer must be distinct from the old one and the old
// pixels must survive in the other holder.
TEST(NTImageTest, AllocateKeepsSameSizeAndIgnoresNonPositiveSizes) {
  // The buffer is kept when the request equals the current size or has a side of zero or less.
  // Sides are compared one by one: 7x3 to 3x7 needs 21 pixels both times, yet gets a new buffer.
  struct Case {
    const char* name;
    NTImageRef initial;  // (0, 0): start empty
    NTImageRef request;
    bool keeps_buffer;
  } cases[] = {
      {"empty to 7x3", {0, 0}, {7, 3}, false},
      {"same size keeps the pixels", {7, 3}, {7, 3}, true},
      {"new width", {7, 3}, {8, 3}, false},
      {"new height", {7, 3}, {7, 4}, false},
      {"same count, transposed", {7, 3}, {3, 7}, false},
      {"1x1 to 33x17", {1, 1}, {33, 17}, false},
      {"zero width", {7, 3}, {0, 3}, true},
      {"zero height", {7, 3}, {7, 0}, true},
      {"negative width", {7, 3}, {-7, 3}, true},
      {"negative height", {7, 3}, {7, -1}, true},
      {"both negative", {7, 3}, {-1, -1}, true},
      {"empty, zero width", {0, 0}, {0, 5}, true},
      {"empty, negative height", {0, 0}, {4, -2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NTImage<short> image;
    image.Allocate(c.initial);
    FillPattern(&image, 100);
    // Taken before the second Allocate, so there are two holders. A kept buffer then still counts
    // 2, while a replaced one leaves a count of 1 on each side.
    NTImage<short> other = image;
    const bool was_empty = image.data == nullptr;
    image.Allocate(c.request);
    if (c.keeps_buffer) {
      EXPECT_EQ(image.data, other.data);
      EXPECT_EQ(image.size(), c.initial);
      EXPECT_EQ(image.stride, c.initial.x);
      EXPECT_TRUE(HasPattern(image, 100));
      // An empty image has no counter, so refcount may be dereferenced only in the other branch.
      if (was_empty) {
        EXPECT_TRUE(IsEmpty(image));
      } else {
        EXPECT_EQ(*image.refcount, 2);
      }
    } else {
      ASSERT_NE(image.data, nullptr);
      EXPECT_NE(image.data, other.data);
      EXPECT_EQ(image.size(), c.request);
      EXPECT_EQ(image.stride, c.request.x);
      EXPECT_TRUE(Aligned16(image.data));
      ASSERT_NE(image.refcount, nullptr);
      EXPECT_EQ(*image.refcount, 1);
      if (!was_empty) {
        EXPECT_EQ(*other.refcount, 1);
        EXPECT_EQ(other.size(), c.initial);
        EXPECT_TRUE(HasPattern(other, 100));
      }
      // The whole packed buffer is writable.
      FillPattern(&image, 7);
      EXPECT_TRUE(HasPattern(image, 7));
    }
  }
}

template <typename T>
void CheckAllocationLayout() {
  // The odd widths show that rows are not padded: the stride of a 17-wide image is 17 even though
  // the buffer start is aligned to 16 bytes.
  const NTImageRef sizes[] = {{1, 1}, {1, 7}, {7, 1}, {9, 3}, {17, 5}, {33, 2}};
  for (const NTImageRef& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
    NTImage<T> image;
    image.Allocate(size);
    ASSERT_NE(image.data, nullptr);
    EXPECT_TRUE(Aligned16(image.data));
    EXPECT_EQ(image.width, size.x);
    EXPECT_EQ(image.height, size.y);
    EXPECT_EQ(image.stride, size.x);
    ASSERT_NE(image.refcount, nullptr);
    EXPECT_EQ(*image.refcount, 1);
    // Touch the last element so that a short buffer shows under ASan.
    image.data[size.x * size.y - 1] = T{};
  }
}

// Each block limits its trace to one pixel type. A failed ASSERT in the helper returns from the
// helper only, so the remaining types are still checked.
TEST(NTImageTest, AllocationIsAlignedAndPackedForEveryPixelType) {
  {
    SCOPED_TRACE("unsigned char");
    CheckAllocationLayout<unsigned char>();
  }
  {
    SCOPED_TRACE("short");
    CheckAllocationLayout<short>();
  }
  {
    SCOPED_TRACE("unsigned int");
    CheckAllocationLayout<unsigned int>();
  }
  {
    SCOPED_TRACE("gradient");
    CheckAllocationLayout<Gradient>();
  }
}

TEST(NTImageTest, CopiesShareThePixelsAndCountTheHolders) {
  NTImage<short> a;
  a.Allocate({5, 4});
  FillPattern(&a, 0);
  {
    NTImage<short> b(a);
    EXPECT_EQ(b.data, a.data);
    EXPECT_EQ(b.refcount, a.refcount);
    EXPECT_EQ(*a.refcount, 2);
    // Index 2 * 5 + 3 = 13, written through one holder and read through the other: copying an
    // image does not copy its pixels.
    b.data[2 * b.stride + 3] = -77;
    EXPECT_EQ(a.data[2 * a.stride + 3], -77);

    NTImage<short> c;
    c = b;
    EXPECT_EQ(*a.refcount, 3);
    c.data[0] = 1234;
    EXPECT_EQ(a.data[0], 1234);
  }
  // Leaving the block destroyed b and c, taking the count from 3 to 1 without freeing what a still
  // holds.
  EXPECT_EQ(*a.refcount, 1);
  EXPECT_EQ(a.data[0], 1234);
}

TEST(NTImageTest, ReassignmentKeepsTheCountEqualToTheHolders) {
  // Target and source already share one buffer here, so the count must end where it began. The
  // sole-holder case is the delicate one: dropping the target's hold before taking the source's
  // would free the pixels being assigned.
  struct Case {
    const char* name;
    int holders;   // images sharing one buffer before the assignment
    int target;    // index assigned to ...
    int source;    // ... from this index
  } cases[] = {
      {"self-assignment of a sole holder", 1, 0, 0},
      {"self-assignment of a shared image", 2, 1, 1},
      {"two holders, one from the other", 2, 0, 1},
      {"three holders, last from first", 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NTImage<short>> images(static_cast<size_t>(c.holders));
    images[0].Allocate({3, 3});
    FillPattern(&images[0], 9);
    for (int i = 1; i < c.holders; ++i) images[static_cast<size_t>(i)] = images[0];
    const short* data = images[0].data;
    const int32_t* counter = images[0].refcount;
    ASSERT_EQ(*counter, c.holders);

    // Being a reference, source can be the very object assigned to, which makes the first two
    // cases true self-assignments.
    NTImage<short>& source = images[static_cast<size_t>(c.source)];
    images[static_cast<size_t>(c.target)] = source;

    for (const NTImage<short>& image : images) {
      EXPECT_EQ(image.data, data);
      EXPECT_EQ(image.refcount, counter);
      EXPECT_EQ(image.size(), (NTImageRef{3, 3}));
    }
    EXPECT_EQ(*counter, c.holders);
    EXPECT_TRUE(HasPattern(images[0], 9));
  }
}

TEST(NTImageTest, AssignmentLetsGoOfThePreviousBuffer) {
  NTImage<short> a;
  a.Allocate({4, 2});
  FillPattern(&a, 1);
  NTImage<short> b;
  b.Allocate({6, 6});  // freed by the assignment (a leak shows under ASan)
  // Keeps the 6x6 buffer alive after b lets go of it, so that its counter can still be read: 2
  // before the assignment, 1 after.
  NTImage<short> b_twin = b;
  b = a;
  EXPECT_EQ(b.data, a.data);
  EXPECT_EQ(*a.refcount, 2);
  EXPECT_EQ(*b_twin.refcount, 1);

  NTImage<short> empty;
  b = empty;  // an empty source empties the target
  EXPECT_TRUE(IsEmpty(b));
  EXPECT_EQ(*a.refcount, 1);
  EXPECT_TRUE(HasPattern(a, 1));
}

TEST(NTImageTest, ReleaseFreesOnTheLastHolderAndDetachesEveryHolder) {
  NTImage<short> empty;
  empty.Release();
  EXPECT_TRUE(IsEmpty(empty));

  NTImage<short> a;
  a.Allocate({8, 2});
  FillPattern(&a, 3);
  NTImage<short> b = a;
  // Release resets the fields of b alone; a keeps its pixels and the count drops from 2 to 1.
  b.Release();
  EXPECT_TRUE(IsEmpty(b));
  EXPECT_EQ(*a.refcount, 1);
  b.Release();  // a second release of a detached image does not count again
  EXPECT_EQ(*a.refcount, 1);
  EXPECT_TRUE(HasPattern(a, 3));

  a.Release();  // the last holder frees (a double free shows under ASan)
  EXPECT_TRUE(IsEmpty(a));
  a.Release();
  EXPECT_TRUE(IsEmpty(a));
}

// Steps by the stride, not the width, so it can also sum a block inside a larger image. Taking the
// view by reference leaves the holder count alone.
int SumOf(const NTSubImage<short>& view) {
  int sum = 0;
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) sum += view.data[y * view.stride + x];
  }
  return sum;
}

// Stops at the shorter side: a 4x3 image gets three writes, at indices 0, 5 and 10.
void WriteDiagonal(short value, NTSubImage<short>* view) {
  for (int i = 0; i < view->width && i < view->height; ++i) {
    view->data[i * view->stride + i] = value;
  }
}

TEST(NTImageTest, AnImageServesAsAView) {
  NTImage<short> image;
  image.Allocate({4, 3});
  for (int i = 0; i < 12; ++i) image.data[i] = 1;
  WriteDiagonal(10, &image);
  EXPECT_EQ(SumOf(image), 9 + 3 * 10);
  EXPECT_EQ(image.data[0], 10);
  EXPECT_EQ(image.data[1 * 4 + 1], 10);
  EXPECT_EQ(image.data[2 * 4 + 2], 10);

  // A view of the lower-right 2x2 block of the same pixels.
  NTSubImage<short> block;
  // Row 1, column 2 is index 1 * 4 + 2 = 6. The block covers indices 6, 7, 10 and 11, of which
  // only 10 lies on the diagonal, so the sum is 13.
  block.data = image.data + 1 * image.stride + 2;
  block.width = 2;
  block.height = 2;
  // The stride stays that of the parent, 4. With the block's own width of 2, the second row would
  // start at index 8 instead of 10.
  block.stride = image.stride;
  EXPECT_EQ(SumOf(block), 1 + 10 + 1 + 1);
}

TEST(NTBasicImageTest, OwnsItsBufferAlone) {
  NTBasicImage<unsigned char> image({9, 5});
  ASSERT_NE(image.data, nullptr);
  EXPECT_TRUE(Aligned16(image.data));
  EXPECT_EQ(image.size(), (NTImageRef{9, 5}));
  EXPECT_EQ(image.stride, 9);
  // 44 is the last of the 9 * 5 bytes; the value marks the buffer through the calls and the move
  // below.
  image.data[44] = 200;

  unsigned char* const pixels = image.data;
  image.Allocate({9, 5});
  EXPECT_EQ(image.data, pixels);
  EXPECT_EQ(image.data[44], 200);
  image.Allocate({0, 5});
  EXPECT_EQ(image.data, pixels);

  NTBasicImage<unsigned char> moved(std::move(image));
  EXPECT_EQ(moved.data, pixels);
  EXPECT_EQ(moved.data[44], 200);
  // The moved-from image must drop its pointer, or both destructors would free the same buffer.
  EXPECT_EQ(image.data, nullptr);
  EXPECT_EQ(image.width, 0);

  NTBasicImage<unsigned char> target({2, 2});  // freed by the move assignment
  target = std::move(moved);
  EXPECT_EQ(target.data, pixels);
  EXPECT_EQ(moved.data, nullptr);

  target.Release();
  EXPECT_EQ(target.data, nullptr);
  EXPECT_EQ(target.size(), (NTImageRef{0, 0}));
}

// The data field can be pointed at foreign memory, so it alone cannot decide what to free. The
// vector owns frame here and must stay its only owner.
TEST(NTBasicImageTest, NeverFreesMemoryItDidNotAllocate) {
  std::vector<unsigned char> frame(12, 5);
  {
    NTBasicImage<unsigned char> wrapped;
    wrapped.data = frame.data();
    wrapped.width = 4;
    wrapped.height = 3;
    wrapped.stride = 4;
  }  // freeing frame's memory here would show under ASan
  {
    NTBasicImage<unsigned char> retargeted({3, 3});  // its own buffer is still freed
    retargeted.data = frame.data();
    // The size differs from 3x3, so a fresh buffer is allocated and the pointer to frame is
    // dropped without being freed.
    retargeted.Allocate({4, 3});
    EXPECT_NE(retargeted.data, frame.data());
  }
  EXPECT_EQ(frame[11], 5);
}

}  // namespace
}  // namespace client_vision
}  // namespace vistrel
