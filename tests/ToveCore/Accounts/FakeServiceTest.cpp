// The sample kind: its account's configuration and the service's few moves.

#include <gtest/gtest.h>

#include "ToveCore/Accounts/ToveFakeService.h"
#include "tests/ToveCore/Accounts/ServiceTestSupport.h"

namespace tove {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;

// Checks the fake kind from both sides: how an account reduces a configuration to its name, and
// how a service's state reacts to calls. The tests share the fixture's manager and log, and the
// service test reads the log to tell an ignored event from one that never arrived. The service
// identifier is process-wide state, so the test that changes it also puts it back.
class FakeServiceTest : public testing::ServiceLayerTest {};

TEST_F(FakeServiceTest, AccountsTakeTheirNameFromTheConfiguration) {
  struct Case {
    const char* label;
    AnyDictionary configuration;
    std::string name;
  };
  const Case cases[] = {
      {"text", {{"name", AnyValue("Lab")}, {"other", AnyValue(1)}}, "Lab"},
      {"missing", {}, ""},
      {"not a text", {{"name", AnyValue(7)}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto account = FakeAccount::withUUID(foundation::UUID(), ToveServiceID("FAKE"), c.configuration);
    EXPECT_EQ(account->name(), c.name);
    // The configuration read back is rebuilt from the name alone: "other" is dropped, and a
    // missing or non-text name comes back as an empty text.
    EXPECT_EQ(account->configuration(), (AnyDictionary{{"name", AnyValue(c.name)}}));
    EXPECT_FALSE(account->keychainAccount());
  }

  auto account = FakeAccount::withName("Lab", ToveServiceID("FAKE"));
  // Equal names do not make equal accounts, since each call draws a fresh UUID.
  EXPECT_NE(account->uuid(), FakeAccount::withName("Lab", ToveServiceID("FAKE"))->uuid());
  EXPECT_FALSE(account->applyConfiguration({{"name", AnyValue("Lab")}}));
  EXPECT_EQ(account->name(), "Lab");
  // Leaving the name out counts as clearing it: "Lab" becomes "", which is a change, so the result
  // is true. Applying the same name above returned false.
  EXPECT_TRUE(account->applyConfiguration({{"other", AnyValue("x")}}));
  EXPECT_EQ(account->name(), "");
  EXPECT_TRUE(account->applyConfiguration({{"name", AnyValue("Home")}}));
  EXPECT_EQ(account->name(), "Home");
}

TEST_F(FakeServiceTest, TheServiceMovesOnlyOnStartAndStopAndLogsTheRest) {
  // The account is an AlphaService one, so the service does not depend on being given a fake
  // account.
  auto service = std::make_shared<ToveFakeService>(testing::AlphaService::make(foundation::UUID(), {}), manager);
  EXPECT_TRUE(std::holds_alternative<ToveServiceState::suspended>(service->state().value));
  service->start();
  EXPECT_TRUE(service->state().isOnline());
  // The state and the service's own answer differ here: the state is online after start, while
  // isOnline() stays false.
  EXPECT_FALSE(service->isOnline());
  const std::pair<std::function<void()>, const char*> events[] = {
      {[&] { service->reachabilityChanged(true); }, "rechability changed:"},
      {[&] { service->computerWillSleep(); }, "computer goes to sleep ..."},
      {[&] { service->computerDidWake(); }, "computer awakes ..."},
      {[&] { EXPECT_FALSE(service->onAccountChange(service->account())); }, "fake service never changes ..."},
  };
  for (const auto& [event, line] : events) {
    SCOPED_TRACE(line);
    event();
    auto found = log().find("", line);
    // Exactly one line per event; the assert also guards the found[0] below.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].level, basalt::LogLevel::log);
    EXPECT_TRUE(service->state().isOnline());
  }
  EXPECT_EQ(log().find("", "rechability changed:")[0].values, std::vector<std::string>{"true"});
  service->stop();
  EXPECT_TRUE(std::holds_alternative<ToveServiceState::suspended>(service->state().value));
  EXPECT_EQ(log().find("", "start fake service:").size(), 1u);
  EXPECT_EQ(log().find("", "stop fake service:").size(), 1u);
}

TEST_F(FakeServiceTest, TheIdentifierCanChangeAndAccountsFollowIt) {
  EXPECT_EQ(ToveFakeService::serviceIdentifier(), ToveServiceID("FAKE"));
  EXPECT_EQ(ToveFakeService::make(foundation::UUID(), {})->serviceIdentifier(), ToveServiceID("FAKE"));
  ToveFakeService::setServiceIdentifier(ToveServiceID("org.orvane.test.fake"));
  auto account = ToveFakeService::make(foundation::UUID(), {{"name", AnyValue("n")}});
  // The default goes back before the checks, which also shows that the account keeps the
  // identifier it was made with instead of looking it up again.
  ToveFakeService::setServiceIdentifier(ToveServiceID("FAKE"));
  EXPECT_EQ(account->serviceIdentifier(), ToveServiceID("org.orvane.test.fake"));
  EXPECT_EQ(account->name(), "n");
}

}  // namespace
}  // namespace tove
