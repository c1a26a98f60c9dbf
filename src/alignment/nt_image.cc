/*
 * Supplies the image buffers and their holder counters, ending the process when memory runs out,
 * so the image templates use the returned pointers without a null check.
 */
#include "alignment/nt_image.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace vistrel {
namespace client_vision {
namespace nt_image_internal {
namespace {

[[noreturn]] void OutOfMemory() {
  std::fputs("out of memory\n", stdout);
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace

void* AllocateAligned16(size_t count, size_t element_size) {
  // Dividing the limit detects a product that would wrap before it is formed.
  if (element_size != 0 && count > std::numeric_limits<size_t>::max() / element_size) {
    OutOfMemory();
  }
  size_t bytes = count * element_size;
  // posix_memalign may return null for zero bytes, which the check below would take for an
  // exhausted heap.
  if (bytes == 0) bytes = 1;
  void* p = nullptr;
  if (posix_memalign(&p, 16, bytes) != 0 || p == nullptr) OutOfMemory();
  return p;
}

void FreeAligned16(void* p) { std::free(p); }

int32_t* NewCounter() {
  int32_t* counter = new (std::nothrow) int32_t(1);
  if (counter == nullptr) OutOfMemory();
  return counter;
}

void DeleteCounter(int32_t* counter) { delete counter; }

}  // namespace nt_image_internal
}  // namespace client_vision
}  // namespace vistrel
