// The table through which native objects reach Java: Java keeps a 32-bit
// int handle, never an address, so that an address wider than 32 bits still
// fits and a stale, zero or made-up value is rejected instead of being
// dereferenced. Plain C++ with no JNI dependency, so it can be tested
// without a JVM.
#ifndef VISTREL_JNI_HANDLE_TABLE_H_
#define VISTREL_JNI_HANDLE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_map>

namespace vistrel {
namespace jni {

// Maps handles to objects together with their type.
//
// - Handles are positive and issued in increasing order: 1, 2, 3, ... A
//   handle is never issued twice by one table, so a handle kept after its
//   object was removed stays invalid for good, even when a new object has
//   taken the old one's address. 0 means "no object" and is never issued,
//   nor is a negative value.
// - Every entry remembers the type it was registered as; Lookup<U> and
//   Remove<U> of a handle registered as another type find nothing, so a
//   tracker's handle passed to a gyro method is rejected like any foreign
//   value.
// - The table never owns nor deletes an object: Remove hands the pointer
//   back to the caller, which frees it.
//
// All operations lock the table, so several threads may register, look up
// and remove at once. The lock guards the map only, not the lifetime of the
// objects: a pointer returned by Lookup stays valid until someone removes
// and frees its object. The bindings rely on the Java side calling any one
// object from one thread at a time, so no object is freed while a call on
// it is running.
class HandleTable {
 public:
  using Handle = int32_t;
  static constexpr Handle kNoHandle = 0;

  HandleTable() = default;
  // A table whose first handle will be last_issued + 1 (last_issued >= 0).
  // Lets a test reach the end of the handle range.
  explicit HandleTable(Handle last_issued) : last_issued_(last_issued < 0 ? 0 : last_issued) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Registers object as a T and returns its new handle. Returns kNoHandle,
  // registering nothing, for a null object, when every positive handle has
  // been issued, or when the table cannot grow; the caller still owns the
  // object then. An object must be registered at most once at a time.
  template <typename T>
  Handle Register(T* object) {
    CheckType<T>();
    if (object == nullptr) return kNoHandle;
    std::lock_guard<std::mutex> lock(mutex_);
    if (last_issued_ == std::numeric_limits<Handle>::max()) return kNoHandle;
    const Handle handle = last_issued_ + 1;
    try {
      entries_.emplace(handle, Entry{TypeTag<T>(), object});
    } catch (const std::bad_alloc&) {
      return kNoHandle;
    }
    last_issued_ = handle;
    return handle;
  }

  // The object registered under handle as a T, or null when the handle is
  // 0, was never issued, has been removed, or belongs to another type.
  template <typename T>
  T* Lookup(Handle handle) const {
    CheckType<T>();
    if (handle <= 0) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.type != TypeTag<T>()) return nullptr;
    return static_cast<T*>(it->second.object);
  }

  // Unregisters handle and returns its object for the caller to free; null,
  // changing nothing, when Lookup<T>(handle) would find nothing. An entry of
  // another type stays registered.
  template <typename T>
  T* Remove(Handle handle) {
    CheckType<T>();
    if (handle <= 0) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.type != TypeTag<T>()) return nullptr;
    T* object = static_cast<T*>(it->second.object);
    entries_.erase(it);
    return object;
  }

  // Number of registered objects, of every type.
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

 private:
  struct Entry {
    const void* type;
    void* object;
  };

  // One distinct address per type, which stands for the type in the table.
  template <typename T>
  struct TypeTagHolder {
    static constexpr char tag = 0;
  };
  template <typename T>
  static const void* TypeTag() {
    return &TypeTagHolder<T>::tag;
  }

  // Handles stand for plain, non-const object types: a const and a
  // non-const registration of one type would otherwise be told apart.
  template <typename T>
  static constexpr void CheckType() {
    static_assert(std::is_object<T>::value && !std::is_const<T>::value &&
                      !std::is_volatile<T>::value,
                  "register and look up objects by their plain type");
  }

  mutable std::mutex mutex_;
  std::unordered_map<Handle, Entry> entries_;
  Handle last_issued_ = kNoHandle;
};

// The one table of the process, shared by every binding. Created on first
// use and never destroyed, so that a call during library unload still finds
// it.
HandleTable& ProcessHandleTable();

}  // namespace jni
}  // namespace vistrel

#endif  // VISTREL_JNI_HANDLE_TABLE_H_
