/*
 * Routes the program's global new and delete through malloc and free, and tallies requests in
 * process-wide atomics while a flag is up. Start arms the tally, Stop freezes it, and the totals
 * stay readable until the next Start.
 */
#include "support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vistrel_test {
namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<size_t> g_bytes{0};

void* Allocate(size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_bytes.fetch_add(size, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which the next line would take for exhaustion, so a zero-byte
  // request gets one byte; it still adds 0 to g_bytes.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void AllocationCounter::Start() {
  g_allocations = 0;
  g_bytes = 0;
  // Raised last, so that the tally starts from the zeroed totals.
  g_counting = true;
}

void AllocationCounter::Stop() { g_counting = false; }
long AllocationCounter::allocations() { return g_allocations; }
size_t AllocationCounter::bytes() { return g_bytes; }

}  // namespace vistrel_test

void* operator new(size_t size) { return vistrel_test::Allocate(size); }
void* operator new[](size_t size) { return vistrel_test::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return vistrel_test::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return vistrel_test::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
