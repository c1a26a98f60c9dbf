// The table through which native objects reach Java: Java keeps a 32-bit
// int handle, never an address, so that an address wider than 32 bits still
// fits and a stale, zero or made-up value is rejected instead of being
// dereferenced. Plain C++ with no JNI dependency, so it can be tested
// without a JVM.
#ifndef VISTREL_JNI_HANDLE_TABLE_H_
#define VISTREL_JNI_HANDLE_TABLE_H_

#include <condition_variable>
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
// and remove at once. A pointer returned by Lookup stays valid until
// someone removes and frees its object; a Lease from Acquire keeps its
// object registered while it is held: Remove waits until every lease of the
// handle is given back, and no new one is given out meanwhile. The bindings
// hold a lease for the length of each call, so that an app releasing an
// object on one thread while another thread is inside a call on it waits
// for that call instead of freeing the object under it. Apart from that
// the Java side calls any one object from one thread at a time.
class HandleTable {
 public:
  using Handle = int32_t;
  static constexpr Handle kNoHandle = 0;

  // The object of a handle, kept registered while the lease lives. Empty
  // (null) when the handle found nothing.
  template <typename T>
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept
        : table_(other.table_), handle_(other.handle_), object_(other.object_) {
      other.table_ = nullptr;
      other.object_ = nullptr;
    }
    Lease& operator=(Lease&& other) noexcept {
      if (this != &other) {
        Give();
        table_ = other.table_;
        handle_ = other.handle_;
        object_ = other.object_;
        other.table_ = nullptr;
        other.object_ = nullptr;
      }
      return *this;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { Give(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

   private:
    friend class HandleTable;
    Lease(HandleTable* table, Handle handle, T* object)
        : table_(table), handle_(handle), object_(object) {}
    void Give() {
      if (table_ != nullptr) table_->GiveBack(handle_);
      table_ = nullptr;
      object_ = nullptr;
    }

    HandleTable* table_ = nullptr;
    Handle handle_ = kNoHandle;
    T* object_ = nullptr;
  };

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
      entries_.emplace(handle, Entry{TypeTag<T>(), object, 0, false});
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

  // A lease of the object registered under handle as a T; empty where
  // Lookup<T> would find nothing or the handle is being removed.
  template <typename T>
  Lease<T> Acquire(Handle handle) {
    CheckType<T>();
    if (handle <= 0) return Lease<T>();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.type != TypeTag<T>() || it->second.removing) {
      return Lease<T>();
    }
    ++it->second.leases;
    return Lease<T>(this, handle, static_cast<T*>(it->second.object));
  }

  // Unregisters handle and returns its object for the caller to free, once
  // every lease of it has been given back; null, changing nothing, when
  // Lookup<T>(handle) would find nothing or another thread is removing it.
  // An entry of another type stays registered.
  template <typename T>
  T* Remove(Handle handle) {
    CheckType<T>();
    if (handle <= 0) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.type != TypeTag<T>() || it->second.removing) {
      return nullptr;
    }
    // The element stays where it is while other handles come and go (only
    // iterators would not survive a rehash).
    Entry& entry = it->second;
    entry.removing = true;
    given_back_.wait(lock, [&entry] { return entry.leases == 0; });
    T* object = static_cast<T*>(entry.object);
    entries_.erase(handle);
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
    int leases = 0;         // held by calls on the object
    bool removing = false;  // Remove waits for the leases
  };

  void GiveBack(Handle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(handle);
    if (it == entries_.end()) return;
    if (--it->second.leases == 0 && it->second.removing) given_back_.notify_all();
  }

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
  std::condition_variable given_back_;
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
