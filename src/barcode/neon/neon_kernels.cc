#include "barcode/neon/neon_kernels.h"

#include "platform/cpu_features.h"

namespace quillon {

bool UseNeonKernels() {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return false;
#elif defined(__aarch64__) || defined(__arm__)
  // Asked once: the answer cannot change while the process runs.
  static const bool neon = vistrel::platform::HasNeon();
  return neon;
#elif defined(__x86_64__) || defined(_M_X64)
  return true;
#else
  return false;
#endif
}

}  // namespace quillon
