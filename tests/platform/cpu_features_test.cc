// The processor questions decide which kernel forms run: on an ARM build
// with NEON the NEON twins of the tracker and the preview conversions, on
// every other build the scalar references (there the NEON twins run only
// in their own tests).
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include "platform/neon.h"

namespace vistrel {
namespace platform {
namespace {

TEST(CpuFeaturesTest, NeonIsReportedExactlyOnArmBuildsWithNeon) {
#if defined(__aarch64__)
  EXPECT_TRUE(HasNeon()) << "AArch64: NEON is part of the base architecture";
  EXPECT_FALSE(HasAvx2()) << "AVX2 is x86 only";
#elif defined(__arm__)
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
  EXPECT_TRUE(HasNeon()) << "built for NEON and running: the processor has NEON";
#endif
  EXPECT_FALSE(HasAvx2()) << "AVX2 is x86 only";
#else
  EXPECT_FALSE(HasNeon()) << "not ARM: the scalar reference kernels must run";
#endif
}

// The twins' tests compare the scalar forms against real NEON instructions
// on ARM, and against SIMDe's portable forms elsewhere.
TEST(CpuFeaturesTest, ArmBuildsWithNeonCompileTheTwinsWithTheCompilersNeon) {
#if defined(__aarch64__) || defined(__ARM_NEON) || defined(__ARM_NEON__)
#if defined(SIMDE_VERSION)
  ADD_FAILURE() << "platform/neon.h brought in SIMDe on an ARM build with NEON";
#endif
#else
#if !defined(SIMDE_VERSION)
  ADD_FAILURE() << "platform/neon.h gave no NEON intrinsics off ARM";
#endif
#endif
}

}  // namespace
}  // namespace platform
}  // namespace vistrel
