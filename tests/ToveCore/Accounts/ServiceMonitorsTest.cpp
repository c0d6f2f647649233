// The service manager's network and sleep monitors: reachability through
// the fake network backend (first flags kept silently, the 250 ms damping,
// delivery to every service), the network keys, workspace notifications,
// and sleep and wake from a mock logind on a private system bus.

#include <gtest/gtest.h>

#include "Platform/AppKit/NSWorkspace.h"
#include "ToveCore/Accounts/ToveServiceBase.h"
#include "tests/ToveCore/Accounts/ServiceTestSupport.h"
#include "tests/support/MockLogind.h"

namespace tove {
namespace {

namespace sc = systemconfiguration;
using foundation::AnyValue;
using testing::journal;
using testing::RecordingService;
using testing::takeJournal;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using Journal = std::vector<std::string>;
using namespace std::chrono_literals;

// Feeds the manager network flags, workspace notifications and signals of a mock logind, and reads
// from the journal what its services were told. Reachability is delivered late, so those tests go
// through afterDelay(), while notifications only need the main queue drained. The logind test
// needs a system bus of its own, so it runs in a child process that prints its journal for the
// parent to compare.
class ServiceMonitorsTest : public testing::ServiceLayerTest {
 protected:
  void SetUp() override {
    ServiceLayerTest::SetUp();
    // Set before the test body runs, because activate() is where the manager starts to follow the
    // network.
    sc::setReachabilityHostOverrideForTesting("reachability.test");
  }
  void TearDown() override {
    // The base suspends the manager first, so the override goes only when the host is no longer
    // being followed.
    ServiceLayerTest::TearDown();
    sc::setReachabilityHostOverrideForTesting(std::nullopt);
  }
  // Services of the recording kind, stored but not started (suspended).
  void addServices(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      // The account is built directly and not through the store; its name is what the journal
      // entries end in.
      auto account = RecordingService::make(foundation::UUID(), {{"name", AnyValue(name)}, {"login", AnyValue(name)}});
      manager->addService(manager->makeService(account), account);
    }
    // Drops the events addService caused, so that tests see only what they trigger themselves.
    takeJournal();
  }
  // Runs the main loop past the delivery delay, then answers the journal.
  Journal afterDelay() {
    // 600 ms leaves ample room beyond the 250 ms damping, so an empty journal means no delivery
    // and not one still to come.
    spinMainLoopFor(600ms);
    return takeJournal();
  }
};

TEST_F(ServiceMonitorsTest, TheFirstFlagsAreKeptSilentlyAndOnlyAFlipOfReachableIsDelivered) {
  addServices({"a"});
  manager->activate();
  takeJournal();
  spinMainLoopFor(100ms);
  // The flags are recorded although no line was logged: later flags are compared with this first
  // value.
  EXPECT_EQ(manager->networkStatus, sc::kSCNetworkReachabilityFlagsReachable);
  EXPECT_TRUE(log().find("SM", "Network status changed:").empty());

  // Another flag: logged, not delivered; the network keys were announced.
  network->changeNetwork(sc::kSCNetworkReachabilityFlagsReachable | sc::kSCNetworkReachabilityFlagsIsDirect);
  EXPECT_EQ(afterDelay(), Journal{});
  auto status = log().find("SM", "Network status changed:");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].values, std::vector<std::string>{" reachable"});
  EXPECT_TRUE(log().find("SM", "Reachability changed:").empty());
  auto changed = log().find("SM", "Network changed:");
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed[0].values, std::vector<std::string>{R"(["State:/Network/Global/IPv4", "State:/Network/Global/IPv6"])"});

  // Unreachable, and back within 100 ms: one delivery of the final value.
  network->changeNetwork(0);
  spinMainLoopFor(50ms);
  network->changeNetwork(sc::kSCNetworkReachabilityFlagsReachable);
  EXPECT_EQ(afterDelay(), Journal{"reachable:a"});
  // Both flips are logged, down and up again, though only the last value was delivered. That value
  // is delivered even though it equals the one from before the flips.
  EXPECT_EQ(log().find("SM", "Reachability changed:").size(), 2u);

  // Suspended: the network is no longer followed.
  manager->suspend();
  log().clear();
  network->changeNetwork(0);
  EXPECT_EQ(afterDelay(), Journal{});
  EXPECT_TRUE(log().find("SM", "Network changed:").empty());
  EXPECT_EQ(network->observers(), 0u);
}

TEST_F(ServiceMonitorsTest, WithNothingKnownOnlyUnreachableIsDeliveredToEveryService) {
  addServices({"a", "b"});
  manager->networkStatusChanged(sc::kSCNetworkReachabilityFlagsReachable);
  EXPECT_EQ(afterDelay(), Journal{});

  // The call above stored its flags, so the status has to be forgotten again to test the other
  // first value.
  manager->networkStatus.reset();
  manager->networkStatusChanged(0);
  auto delivered = afterDelay();
  // The order in which services are told is not part of the check.
  std::sort(delivered.begin(), delivered.end());
  // Both services are suspended and hear it anyway.
  EXPECT_EQ(delivered, (Journal{"unreachable:a", "unreachable:b"}));
  auto lines = log().find("SM", "Reachability changed:");
  // One line for the change, not one for each of the two services.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values, std::vector<std::string>{"false"});
  EXPECT_EQ(lines[0].level, basalt::LogLevel::log);

  // The same flags again: nothing.
  manager->networkStatusChanged(0);
  EXPECT_EQ(afterDelay(), Journal{});
  // A network change without a target is an error line.
  manager->networkChanged({sc::kSCGlobalIPv4Key});
  EXPECT_EQ(log().find("SM", "No net-monitor set?").size(), 1u);
}

TEST_F(ServiceMonitorsTest, SleepAndWakeNotificationsReachEveryServiceOnce) {
  addServices({"a"});
  const auto& center = appkit::NSWorkspace::shared()->notificationCenter();
  manager->startSleepWakeObservers();
  auto sleepObserver = manager->sleepObserver;
  manager->startSleepWakeObservers();
  // A second start keeps the first observer; a further registration would put "sleep:a" in the
  // journal twice.
  EXPECT_EQ(manager->sleepObserver, sleepObserver);
  center->post(appkit::NSWorkspaceWillSleepNotification, AnyValue());
  center->post(appkit::NSWorkspaceDidWakeNotification, AnyValue());
  testing::drainMainQueue();
  testing::drainMainQueue();
  EXPECT_EQ(takeJournal(), (Journal{"sleep:a", "wake:a"}));
  EXPECT_EQ(log().find("SM", "computer goes to sleep ...").size(), 1u);
  EXPECT_EQ(log().find("SM", "computer awakes ...").size(), 1u);

  manager->stopSleepWakeObservers();
  EXPECT_FALSE(manager->sleepObserver);
  EXPECT_FALSE(manager->wakeObserver);
  center->post(appkit::NSWorkspaceWillSleepNotification, AnyValue());
  testing::drainMainQueue();
  EXPECT_EQ(takeJournal(), Journal{});
}

// ---- With a mock logind, in a child process

class SleepAccount : public testing::TestAccount {
 public:
  using TestAccount::TestAccount;
  static std::shared_ptr<SleepAccount> withUUID(const foundation::UUID& uuid, const ToveServiceID& kind,
                                                const foundation::AnyDictionary& configuration) {
    return std::make_shared<SleepAccount>(kind, uuid, configuration, false);
  }
};

// Goes offline for sleep as the base does; notes whether logind's
// inhibitor was still held at that moment.
class SleepKind : public ToveServiceAdoption<SleepKind, ToveServiceBase<SleepAccount>> {
 public:
  using ToveServiceAdoption::ToveServiceAdoption;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.sleep"); }
  // Empty because the child puts the service online by hand with setState().
  void start() override {}
  void stop() override {}
  // Without a check the inhibitor counts as held, so check has to be assigned before the service
  // can be sent offline.
  void willGoOffline() override { journal().push_back(check && check() ? "offline, inhibitor released" : "offline, inhibitor held"); }
  void computerDidWake() override { journal().push_back("wake"); }
  std::function<bool()> check;
};

TEST_CHILD(managerFollowsLogind) {
  // The bus and the mock have to stand before the manager's observers look for logind.
  wendaro::testing::PrivateSystemBus bus;
  wendaro::testing::MockLogind logind(bus.address());
  // Exits with 0 even on failure: the parent then gets past its exit code check and shows this
  // line when it compares the output.
  auto finish = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::exit(0);
  };
  if (!logind.error.empty()) finish("FAILED " + logind.error);
  auto manager = std::make_shared<ToveServiceManager>();
  ToveServiceManager::setShared(manager);
  auto account = SleepAccount::withUUID(foundation::UUID(), SleepKind::serviceIdentifier(), {{"name", AnyValue("s")}});
  auto service = std::make_shared<SleepKind>(account, manager);
  // Index 0 is the first inhibitor, the one held when sleep is announced.
  service->check = [&] { return logind.released(0); };
  // The service has to be online first, or it would have nothing to leave when sleep comes.
  service->setState(ToveServiceState::online{foundation::Date::now()});
  manager->addService(service, account);

  manager->startSleepWakeObservers();
  if (!spinMainLoopUntil([&] { return logind.inhibits().size() == 1; })) finish("FAILED no inhibitor");
  journal().push_back("inhibit " + logind.inhibits()[0].what + " " + logind.inhibits()[0].mode);
  logind.prepareForSleep(true);
  if (!spinMainLoopUntil([&] { return logind.released(0); })) finish("FAILED inhibitor kept");
  journal().push_back("released; " + service->state().description());
  logind.prepareForSleep(false);
  // After waking, the manager takes a second inhibitor for the next sleep. It and the "wake" entry
  // may come in either order, so both are awaited; the empty() test guards back().
  if (!spinMainLoopUntil([&] { return logind.inhibits().size() == 2 && !journal().empty() && journal().back() == "wake"; })) {
    finish("FAILED no wake");
  }
  manager->stopSleepWakeObservers();
  for (const auto& entry : journal()) std::printf("%s\n", entry.c_str());
  // Output to a pipe is buffered, and the parent compares it byte for byte.
  std::fflush(stdout);
}

TEST(ServiceManagerLogind, ServicesGoOfflineBeforeTheInhibitorIsReleasedAndHearOfTheWake) {
  auto child = wendaro::testing::runTestChild("managerFollowsLogind");
  ASSERT_EQ(child.exitCode, 0) << child.err;
  // The order of the lines is the point: the service went offline while the inhibitor was held,
  // and only then was it released.
  EXPECT_EQ(child.out, "inhibit sleep delay\noffline, inhibitor held\nreleased; offline\nwake\n") << child.err;
}

}  // namespace
}  // namespace tove
