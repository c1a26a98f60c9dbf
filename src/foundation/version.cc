/*
 * Hands out the version text fixed at compile time by a macro.
 */
#include "foundation/version.h"

namespace vistrel {

const char* Version() { return VISTREL_CLIENTVISION_VERSION; }

}  // namespace vistrel
