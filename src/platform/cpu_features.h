// The one processor question the library asks: may NEON kernels run?
#ifndef VISTREL_PLATFORM_CPU_FEATURES_H_
#define VISTREL_PLATFORM_CPU_FEATURES_H_

namespace vistrel {
namespace platform {

// True when the processor executes NEON instructions: cpu-features on
// Android ARM, the kernel's hardware capabilities on Linux ARM, and false
// everywhere else, so that the scalar reference kernels run.
bool HasNeon();

}  // namespace platform
}  // namespace vistrel

#endif  // VISTREL_PLATFORM_CPU_FEATURES_H_
