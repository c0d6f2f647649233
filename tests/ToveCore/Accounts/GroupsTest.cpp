// The account store of a program with an app group, a machine group and a
// team identifier prefix: its suites, its keychain group, its folders in the
// group container, and changes made by another process of the family.

#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DarwinNotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/SecItem.h"
#include "tests/Basalt/Foundation/PrivateBus.h"
#include "tests/Platform/Foundation/SharedFolders.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"

namespace tove {
namespace {

namespace fs = std::filesystem;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::UserDefaults;
using foundation::UUID;
using testing::alphaKey;
using testing::AlphaService;
using testing::EventRecorder;
using testing::settle;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::testHome;

// Runs the account store with both groups configured and checks where each kind of data ends up:
// settings in the app group's suite, accounts and passwords in the machine group, folders in the
// app group's container. The last test starts a second process on the same folders and private
// bus, lets it write accounts, and waits for the store here to reload them. These two names must
// match what the test program's bundle reports, because the first test compares them directly.
const std::string appGroup = "group.org.orvane.tests.app";
const std::string machineGroup = "group.org.orvane.tests.machine";

class GroupsTest : public testing::AccountLayerTest {
 protected:
  // The bus comes first: the suites' change gateway looks for it once.
  void SetUp() override {
    basalt::testing::usePrivateBus();
    AccountLayerTest::SetUp();
  }
};

TEST_F(GroupsTest, SuitesAndKeychainComeFromTheGroups) {
  EXPECT_EQ(foundation::Bundle::Tove::appGroupIdentifier(), appGroup);
  EXPECT_EQ(foundation::Bundle::Tove::machineGroupIdentifier(), machineGroup);
  // Suite names carry the team prefix although the bundle's identifiers do not: "TEAM1." plus the
  // group.
  EXPECT_EQ(store()->localDefaults->domainName(), "TEAM1." + appGroup);
  EXPECT_EQ(store()->sharedDefaults->domainName(), "TEAM1." + machineGroup);
  // The keychain keeps the bare group; the prefix is added when a query is built, as "G" turning
  // into "TEAM1.G" at the end of this test shows.
  EXPECT_EQ(store()->keychain->group, machineGroup);

  // The prefix lives with the application, the accounts with the machine.
  store()->localDefaults->set(AnyValue("p1_"), "ToveAccountsStorePrefix");
  store()->resume();
  auto account = store()->createAccount({{"name", AnyValue("a")}, {"login", AnyValue("alice")}},
                                      AlphaService::serviceIdentifier(), true);
  ASSERT_TRUE(account);
  // The stored prefix goes in front of the service's key, and the accounts below it are keyed by
  // UUID text.
  EXPECT_TRUE(store()->sharedDefaults->dictionary("p1_" + alphaKey)->count(account->uuid().uuidString()));
  EXPECT_FALSE(UserDefaults::standard()->object("p1_" + alphaKey).asDictionary());

  bool done = false;
  store()->setPassword("pw", account, [&](const auto&) { done = true; });
  // The callback needs a running main loop, so the items can be read only after this wait.
  ASSERT_TRUE(spinMainLoopUntil([&] { return done; }));
  auto items = keychain->items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].attributes.at(security::kSecAttrAccessGroup), "TEAM1." + machineGroup);
  // The same prefix marks the keychain account: "p1_" and the login "alice" give "p1_alice".
  EXPECT_EQ(items[0].attributes.at(security::kSecAttrAccount), "p1_alice");
  EXPECT_EQ(ToveKeychain::make("G")->makeQuery("svc").at(security::kSecAttrAccessGroup), AnyValue("TEAM1.G"));
}

TEST_F(GroupsTest, FoldersLieInTheAppGroupContainer) {
  // This account is never added to the store; its UUID is enough to derive the folders.
  auto account = AlphaService::make(UUID(), {});
  fs::path container = testHome() / "data" / ("TEAM1." + appGroup);
  auto caches = store()->cachesDirectoryURL(*account);
  auto support = store()->accountSupportDirectoryURL(*account);
  ASSERT_TRUE(caches && support);
  EXPECT_EQ(fs::path(caches->path()), container / "Library" / "Caches" / account->uuid().uuidString());
  EXPECT_EQ(fs::path(support->path()), container / "Library" / "AccountSupport" / account->uuid().uuidString());
  EXPECT_TRUE(fs::is_directory(container));
  EXPECT_EQ(store()->appGroupContainerURL()->path(), container.string());
}

// Runs in a process of its own, started by the last test. Its printed word is its result, and the
// parent compares the whole output, so any extra print here would fail that test.
TEST_CHILD(writeAccountsFromAnotherProcess) {
  wendaro::testing::useParentFolders();
  ToveServiceManager::shared()->registerServiceTypes({ToveServiceType::of<AlphaService>()});
  auto center = foundation::DarwinNotificationCenter::center();
  if (!center) {
    std::printf("no bus\n");
    return;
  }
  bool announced = false;
  // Observing starts before the first write, otherwise the announcement could pass unheard.
  auto observer = center->addObserver(machineGroup + ".defaults.changed", [&](const std::string&) { announced = true; });
  auto store = std::make_shared<ToveAccountManager>();
  store->resume();
  std::shared_ptr<ToveAccount> known;
  // The loop keeps the last account it meets, which is the parent's, as that one is the only
  // account when the child starts.
  for (const auto& [uuid, account] : store->accounts) known = account;
  if (known) store->updateAccount(known, {{"name", AnyValue("renamed by the child")}});
  store->createAccount({{"name", AnyValue("made by the child")}}, AlphaService::serviceIdentifier(), true);
  std::printf("%s\n", spinMainLoopUntil([&] { return announced; }) ? "announced" : "silent");
}

TEST_F(GroupsTest, ChangesOfAnotherProcessArriveAsAReload) {
  store()->resume();
  auto mine = store()->createAccount({{"name", AnyValue("mine")}}, AlphaService::serviceIdentifier(), true);
  // Lets the events of the creation run out first, so that the recorder sees only what the child
  // causes.
  settle(store());
  EventRecorder events(store());
  auto child = wendaro::testing::runTestChild("writeAccountsFromAnotherProcess",
                                              wendaro::testing::withParentFolders({{"WENDARO_TEST_PRIVATE_BUS", "1"}}));
  ASSERT_EQ(child.exitCode, 0) << child.err;
  ASSERT_EQ(child.out, "announced\n");
  // The reload arrives through the main loop some time after the child has ended: one account made
  // here plus one made there gives two.
  ASSERT_TRUE(spinMainLoopUntil([&] { return store()->accounts.size() == 2; })) << log().dump();
  settle(store());
  // The pointer from before the reload shows the new name, so a reload updates a known account in
  // place and does not replace the object.
  EXPECT_EQ(mine->name(), "renamed by the child");
  EXPECT_EQ(events.take(), (std::vector<std::string>{"renamed by the child", "none"}));
  EXPECT_FALSE(log().find("AM", "defaults changed, reloading accounts ...").empty());
}

}  // namespace
}  // namespace tove
