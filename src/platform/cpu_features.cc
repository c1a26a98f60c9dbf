#include "platform/cpu_features.h"

#if defined(__ANDROID__) && defined(__arm__)
#include <cpu-features.h>
#elif defined(__linux__) && (defined(__arm__) || defined(__aarch64__))
#include <sys/auxv.h>
#if defined(__arm__)
#include <asm/hwcap.h>
#endif
#endif

namespace vistrel {
namespace platform {

bool HasNeon() {
#if defined(__ANDROID__) && defined(__arm__)
  return android_getCpuFamily() == ANDROID_CPU_FAMILY_ARM &&
         (android_getCpuFeatures() & ANDROID_CPU_ARM_FEATURE_NEON) != 0;
#elif defined(__aarch64__)
  return true;  // Advanced SIMD is mandatory on AArch64.
#elif defined(__linux__) && defined(__arm__)
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
  return false;
#endif
}

}  // namespace platform
}  // namespace vistrel
