#include "platform/cpu_features.h"

#if defined(__ANDROID__) && defined(__arm__)
#include <cpu-features.h>
#elif defined(__linux__) && defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vistrel {
namespace platform {
namespace {

bool AskNeon() {
#if defined(__ANDROID__) && defined(__arm__)
  return android_getCpuFamily() == ANDROID_CPU_FAMILY_ARM &&
         (android_getCpuFeatures() & ANDROID_CPU_ARM_FEATURE_NEON) != 0;
#elif defined(__aarch64__)
  // Advanced SIMD is part of the AArch64 base architecture that Linux and
  // Android's arm64-v8a require, and the compiler already uses it for
  // ordinary code here: there is nothing to ask.
  return true;
#elif defined(__linux__) && defined(__arm__)
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
  return false;
#endif
}

bool AskAvx2() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  // The run-time library's check covers both the CPUID bit and the
  // operating system's support for the 256-bit register state.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

// The processor does not change under a running process: each question is
// asked once, by the first caller, and the answer kept. The initialisation
// of a function-local static is thread-safe, so the first calls may come
// from several threads at once.
bool HasNeon() {
  static const bool answer = AskNeon();
  return answer;
}

bool HasAvx2() {
  static const bool answer = AskAvx2();
  return answer;
}

}  // namespace platform
}  // namespace vistrel
