// Reachability targets and the dynamic store over the GIO backend, driven by
// a test network monitor and a test resolver, and the rules of the targets
// themselves through the fake backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/SystemConfiguration/SCDynamicStore.h"
#include "Platform/SystemConfiguration/SCNetworkReachability.h"
#include "tests/Platform/SystemConfiguration/TestNetworkMonitor.h"
#include "tests/support/FakeNetwork.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace systemconfiguration;
using namespace std::chrono_literals;
using dispatch::DispatchQueue;
using foundation::CFRunLoopAddSource;
using foundation::CFRunLoopGetCurrent;
using foundation::CFRunLoopRemoveSource;
using foundation::kCFRunLoopCommonModes;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

// The name the program would watch; the tests never look it up.
const std::string programHost = "status.orvane.example";
const std::vector<std::string> globalKeys{kSCGlobalIPv4Key, kSCGlobalIPv6Key};

struct Delivery {
  SCNetworkReachabilityFlags flags;
  bool onMainThread;
};

struct Recorder {
  std::vector<Delivery> flags;
  std::vector<std::vector<std::string>> keys;
  std::vector<bool> keysOnMainThread;

  void watch(const SCNetworkReachabilityRef& target, std::shared_ptr<DispatchQueue> queue) {
    ASSERT_TRUE(SCNetworkReachabilitySetCallback(target, [this](const SCNetworkReachabilityRef&,
                                                                SCNetworkReachabilityFlags value) {
      flags.push_back({value, dispatch::isMainThread()});
    }));
    ASSERT_TRUE(SCNetworkReachabilitySetDispatchQueue(target, std::move(queue)));
  }
  SCDynamicStoreRef store() {
    auto store = SCDynamicStoreCreate("Tove", [this](const SCDynamicStoreRef&, const std::vector<std::string>& changed) {
      keys.push_back(changed);
      keysOnMainThread.push_back(dispatch::isMainThread());
    });
    EXPECT_TRUE(SCDynamicStoreSetNotificationKeys(store, globalKeys));
    return store;
  }
};

SCNetworkReachabilityFlags currentFlags(const SCNetworkReachabilityRef& target) {
  SCNetworkReachabilityFlags flags = 0xdead;
  EXPECT_TRUE(SCNetworkReachabilityGetFlags(target, flags));
  return flags;
}

class GioReachability : public ::testing::Test {
 protected:
  void SetUp() override {
    wendaro::testing::installTestResolver();
    monitor_ = wendaro::testing::newTestNetworkMonitor(true);
    setNetworkBackend(gioNetworkBackend(monitor_));
    setReachabilityHostOverrideForTesting(wendaro::testing::reachabilityTestHost);
  }
  void TearDown() override {
    wendaro::testing::holdTestLookups(false);
    wendaro::testing::releaseTestLookups(wendaro::testing::heldTestLookups(), false);
    setReachabilityHostOverrideForTesting(std::nullopt);
    setNetworkBackend(nullptr);
    g_object_unref(monitor_);
    auto names = wendaro::testing::testLookupNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), programHost), 0);
  }
  GNetworkMonitor* monitor_ = nullptr;
};

TEST_F(GioReachability, FlagsAndNetworkChangesArriveOnTheMainQueue) {
  Recorder recorder;
  auto target = SCNetworkReachabilityCreateWithName(programHost);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->host(), wendaro::testing::reachabilityTestHost);
  recorder.watch(target, DispatchQueue::main());
  auto store = recorder.store();
  auto source = SCDynamicStoreCreateRunLoopSource(store, 0);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);

  // The check made at creation: the host resolves, so it is reachable.
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.flags.size() == 1; }));
  EXPECT_EQ(recorder.flags[0].flags, kSCNetworkReachabilityFlagsReachable);
  EXPECT_EQ(currentFlags(target), kSCNetworkReachabilityFlagsReachable);

  // The network goes away: the store hears both keys, the target checks again.
  wendaro::testing::setTestNetworkAvailable(monitor_, false);
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.flags.size() == 2 && recorder.keys.size() == 1; }));
  EXPECT_EQ(recorder.flags[1].flags, 0u);
  EXPECT_EQ(recorder.keys[0], globalKeys);
  EXPECT_EQ(currentFlags(target), 0u);

  // It comes back: once more each.
  wendaro::testing::setTestNetworkAvailable(monitor_, true);
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.flags.size() == 3 && recorder.keys.size() == 2; }));
  EXPECT_EQ(recorder.flags[2].flags, kSCNetworkReachabilityFlagsReachable);
  for (const auto& delivery : recorder.flags) EXPECT_TRUE(delivery.onMainThread);
  for (bool onMain : recorder.keysOnMainThread) EXPECT_TRUE(onMain);

  // Unscheduled and removed: a change reaches neither callback.
  SCNetworkReachabilitySetCallback(target, nullptr);
  SCNetworkReachabilitySetDispatchQueue(target, nullptr);
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  wendaro::testing::setTestNetworkAvailable(monitor_, false);
  spinMainLoopFor(200ms);
  EXPECT_EQ(recorder.flags.size(), 3u);
  EXPECT_EQ(recorder.keys.size(), 2u);
  EXPECT_EQ(currentFlags(target), 0u);
}

TEST_F(GioReachability, FlagsAnswerAtOnceWhileALookupHangsAndOnlyTheLatestCheckCounts) {
  wendaro::testing::holdTestLookups(true);
  Recorder recorder;
  auto target = SCNetworkReachabilityCreateWithName(programHost);
  recorder.watch(target, DispatchQueue::global());
  ASSERT_TRUE(spinMainLoopUntil([] { return wendaro::testing::heldTestLookups() > 0; }));

  // Before any check finished: the monitor's network-available.
  EXPECT_EQ(currentFlags(target), kSCNetworkReachabilityFlagsReachable);
  auto* quiet = wendaro::testing::newTestNetworkMonitor(false);
  setNetworkBackend(gioNetworkBackend(quiet));
  auto offline = SCNetworkReachabilityCreateWithName(programHost);
  EXPECT_EQ(currentFlags(offline), 0u);
  setNetworkBackend(gioNetworkBackend(monitor_));

  // A network change while the first lookup hangs starts a second check; the
  // first one failing late is stale and changes nothing.
  spinMainLoopFor(100ms);
  std::size_t firstCheck = wendaro::testing::heldTestLookups();
  wendaro::testing::setTestNetworkAvailable(monitor_, true);
  ASSERT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::heldTestLookups() > firstCheck; }));
  spinMainLoopFor(100ms);
  wendaro::testing::releaseTestLookups(firstCheck, false);
  spinMainLoopFor(200ms);
  EXPECT_TRUE(recorder.flags.empty());
  EXPECT_EQ(currentFlags(target), kSCNetworkReachabilityFlagsReachable);

  wendaro::testing::releaseTestLookups(wendaro::testing::heldTestLookups(), true);
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.flags.size() == 1; }));
  EXPECT_EQ(recorder.flags[0].flags, kSCNetworkReachabilityFlagsReachable);
  EXPECT_FALSE(recorder.flags[0].onMainThread);  // on the global queue it was scheduled on
  g_object_unref(quiet);
}

// The rules above the backend, through the fake: the first check always
// reports, later ones only when the flags differ; a store's changes wait for
// its source; a released target or store stops following changes.
TEST(FakeReachability, CallbacksOnChangeOnlyAndStoreChangesWaitForTheSource) {
  auto network = wendaro::testing::FakeNetwork::install();
  network->holdChecks(true);
  Recorder recorder;
  auto target = SCNetworkReachabilityCreateWithName(programHost);
  recorder.watch(target, DispatchQueue::main());
  auto store = recorder.store();
  network->setFlags(kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect);
  EXPECT_EQ(currentFlags(target), kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect);
  network->finishChecks();

  network->holdChecks(false);
  network->changeNetwork();  // same flags: no callback
  network->changeNetwork(kSCNetworkReachabilityFlagsReachable);
  network->changeNetwork(0);
  spinMainLoopFor(100ms);
  std::vector<SCNetworkReachabilityFlags> seen;
  for (const auto& delivery : recorder.flags) seen.push_back(delivery.flags);
  EXPECT_EQ(seen, (std::vector<SCNetworkReachabilityFlags>{
                      kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect,
                      kSCNetworkReachabilityFlagsReachable, 0}));
  EXPECT_EQ(network->checksStarted(), 4u);

  // Three changes before the source exists reach the callback as one.
  EXPECT_TRUE(recorder.keys.empty());
  auto source = SCDynamicStoreCreateRunLoopSource(store, 0);
  EXPECT_EQ(SCDynamicStoreCreateRunLoopSource(store, 0), source);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !recorder.keys.empty(); }));
  spinMainLoopFor(100ms);
  ASSERT_EQ(recorder.keys.size(), 1u);
  EXPECT_EQ(recorder.keys[0], globalKeys);

  // Only watched keys are reported; a pattern watches too.
  auto v6 = SCDynamicStoreCreate("v6", [&](const SCDynamicStoreRef&, const std::vector<std::string>& changed) {
    recorder.keys.push_back(changed);
  });
  EXPECT_FALSE(SCDynamicStoreSetNotificationKeys(v6, {}, {"(unclosed"}));
  EXPECT_TRUE(SCDynamicStoreSetNotificationKeys(v6, {}, {"IPv6$"}));
  CFRunLoopAddSource(CFRunLoopGetCurrent(), SCDynamicStoreCreateRunLoopSource(v6, 0), kCFRunLoopCommonModes);
  EXPECT_EQ(network->observers(), 3u);
  target.reset();
  store.reset();
  EXPECT_EQ(network->observers(), 1u);
  network->changeNetwork();
  ASSERT_TRUE(spinMainLoopUntil([&] { return recorder.keys.size() == 2; }));
  EXPECT_EQ(recorder.keys[1], std::vector<std::string>{kSCGlobalIPv6Key});
  wendaro::testing::FakeNetwork::uninstall();
}

TEST(FakeReachability, EmptyNameMakesNoTarget) {
  wendaro::testing::FakeNetwork::install();
  EXPECT_EQ(SCNetworkReachabilityCreateWithName(""), nullptr);
  SCNetworkReachabilityFlags flags = 7;
  EXPECT_FALSE(SCNetworkReachabilityGetFlags(nullptr, flags));
  EXPECT_EQ(flags, 7u);
  wendaro::testing::FakeNetwork::uninstall();
}

}  // namespace
