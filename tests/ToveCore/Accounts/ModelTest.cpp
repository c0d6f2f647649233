// The vocabulary of the account layer: service identifiers and their display
// names, account display names, service states and status texts, and the
// registry of service kinds.

#include <gtest/gtest.h>

#include "ToveCoreResourcesAppKit/Localized.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"

namespace tove {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Date;
using foundation::UUID;
using testing::AlphaService;
using testing::BetaService;
using testing::TestAccount;

// Identifiers in the table have a fixed name. For others the part after the last dot is used, each
// word with a capital first letter and the rest in lower case: "org.example.two words" gives "Two
// Words". "éCOLE" shows that this is not limited to ASCII, "gitlabs" that a table entry is not
// matched as a prefix, and "org.example." that an empty last part gives an empty name.
TEST(ToveServiceID, DisplayNames) {
  struct Case {
    std::string identifier;
    std::string displayName;
  };
  for (const auto& c : std::vector<Case>{
           {"org.orvane.orv1.homematic", "HomeMatic"},
           {"org.orvane.orv1.graphite", "Graphite"},
           {"org.orvane.orv1.homekit", "HomeKit"},
           {"org.orvane.orv1.docker", "Docker"},
           {"org.orvane.orv1.slack", "Slack"},
           {"org.orvane.orv1.mattermost", "Mattermost"},
           {"org.orvane.orv1.gitlab", "GitLab"},
           {"org.orvane.orv1.github", "GitHub"},
           {"org.example.gitlabs", "Gitlabs"},
           {"FAKE", "Fake"},
           {"org.example.two words", "Two Words"},
           {"org.example.éCOLE", "École"},
           {"org.orvane.orv1.GitLab", "Gitlab"},  // outside the table: exact comparison
           {"", ""},
           {"org.example.", ""},
       }) {
    EXPECT_EQ(ToveServiceID(c.identifier).displayName(), c.displayName) << c.identifier;
  }
  EXPECT_EQ(ToveServiceID::gitlab.identifier, "org.orvane.orv1.gitlab");
  EXPECT_EQ(ToveServiceID::slack.description(), "<ServiceID: org.orvane.orv1.slack>");
  // Identifiers that differ only in case are different kinds.
  EXPECT_NE(ToveServiceID("a.b"), ToveServiceID("a.B"));
  // The hash is that of the identifier string, which agrees with equality comparing the same
  // string.
  EXPECT_EQ(std::hash<ToveServiceID>()(ToveServiceID("x")), std::hash<std::string>()("x"));
}

TEST(ToveAccount, DisplayNameKeychainServiceAndDescription) {
  // A fixed UUID, because an account without a name shows it and the expected texts spell it out.
  UUID uuid = *UUID::withUUIDString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  auto account = [&](const ToveServiceID& kind, const char* name) {
    // The key "secret-free" is a marker: the description is searched for it below to show that the
    // configuration does not leak into it.
    return TestAccount(kind, uuid, {{"name", AnyValue(name)}, {"secret-free", AnyValue(1)}}, false);
  };
  // The kind's name is appended in parentheses unless the account's name already contains it, with
  // case taken into account: "Work" becomes "Work (Slack)", "My Slack team" stays, and "work
  // slack" still gets the suffix. An empty name is replaced by the kind's name and the UUID, and a
  // kind without a name adds no parentheses.
  EXPECT_EQ(account(ToveServiceID::slack, "Slack").displayName(), "Slack");
  EXPECT_EQ(account(ToveServiceID::slack, "Work").displayName(), "Work (Slack)");
  EXPECT_EQ(account(ToveServiceID::slack, "work slack").displayName(), "work slack (Slack)");
  EXPECT_EQ(account(ToveServiceID::slack, "My Slack team").displayName(), "My Slack team");
  EXPECT_EQ(account(ToveServiceID::slack, "").displayName(), "Slack - E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(account(ToveServiceID(""), "").displayName(), " - E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(account(ToveServiceID(""), "Plain").displayName(), "Plain");
  // The keychain service is the kind's identifier, so accounts of one kind share it and are told
  // apart by their keychain account name.
  EXPECT_EQ(account(ToveServiceID::docker, "d").keychainService(), "org.orvane.orv1.docker");
  // Kind, UUID and name; never the configuration.
  std::string description = account(ToveServiceID::docker, "Box").description();
  EXPECT_NE(description.find("org.orvane.orv1.docker E621E1F8-C36C-495A-93FC-0C247A3E6E5F \"Box\""), std::string::npos)
      << description;
  EXPECT_EQ(description.find("secret-free"), std::string::npos) << description;
}

// Two states are equal if they are the same case. The two offline values differ in both date and
// error and still compare equal, so code that needs the error has to look at it separately.
TEST(ToveServiceState, EqualityByCaseAndFlags) {
  Date early = Date::withTimeIntervalSince1970(100);
  Date late = Date::withTimeIntervalSince1970(200);
  ToveServiceState offlineFailed = ToveServiceState::offline{early, ToveServiceError::authenticationFailed()};
  ToveServiceState offlinePlain = ToveServiceState::offline{late, std::nullopt};
  EXPECT_EQ(offlineFailed, offlinePlain);
  EXPECT_EQ(ToveServiceState(ToveServiceState::online{early}), ToveServiceState(ToveServiceState::online{late}));
  EXPECT_NE(ToveServiceState(ToveServiceState::online{early}), ToveServiceState(ToveServiceState::connecting{early}));
  // A default-constructed state is suspended, which is also the only state that does not count as
  // active in the table below.
  EXPECT_EQ(ToveServiceState(), ToveServiceState(ToveServiceState::suspended{}));

  struct Case {
    ToveServiceState state;
    const char* description;
    bool isOnline;
    bool isActive;
  };
  for (const auto& c : std::vector<Case>{
           {offlinePlain, "offline", false, true},
           {ToveServiceState::connecting{early}, "connecting", false, true},
           {ToveServiceState::online{early}, "online", true, true},
           {ToveServiceState::suspended{}, "suspended", false, false},
       }) {
    EXPECT_EQ(c.state.description(), c.description);
    EXPECT_EQ(c.state.isOnline(), c.isOnline) << c.description;
    EXPECT_EQ(c.state.isActive(), c.isActive) << c.description;
  }
}

// A wrapped error is described by its own text inside the parentheses, as in "other(offline)", and
// an authentication failure without a cause shows nil.
TEST(ToveServiceError, DescriptionsNameTheCase) {
  auto account = std::make_shared<TestAccount>(ToveServiceID::slack, UUID(), AnyDictionary{{"name", AnyValue("W")}}, false);
  EXPECT_EQ(ToveServiceError::missingResult().description(), "missingResult");
  EXPECT_EQ(ToveServiceError::authenticationFailed().description(), "authenticationFailed(nil)");
  EXPECT_EQ(ToveServiceError::unsupportedAccountType(account).description(),
            "unsupportedAccountType(" + account->description() + ")");
  EXPECT_EQ(ToveServiceError::other(foundation::Error(ToveServiceError::offline())).description(), "other(offline)");
}

TEST(ToveService, StatusTextFollowsState) {
  auto account = AlphaService::make(UUID(), {});
  // The service has no manager here, so setState() must also work when there is nobody to report
  // to.
  AlphaService service(account, nullptr);
  Date date = Date::now();
  struct Case {
    ToveServiceState state;
    // Holds a reference, which relies on the Localized functions returning strings that outlive
    // the table.
    const std::string& text;
  };
  // Only online and a failed authentication have a text of their own. Connecting and suspended
  // read as offline, and the cause inside an authentication failure makes no difference.
  for (const auto& c : std::vector<Case>{
           {ToveServiceState::online{date}, Localized::Service::online()},
           {ToveServiceState::offline{date, ToveServiceError::authenticationFailed(foundation::Error(ToveServiceError::offline()))},
            Localized::Service::authFailed()},
           {ToveServiceState::offline{date, ToveServiceError::authenticationFailed()}, Localized::Service::authFailed()},
           {ToveServiceState::offline{date, ToveServiceError::offline()}, Localized::Service::offline()},
           {ToveServiceState::offline{date, std::nullopt}, Localized::Service::offline()},
           {ToveServiceState::connecting{date}, Localized::Service::offline()},
           {ToveServiceState::suspended{}, Localized::Service::offline()},
       }) {
    service.setState(c.state);
    EXPECT_EQ(service.statusText(), c.text) << c.state.description();
  }
  // If the two texts were the same, for instance both empty because no strings were loaded, the
  // table above would prove little.
  EXPECT_NE(Localized::Service::online(), Localized::Service::offline());
}

TEST(ToveServiceType, DescribesItsKind) {
  auto account = AlphaService::make(UUID(), {{"name", AnyValue("a")}});
  const auto& alpha = ToveServiceType::of<AlphaService>();
  // Asking twice for the same kind gives equal values, which the registry test below relies on
  // when it compares types.
  EXPECT_EQ(alpha, ToveServiceType::of<AlphaService>());
  EXPECT_EQ(alpha->serviceIdentifier(), ToveServiceID("org.orvane.test.alpha"));
  auto service = alpha->init(account, nullptr);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->serviceIdentifier(), alpha->serviceIdentifier());
  // An instance check separates kinds by class: a service made by the alpha type is not an
  // instance of the beta type.
  EXPECT_TRUE(alpha->isInstance(*service));
  EXPECT_FALSE(ToveServiceType::of<BetaService>()->isInstance(*service));
  auto made = ToveServiceType::of<BetaService>()->make(UUID(), {{"name", AnyValue("b")}});
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->serviceIdentifier(), BetaService::serviceIdentifier());
  EXPECT_EQ(made->name(), "b");
  EXPECT_NE(alpha->description().find("AlphaService"), std::string::npos) << alpha->description();
}

// A kind whose identifier can change at run time: the registry reads it at
// registration.
class MovingService : public testing::TestService<MovingService> {
 public:
  using TestService::TestService;
  // Shared by the whole process, so a test has to assign it before it registers the type or asks
  // for the identifier.
  static inline std::string current = "org.example.first";
  static ToveServiceID serviceIdentifier() { return ToveServiceID(current); }
  static std::shared_ptr<ToveAccount> make(const UUID&, const AnyDictionary&) { return nullptr; }
};

TEST(ToveServiceManager, RegistryKeepsTheLaterTypeOfAnIdentifier) {
  auto manager = std::make_shared<ToveServiceManager>();
  EXPECT_TRUE(manager->serviceTypes.empty());
  EXPECT_EQ(manager->serviceType(AlphaService::serviceIdentifier()), nullptr);
  // Gives the moving kind the identifier of AlphaService, so the three types registered next have
  // two identifiers between them. The last one registered takes the entry, which leaves a size of
  // 2 and AlphaService replaced.
  MovingService::current = AlphaService::serviceIdentifier().identifier;
  manager->registerServiceTypes({ToveServiceType::of<AlphaService>(), ToveServiceType::of<BetaService>(),
                                 ToveServiceType::of<MovingService>()});
  EXPECT_EQ(manager->serviceTypes.size(), 2u);
  EXPECT_EQ(manager->serviceType(AlphaService::serviceIdentifier()), ToveServiceType::of<MovingService>());
  EXPECT_EQ(manager->serviceType(BetaService::serviceIdentifier()), ToveServiceType::of<BetaService>());
  // The type looks the identifier up on every call, so it follows this change.
  MovingService::current = "org.example.second";
  EXPECT_EQ(ToveServiceType::of<MovingService>()->serviceIdentifier(), ToveServiceID("org.example.second"));
}

TEST(ToveServiceManager, SharedIsMadeOnceAndCanBeReplaced) {
  // Removes the current shared manager so that the threads below compete to make a new one.
  ToveServiceManager::setShared(nullptr);
  std::vector<std::shared_ptr<ToveServiceManager>> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes to its own slot of a vector that is already at full size, so the slots need
  // no lock. They are read only after all the threads have been joined.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = ToveServiceManager::shared(); });
  for (auto& thread : threads) thread.join();
  for (const auto& manager : seen) EXPECT_EQ(manager, seen.front());
  auto replacement = std::make_shared<ToveServiceManager>();
  ToveServiceManager::setShared(replacement);
  EXPECT_EQ(ToveServiceManager::shared(), replacement);
  // Loggers requested under the same name compare equal, so this checks the name the manager logs
  // under.
  EXPECT_EQ(replacement->log, basalt::ModuleLogger::named("SM"));
}

}  // namespace
}  // namespace tove
