// The processor questions decide which kernel forms run: on an ARM build
// with NEON the NEON twins of the tracker and the preview conversions, on
// every other build the scalar references (there the NEON twins run only
// in their own tests).
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace platform {
namespace {

TEST(CpuFeaturesTest, NeonIsReportedExactlyOnArmBuildsWithNeon) {
#if defined(__arm__) || defined(__aarch64__)
#if defined(__ARM_NEON) || defined(__ARM_NEON__)
  EXPECT_TRUE(HasNeon()) << "built for NEON and running: the processor has NEON";
#endif
  EXPECT_FALSE(HasAvx2()) << "AVX2 is x86 only";
#else
  EXPECT_FALSE(HasNeon()) << "not ARM: the scalar reference kernels must run";
#endif
}

}  // namespace
}  // namespace platform
}  // namespace vistrel
