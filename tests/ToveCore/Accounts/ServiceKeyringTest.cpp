// End to end on the Secret Service of the keyring fixture's private bus: an
// account's password in the keyring, the manager activated, and the HTTP
// kind online against the fixture server with it.

#include <gtest/gtest.h>

#include "Platform/Security/KeychainBackend.h"
#include "tests/ToveCore/Accounts/LoginKind.h"
#include "tests/support/FakeNetwork.h"
#include "tests/support/PrivateKeyringGuard.h"

namespace tove {
namespace {

using foundation::AnyValue;
using testing::LoginKind;
using wendaro::testing::spinMainLoopUntil;

// Takes one login from a stored password to an authorised request, with store, manager and service
// working together against the fixture server. The order matters: the password is stored and the
// store settled before activate() makes the service that logs in with it. Registering the
// environment in a static initialiser puts it in place before the tests run, and GoogleTest owns
// it.
const auto* servicesPrivateKeyring = ::testing::AddGlobalTestEnvironment(new wendaro::testing::PrivateKeyringGuard);

TEST(ServiceKeyring, AnActivatedManagerLogsInWithThePasswordFromTheKeyring) {
  security::setKeychainBackend(nullptr);
  testing::TestLog::shared().clear();
  wendaro::testing::FakeNetwork::install();
  wendaro::testing::HttpFixtureServer server;
  server.route("/login", &testing::login);
  LoginKind::loginURL() = server.url("/login");

  auto manager = std::make_shared<ToveServiceManager>();
  ToveServiceManager::setShared(manager);
  manager->registerServiceTypes({ToveServiceType::of<LoginKind>()});
  auto store = std::make_shared<ToveAccountManager>();
  ToveAccountManager::setShared(store);
  store->resume();
  auto account = store->createAccount({{"name", AnyValue("erin")}, {"login", AnyValue("erin")}},
                                      LoginKind::serviceIdentifier(), true);
  ASSERT_TRUE(account);
  bool stored = false;
  store->setPassword("open sesame", account, [&](const auto& error) {
    EXPECT_FALSE(error);
    stored = true;
  });
  ASSERT_TRUE(spinMainLoopUntil([&] { return stored; }));
  testing::settle(store);

  manager->activate();
  // false only looks up, so a non-null result shows that activate() made the service.
  auto service = std::dynamic_pointer_cast<LoginKind>(manager->serviceForAccount(account, false));
  ASSERT_TRUE(service);
  ASSERT_TRUE(spinMainLoopUntil([&] { return service->isOnline(); })) << testing::TestLog::shared().dump();
  auto requests = server.requests();
  // A single request means the credentials went out at once; a refused first try followed by a
  // second would count 2.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].header("Authorization"));

  // Suspending first detaches the manager from the store, so the deletion below starts no
  // synchronisation.
  manager->suspend();
  store->deleteAccount(account);
  testing::settle(store);
  ToveAccountManager::setShared(nullptr);
  ToveServiceManager::setShared(nullptr);
  wendaro::testing::FakeNetwork::uninstall();
}

}  // namespace
}  // namespace tove
