// The cloud key-value store's wrapper, and the store itself across processes.

#include <gtest/gtest.h>

#include <chrono>

#include "Basalt/Foundation/OvKeyValueStore.h"
#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/Platform/Foundation/SharedFolders.h"
#include "tests/support/TestSupport.h"

namespace basalt {
namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::NotificationCenter;
using foundation::NSUbiquitousKeyValueStore;
using Reason = OvKeyValueStore::ChangeReason;
using Keys = std::set<std::string>;
using std::chrono::milliseconds;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

struct Received {
  Reason reason;
  Keys keys;
};

// Posting only queues the delivery, so each test has to run the main loop before it checks what
// arrived. The sender is the default store, the same object the wrapper keeps in `kvs`.
void postChange(const AnyDictionary& userInfo) {
  NotificationCenter::default_()->post(NSUbiquitousKeyValueStore::didChangeExternallyNotification,
                                       AnyValue(NSUbiquitousKeyValueStore::defaultStore()), userInfo);
}

// A nil argument leaves its entry out of the dictionary altogether, which is how the tests build a
// notification without a reason or without keys.
AnyDictionary change(AnyValue reason, AnyValue keys) {
  AnyDictionary info;
  if (!reason.isNil()) info[NSUbiquitousKeyValueStore::changeReasonKey] = reason;
  if (!keys.isNil()) info[NSUbiquitousKeyValueStore::changedKeysKey] = keys;
  return info;
}

AnyValue keys(std::initializer_list<const char*> names) {
  AnyArray list;
  for (const char* name : names) list.emplace_back(name);
  return AnyValue(list);
}

TEST(OvKeyValueStore, TurnsChangeNotificationsIntoEvents) {
  testing::LogCapture log;
  auto store = OvKeyValueStore::make();
  std::vector<Received> received;
  // The lambda captures `store` by reference, so the listener held by the store does not own the
  // store in turn.
  store->onChange([&](const std::shared_ptr<OvKeyValueStore>& from, Reason reason, const Keys& changed) {
    EXPECT_EQ(from, store);
    received.push_back({reason, changed});
  });
  struct Case {
    AnyDictionary userInfo;
    Reason reason;
    Keys keys;
    std::string line;
  };
  // The reason may arrive as an integer, as numeric text ("2") or as a double (3.0). An unknown
  // number such as 7 is reported as serverChange with a warning, while an unreadable or absent
  // reason becomes serverChange with just the ordinary trace line. A key list holding one element
  // that is not a string gives an empty set: {"k", 1} does not deliver "k".
  const Case cases[] = {
      {change(AnyValue(1), keys({"a", "b"})), Reason::initialSyncDroppedChanges, {"a", "b"},
       "Trace: OvKVS:    KVS initial sync: [\"a\", \"b\"]"},
      {change(AnyValue(0), keys({"x"})), Reason::serverChange, {"x"}, "Trace: OvKVS:    KVS store changed: [\"x\"]"},
      {change(AnyValue("2"), AnyValue()), Reason::quotaViolated, {}, "WARN:  OvKVS:    KVS quota violation:"},
      {change(AnyValue(3.0), AnyValue()), Reason::accountChanged, {}, "WARN:  OvKVS:    KVS account change:"},
      {change(AnyValue(7), keys({"k"})), Reason::serverChange, {"k"}, "WARN:  OvKVS:    Unexpected KVS change reason: 7"},
      {change(AnyValue("x"), AnyValue(AnyArray{AnyValue("k"), AnyValue(1)})), Reason::serverChange, {},
       "Trace: OvKVS:    KVS store changed: []"},
      {{}, Reason::serverChange, {}, "Trace: OvKVS:    KVS store changed: []"},
  };
  for (const auto& c : cases) {
    // Both records are emptied before the post, so that the first event and the last log line
    // checked below belong to this case.
    received.clear();
    log.clear();
    postChange(c.userInfo);
    ASSERT_TRUE(spinMainLoopUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.at(0).reason, c.reason);
    EXPECT_EQ(received.at(0).keys, c.keys);
    ASSERT_FALSE(log.lines().empty());
    // rfind with position 0 matches only at the start of the line, so text after the expected
    // beginning is allowed; the whole line is printed on failure.
    EXPECT_EQ(log.lines().back().rfind(c.line, 0), 0u) << log.lines().back();
  }
}

TEST(OvKeyValueStore, StartsWithTheDefaultStoreRegisteredAndNoListeners) {
  auto store = OvKeyValueStore::make();
  EXPECT_EQ(store->kvs, NSUbiquitousKeyValueStore::defaultStore());
  EXPECT_NE(store->kvsObserver, nullptr);
  EXPECT_EQ(store->log, ModuleLogger::named("OvKVS"));
  EXPECT_TRUE(store->listeners.listeners().empty());
  EXPECT_TRUE(store->listeners.once().empty());
  EXPECT_EQ(store->listeners.cbAdd, nullptr);
}

TEST(OvKeyValueStore, WatchedKeysFilterChanges) {
  auto store = OvKeyValueStore::make();
  std::vector<Keys> delivered;
  // A listener for given keys gets the intersection of the changed and the watched keys. {"y"} is
  // dropped, {"x", "y"} arrives as {"x"}, and a change that names no keys still arrives, as an
  // empty set: three posts, two deliveries.
  auto handle = store->onChangeOfKeys({"x"}, [&](const auto&, Reason, const Keys& changed) { delivered.push_back(changed); });
  postChange(change(AnyValue(0), keys({"y"})));
  postChange(change(AnyValue(0), keys({"x", "y"})));
  postChange(change(AnyValue(0), keys({})));
  ASSERT_TRUE(spinMainLoopUntil([&] { return delivered.size() == 2; }));
  // The wait above ends at the second delivery; running the loop a little longer gives a wrong
  // third one time to show up.
  spinMainLoopFor(milliseconds(50));
  EXPECT_EQ(delivered, (std::vector<Keys>{{"x"}, {}}));
  store->removeListener(handle);
  postChange(change(AnyValue(0), keys({"x"})));
  spinMainLoopFor(milliseconds(50));
  EXPECT_EQ(delivered.size(), 2u);
}

TEST(OvKeyValueStore, AReleasedStoreIsUnregistered) {
  auto store = OvKeyValueStore::make();
  int calls = 0;
  store->onChange([&](const auto&, Reason, const Keys&) { ++calls; });
  postChange({});  // queued for the main queue while the store is still alive
  // Expiry of this pointer shows that neither the observer registration nor the listener keeps the
  // store alive.
  std::weak_ptr<OvKeyValueStore> weak = store;
  spinMainLoopFor(milliseconds(50));
  EXPECT_EQ(calls, 1);
  // Posted while the store exists but released before the main loop runs, so this delivery finds
  // no store and the count stays at 1. The post after the release checks that nothing is
  // registered any more.
  postChange({});
  store.reset();
  spinMainLoopFor(milliseconds(50));
  postChange({});
  spinMainLoopFor(milliseconds(50));
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(calls, 1);
}

TEST(OvKeyValueStore, ForwardsToTheStore) {
  auto store = OvKeyValueStore::make();
  store->set(AnyValue("v"), "k");
  store->set(AnyValue(AnyArray{AnyValue(1)}), "list");
  EXPECT_EQ(store->string("k"), "v");
  EXPECT_EQ(store->array("list"), AnyArray{AnyValue(1)});
  // Reading a value as another type gives nullopt rather than a conversion.
  EXPECT_EQ(store->dictionary("k"), std::nullopt);
  store->removeObject("k");
  EXPECT_EQ(store->string("k"), std::nullopt);

  // The same interface over the user defaults: a write through it can be read from UserDefaults
  // directly.
  auto defaults = keyValueStore(foundation::UserDefaults::standard());
  defaults->set(AnyValue(AnyDictionary{{"a", AnyValue(1)}}), "d");
  EXPECT_EQ(foundation::UserDefaults::standard()->dictionary("d"), (AnyDictionary{{"a", AnyValue(1)}}));
  defaults->removeObject("d");
  EXPECT_EQ(defaults->dictionary("d"), std::nullopt);
}

// Runs in a process of its own, started by name from the test below. The folders are switched
// before the default store is first used, so that the write lands where the parent reads.
TEST_CHILD(writeCloudValue) {
  wendaro::testing::useParentFolders();
  NSUbiquitousKeyValueStore::defaultStore()->set(AnyValue("from the child"), "shared");
}

TEST(CloudKeyValueStore, AnotherProcessesWriteIsAnnouncedOwnWritesAreNot) {
  auto store = OvKeyValueStore::make();
  std::vector<Received> received;
  store->onChange([&](const auto&, Reason reason, const Keys& changed) { received.push_back({reason, changed}); });
  spinMainLoopFor(milliseconds(100));  // the initial synchronisation
  store->set(AnyValue("mine"), "own");
  // Time for an announcement of the store's own write to turn up, if there were one.
  spinMainLoopFor(milliseconds(300));
  EXPECT_TRUE(received.empty());

  auto child = wendaro::testing::runTestChild("writeCloudValue", wendaro::testing::withParentFolders());
  ASSERT_EQ(child.exitCode, 0) << child.err;
  ASSERT_TRUE(spinMainLoopUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received[0].reason, Reason::serverChange);
  // Only the other process's key is named, although "own" was written through this store earlier.
  EXPECT_EQ(received[0].keys, Keys{"shared"});
  EXPECT_EQ(store->string("shared"), "from the child");
  EXPECT_EQ(store->string("own"), "mine");
  // A second announcement of the same write would arrive during this wait.
  spinMainLoopFor(milliseconds(300));
  EXPECT_EQ(received.size(), 1u);
}

}  // namespace
}  // namespace basalt
