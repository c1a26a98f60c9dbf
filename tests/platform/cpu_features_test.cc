// The processor questions decide which kernel forms run: on an ARM build
// with NEON the NEON twins of the tracker and the preview conversions, on
// every other build the scalar references (there the NEON twins run only
// in their own tests).
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

// Each test runs in a process of its own, so these are the first questions
// of the process: threads asking at once all get the answer, and the
// cache that keeps it is filled without a data race (the threads label
// runs this under ThreadSanitizer).
TEST(CpuFeaturesTest, ThreadsAskingAtOnceGetTheSameAnswers) {
  constexpr int kThreads = 8;
  std::vector<char> neon(kThreads, 2);
  std::vector<char> avx2(kThreads, 2);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i, &neon, &avx2] {
      neon[i] = HasNeon();
      avx2[i] = HasAvx2();
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(neon[i], HasNeon()) << "thread " << i;
    EXPECT_EQ(avx2[i], HasAvx2()) << "thread " << i;
  }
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
