// The HTTP service bases: the state machine of the basic HTTP service (resume,
// stop, the password step, account edits and the event reactions), the
// numbering of go-online attempts, the session delegate's challenge handling
// and its log, and a kind that logs in against the fixture server.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSessionDataTask.h"
#include "ToveCore/Accounts/ToveBasicHTTPService.h"
#include "tests/ToveCore/Accounts/LoginKind.h"
#include "tests/ToveCore/Accounts/ServiceTestSupport.h"
#include "tests/support/HttpFixtures.h"

namespace tove {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Date;
using testing::journal;
using testing::takeJournal;
using wendaro::testing::FixtureReply;
using wendaro::testing::HttpFixtureServer;
using wendaro::testing::RecordedRequest;
using wendaro::testing::spinMainLoopUntil;
using Journal = std::vector<std::string>;
using testing::HTTPAccount;
using testing::LoginKind;
using testing::login;

// Connects at once with the state the test scripts; journals each connect.
class ScriptedKind : public ToveServiceAdoption<ScriptedKind, ToveBasicHTTPService<HTTPAccount>> {
 public:
  using ToveServiceAdoption::ToveServiceAdoption;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.scripted"); }
  void didInitialize() override { journal().push_back("didInitialize"); }
  void start() override { resume(); }
  void stop() override { ToveBasicHTTPService::stop(); }
  ToveServiceState connect(const std::string& password) override {
    journal().push_back("connect:" + password);
    return script ? *script : ToveServiceState(ToveServiceState::online{Date::now()});
  }
  using ToveBasicHTTPService::goOnline;

  std::optional<ToveServiceState> script;
};

// Keeps the base's connect step.
class UnconnectedKind : public ToveServiceAdoption<UnconnectedKind, ToveBasicHTTPService<HTTPAccount>> {
 public:
  using ToveServiceAdoption::ToveServiceAdoption;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.unconnected"); }
  void start() override { resume(); }
  void stop() override { ToveBasicHTTPService::stop(); }
};

class ChallengedKind;

class JournalProvider : public ToveServiceAuthenticationProvider {
 public:
  void authenticate(const std::shared_ptr<ToveService>&, const std::shared_ptr<ToveAccount>& account) override {
    journal().push_back("authenticate:" + account->name());
  }
};

class HTTPServiceTest : public testing::ServiceLayerTest {
 protected:
  void SetUp() override {
    ServiceLayerTest::SetUp();
    manager->authenticationProvider = std::make_shared<JournalProvider>();
    manager->accountManager = store();
    manager->removeListener(handle);
    handle = manager->onChange([](const std::shared_ptr<ToveServiceManager>&, const std::shared_ptr<ToveService>& service) {
      journal().push_back(service ? "state:" + service->state().description() : "event");
    });
  }
  std::vector<std::shared_ptr<const ToveServiceType>> moreKinds() override;
  void TearDown() override {
    manager->accountManager = nullptr;
    ServiceLayerTest::TearDown();
  }

  template <class Kind = ScriptedKind>
  std::shared_ptr<Kind> make(const std::string& name, std::optional<std::string> password = "secret", bool withLogin = true) {
    AnyDictionary configuration{{"name", AnyValue(name)}};
    if (withLogin) configuration["login"] = AnyValue(name);
    auto account = store()->createAccount(configuration, Kind::serviceIdentifier(), true);
    if (password) setPassword(*password, account);
    auto service = std::static_pointer_cast<Kind>(ToveServiceType::of<Kind>()->init(account, manager));
    takeJournal();
    log().clear();
    return service;
  }
  void setPassword(const std::string& password, const std::shared_ptr<ToveAccount>& account) {
    bool done = false;
    store()->setPassword(password, account, [&](const auto&) { done = true; });
    ASSERT_TRUE(spinMainLoopUntil([&] { return done; }));
  }
  // Lets the password callback of a connecting service arrive.
  void settlePassword(const std::shared_ptr<ToveService>& service) {
    ASSERT_TRUE(spinMainLoopUntil([&] { return service->state().description() != "connecting"; })) << log().dump();
  }
  static const ToveServiceError* errorOf(const ToveServiceState& state) {
    const auto* offline = std::get_if<ToveServiceState::offline>(&state.value);
    return offline && offline->error ? &*offline->error : nullptr;
  }
};

ToveServiceState offlineWith(std::optional<ToveServiceError> error = std::nullopt) {
  return ToveServiceState::offline{Date::now(), std::move(error)};
}

TEST_F(HTTPServiceTest, EventsBringAFailedServiceBackAndTakeAnOnlineOneDown) {
  enum class Event { reachable, unreachable, wake, foreground, background, sleep };
  struct Case {
    const char* name;
    ToveServiceState before;
    Event event;
    const char* line;  // "" for none
    const char* after;
    Journal calls;
  };
  const auto failed = offlineWith(ToveServiceError::offline());
  const auto refused = offlineWith(ToveServiceError::authenticationFailed());
  const ToveServiceState online = ToveServiceState::online{Date::now()};
  const ToveServiceState connecting = ToveServiceState::connecting{Date::now()};
  const ToveServiceState suspended = ToveServiceState::suspended{};
  const Journal reconnects{"state:connecting", "connect:secret", "state:online"};
  const Case cases[] = {
      {"failed, reachable", failed, Event::reachable, "", "online", reconnects},
      {"failed, unreachable", failed, Event::unreachable, "", "online", reconnects},
      {"refused, reachable", refused, Event::reachable, "reachability changed, but we are in auth-mode ...", "offline", {}},
      {"offline without error, reachable", offlineWith(), Event::reachable, "", "offline", {}},
      {"connecting, reachable", connecting, Event::reachable, "", "connecting", {}},
      {"online, unreachable", online, Event::unreachable, "", "online", {}},
      {"suspended, reachable", suspended, Event::reachable, "", "suspended", {}},
      {"failed, wake", failed, Event::wake, "service computer-awake, attempt to go online.", "online", reconnects},
      {"connecting, wake", connecting, Event::wake, "service computer-awake, connecting state?", "connecting", {}},
      {"refused, wake", refused, Event::wake, "", "offline", {}},
      {"online, wake", online, Event::wake, "", "online", {}},
      {"failed, foreground", failed, Event::foreground, "service enter-fg, attempt to go online.", "online", reconnects},
      {"refused, foreground", refused, Event::foreground, "", "offline", {}},
      {"online, foreground", online, Event::foreground, "", "online", {}},
      {"online, background", online, Event::background, "going offline after error:", "offline", {"state:offline"}},
      {"failed, background", failed, Event::background, "", "offline", {}},
      {"online, sleep", online, Event::sleep, "going offline after error:", "offline", {"state:offline"}},
      {"connecting, sleep", connecting, Event::sleep, "", "connecting", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = make(c.name);
    service->setState(c.before);
    takeJournal();
    log().clear();
    switch (c.event) {
      case Event::reachable: service->reachabilityChanged(true); break;
      case Event::unreachable: service->reachabilityChanged(false); break;
      case Event::wake: service->computerDidWake(); break;
      case Event::foreground: service->enterForeground(); break;
      case Event::background: service->enterBackground(); break;
      case Event::sleep: service->computerWillSleep(); break;
    }
    if (std::string(c.after) != "connecting") settlePassword(service);
    testing::drainMainQueue();
    EXPECT_EQ(service->state().description(), c.after);
    EXPECT_EQ(takeJournal(), c.calls);
    std::vector<std::string> lines;
    for (const auto& line : log().lines()) {
      if (line.module == "S" && line.level == basalt::LogLevel::log) lines.push_back(line.message);
    }
    EXPECT_EQ(lines, c.line[0] ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    if (c.event == Event::background && c.before.isOnline()) {
      EXPECT_EQ(errorOf(service->state())->kind(), ToveServiceError::Case::applicationInBackground);
    }
  }
}

TEST_F(HTTPServiceTest, ResumeFetchesThePasswordAndConnectsOrFailsWithTheReason) {
  struct Case {
    const char* name;
    std::optional<std::string> password;
    bool withLogin;
    bool storeAttached;
    const char* line;
    ToveServiceError::Case error;
  };
  const Case cases[] = {
      {"no keychain account", "secret", false, true, "missing keychainAccount in:", ToveServiceError::Case::missingResult},
      {"no account store", "secret", true, false, "missing account manager in:", ToveServiceError::Case::missingResult},
      {"empty password", "", true, true, "could not retrieve password for:", ToveServiceError::Case::invalidConnectInfo},
      {"no password", std::nullopt, true, true, "could not retrieve password for:", ToveServiceError::Case::invalidConnectInfo},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto service = make(c.name, c.password, c.withLogin);
    if (!c.storeAttached) manager->accountManager = nullptr;
    service->resume();
    settlePassword(service);
    manager->accountManager = store();
    auto lines = log().find("S", c.line);
    ASSERT_EQ(lines.size(), 1u) << log().dump();
    EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
    ASSERT_TRUE(errorOf(service->state()));
    EXPECT_EQ(errorOf(service->state())->kind(), c.error);
    if (c.error == ToveServiceError::Case::invalidConnectInfo) {
      EXPECT_EQ(errorOf(service->state())->account(), service->account);
    }
    EXPECT_EQ(takeJournal(), (Journal{"state:connecting", "state:offline"}));
    // Offline is running: a second resume only warns.
    service->resume();
    EXPECT_EQ(log().find("S", "attempt to resume a running service:").size(), 1u);
    EXPECT_EQ(takeJournal(), Journal{});
  }

  // A kind without its own connect step ends offline with notImplemented.
  auto unconnected = make<UnconnectedKind>("unconnected");
  unconnected->resume();
  settlePassword(unconnected);
  ASSERT_TRUE(errorOf(unconnected->state()));
  EXPECT_EQ(errorOf(unconnected->state())->kind(), ToveServiceError::Case::notImplemented);
  EXPECT_EQ(log().find("S", "Resume:").size(), 1u);

  // The scripted step connects with the stored password; stop suspends.
  auto scripted = make("scripted", "open sesame");
  scripted->resume();
  settlePassword(scripted);
  scripted->stop();
  EXPECT_EQ(takeJournal(), (Journal{"state:connecting", "connect:open sesame", "state:online", "state:suspended"}));
  EXPECT_EQ(log().find("S", "Stop:").size(), 1u);
}

TEST_F(HTTPServiceTest, OnlyTheLatestAttemptOfAConnectingServiceUsesThePassword) {
  // Stopped while the password was on its way: stays stopped.
  auto stopped = make("stopped");
  stopped->resume();
  stopped->stop();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !log().find("S", "dropping the password of an outdated connection attempt:").empty(); }));
  EXPECT_EQ(stopped->state().description(), "suspended");
  EXPECT_EQ(takeJournal(), (Journal{"state:connecting", "state:suspended"}));
  EXPECT_EQ(log().find("S", "dropping the password of an outdated connection attempt:").size(), 1u);

  // Stopped and resumed again: two requests, one connect.
  auto again = make("again");
  again->resume();
  again->stop();
  again->resume();
  settlePassword(again);
  testing::drainMainQueue();
  EXPECT_EQ(takeJournal(), (Journal{"state:connecting", "state:suspended", "state:connecting", "connect:secret", "state:online"}));

  // Dropped by its manager while the password was on its way: no connect.
  auto account = store()->createAccount({{"name", AnyValue("dropped")}, {"login", AnyValue("dropped")}},
                                        ScriptedKind::serviceIdentifier(), true);
  setPassword("dropped secret", account);
  manager->accountManager = nullptr;
  manager->activate();
  testing::settle(store());
  drainAfterDelay();
  auto managed = manager->serviceForAccount(account, false);
  ASSERT_TRUE(managed);
  ASSERT_EQ(managed->state().description(), "online");
  // A new password starts a new attempt, and before its password arrives
  // the account goes.
  setPassword("dropped secret 2", account);
  takeJournal();
  EXPECT_TRUE(managed->onAccountChange(account));
  store()->deactivateAccount(account);
  manager->sync();
  drainAfterDelay();
  EXPECT_FALSE(manager->serviceForAccount(account, false));
  EXPECT_EQ(managed->state().description(), "suspended");
  auto calls = takeJournal();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("connect:"); }), 0)
      << ::testing::PrintToString(calls);
}

TEST_F(HTTPServiceTest, AccountEditsRestartOnlyTheServiceOfThatVeryAccountObjectWhenItChanged) {
  auto service = make("edited");
  EXPECT_FALSE(service->onAccountChange(testing::AlphaService::make(service->account->uuid(), {})));
  EXPECT_EQ(log().find("S", "serviceAccountChange, old:").size(), 1u);

  EXPECT_FALSE(service->onAccountChange(service->account));  // suspended
  EXPECT_EQ(log().find("S", "not activating suspended service on account change:").size(), 1u);

  service->resume();
  settlePassword(service);
  // Another account that names the same keychain item.
  auto twin = store()->createAccount({{"name", AnyValue("twin")}, {"login", AnyValue("edited")}},
                                     ScriptedKind::serviceIdentifier(), true);
  const auto refused = offlineWith(ToveServiceError::authenticationFailed());
  struct Case {
    const char* name;
    std::function<void()> change;
    bool refusedBefore;  // else online
    Journal calls;       // none: not restarted
  };
  const Case cases[] = {
      {"nothing changed", [] {}, false, {}},
      {"the same password stored again", [&] { setPassword("secret", service->account); }, false, {}},
      {"a new password", [&] { setPassword("new secret", service->account); }, false,
       {"state:offline", "state:connecting", "connect:new secret", "state:online"}},
      {"a new password through another account of the item", [&] { setPassword("twin secret", twin); }, false,
       {"state:offline", "state:connecting", "connect:twin secret", "state:online"}},
      {"an edited configuration",
       [&] { service->account->applyConfiguration({{"name", AnyValue("edited")}, {"login", AnyValue("edited")}, {"port", AnyValue(8080)}}); },
       false, {"state:offline", "state:connecting", "connect:twin secret", "state:online"}},
      // Cancel on the panel leaves the service refused: it stays so.
      {"refused, nothing changed", [] {}, true, {}},
      {"refused, a new password", [&] { setPassword("third secret", service->account); }, true,
       {"state:connecting", "connect:third secret", "state:online"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refusedBefore) service->setState(refused);
    c.change();
    takeJournal();
    log().clear();
    EXPECT_EQ(service->onAccountChange(service->account), !c.calls.empty());
    settlePassword(service);
    testing::drainMainQueue();
    EXPECT_EQ(takeJournal(), c.calls);
    EXPECT_EQ(log().find("S", "store is already offline:").size(), 0u);
    EXPECT_EQ(service->state().description(), c.refusedBefore && c.calls.empty() ? "offline" : "online");
  }

  auto keyless = make("keyless", std::nullopt, false);
  keyless->setState(ToveServiceState::online{Date::now()});
  log().clear();
  EXPECT_FALSE(keyless->onAccountChange(keyless->account));
  for (const auto& line : log().lines()) EXPECT_NE(line.module, "S") << line.message;
}

TEST_F(HTTPServiceTest, ConstructionChecksTheAccountTypeAndFinishesWithDidInitialize) {
  auto account = store()->createAccount({{"name", AnyValue("x")}, {"login", AnyValue("x")}}, ScriptedKind::serviceIdentifier(), true);
  takeJournal();
  log().clear();
  auto service = ToveServiceType::of<ScriptedKind>()->init(account, manager);
  EXPECT_EQ(takeJournal(), Journal{"didInitialize"});
  EXPECT_EQ(service->state().description(), "suspended");
  auto foreign = testing::AlphaService::make(foundation::UUID(), {});
  try {
    ToveServiceType::of<ScriptedKind>()->init(foreign, manager);
    ADD_FAILURE() << "no throw";
  } catch (const ToveServiceError& error) {
    EXPECT_EQ(error.kind(), ToveServiceError::Case::unsupportedAccountType);
    EXPECT_EQ(error.account(), foreign);
  }
  for (const auto& line : log().lines()) EXPECT_NE(line.module, "S") << line.message;
}

// ---- The session delegate

using Disposition = foundation::URLSessionAuthChallengeDisposition;

std::shared_ptr<foundation::URLAuthenticationChallenge> challengeFor(const char* method) {
  auto failureURL = *foundation::URL::withString("https://alice:hunter2@example.org/login");
  return std::make_shared<foundation::URLAuthenticationChallenge>(foundation::URLAuthenticationChallenge::Init{
      .protectionSpace = foundation::URLProtectionSpace({.host = "example.org",
                                                        .port = 443,
                                                        .protocol = "https",
                                                        .realm = "vault",
                                                        .authenticationMethod = method}),
      .proposedCredential = foundation::URLCredential::withUser("alice", "hunter2",
                                                                foundation::URLCredential::Persistence::forSession),
      .previousFailureCount = 2,
      .failureResponse = std::make_shared<foundation::HTTPURLResponse>(failureURL, 401, foundation::HTTPHeaderFields{}),
  });
}

class ChallengedKind : public ToveServiceAdoption<ChallengedKind, ToveBasicHTTPService<HTTPAccount>> {
 public:
  using ToveServiceAdoption::ToveServiceAdoption;
  static ToveServiceID serviceIdentifier() { return ToveServiceID("org.orvane.test.challenged"); }
  void start() override {}
  void stop() override {}
  void receiveAuthRequest(const Challenge& challenge) override {
    journal().push_back(std::string("receiveAuthRequest:") + (dispatch::isMainThread() ? "main:" : "other:") +
                        challenge->protectionSpace().authenticationMethod());
  }
};

TEST_F(HTTPServiceTest, TheDelegateLeavesServerTrustToThePlatformAndCancelsTheRest) {
  auto service = make<ChallengedKind>("challenged");
  auto delegate = service->httpDelegate();
  EXPECT_EQ(delegate, service->httpDelegate());
  EXPECT_NE(service->sessionConfiguration(), service->sessionConfiguration());
  EXPECT_EQ(service->httpSession()->delegate(), delegate);

  struct Case {
    const char* name;
    bool taskLevel;
    const char* method;
    Disposition answer;
    bool logged;
  };
  const Case cases[] = {
      {"session, server trust", false, foundation::NSURLAuthenticationMethodServerTrust, Disposition::performDefaultHandling, false},
      {"session, basic", false, foundation::NSURLAuthenticationMethodHTTPBasic, Disposition::cancelAuthenticationChallenge, true},
      {"task, server trust", true, foundation::NSURLAuthenticationMethodServerTrust, Disposition::cancelAuthenticationChallenge, true},
      {"task, basic", true, foundation::NSURLAuthenticationMethodHTTPBasic, Disposition::cancelAuthenticationChallenge, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log().clear();
    std::vector<Disposition> answers;
    auto completion = [&](Disposition disposition, std::shared_ptr<foundation::URLCredential> credential) {
      EXPECT_FALSE(credential);
      answers.push_back(disposition);
    };
    auto challenge = challengeFor(c.method);
    if (c.taskLevel) {
      delegate->handleTaskChallenge(nullptr, challenge, completion);
    } else {
      delegate->handleSessionChallenge(challenge, completion);
    }
    EXPECT_EQ(answers, std::vector<Disposition>{c.answer});
    testing::drainMainQueue();
    auto lines = log().find("S", "got challenge:");
    ASSERT_EQ(lines.size(), c.logged ? 1u : 0u);
    EXPECT_EQ(takeJournal(), c.logged ? Journal{std::string("receiveAuthRequest:main:") + c.method} : Journal{});
    if (!c.logged) continue;
    const auto& values = lines[0].values;
    ASSERT_EQ(values.size(), 24u);
    EXPECT_EQ(values[6], "vault");
    EXPECT_EQ(values[9], c.method);
    EXPECT_EQ(values[12], "<URLCredential: user: alice, persistence: forSession>");
    EXPECT_EQ(values[15], "2");
    EXPECT_EQ(values[18], "https://alice:<redacted>@example.org/login");
    EXPECT_EQ(values[21], "-");
    EXPECT_EQ(values[23], "<nil>");
    for (const auto& value : values) EXPECT_EQ(value.find("hunter2"), std::string::npos);
  }

  // Invalidation is logged; a download the kind does not take is an error line.
  delegate->sessionDidBecomeInvalid(std::nullopt);
  EXPECT_EQ(log().find("S", "URL session became invalid?:\n").size(), 1u);
  delegate->downloadDidFinish(nullptr, foundation::URL::fileURLWithPath("/tmp/x"));
  EXPECT_EQ(log().find("S", "subclass needs to move downloaded URL:").size(), 1u);

  // A gone service hears nothing, also from work already queued.
  delegate->handleTaskChallenge(nullptr, challengeFor(foundation::NSURLAuthenticationMethodHTTPBasic), [](auto, auto) {});
  log().clear();
  service.reset();
  testing::drainMainQueue();
  delegate->sessionDidBecomeInvalid(std::nullopt);
  delegate->handleTaskChallenge(nullptr, challengeFor(foundation::NSURLAuthenticationMethodHTTPBasic), [](auto, auto) {});
  testing::drainMainQueue();
  EXPECT_EQ(takeJournal(), Journal{});
  EXPECT_TRUE(log().find("S", "URL session became invalid?:\n").empty());
}

// ---- Against the fixture server

std::vector<std::shared_ptr<const ToveServiceType>> HTTPServiceTest::moreKinds() {
  return {ToveServiceType::of<ScriptedKind>(), ToveServiceType::of<UnconnectedKind>(), ToveServiceType::of<ChallengedKind>(),
          ToveServiceType::of<LoginKind>()};
}

class LoginTest : public HTTPServiceTest {
 protected:
  void SetUp() override {
    HTTPServiceTest::SetUp();
    server.route("/login", &login);
    LoginKind::loginURL() = server.url("/login");
  }
  std::shared_ptr<LoginKind> makeLogin(const std::string& password) {
    auto account = store()->createAccount({{"name", AnyValue("erin")}, {"login", AnyValue("erin")}},
                                          LoginKind::serviceIdentifier(), true);
    setPassword(password, account);
    auto service = std::static_pointer_cast<LoginKind>(ToveServiceType::of<LoginKind>()->init(account, manager));
    takeJournal();
    log().clear();
    return service;
  }

  HttpFixtureServer server;
};

TEST_F(LoginTest, RightCredentialsGoOnline) {
  auto service = makeLogin("open sesame");
  service->resume();
  ASSERT_TRUE(spinMainLoopUntil([&] { return service->isOnline(); })) << log().dump();
  EXPECT_EQ(takeJournal(), (Journal{"state:connecting", "completed:200:0", "state:online"}));
  EXPECT_TRUE(log().find("S", "got challenge:").empty());
}

TEST_F(LoginTest, RefusedCredentialsAreCancelledLoggedWithoutThePasswordAndAskTheProviderOnce) {
  auto service = makeLogin("wrong horse");
  service->resume();
  ASSERT_TRUE(spinMainLoopUntil([&] {
    auto calls = journal();
    return std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.rfind("completed:", 0) == 0; }) != calls.end();
  })) << log().dump();
  testing::drainMainQueue();
  EXPECT_EQ(takeJournal(), (Journal{"state:connecting", "receiveAuthRequest:main", "state:offline", "authenticate:erin",
                                    "completed:0:-999"}));
  EXPECT_EQ(errorOf(service->state())->kind(), ToveServiceError::Case::authenticationFailed);
  auto lines = log().find("S", "got challenge:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].values[9], "NSURLAuthenticationMethodHTTPBasic");
  EXPECT_EQ(lines[0].values[18], server.url("/login"));
  EXPECT_EQ(log().dump().find("wrong horse"), std::string::npos);
  // The refusal is not retried by network changes.
  service->reachabilityChanged(true);
  EXPECT_EQ(server.hitCount("/login"), 1u);
}

TEST_F(LoginTest, DownloadsReachTheKindAndTheSessionGoesWithTheService) {
  server.route("/file", FixtureReply::text("payload"));
  auto service = makeLogin("open sesame");
  auto task = service->httpSession()->downloadTask(*foundation::URL::withString(server.url("/file")));
  task->resume();
  ASSERT_TRUE(spinMainLoopUntil([&] { return task->state() == foundation::URLSessionTask::State::completed; }));
  {
    std::lock_guard lock(service->mutex);
    EXPECT_EQ(service->downloaded.second, "payload");
    EXPECT_FALSE(std::filesystem::exists(service->downloaded.first));
  }

  service->httpSession()->finishTasksAndInvalidate();
  ASSERT_TRUE(spinMainLoopUntil([&] { return !log().find("S", "URL session became invalid?:\n").empty(); }));
  EXPECT_EQ(log().find("S", "URL session became invalid?:\n")[0].level, basalt::LogLevel::warn);
}

TEST_F(LoginTest, AServiceReleasedDuringAChallengeHearsNothing) {
  server.route("/slow-login", [](const RecordedRequest& request) {
    return login(request).withDelay(std::chrono::milliseconds(300));
  });
  LoginKind::loginURL() = server.url("/slow-login");
  auto service = makeLogin("wrong horse");
  service->resume();
  ASSERT_TRUE(spinMainLoopUntil([&] { return server.hitCount("/slow-login") == 1; }));
  // The main loop does not run until the service is gone, so the handed-over
  // challenge is still queued.
  for (int i = 0; i < 1000 && log().find("S", "got challenge:").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(log().find("S", "got challenge:").size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::weak_ptr<LoginKind> weak = service;
  service.reset();
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(weak.expired());
  auto calls = takeJournal();
  EXPECT_EQ(calls, Journal{"state:connecting"});
}

}  // namespace
}  // namespace tove
