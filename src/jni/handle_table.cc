#include "jni/handle_table.h"

namespace vistrel {
namespace jni {

HandleTable& ProcessHandleTable() {
  // Deliberately leaked: no destructor runs at exit while a JVM thread
  // might still be inside a binding.
  static HandleTable* const table = new HandleTable();
  return *table;
}

}  // namespace jni
}  // namespace vistrel
