// The service manager: its registry and services, change events, the
// interactive service, activation and the debounced synchronisation with the
// account store.

#include <gtest/gtest.h>

#include <algorithm>

#include "ToveCore/Accounts/ToveServiceManager.h"
#include "tests/ToveCore/Accounts/ServiceTestSupport.h"

namespace tove {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using testing::RecordingService;
using testing::takeJournal;
using testing::ThrowingService;
using Journal = std::vector<std::string>;

// Drives the manager and compares the journal, to which both the RecordingService objects and the
// fixture's change listener append, with the calls expected. Tests let earlier work finish and
// then empty the journal, so that only the step at hand is compared. Store changes are acted on
// after a delay, so a test either waits for the "done sync." line or spins the main loop past the
// delay to show that nothing more came.
class ServiceManagerTest : public testing::ServiceLayerTest {};

TEST_F(ServiceManagerTest, MakesStoresAndAnnouncesServicesOfRegisteredKindsOnly) {
  auto alice = create("alice");
  auto thrower = create("thrower", ThrowingService::serviceIdentifier());
  auto beta = create("beta", testing::BetaService::serviceIdentifier());
  testing::settle(store());
  // Erased only now, after the account was made, which leaves an account the manager has no type
  // for.
  manager->serviceTypes.erase(testing::BetaService::serviceIdentifier());
  log().clear();
  takeJournal();

  // Unregistered kind and throwing initialiser: logged, nothing stored or announced.
  EXPECT_EQ(manager->serviceForAccount(beta, true), nullptr);
  EXPECT_EQ(log().find("SM", "service is not supported:").size(), 1u);
  EXPECT_EQ(manager->serviceForAccount(thrower, true), nullptr);
  auto failures = log().find("SM", "could not create service:");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].level, basalt::LogLevel::error);
  EXPECT_EQ(failures[0].values.at(1), "for:");
  // Each failure also writes this general line: one for the unregistered kind and one for the
  // throwing initialiser make 2.
  EXPECT_EQ(log().find("SM", "could not instantiate service for account:").size(), 2u);
  EXPECT_TRUE(manager->services().empty());
  EXPECT_EQ(takeJournal(), Journal{});

  // Creating stores and announces once, starts nothing; asking again finds it.
  auto service = manager->serviceForAccount(alice, true);
  ASSERT_TRUE(service);
  EXPECT_EQ(manager->serviceForAccount(alice, false), service);
  EXPECT_EQ(manager->serviceForAccount(alice, true), service);
  // The listener writes a bare "event" when the announcement names no service; one that named this
  // service would read "event:alice".
  EXPECT_EQ(takeJournal(), Journal{"event"});
  EXPECT_EQ(manager->service<RecordingService>(alice, nullptr), service);
  EXPECT_EQ(manager->service<testing::BetaService>(alice, nullptr), nullptr);
  // A null account finds nothing, even when a service is passed along with it.
  EXPECT_EQ(manager->service<RecordingService>(nullptr, service), nullptr);
  EXPECT_EQ(manager->servicesOfType<RecordingService>().size(), 1u);
  EXPECT_TRUE(manager->activeServices().empty());  // suspended until started

  // addService replaces without stopping.
  auto replacement = manager->makeService(alice);
  manager->addService(replacement, alice);
  EXPECT_EQ(manager->serviceForAccount(alice, false), replacement);
  // No "stop:alice" appears, so a caller that replaces a running service has to stop the old one
  // itself.
  EXPECT_EQ(takeJournal(), Journal{"event"});
}

TEST_F(ServiceManagerTest, OneInteractiveServiceAtATime) {
  auto a = manager->makeService(create("a"));
  auto b = manager->makeService(create("b"));
  takeJournal();
  struct Step {
    std::function<void()> action;
    Journal calls;
    std::shared_ptr<ToveService> interactive;
  };
  // The steps share one manager, so each starts from the interactive service the step before it
  // left, and they cannot be reordered. At index 3, a is in place, so it resigns before b becomes
  // interactive. At index 4, disableInteractive(a) makes a resign although b is the current one,
  // and b stays: the field is cleared only for the current service.
  const Step steps[] = {
      {[&] { manager->makeServiceInteractive(nullptr); }, {}, nullptr},
      {[&] { manager->makeServiceInteractive(a); }, {"become:a"}, a},
      {[&] { manager->makeServiceInteractive(a); }, {}, a},
      {[&] { manager->makeServiceInteractive(b); }, {"resign:a", "become:b"}, b},
      {[&] { manager->disableInteractive(a); }, {"resign:a"}, b},
      {[&] { manager->disableInteractive(nullptr); }, {}, b},
      {[&] { manager->disableInteractive(b); }, {"resign:b"}, nullptr},
      {[&] { manager->makeServiceInteractive(a); }, {"become:a"}, a},
      {[&] { manager->makeServiceInteractive(nullptr); }, {"resign:a"}, nullptr},
  };
  int index = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(index++);
    step.action();
    EXPECT_EQ(takeJournal(), step.calls);
    EXPECT_EQ(manager->interactiveService, step.interactive);
  }
}

TEST_F(ServiceManagerTest, ActivationStartsEachActiveAccountsServiceAfterAnnouncingIt) {
  create("one");
  create("two");
  auto unsupported = create("beta", testing::BetaService::serviceIdentifier());
  auto inactive = create("inactive");
  store()->deactivateAccount(inactive);
  testing::settle(store());
  // With its kind gone, the beta account stays active in the store but cannot get a service, which
  // must not stop the others from starting.
  manager->serviceTypes.erase(testing::BetaService::serviceIdentifier());
  log().clear();
  takeJournal();

  manager->activate();
  EXPECT_TRUE(manager->isActive());
  // The store's order: accounts of its groups as loaded.
  Journal expected;
  // If the store lists "one" first, this gives event, start:one, event, start:two, and the closing
  // event makes five entries. The beta account adds nothing, because no service could be made for
  // it.
  for (const auto& account : store()->activeAccounts()) {
    if (account == unsupported) continue;
    expected.push_back("event");
    expected.push_back("start:" + account->name());
  }
  expected.push_back("event");
  EXPECT_EQ(takeJournal(), expected);
  EXPECT_EQ(manager->services().size(), 2u);
  EXPECT_EQ(log().find("SM", "service is not supported:").size(), 1u);
  EXPECT_EQ(log().find("SM", "could not instantiate service for account:").size(), 1u);

  // Foreground and background reach the active services only.
  manager->serviceForAccount(inactive, true);
  takeJournal();
  manager->enterBackground();
  manager->enterForeground();
  auto calls = takeJournal();
  // Two active services times two calls; had the inactive one been reached as well, there would be
  // 6.
  EXPECT_EQ(calls.size(), 4u);
  for (const auto& call : calls) EXPECT_EQ(call.find("inactive"), std::string::npos) << call;

  // A second activation only warns.
  manager->activate();
  EXPECT_EQ(log().find("SM", "called resume on active service manager:").size(), 1u);
  EXPECT_EQ(takeJournal(), Journal{});
  store()->reportChange(nullptr);
  waitForSync();
  drainAfterDelay();
  // The log was last emptied before the first activation, so this count spans both activations and
  // the change reported above.
  EXPECT_EQ(log().find("SM", "syncing services ...").size(), 1u);
}

TEST_F(ServiceManagerTest, ABurstOfStoreChangesGivesOneSynchronisation) {
  manager->activate();
  testing::settle(store());
  // Synchronisations still due from the new activation must run out before the log is emptied, or
  // they would be counted with the burst.
  drainAfterDelay();
  log().clear();
  for (int i = 0; i < 10; ++i) {
    store()->reportChange(nullptr);
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(10));
  }
  // The burst takes about 10 * 10 = 100 ms, and no synchronisation may have begun by its end.
  EXPECT_TRUE(log().find("SM", "syncing services ...").empty());
  waitForSync();
  // Spinning on after the first synchronisation gives a second one the time to show up.
  drainAfterDelay();
  EXPECT_EQ(log().find("SM", "syncing services ...").size(), 1u);
}

TEST_F(ServiceManagerTest, SynchronisationRemovesAddsAndUpdatesServices) {
  auto leaving = create("leaving");
  auto staying = create("staying");
  auto edited = create("edited");
  testing::settle(store());
  manager->activate();
  testing::settle(store());
  drainAfterDelay();
  takeJournal();

  struct Case {
    const char* name;
    std::function<void()> change;
    Journal calls;  // sorted where the order is the sets' own
  };
  // The cases run in order on one manager and build on each other: "leaving" has no service from
  // the first case until the third brings it back, and "edited" keeps its "restarts" key from the
  // second case on.
  const Case cases[] = {
      // Removal alone: the service stops, goes and is announced.
      {"deactivated", [&] { store()->deactivateAccount(leaving); },
       {"accountChange:edited", "accountChange:staying", "event:leaving", "stop:leaving"}},
      // An edit the service answers true for is announced; false is not.
      {"edited", [&] { store()->updateAccount(edited, {{"restarts", AnyValue(true)}}); },
       {"accountChange:edited", "accountChange:staying", "event:edited"}},
      // A removal and an addition in one go: one event for the set, and the
      // new service starts only after it.
      {"swapped",
       [&] {
         // Both changes are made without running the main loop in between, so one synchronisation
         // sees them together. The service of "edited" still answers true here, yet the journal
         // has no "event:edited", only bare events.
         store()->activateAccount(leaving);
         store()->deactivateAccount(staying);
       },
       {"accountChange:edited", "event", "event", "start:leaving", "stop:staying"}},
  };
  // The log is not emptied between cases, so each one waits for the total to grow by one from this
  // starting count.
  std::size_t syncs = log().find("SM", "done sync.").size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    waitForSync(++syncs);
    drainAfterDelay();
    auto calls = takeJournal();
    // This has to come before the sort below, which loses the order of the calls.
    if (std::string(c.name) == "swapped") {
      // The events come before the start.
      auto start = std::find(calls.begin(), calls.end(), "start:leaving");
      ASSERT_NE(start, calls.end());
      EXPECT_EQ(std::count(calls.begin(), start, "event"), 2);
      EXPECT_EQ(std::count(start, calls.end(), "event"), 0);
    }
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, c.calls);
  }
  // "edited" and "leaving" are left; the lookup with false must not bring a service for "staying"
  // back.
  EXPECT_EQ(manager->services().size(), 2u);
  EXPECT_FALSE(manager->serviceForAccount(staying, false));
}

TEST_F(ServiceManagerTest, SuspendDetachesFromTheStoreWhateverTheState) {
  manager->suspend();
  auto infos = log().find("SM", "called suspend on an inactive SM");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].level, basalt::LogLevel::info);

  manager->sync();
  EXPECT_EQ(log().find("SM", "missing account manager:").size(), 1u);
  // "done sync." is written even when there was no store to synchronise with, so the line alone
  // does not prove that services were compared.
  EXPECT_EQ(log().find("SM", "done sync.").size(), 1u);

  create("kept");
  testing::settle(store());
  manager->activate();
  takeJournal();
  manager->suspend();
  EXPECT_FALSE(manager->isActive());
  EXPECT_EQ(manager->services().size(), 1u);  // left running
  EXPECT_EQ(takeJournal(), Journal{});
  log().clear();
  store()->reportChange(nullptr);
  // Waits longer than the synchronisation delay, since checking at once would find no line even if
  // the manager were still listening.
  drainAfterDelay();
  EXPECT_TRUE(log().find("SM", "syncing services ...").empty());
}

}  // namespace
}  // namespace tove
