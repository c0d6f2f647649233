// The account store's passwords, folders and deletion, and its account order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/SecItem.h"
#include "ToveCore/Accounts/ToveAccountConfigKeys.h"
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
using testing::betaKey;
using testing::BetaService;
using testing::EventRecorder;
using testing::settle;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::testHome;

using testing::alphaCloud;
// The folder tests expect this name as the path component between the cache or data folder and the
// account's own folder; in a sandboxed process it is left out.
const std::string bundleID = "org.orvane.tests.ToveCore";

// Makes accounts through the store and turns its callback-style password calls into calls that
// return a value, so that a test can read top to bottom. The helpers wait by running the main
// loop, which is also where the completions must arrive.
class AccountSecretsTest : public testing::AccountLayerTest {
 protected:
  // The store has to be running, since createAccount gives null while it has no group keys.
  // localOnly chooses the group the entry goes to: true puts an Alpha account under alphaKey,
  // false under alphaCloud. The login ends up in the name of the keychain account, so two accounts
  // made with the same login share one item.
  std::shared_ptr<ToveAccount> create(const std::string& name, bool localOnly, const ToveServiceID& kind,
                                      std::optional<std::string> login = std::nullopt) {
    AnyDictionary configuration{{"name", AnyValue(name)}};
    if (login) configuration["login"] = AnyValue(*login);
    return store()->createAccount(configuration, kind, localOnly);
  }
  // Sets the password and waits for the completion, which must come on the
  // main thread.
  std::optional<ToveKeychain::KeychainError> setPassword(const std::optional<std::string>& password,
                                                         const std::shared_ptr<ToveAccount>& account) {
    // A flag apart from the result is needed: nullopt is the answer for success, so the result
    // alone cannot tell "stored" from "not answered yet".
    bool done = false;
    std::optional<ToveKeychain::KeychainError> result;
    store()->setPassword(password, account, [&](const std::optional<ToveKeychain::KeychainError>& error) {
      EXPECT_TRUE(dispatch::isMainThread());
      result = error;
      done = true;
    });
    // EXPECT and not ASSERT, because gtest's ASSERT macros only work in functions that return
    // void. A missing answer is recorded as a failure here and the caller goes on with nullopt.
    EXPECT_TRUE(spinMainLoopUntil([&] { return done; }));
    return result;
  }
  // Nullopt stands for "no password found" as well as for a lookup that did not answer; in the
  // second case the expectation on the wait fails too, which tells them apart in the output.
  std::optional<std::string> password(const std::shared_ptr<ToveAccount>& account) {
    bool done = false;
    std::optional<std::string> result;
    store()->password(account, [&](const std::optional<std::string>& found) {
      EXPECT_TRUE(dispatch::isMainThread());
      result = found;
      done = true;
    });
    EXPECT_TRUE(spinMainLoopUntil([&] { return done; }));
    return result;
  }
  // No URL becomes the empty path, so a comparison with an expected folder fails cleanly instead
  // of reading an empty optional.
  static fs::path pathOf(const std::optional<foundation::URL>& url) { return url ? fs::path(url->path()) : fs::path(); }
  // The file sits one level down, so a removal has to be recursive to succeed. The folder itself
  // is made here too, since the store only computes its URL.
  static void fill(const fs::path& folder) {
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "inner" / "data.bin") << "account data";
  }
};

TEST_F(AccountSecretsTest, PasswordsLiveInOneItemPerKeychainAccount) {
  // Has to be set before the store first needs the prefix, which it reads once and then keeps.
  UserDefaults::standard()->set(AnyValue("p1_"), "ToveAccountsStorePrefix");
  store()->resume();
  // One account of each sort: the cloud one must give a synchronizable keychain item, the local
  // one an item without that attribute.
  auto cloudAccount = create("Cloud", false, AlphaService::serviceIdentifier(), "alice");
  auto localAccount = create("Local", true, AlphaService::serviceIdentifier(), "bob");
  // Made after the two accounts, so that the events of their creation are not in the list and only
  // the password changes are counted.
  EventRecorder events(store());

  EXPECT_EQ(setPassword("pw-alice", cloudAccount), std::nullopt);
  EXPECT_EQ(setPassword("pw-bob", localAccount), std::nullopt);
  EXPECT_EQ(events.take(), (std::vector<std::string>{"Cloud", "Local"}));
  auto items = keychain->items();
  ASSERT_EQ(items.size(), 2u);
  // The item is named by prefix and login, not by the account's UUID: "p1_" and "alice" give
  // "p1_alice".
  EXPECT_EQ(items[0].attributes.at(security::kSecAttrAccount), "p1_alice");
  EXPECT_EQ(items[0].attributes.at(security::kSecAttrService), "org.orvane.test.alpha");
  EXPECT_EQ(items[0].label, "Cloud (Alpha)");
  EXPECT_EQ(items[0].attributes.at(security::kSecAttrSynchronizable), "true");
  EXPECT_EQ(items[1].attributes.at(security::kSecAttrAccount), "p1_bob");
  // For a local account the attribute is absent, not "false", which is why its count is checked
  // and not its value.
  EXPECT_EQ(items[1].attributes.count(security::kSecAttrSynchronizable), 0u);
  EXPECT_EQ(items[1].attributes.at(security::kSecAttrAccessible), security::kSecAttrAccessibleAlways);

  EXPECT_EQ(password(cloudAccount), "pw-alice");
  EXPECT_EQ(password(localAccount), "pw-bob");
  EXPECT_EQ(setPassword("pw-alice-2", cloudAccount), std::nullopt);
  EXPECT_EQ(password(cloudAccount), "pw-alice-2");

  // None deletes the item, and is still announced.
  EXPECT_EQ(setPassword(std::nullopt, localAccount), std::nullopt);
  // One of two items is left. This also shows that storing "pw-alice-2" changed Alice's item in
  // place: a second item for her would make the count 2.
  EXPECT_EQ(keychain->items().size(), 1u);
  // Empties the recorder, so that the check after the failed write below sees the event of that
  // write alone.
  events.take();
  EXPECT_EQ(password(localAccount), std::nullopt);
  auto missing = log().find("AM", "failed to get password for account:");
  ASSERT_EQ(missing.size(), 1u);
  // A missing item counts as an ordinary answer: the caller gets nullopt, and the line has the
  // plain log level, not warn or error.
  EXPECT_EQ(missing[0].level, basalt::LogLevel::log);
  EXPECT_EQ(missing[0].values[1], "\n  error:");
  EXPECT_EQ(missing[0].values[2], "notFound");

  // A failed store is reported to the completion and announced all the same.
  keychain->failNextWrite(security::errSecInternalComponent);
  auto error = setPassword("pw-x", cloudAccount);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->status(), security::errSecInternalComponent);
  EXPECT_EQ(events.take(), std::vector<std::string>{"Cloud"});
  // The failed write leaves the earlier password in place, so an error means "unchanged" and not
  // "lost".
  EXPECT_EQ(password(cloudAccount), "pw-alice-2");
}

// Calls the store directly and not through the fixture's helpers: those run the main loop and
// would hide whether the completion came before the call returned.
TEST_F(AccountSecretsTest, AnAccountWithoutPasswordAnswersAtOnce) {
  store()->resume();
  auto account = create("No secret", true, BetaService::serviceIdentifier());
  EventRecorder events(store());
  bool called = false;
  store()->password(account, [&](const std::optional<std::string>& found) {
    EXPECT_EQ(found, std::nullopt);
    called = true;
  });
  // Nothing has run the main loop since the call, so a completion that was queued instead of
  // called at once would fail here.
  EXPECT_TRUE(called);
  // Without this reset the check after setPassword would pass on the flag left by the first call.
  called = false;
  store()->setPassword("ignored", account, [&](const std::optional<ToveKeychain::KeychainError>& error) {
    EXPECT_EQ(error, std::nullopt);
    called = true;
  });
  EXPECT_TRUE(called);
  // Setting reports no error, yet nothing is announced, because nothing was stored.
  EXPECT_TRUE(events.take().empty());
  // Reading and setting log the same line, so the two calls make two.
  EXPECT_EQ(log().find("AM", "attempt to get password for pwd-less account:").size(), 2u);
  EXPECT_EQ(keychain->writes(), 0);
}

TEST_F(AccountSecretsTest, DeletingLeavesATombstoneInTheAccountsGroup) {
  store()->resume();
  auto local = create("local", true, AlphaService::serviceIdentifier());
  auto cloud = create("cloud", false, AlphaService::serviceIdentifier());
  // Lets the reloads and sync passes that the creations started finish first, so that the entries
  // copied below are in their final state.
  settle(store());
  store()->deactivateAccount(local);
  // Copies of the stored entries from before the deletion. A tombstone must equal its copy in all
  // but the added "TS", so the account's values stay readable in it.
  AnyDictionary localBefore = storedEntry(alphaKey, local->uuid());
  AnyDictionary cloudBefore = storedEntry(alphaCloud, cloud->uuid());
  EventRecorder events(store());
  // Cut to whole seconds, so that a deletion within the same second still passes: at 1000.9 this
  // is 1000, and a "TS" of 1000 is not below it.
  std::int64_t before = static_cast<std::int64_t>(foundation::Date::now().timeIntervalSince1970());

  store()->deleteAccount(local);
  store()->deleteAccount(cloud);
  // A deletion is announced as a change of the set, "none", and not under the name of the account
  // that went; each of the two calls gives one such event.
  EXPECT_EQ(events.take(), (std::vector<std::string>{"none", "none"}));
  EXPECT_TRUE(store()->accounts.empty());
  AnyDictionary localAfter = storedEntry(alphaKey, local->uuid());
  ASSERT_TRUE(localAfter.count("TS"));
  EXPECT_GE(*localAfter.at("TS").numberAsInt64(), before);
  localAfter.erase("TS");
  // Equality with "LM" in it means that deleting adds "TS" but does not renew the time of the last
  // change.
  EXPECT_EQ(localAfter, localBefore);  // "LM" included
  // The tombstone goes only into the group that held the account. The other group gets no entry,
  // here or for the cloud account below.
  EXPECT_TRUE(storedEntry(alphaCloud, local->uuid()).empty());
  AnyDictionary cloudAfter = storedEntry(alphaCloud, cloud->uuid());
  ASSERT_TRUE(cloudAfter.count("TS"));
  cloudAfter.erase("TS");
  EXPECT_EQ(cloudAfter, cloudBefore);
  EXPECT_TRUE(storedEntry(alphaKey, cloud->uuid()).empty());
  EXPECT_EQ(log().find("AM", "making tombstone:").size(), 2u);
  // A deactivated account stays in the inactive list.
  EXPECT_EQ(UserDefaults::standard()->stringArray(ToveAccountConfigKeys::inactiveGUIDs),
            std::vector<std::string>{local->uuid().uuidString()});

  // They stay deleted through reloads and sync passes.
  settle(store());
  // A direct reload reads the groups again with the tombstones in them; an entry with "TS" must
  // not come back as an account.
  store()->reloadAccounts();
  EXPECT_TRUE(store()->accounts.empty());
  EXPECT_TRUE(events.take().empty());
  EXPECT_FALSE(store()->isLocalOnly(*cloud));  // its tombstone is in the cloud group
}

TEST_F(AccountSecretsTest, ATombstoneReplacesAnEntryThatIsNoConfiguration) {
  store()->resume();
  auto account = create("odd", true, AlphaService::serviceIdentifier());
  settle(store());  // no pass of the resume carries the odd entry to the cloud
  // The account's real entry is under alphaKey; this puts a text under the same UUID in the cloud
  // group, where a dictionary is expected.
  AnyDictionary cloudGroup{{account->uuid().uuidString(), AnyValue("garbage")}};
  UserDefaults::standard()->set(AnyValue(cloudGroup), alphaCloud);
  settle(store());
  store()->deleteAccount(account);
  auto dropped = log().find("AM", "dropping unexpected key during account-delete:");
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].level, basalt::LogLevel::warn);
  EXPECT_EQ(dropped[0].values, (std::vector<std::string>{account->uuid().uuidString(), "value:", "garbage",
                                                          "account-key:", alphaCloud}));
  // The key is gone from the cloud group altogether: the text is dropped there and no tombstone
  // takes its place.
  EXPECT_FALSE(UserDefaults::standard()->dictionary(alphaCloud)->count(account->uuid().uuidString()));
}

TEST_F(AccountSecretsTest, ASharedKeychainAccountOutlivesOneOfItsAccounts) {
  store()->resume();
  // Both accounts have the login "shared" and are of one kind, so they map to the same keychain
  // account and a single item serves both.
  auto first = create("first", true, AlphaService::serviceIdentifier(), "shared");
  auto second = create("second", true, AlphaService::serviceIdentifier(), "shared");
  ASSERT_EQ(setPassword("pw", first), std::nullopt);
  store()->deleteAccount(first);
  // Deleting the first account must leave the item, or the second would lose its password without
  // having been touched.
  EXPECT_EQ(keychain->items().size(), 1u);
  auto kept = log().find("AM", "not dropping keychain key, used by other account:");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].level, basalt::LogLevel::log);
  EXPECT_EQ(kept[0].values[0], second->description());
  // The password was set through the first account and is read through the second, which only
  // works while they share the item.
  EXPECT_EQ(password(second), "pw");

  // With the last account that uses it, the item goes as well.
  store()->deleteAccount(second);
  EXPECT_TRUE(keychain->items().empty());

  // A secret that cannot be deleted is logged; the deletion goes on.
  auto third = create("third", true, AlphaService::serviceIdentifier(), "other");
  ASSERT_EQ(setPassword("pw", third), std::nullopt);
  // Armed only after the password is stored; set earlier, the failure would be used up by that
  // write and the deletion would succeed.
  keychain->failNextWrite(security::errSecInternalComponent);
  store()->deleteAccount(third);
  EXPECT_EQ(log().find("AM", "could not delete password associated w/ deleted account:").size(), 1u);
  EXPECT_FALSE(store()->accounts.count(third->uuid()));
}

// Suspending empties the store's group keys, so deleteAccount cannot find where the entry lives.
// It must then stop before it touches anything: the entry, the password, the folder and the
// account in memory are each checked.
TEST_F(AccountSecretsTest, DeletingWhileSuspendedChangesNothing) {
  store()->resume();
  auto account = create("kept", false, AlphaService::serviceIdentifier(), "alice");
  ASSERT_EQ(setPassword("pw", account), std::nullopt);
  auto folder = pathOf(store()->accountSupportDirectoryURL(*account));
  // Without a real folder on disk the check at the end could not tell a deletion that was skipped
  // from one that had nothing to remove.
  fill(folder);
  settle(store());
  store()->suspend();
  AnyDictionary stored = storedEntry(alphaCloud, account->uuid());
  EventRecorder events(store());

  store()->deleteAccount(account);
  EXPECT_EQ(log().find("AM", "got no account key for serviceID:").size(), 1u);
  EXPECT_TRUE(events.take().empty());
  EXPECT_EQ(store()->accounts.at(account->uuid()), account);
  EXPECT_EQ(storedEntry(alphaCloud, account->uuid()), stored);
  EXPECT_EQ(keychain->items().size(), 1u);
  // Folders are removed in the background, after deleteAccount returns. Running what is queued
  // gives a removal started by mistake the chance to show before the folder is checked.
  testing::drainMainQueue();
  EXPECT_TRUE(fs::exists(folder / "inner" / "data.bin"));
  EXPECT_TRUE(log().find("AM", "trashing account support data:").empty());
}

TEST_F(AccountSecretsTest, FolderURLs) {
  UserDefaults::standard()->set(AnyValue("p1_"), "ToveAccountsStorePrefix");
  // The account is made by its kind and not added to a store that was never resumed: the folder
  // URLs need only its UUID and the prefix.
  auto account = AlphaService::make(UUID(), {{"name", AnyValue("a")}});
  // The prefix is joined to the UUID without a separator and makes one folder name, "p1_" followed
  // by the UUID, not a folder within a folder.
  std::string name = "p1_" + account->uuid().uuidString();
  auto caches = store()->cachesDirectoryURL(*account);
  auto support = store()->accountSupportDirectoryURL(*account);
  ASSERT_TRUE(caches && support);
  EXPECT_EQ(pathOf(caches), testHome() / "cache" / bundleID / name);
  EXPECT_EQ(pathOf(support), testHome() / "data" / bundleID / name);
  EXPECT_TRUE(caches->hasDirectoryPath());
  EXPECT_FALSE(fs::exists(pathOf(caches)));  // computed, not made
  EXPECT_EQ(store()->appGroupContainerURL(), std::nullopt);
  // Asking for the URLs logs nothing, not even the warning about the profile prefix that resume
  // gives.
  EXPECT_TRUE(log().lines().empty()) << log().dump();
}

TEST_F(AccountSecretsTest, FolderURLsOfASandboxedProcessLeaveOutTheBundle) {
  // Has to come before the store is first asked, because its answer is computed once and kept.
  setenv("APP_SANDBOX_CONTAINER_ID", "sandbox", 1);
  auto account = AlphaService::make(UUID(), {});
  EXPECT_EQ(pathOf(store()->cachesDirectoryURL(*account)), testHome() / "cache" / account->uuid().uuidString());
  unsetenv("APP_SANDBOX_CONTAINER_ID");
  EXPECT_TRUE(store()->isSandboxed());  // computed once
  setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
  // Needs a manager of its own, since store() holds on to its first answer. The variable is
  // removed again afterwards so that later tests of the process do not see it.
  EXPECT_FALSE(std::make_shared<ToveAccountManager>()->isSandboxed());
  unsetenv("APP_SANDBOX_CONTAINER_ID");
}

TEST_F(AccountSecretsTest, APrefixThatIsNoFolderNameGivesNoFolder) {
  // Joined to a UUID, "../../" would lead from data, bundle folder up to the home itself, and
  // "a/b" would name a folder inside another. Either way a deletion could reach beyond the
  // account's own folder, so the store gives no URL.
  for (const std::string prefix : {"../../", "a/b"}) {
    // A new manager for each prefix, as a manager reads the prefix once and would keep that of the
    // first round.
    auto local = std::make_shared<ToveAccountManager>();
    UserDefaults::standard()->set(AnyValue(prefix), "ToveAccountsStorePrefix");
    ASSERT_EQ(local->ToveAccountsStorePrefix(), prefix);
    auto account = AlphaService::make(UUID(), {});
    log().clear();
    EXPECT_EQ(local->cachesDirectoryURL(*account), std::nullopt);
    EXPECT_EQ(local->accountSupportDirectoryURL(*account), std::nullopt);
    auto lines = log().find("AM", "profile prefix cannot be part of a folder name:");
    // One line for each of the two URLs asked for; the log was cleared just before, so the earlier
    // round does not count.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, basalt::LogLevel::error);
    // The deletion then removes no folder at all.
    local->resume();
    // Adding works only after resume, which sets up the group keys.
    local->addAccount(account, true);
    local->deleteAccount(account);
    testing::drainMainQueue();
    EXPECT_TRUE(log().find("AM", "trashing account support data:").empty());
    settle(local);
  }
}

TEST_F(AccountSecretsTest, DeletingRemovesBothFoldersInTheBackground) {
  store()->resume();
  auto account = create("foldered", true, AlphaService::serviceIdentifier());
  auto support = pathOf(store()->accountSupportDirectoryURL(*account));
  auto caches = pathOf(store()->cachesDirectoryURL(*account));
  fill(support);
  fill(caches);
  // A link inside points out of the folder; what it points to stays.
  fs::create_directories(testHome() / "elsewhere");
  std::ofstream(testHome() / "elsewhere" / "precious") << "keep";
  fs::create_directory_symlink(testHome() / "elsewhere", support / "link");

  store()->deleteAccount(account);
  // Waits for the line that follows a finished removal, once for the support folder and once for
  // the caches. Checking the disk right after deleteAccount would race with the background work.
  ASSERT_TRUE(spinMainLoopUntil([&] { return log().find("AM", "trashed account support data").size() == 2; }));
  EXPECT_FALSE(fs::exists(support));
  EXPECT_FALSE(fs::exists(caches));
  // Removing the folder takes away the link itself and does not follow it.
  EXPECT_TRUE(fs::exists(testHome() / "elsewhere" / "precious"));
  auto trashing = log().find("AM", "trashing account support data:");
  ASSERT_EQ(trashing.size(), 2u);
  EXPECT_EQ(trashing[0].level, basalt::LogLevel::log);

  // Folders that never existed: only the "trashing" lines.
  auto bare = create("bare", true, AlphaService::serviceIdentifier());
  // The first deletion left two "trashing" lines; with them still in the log the wait below would
  // end at once.
  log().clear();
  store()->deleteAccount(bare);
  ASSERT_TRUE(spinMainLoopUntil([&] { return log().find("AM", "trashing account support data:").size() == 2; }));
  // That a line does not come cannot be waited for, so a late one gets 200 ms to appear.
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(log().find("AM", "trashed account support data").empty());
  EXPECT_TRUE(log().find("AM", "could not delete account support data:").empty());
}

TEST_F(AccountSecretsTest, SortedAccountsPutActiveOnesFirstThenNames) {
  EXPECT_TRUE(store()->sortedAccounts().empty());
  store()->resume();
  // "Alpha" and "alpha" differ only in case, which shows that the order of names is
  // case-sensitive.
  for (const char* name : {"beta", "Alpha", "alpha", "Zulu"}) create(name, true, BetaService::serviceIdentifier());
  settle(store());
  for (const auto& [uuid, account] : store()->accounts) {
    if (account->name() == "Alpha") store()->deactivateAccount(account);
  }
  std::vector<std::string> names;
  for (const auto& account : store()->sortedAccounts()) names.push_back(account->name());
  // Active accounts come first, in character order, where capitals precede small letters: "Zulu"
  // before "alpha" before "beta". "Alpha" would lead by name but is inactive and so comes last.
  EXPECT_EQ(names, (std::vector<std::string>{"Zulu", "alpha", "beta", "Alpha"}));
  auto accounts = store()->sortedAccounts();
  // By name alone "Alpha" would come before "Zulu"; that it does not shows that being active
  // outweighs the name.
  EXPECT_TRUE(accountSortsBefore(*accounts[0], *accounts[3], *store()));
  EXPECT_FALSE(accountSortsBefore(*accounts[3], *accounts[0], *store()));
  // An account must not sort before itself: std::sort needs a strict order, and its behaviour is
  // undefined without one.
  EXPECT_FALSE(accountSortsBefore(*accounts[1], *accounts[1], *store()));
}

}  // namespace
}  // namespace tove
