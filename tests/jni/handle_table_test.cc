// The table that turns Java's int handles into native objects.
#include "jni/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace vistrel {
namespace jni {
namespace {

struct Tracker {
  int id;
};
// Laid out exactly like Tracker, so only the type can tell the two apart when a handle is used
// with the wrong one.
struct Gyro {
  int id;
};

using Handle = HandleTable::Handle;

TEST(HandleTableTest, RegisteredObjectIsFoundUntilRemoved) {
  HandleTable table;
  Tracker tracker{1};
  const Handle handle = table.Register(&tracker);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(table.Lookup<Tracker>(handle), &tracker);
  EXPECT_EQ(table.Lookup<Tracker>(handle), &tracker) << "a lookup must not consume the entry";
  EXPECT_EQ(table.size(), 1u);

  // Remove hands the pointer back and does not delete the object, which here lives on the stack
  // and stays with the caller.
  EXPECT_EQ(table.Remove<Tracker>(handle), &tracker);
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.Lookup<Tracker>(handle), nullptr) << "stale after remove";
  EXPECT_EQ(table.Remove<Tracker>(handle), nullptr) << "second remove";
}

TEST(HandleTableTest, ValuesNeverIssuedFindNothing) {
  HandleTable table;
  Tracker tracker{1};
  // With one live entry in the table, the misses below come from comparing handles and not from an
  // empty table.
  const Handle handle = table.Register(&tracker);
  ASSERT_GT(handle, 0);
  const struct {
    const char* name;
    Handle value;
  } cases[] = {
      {"zero", 0},
      {"minus one", -1},
      {"negative handle", -handle},
      {"smallest int", std::numeric_limits<Handle>::min()},
      {"largest int", std::numeric_limits<Handle>::max()},
      {"next handle", handle + 1},
      {"made-up value", 12345},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.Lookup<Tracker>(c.value), nullptr) << c.name;
    EXPECT_EQ(table.Remove<Tracker>(c.value), nullptr) << c.name;
  }
  EXPECT_EQ(table.Lookup<Tracker>(handle), &tracker) << "the real entry survives the misses";
}

TEST(HandleTableTest, NullObjectIsNotRegistered) {
  HandleTable table;
  // A registered null could not be told from a miss, as Lookup reports a miss with nullptr.
  EXPECT_EQ(table.Register<Tracker>(nullptr), HandleTable::kNoHandle);
  EXPECT_EQ(table.size(), 0u);
}

TEST(HandleTableTest, HandleOfAnotherTypeIsRejectedAndKept) {
  HandleTable table;
  Tracker tracker{1};
  Gyro gyro{2};
  const Handle tracker_handle = table.Register(&tracker);
  const Handle gyro_handle = table.Register(&gyro);
  ASSERT_NE(tracker_handle, gyro_handle);

  EXPECT_EQ(table.Lookup<Gyro>(tracker_handle), nullptr);
  EXPECT_EQ(table.Lookup<Tracker>(gyro_handle), nullptr);
  EXPECT_EQ(table.Remove<Gyro>(tracker_handle), nullptr);
  EXPECT_EQ(table.Remove<Tracker>(gyro_handle), nullptr);
  // A foreign remove must leave the entry to its owner.
  EXPECT_EQ(table.Lookup<Tracker>(tracker_handle), &tracker);
  EXPECT_EQ(table.Lookup<Gyro>(gyro_handle), &gyro);
  EXPECT_EQ(table.size(), 2u);
}

TEST(HandleTableTest, HandlesAreNeverReusedEvenForTheSameAddress) {
  HandleTable table;
  Tracker tracker{1};
  std::set<Handle> issued;
  Handle previous = 0;
  for (int i = 0; i < 1000; ++i) {
    const Handle handle = table.Register(&tracker);
    // Handles must grow strictly, which rules out both reuse of a freed slot and handles derived
    // from the address, since the address is the same in all rounds.
    ASSERT_GT(handle, previous) << "registration " << i;
    EXPECT_TRUE(issued.insert(handle).second) << "registration " << i;
    EXPECT_EQ(table.Remove<Tracker>(handle), &tracker) << "registration " << i;
    previous = handle;
  }
  // Every earlier handle of the same address stays stale.
  const Handle live = table.Register(&tracker);
  // The address is registered again at this point, so a table that matched by address would
  // wrongly find it through an old handle.
  for (Handle old : issued) ASSERT_EQ(table.Lookup<Tracker>(old), nullptr) << "handle " << old;
  EXPECT_EQ(table.Lookup<Tracker>(live), &tracker);
}

TEST(HandleTableTest, ManyLiveHandlesEachFindTheirOwnObject) {
  constexpr int kCount = 5000;
  HandleTable table;
  // Sized once, before any address is taken: growing the vector later could move the trackers and
  // leave the table with dangling pointers.
  std::vector<Tracker> trackers(kCount);
  std::vector<Handle> handles(kCount);
  for (int i = 0; i < kCount; ++i) {
    trackers[i].id = i;
    handles[i] = table.Register(&trackers[i]);
  }
  EXPECT_EQ(table.size(), static_cast<size_t>(kCount));
  // Remove every third one; the rest must still map to their own objects.
  for (int i = 0; i < kCount; i += 3) ASSERT_EQ(table.Remove<Tracker>(handles[i]), &trackers[i]);
  for (int i = 0; i < kCount; ++i) {
    Tracker* found = table.Lookup<Tracker>(handles[i]);
    if (i % 3 == 0) {
      ASSERT_EQ(found, nullptr) << "removed object " << i;
    } else {
      ASSERT_EQ(found, &trackers[i]) << "object " << i;
    }
  }
}

TEST(HandleTableTest, RegistrationStopsAtTheEndOfTheHandleRange) {
  // The argument counts as the last handle issued, so exactly one is left: 2147483647. One more
  // step would overflow the signed type.
  HandleTable table(std::numeric_limits<Handle>::max() - 1);
  Tracker a{1};
  Tracker b{2};
  const Handle last = table.Register(&a);
  EXPECT_EQ(last, std::numeric_limits<Handle>::max());
  // No wrap to negative values or back to old handles.
  EXPECT_EQ(table.Register(&b), HandleTable::kNoHandle);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.Remove<Tracker>(last), &a);
  EXPECT_EQ(table.Register(&b), HandleTable::kNoHandle) << "a removed handle is not reissued";
}

TEST(HandleTableTest, ConcurrentRegistrationGivesDistinctHandles) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  HandleTable table;
  std::vector<std::vector<Tracker>> objects(kThreads, std::vector<Tracker>(kPerThread));
  std::vector<std::vector<Handle>> handles(kThreads, std::vector<Handle>(kPerThread));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while threads start. The rest is
    // shared by reference, but a thread touches only its own row of objects and handles, so the
    // table is the one thing the threads contend for.
    threads.emplace_back([&, t] {
      // Interleave registrations with lookups and removals of the thread's
      // own entries, so that the map changes under every operation.
      for (int i = 0; i < kPerThread; ++i) {
        handles[t][i] = table.Register(&objects[t][i]);
        // Odd rounds remove the object registered just before, so in the end even indices are
        // stale and odd ones live.
        if (i % 2 == 1) {
          Tracker* earlier = table.Remove<Tracker>(handles[t][i - 1]);
          // A failure is recorded as -1 instead of asserted here, since a fatal assertion would
          // leave only the lambda. The check for handles above 0 after the join picks it up.
          if (earlier != &objects[t][i - 1]) handles[t][i - 1] = -1;  // reported below
        }
        if (table.Lookup<Tracker>(handles[t][i]) != &objects[t][i]) handles[t][i] = -1;
      }
    });
  }
  // Joining first makes the workers' plain writes to handles visible to this thread.
  for (std::thread& thread : threads) thread.join();

  std::set<Handle> all;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      ASSERT_GT(handles[t][i], 0) << "thread " << t << ", object " << i;
      ASSERT_TRUE(all.insert(handles[t][i]).second) << "thread " << t << ", object " << i;
      Tracker* found = table.Lookup<Tracker>(handles[t][i]);
      if (i % 2 == 0) {
        ASSERT_EQ(found, nullptr) << "removed: thread " << t << ", object " << i;
      } else {
        ASSERT_EQ(found, &objects[t][i]) << "thread " << t << ", object " << i;
      }
    }
  }
  // Half of the 8 * 2000 registrations remain, which is 8000.
  EXPECT_EQ(table.size(), static_cast<size_t>(kThreads * kPerThread / 2));
  // Handles were issued from one counter: exactly 1 .. N.
  EXPECT_EQ(*all.begin(), 1);
  // All 16000 handles are distinct, so a smallest of 1 and a largest of 16000 leave no gaps.
  EXPECT_EQ(*all.rbegin(), kThreads * kPerThread);
}

}  // namespace
}  // namespace jni
}  // namespace vistrel

namespace vistrel {
namespace jni {
namespace {

// A call in flight holds a lease: removing its handle (an app releasing the
// object on another thread) waits for the call, and no call starts on the
// handle meanwhile; then the handle finds nothing.
TEST(HandleTableTest, RemoveWaitsForTheLeasesOfCallsInFlight) {
  HandleTable table;
  Tracker tracker{1};
  const HandleTable::Handle handle = table.Register(&tracker);
  HandleTable::Lease<Tracker> call = table.Acquire<Tracker>(handle);
  ASSERT_TRUE(call);
  EXPECT_EQ(call.get(), &tracker);
  EXPECT_FALSE(table.Acquire<Gyro>(handle)) << "a lease of another type";

  std::atomic<bool> removed{false};
  std::thread release([&] {
    EXPECT_EQ(table.Remove<Tracker>(handle), &tracker);
    removed = true;
  });
  // The removal has begun once no new lease is given out.
  while (table.Acquire<Tracker>(handle)) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(removed) << "the object was removed under a call in flight";
  EXPECT_EQ(table.Remove<Tracker>(handle), nullptr) << "a second removal at once";

  HandleTable::Lease<Tracker> moved = std::move(call);  // still held
  EXPECT_FALSE(call);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(removed);
  moved = HandleTable::Lease<Tracker>();  // the call returns
  release.join();
  EXPECT_TRUE(removed);
  EXPECT_FALSE(table.Acquire<Tracker>(handle));
  EXPECT_EQ(table.Lookup<Tracker>(handle), nullptr);
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace jni
}  // namespace vistrel
