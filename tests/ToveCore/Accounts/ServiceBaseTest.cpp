// The service base: its state observer and reports, going offline, the
// request for authentication, folders, identity and description, and the
// run-time checks for kinds that forgot to adopt ToveService.

#include <gtest/gtest.h>

#include "ToveCore/Accounts/ToveServiceBase.h"
#include "ToveCoreResourcesAppKit/Localized.h"
#include "tests/ToveCore/Accounts/ServiceTestSupport.h"

namespace tove {
namespace {

using foundation::AnyValue;
using foundation::Date;
using testing::journal;
using testing::takeJournal;
using Journal = std::vector<std::string>;

// A class of its own, so that PlainKind can tell its accounts from those of AlphaService, which
// its constructor refuses.
class BaseAccount : public testing::TestAccount {
 public:
  using TestAccount::TestAccount;
  static std::shared_ptr<BaseAccount> withUUID(const foundation::UUID& uuid, const ToveServiceID& kind,
                                               const foundation::AnyDictionary& configuration) {
    return std::make_shared<BaseAccount>(kind, uuid, configuration, true);
  }
};

// Starting and stopping do nothing, so a state changes only when a test sets it or calls a method
// of the base. The hook journals the state it finds, which shows whether it ran before or after
// the change.
class PlainKind : public ToveServiceAdoption<PlainKind, ToveServiceBase<BaseAccount>> {
 public:
  using ToveServiceAdoption::ToveServiceAdoption;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.plain"); }
  void start() override {}
  void stop() override {}
  void willGoOffline() override { journal().push_back("willGoOffline:" + state().description()); }
};

// Forgot to adopt ToveService.
class UnmarkedKind : public ToveServiceBase<BaseAccount> {
 public:
  using ToveServiceBase::ToveServiceBase;
};

// Journals the state at the moment it is asked, so a test can see that the service is already
// offline when authentication is requested.
class Provider : public ToveServiceAuthenticationProvider {
 public:
  void authenticate(const std::shared_ptr<ToveService>& service, const std::shared_ptr<ToveAccount>& account) override {
    journal().push_back("authenticate:" + service->state().description() + ":" + account->name());
  }
};

class ServiceBaseTest : public testing::ServiceLayerTest {
 protected:
  void SetUp() override {
    ServiceLayerTest::SetUp();
    // Adds a second listener to the one the base fixture has set up, which is why the base's
    // SetUp() has to run first. A reported change therefore leaves two journal entries,
    // "event:other" and then "report:" with the state. A change may also come without a service,
    // hence the check.
    manager->onChange([](const std::shared_ptr<ToveServiceManager>&, const std::shared_ptr<ToveService>& service) {
      if (service) journal().push_back("report:" + service->state().description());
    });
  }
  std::shared_ptr<PlainKind> make(const std::string& name = "base") {
    auto account = BaseAccount::withUUID(foundation::UUID(), PlainKind::serviceIdentifier(), {{"name", AnyValue(name)}});
    // The cast holds because the type of PlainKind builds PlainKind objects. The service knows the
    // manager but is not added to it.
    return std::static_pointer_cast<PlainKind>(ToveServiceType::of<PlainKind>()->init(account, manager));
  }
  // Counts all such lines since the log was last cleared, so callers compare the count before and
  // after a step.
  std::size_t stateLines() { return log().find("", "SERVICE STATE CHANGED:").size(); }
};

ToveServiceState offline(std::optional<ToveServiceError> error = std::nullopt) {
  return ToveServiceState::offline{Date::now(), std::move(error)};
}
ToveServiceState online() { return ToveServiceState::online{Date::now()}; }
ToveServiceState connecting() { return ToveServiceState::connecting{Date::now()}; }

TEST_F(ServiceBaseTest, OnlyAChangeOfCaseIsLoggedAndReported) {
  auto service = make();
  takeJournal();
  struct Step {
    ToveServiceState state;
    bool reported;
  };
  // Each step starts from the state the one before it left, so the order matters. From suspended,
  // setting suspended again is silent, online is reported, a second online is not, offline is,
  // offline with an error is not, and connecting is.
  const Step steps[] = {
      {ToveServiceState::suspended{}, false}, {online(), true},
      {online(), false},                       {offline(), true},
      {offline(ToveServiceError::offline()), false}, {connecting(), true},
  };
  // The first step is silent only because a new service starts out suspended; this makes that
  // precondition explicit.
  EXPECT_TRUE(std::holds_alternative<ToveServiceState::suspended>(service->state().value));
  int index = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(index++);
    auto lines = stateLines();
    service->setState(step.state);
    EXPECT_EQ(stateLines() - lines, step.reported ? 1u : 0u);
    EXPECT_EQ(takeJournal().size(), step.reported ? 2u : 0u);  // both listeners
  }
  auto line = log().find("", "SERVICE STATE CHANGED:").back();
  EXPECT_EQ(line.level, basalt::LogLevel::trace);
}

// A service holds its manager and the manager its services: replacing the
// shared manager ends that, so both go once nothing else holds them.
TEST_F(ServiceBaseTest, AReplacedSharedManagerGoesWithItsServices) {
  auto own = std::make_shared<ToveServiceManager>();
  auto account = BaseAccount::withUUID(foundation::UUID(), PlainKind::serviceIdentifier(), {{"name", AnyValue("own")}});
  auto service = ToveServiceType::of<PlainKind>()->init(account, own);
  // From here on the manager and the service hold each other, and letting go of the local pointers
  // alone would free neither.
  own->addService(service, account);
  own->makeServiceInteractive(service);
  std::weak_ptr<ToveServiceManager> ownGone = own;
  std::weak_ptr<ToveService> serviceGone = service;
  // Kept so that the manager of the fixture can be put back, which is also the step that ends the
  // cycle.
  auto previous = ToveServiceManager::shared();
  ToveServiceManager::setShared(own);
  ToveServiceManager::setShared(own);  // the same one again keeps its services
  service.reset();
  own.reset();
  // The local pointers are gone, so the one service left is held by the shared manager. It also
  // shows that setting the same manager twice did not drop its services.
  EXPECT_EQ(ToveServiceManager::shared()->services().size(), 1u);

  ToveServiceManager::setShared(previous);
  // Both are gone as soon as setShared() returns, with no main loop run in between.
  EXPECT_TRUE(ownGone.expired());
  EXPECT_TRUE(serviceGone.expired());
}

TEST_F(ServiceBaseTest, GoingOfflineRunsItsStepsInOrderAndKeepsTheFirstError) {
  manager->authenticationProvider = std::make_shared<Provider>();
  auto service = make("carol");
  service->setState(online());
  takeJournal();
  log().clear();

  service->goOffline(ToveServiceError::authenticationFailed());
  // The hook still sees the service online, then the two listeners are told of the change, and the
  // provider is asked last, when the service is already offline.
  EXPECT_EQ(takeJournal(), (Journal{"willGoOffline:online", "event:other", "report:offline", "authenticate:offline:carol"}));
  EXPECT_EQ(log().find("S", "going offline after error:").size(), 1u);

  // Both calls find the service offline, so nothing is journaled and the first error stays. The
  // call with an error and the one without log different lines, so each is expected once.
  service->goOffline(ToveServiceError::offline());
  service->goOffline(std::nullopt);
  EXPECT_EQ(takeJournal(), Journal{});
  auto already = log().find("S", "already offline:");
  ASSERT_EQ(already.size(), 1u);
  // The line carries the error that is kept first and the refused one at index 2.
  EXPECT_EQ(already[0].values.at(0), "authenticationFailed(nil)");
  EXPECT_EQ(already[0].values.at(2), "offline");
  EXPECT_EQ(log().find("S", "store is already offline:").size(), 1u);
  // A named copy keeps the state alive for as long as the reference taken from it below is used.
  const ToveServiceState current = service->state();
  const auto& state = std::get<ToveServiceState::offline>(current.value);
  EXPECT_EQ(state.error->kind(), ToveServiceError::Case::authenticationFailed);
  EXPECT_EQ(service->statusText(), Localized::Service::authFailed());

  // Without a provider nothing is asked.
  manager->authenticationProvider = nullptr;
  auto other = make();
  other->setState(online());
  takeJournal();
  other->goOffline(ToveServiceError::authenticationFailed());
  EXPECT_EQ(takeJournal(), (Journal{"willGoOffline:online", "event:other", "report:offline"}));
}

TEST_F(ServiceBaseTest, SleepTakesOnlyAnOnlineServiceOffline) {
  // Pairs the state before sleep with the description expected after it. Only the online service
  // changes, and its new error is computerTurnedOff; for the others the journal must stay empty.
  const std::pair<ToveServiceState, const char*> cases[] = {
      {online(), "offline"}, {offline(), "offline"}, {connecting(), "connecting"}, {ToveServiceState::suspended{}, "suspended"}};
  for (const auto& [before, after] : cases) {
    SCOPED_TRACE(before.description());
    auto service = make();
    service->setState(before);
    takeJournal();
    service->computerWillSleep();
    EXPECT_EQ(service->state().description(), after);
    if (before.isOnline()) {
      EXPECT_EQ(std::get<ToveServiceState::offline>(service->state().value).error->kind(),
                ToveServiceError::Case::computerTurnedOff);
    } else {
      EXPECT_EQ(takeJournal(), Journal{});
    }
  }
}

TEST_F(ServiceBaseTest, IdentityDescriptionFoldersAndAccounts) {
  auto service = make("dora");
  // Same account and same manager but another object: equality is by identity, not by content.
  auto twin = std::make_shared<PlainKind>(service->account, manager);
  EXPECT_TRUE(service->isEqual(service.get()));
  EXPECT_FALSE(service->isEqual(twin.get()));
  EXPECT_TRUE(service->isEqual(static_cast<ToveService*>(service.get())));

  service->setState(online());
  // The description contains the full class name, so moving PlainKind to another namespace changes
  // the expected text.
  EXPECT_EQ(service->description(), "<tove::(anonymous namespace)::PlainKind online " + service->account->description() + ">");

  // The base's own hooks only log.
  service->reachabilityChanged(false);
  EXPECT_EQ(log().find("S", "online, reachability changed:").at(0).values, std::vector<std::string>{"false"});
  EXPECT_FALSE(service->onAccountChange(service->account));
  EXPECT_EQ(log().find("S", "service needs to override onAccountChange(_:)!").size(), 1u);

  // Folders come from the attached store only.
  EXPECT_FALSE(service->cachesDirectoryURL());
  EXPECT_FALSE(service->supportDirectoryURL());
  // Activating the manager attaches its store. Before this both folders are empty, and afterwards
  // they are the ones the store gives for this account.
  manager->activate();
  ASSERT_TRUE(service->cachesDirectoryURL());
  ASSERT_TRUE(service->supportDirectoryURL());
  EXPECT_EQ(service->cachesDirectoryURL()->path(), store()->cachesDirectoryURL(*service->account)->path());
  EXPECT_EQ(service->supportDirectoryURL()->path(), store()->accountSupportDirectoryURL(*service->account)->path());
  EXPECT_NE(service->cachesDirectoryURL()->path(), service->supportDirectoryURL()->path());

  // Accounts of the kind, and no service for an account of another class.
  auto account = PlainKind::make(foundation::UUID(), {{"name", AnyValue("made")}});
  ASSERT_TRUE(account);
  EXPECT_EQ(account->serviceIdentifier(), PlainKind::serviceIdentifier());
  EXPECT_EQ(account->name(), "made");
  auto foreign = testing::AlphaService::make(foundation::UUID(), {});
  try {
    // The constructor has to throw, because the account is of another class than the one the kind
    // is built on. The error carries the refused account itself, not a copy.
    std::make_shared<PlainKind>(foreign, manager);
    ADD_FAILURE() << "no throw";
  } catch (const ToveServiceError& error) {
    EXPECT_EQ(error.kind(), ToveServiceError::Case::unsupportedAccountType);
    EXPECT_EQ(error.account(), foreign);
  }
}

TEST_F(ServiceBaseTest, AKindThatForgotToAdoptToveServiceGetsErrorLines) {
  auto account = BaseAccount::withUUID(foundation::UUID(), PlainKind::serviceIdentifier(), {});
  // Built directly, since the class lacks the adoption that would supply the rest of a service.
  UnmarkedKind unmarked(account, manager);
  takeJournal();
  // The state change finds no ToveService to report, so it logs one error line and no listener
  // hears of it.
  unmarked.setState(online());
  EXPECT_EQ(log().find("S", "service is not marked as ToveService:").size(), 1u);
  EXPECT_EQ(takeJournal(), Journal{});
  // Making an account for such a kind gives null and logs an error instead of throwing.
  EXPECT_EQ(UnmarkedKind::makeAccount<UnmarkedKind>(foundation::UUID(), {}), nullptr);
  auto lines = log().find("", "ServiceBase subclass does not implement ToveService");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
}

}  // namespace
}  // namespace tove
