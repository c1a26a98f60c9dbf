// NEON intrinsics on every machine: the real header on ARM, SIMDe's
// portable implementation with the native names elsewhere, so that vector
// twins are written once and built and tested everywhere.
#ifndef VISTREL_PLATFORM_NEON_H_
#define VISTREL_PLATFORM_NEON_H_

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#else
#ifndef SIMDE_ENABLE_NATIVE_ALIASES
#define SIMDE_ENABLE_NATIVE_ALIASES
#endif
#include <simde/arm/neon.h>
#endif

#endif  // VISTREL_PLATFORM_NEON_H_
