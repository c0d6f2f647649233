#pragma once
// What the tests of the service layer share: a journal of calls, a
// recording service kind, a kind whose initialiser throws, and a fixture
// whose store is the shared one.

#include <cstdlib>
#include <string>
#include <vector>

#include "ToveCore/Accounts/ToveServiceManager.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"
#include "tests/support/FakeNetwork.h"

namespace tove::testing {

// The manager's sleep and wake observers watch logind on the system bus:
// here there is none, unless a test child brings its own (a mock logind on
// a private bus) before anything uses the system bus.
inline const bool noSystemBus = [] {
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/wendaro-tests-no-system-bus", 1);
  return true;
}();

// The calls services and listeners made, as "what:name" texts, in order.
inline std::vector<std::string>& journal() {
  static std::vector<std::string> entries;
  return entries;
}
inline std::vector<std::string> takeJournal() { return std::exchange(journal(), {}); }

// Records every call; goes online when started. onAccountChange answers
// true when the account's configuration holds "restarts".
class RecordingService : public ToveServiceKind<RecordingService> {
 public:
  RecordingService(std::shared_ptr<ToveAccount> account, std::shared_ptr<ToveServiceManager>) : account(std::move(account)) {}
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.recording"); }
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    return std::make_shared<TestAccount>(serviceIdentifier(), uuid, configuration, true);
  }

  bool isOnline() const override { return state_.isOnline(); }
  void start() override {
    note("start");
    state_ = ToveServiceState::online{foundation::Date::now()};
  }
  void stop() override {
    note("stop");
    state_ = ToveServiceState::suspended{};
  }
  ToveServiceState state() const override { return state_; }
  bool onAccountChange(const std::shared_ptr<ToveAccount>& changed) override {
    note("accountChange");
    return changed->configuration().count("restarts") > 0;
  }
  void reachabilityChanged(bool reachable) override { note(reachable ? "reachable" : "unreachable"); }
  void computerDidWake() override { note("wake"); }
  void computerWillSleep() override { note("sleep"); }
  void becomeInteractive() override { note("become"); }
  void resignInteractive() override { note("resign"); }
  void enterForeground() override { note("foreground"); }
  void enterBackground() override { note("background"); }
  std::string description() const override { return "<RecordingService " + account->name() + ">"; }

  void note(const std::string& what) const { journal().push_back(what + ":" + account->name()); }

  std::shared_ptr<ToveAccount> account;
  ToveServiceState state_;
};

class ThrowingService : public TestService<ThrowingService> {
 public:
  ThrowingService(std::shared_ptr<ToveAccount> account, std::shared_ptr<ToveServiceManager> manager)
      : TestService(account, manager) {
    throw ToveServiceError::unsupportedAccountType(account);
  }
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.throwing"); }
  static std::shared_ptr<ToveAccount> make(const foundation::UUID& uuid, const foundation::AnyDictionary& configuration) {
    return std::make_shared<TestAccount>(serviceIdentifier(), uuid, configuration, false);
  }
};

// The account layer with the recording and throwing kinds registered, the
// store shared and running, and the manager's events in the journal.
class ServiceLayerTest : public AccountLayerTest {
 protected:
  void SetUp() override {
    AccountLayerTest::SetUp();
    network = wendaro::testing::FakeNetwork::install();
    takeJournal();
    manager = ToveServiceManager::shared();
    manager->registerServiceTypes({ToveServiceType::of<RecordingService>(), ToveServiceType::of<ThrowingService>()});
    manager->registerServiceTypes(moreKinds());
    ToveAccountManager::setShared(store());
    store()->resume();
    handle = manager->onChange([](const std::shared_ptr<ToveServiceManager>&, const std::shared_ptr<ToveService>& service) {
      auto* recording = dynamic_cast<RecordingService*>(service.get());
      journal().push_back(recording ? "event:" + recording->account->name() : service ? "event:other" : "event");
    });
  }
  void TearDown() override {
    manager->removeListener(handle);
    if (manager->syncRequest) manager->syncRequest->cancel();
    manager->suspend();
    manager.reset();
    AccountLayerTest::TearDown();
    ToveAccountManager::setShared(nullptr);
    wendaro::testing::FakeNetwork::uninstall();
    takeJournal();
  }

  std::shared_ptr<ToveAccount> create(const std::string& name, const ToveServiceID& kind = RecordingService::serviceIdentifier(),
                                      foundation::AnyDictionary extra = {}) {
    extra["name"] = foundation::AnyValue(name);
    extra["login"] = foundation::AnyValue(name);
    auto account = store()->createAccount(extra, kind, true);
    EXPECT_TRUE(account) << name;
    return account;
  }
  // Waits until the manager has synchronised (the line "done sync." came).
  void waitForSync(std::size_t count = 1) {
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return log().find("SM", "done sync.").size() >= count; }))
        << log().dump();
  }

  // Kinds a test registers beside these, before the store starts.
  virtual std::vector<std::shared_ptr<const ToveServiceType>> moreKinds() { return {}; }
  // Lets any synchronisation that is due run (longer than its delay).
  void drainAfterDelay() { wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(500)); }

  std::shared_ptr<ToveServiceManager> manager;
  std::shared_ptr<basalt::ListenerType> handle;
  std::shared_ptr<wendaro::testing::FakeNetwork> network;
};

}  // namespace tove::testing
