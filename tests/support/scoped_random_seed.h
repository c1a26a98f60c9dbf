// Seeds the process-wide lrand48 sequence for a scope (Reseed starts the
// same sequence again) and leaves it where it was afterwards, so that tests
// of code drawing from lrand48 are repeatable without disturbing others.
#ifndef VISTREL_TESTS_SUPPORT_SCOPED_RANDOM_SEED_H_
#define VISTREL_TESTS_SUPPORT_SCOPED_RANDOM_SEED_H_

#include <cstdlib>
#include <cstring>

namespace vistrel_test {

class ScopedRandomSeed {
 public:
  // The 48-bit state (high, middle, low words) is (seed, middle, low).
  explicit ScopedRandomSeed(unsigned short seed, unsigned short middle = 0x330E,
                            unsigned short low = 0x5DEE)
      : seed_{seed, middle, low} {
    std::memcpy(saved_, seed48(seed_), sizeof(saved_));
  }
  ~ScopedRandomSeed() { seed48(saved_); }
  ScopedRandomSeed(const ScopedRandomSeed&) = delete;
  ScopedRandomSeed& operator=(const ScopedRandomSeed&) = delete;

  void Reseed() { seed48(seed_); }

 private:
  unsigned short seed_[3];
  unsigned short saved_[3];
};

}  // namespace vistrel_test

#endif  // VISTREL_TESTS_SUPPORT_SCOPED_RANDOM_SEED_H_
