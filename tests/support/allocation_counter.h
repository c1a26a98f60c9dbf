// Counts the heap allocations made through operator new while armed, so
// that tests can check that a code path allocates nothing, or how much.
// Linking this file replaces the global operator new and delete of the
// test program (they forward to malloc and free).
#ifndef VISTREL_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define VISTREL_TESTS_SUPPORT_ALLOCATION_COUNTER_H_

#include <cstddef>

namespace vistrel_test {

class AllocationCounter {
 public:
  // Zeroes the counts and starts counting (on every thread).
  static void Start();
  static void Stop();
  static long allocations();
  static size_t bytes();
};

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
