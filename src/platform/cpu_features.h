// The processor questions the library asks: may NEON kernels run, and may
// AVX2 kernels? Each is asked of the system once per process and the answer
// cached, so the image-level drivers that pick their row kernels from them
// (once per call) pay one load, and any thread may ask.
#ifndef VISTREL_PLATFORM_CPU_FEATURES_H_
#define VISTREL_PLATFORM_CPU_FEATURES_H_

namespace vistrel {
namespace platform {

// True when the processor executes NEON instructions: cpu-features on
// Android 32-bit ARM, the kernel's hardware capabilities on Linux 32-bit
// ARM, always on AArch64 (where NEON is part of the base architecture), and
// false everywhere else, so that the scalar reference kernels run.
bool HasNeon();

// True when the processor is x86 with AVX2 and the system saves the AVX
// registers, so that code compiled for AVX2 may run; false everywhere else.
bool HasAvx2();

}  // namespace platform
}  // namespace vistrel

#endif  // VISTREL_PLATFORM_CPU_FEATURES_H_
