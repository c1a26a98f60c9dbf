// Properties the targets check beyond memory safety: a broken one prints
// what went wrong and aborts, so that libFuzzer keeps the input.
#ifndef VISTREL_FUZZ_FUZZ_CHECK_H_
#define VISTREL_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

#endif  // VISTREL_FUZZ_FUZZ_CHECK_H_
