// The keychain wrapper and the account store on the Secret Service of the
// keyring fixture's private bus, and a whole account flow after which the
// password is found nowhere but there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Security/KeychainBackend.h"
#include "Platform/Security/SecItem.h"
#include "tests/Platform/Foundation/SharedFolders.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"
#include "tests/support/PrivateKeyringGuard.h"

namespace tove {
namespace {

namespace fs = std::filesystem;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;
using foundation::UUID;
using KeychainError = ToveKeychain::KeychainError;
using testing::AlphaService;
using testing::settle;
using testing::TestLog;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::testHome;

// This exact text is searched for in the child's output and in every file it leaves behind, so it
// has to be a string that could not turn up there by chance.
const char* const distinctivePassword = "Zq7-unmistakable-p4ssw0rd-#42";

// Initialising this variable registers the environment before main runs, so the guard's set-up
// comes before the first test. googletest takes ownership of the pointer and deletes it itself.
const auto* privateKeyring = ::testing::AddGlobalTestEnvironment(new wendaro::testing::PrivateKeyringGuard);

// googletest builds a new fixture for each test, so each test gets its own random service name and
// its items cannot mix with those of another test in the same keyring.
class KeyringTest : public ::testing::Test {
 protected:
  // The log is shared by the whole process. Clearing it here lets a test count lines, such as the
  // single one for a failed deletion, without seeing those of earlier tests.
  void SetUp() override {
    TestLog::shared().clear();
    security::setKeychainBackend(nullptr);
  }
  // Leaves nothing of this test in the shared keyring.
  void TearDown() override {
    // Two passes are needed because a query without the synchronizable attribute does not match
    // synchronizable items. The result is ignored, since a test may have left nothing of one sort
    // or the other.
    for (bool synchronizable : {false, true}) {
      AnyDictionary query = keychain->makeQuery(service);
      // Without the access group the query is bound by the service name and not by the group that
      // makeQuery() put in.
      query.erase(security::kSecAttrAccessGroup);
      if (synchronizable) query[security::kSecAttrSynchronizable] = security::kCFBooleanTrue;
      security::SecItemDelete(query);
    }
  }
  // Turns the outcome of a call into text that can be compared. A call that does not throw gives
  // "none", so a missing error shows up as a mismatch; an exception of another type passes through
  // and fails the test.
  std::string errorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const KeychainError& error) {
      return error.description();
    }
    return "none";
  }
  // Reads the attributes with the wrapper's own query but asks the SecItem layer directly. A
  // failed lookup is recorded without ending the test, and the caller then gets an empty
  // dictionary, in which each attribute reads as a default value.
  AnyDictionary attributesOf(const std::string& account, std::optional<bool> synchronizable) {
    AnyDictionary query = keychain->fetchItem(account, service, synchronizable);
    AnyValue result;
    EXPECT_EQ(security::SecItemCopyMatching(query, &result), security::errSecSuccess);
    return result.asDictionary() ? *result.asDictionary() : AnyDictionary();
  }

  // First: the module loggers made below must find it in place.
  TestLog& testLog = TestLog::shared();
  const std::string service = "org.orvane.test." + UUID().uuidString();
  std::shared_ptr<ToveKeychain> keychain = ToveKeychain::make("group.kr");
};

TEST_F(KeyringTest, WrapperEdgeCases) {
  EXPECT_EQ(keychain->listAccounts(service), std::vector<std::string>{});
  EXPECT_EQ(errorOf([&] { keychain->getPassword("nobody", service, std::nullopt); }), "notFound");
  // Reading maps a missing item to notFound, while deleting passes on the raw status, -25300,
  // inside other.
  EXPECT_EQ(errorOf([&] { keychain->deletePassword("nobody", service, std::nullopt); }), "other(status: -25300)");
  EXPECT_EQ(TestLog::shared().find("KC", "could not delete password of account:").size(), 1u);

  // No label is given here, so the item is expected to take the service name as its label.
  keychain->setPassword({.password = "first", .account = "alice", .service = service});
  AnyDictionary stored = attributesOf("alice", std::nullopt);
  EXPECT_EQ(stored[security::kSecAttrLabel], AnyValue(service));
  EXPECT_EQ(stored[security::kSecAttrAccessible], AnyValue(security::kSecAttrAccessibleAlways));
  EXPECT_EQ(stored[security::kSecAttrAccessGroup], AnyValue("TEAM1.group.kr"));
  EXPECT_EQ(stored.count(security::kSecAttrSynchronizable), 0u);
  // The item exists by now, so this call replaces its password only: "second" is read back, the
  // label is still the service name, and the listing shows alice once.
  keychain->setPassword({.password = "second", .account = "alice", .service = service, .label = "ignored"});
  EXPECT_EQ(keychain->getPassword("alice", service, std::nullopt), "second");
  EXPECT_EQ(attributesOf("alice", std::nullopt)[security::kSecAttrLabel], AnyValue(service));
  EXPECT_EQ(keychain->listAccounts(service), std::vector<std::string>{"alice"});

  // Not UTF-8 in the keychain: refused on reading.
  AnyDictionary raw = keychain->makeAccountQuery("raw", service);
  // The byte 0xFF occurs in no valid UTF-8 text. The item is added through SecItemAdd, past the
  // wrapper, so that only the wrapper's reading is put to the test.
  raw[security::kSecValueData] = AnyValue(Data(std::vector<std::uint8_t>{0xFF}));
  ASSERT_EQ(security::SecItemAdd(raw, nullptr), security::errSecSuccess);
  EXPECT_EQ(errorOf([&] { keychain->getPassword("raw", service, std::nullopt); }), "invalidPasswordString");
}

TEST_F(KeyringTest, ReplacingKeepsLabelAndSynchronizable) {
  keychain->setPassword(
      {.password = "old", .account = "bob", .service = service, .label = "Bob's label", .synchronizable = true});
  keychain->setPassword(
      {.password = "new", .account = "bob", .service = service, .label = "Other label", .synchronizable = true});
  // The lookup has to say true for synchronizable; with std::nullopt it would miss the item, as
  // the end of this test shows.
  AnyDictionary stored = attributesOf("bob", true);
  EXPECT_EQ(stored[security::kSecAttrLabel], AnyValue("Bob's label"));
  EXPECT_EQ(stored[security::kSecAttrSynchronizable], security::kCFBooleanTrue);
  EXPECT_EQ(keychain->getPassword("bob", service, true), "new");
  // Listing, like every query without synchronizable, leaves such items out.
  EXPECT_EQ(keychain->listAccounts(service), std::vector<std::string>{});
  EXPECT_EQ(errorOf([&] { keychain->getPassword("bob", service, std::nullopt); }), "notFound");
}

TEST_F(KeyringTest, TheStoresPasswordRoundTrip) {
  // A new manager has no service types, so the kind registered next is the only one the shared
  // manager knows.
  ToveServiceManager::setShared(std::make_shared<ToveServiceManager>());
  ToveServiceManager::shared()->registerServiceTypes({ToveServiceType::of<AlphaService>()});
  auto store = std::make_shared<ToveAccountManager>();
  store->resume();
  auto account = store->createAccount({{"name", AnyValue("round trip")}, {"login", AnyValue("carol")}},
                                      AlphaService::serviceIdentifier(), false);
  ASSERT_TRUE(account);
  bool stored = false;
  // The outcome arrives through the callback, so the test spins the main loop until the flag is
  // set. The description is evaluated only if the expectation fails, which is when the error holds
  // a value.
  store->setPassword("carol's secret", account, [&](const std::optional<KeychainError>& error) {
    EXPECT_FALSE(error) << error->description();
    stored = true;
  });
  ASSERT_TRUE(spinMainLoopUntil([&] { return stored; }));
  std::optional<std::string> read;
  bool answered = false;
  store->password(account, [&](const std::optional<std::string>& password) {
    read = password;
    answered = true;
  });
  ASSERT_TRUE(spinMainLoopUntil([&] { return answered; }));
  EXPECT_EQ(read, "carol's secret");
  // An account created with false as the last argument keeps its password in a synchronizable
  // item, filed under its login, "carol". That is why true is passed here.
  EXPECT_EQ(store->keychain->getPassword("carol", account->keychainService(), true), "carol's secret");

  // The password is looked up straight after this call with no main loop run in between, so the
  // item must be gone by the time deleteAccount() returns.
  store->deleteAccount(account);
  EXPECT_EQ(errorOf([&] { store->keychain->getPassword("carol", account->keychainService(), true); }), "notFound");
  settle(store);
}

// Runs as a process of its own, started by the test below, which judges it by its exit code, its
// output and the files in the shared test folders. The folders have to be set before the store is
// made.
TEST_CHILD(wholeFlowAtTrace) {
  wendaro::testing::useParentFolders();
  ToveServiceManager::shared()->registerServiceTypes({ToveServiceType::of<AlphaService>()});
  auto store = std::make_shared<ToveAccountManager>();
  store->resume();
  // One account of each sort, since the last argument decides where an account is kept. Both get
  // the same password, so a single search covers both.
  auto cloud = store->createAccount({{"name", AnyValue("cloudy")}, {"login", AnyValue("dave")}},
                                    AlphaService::serviceIdentifier(), false);
  auto local = store->createAccount({{"name", AnyValue("local")}, {"login", AnyValue("erin")}},
                                    AlphaService::serviceIdentifier(), true);
  int pending = 0;
  for (const auto& account : {cloud, local}) {
    // Counted up before the call, so a callback that ran at once would still find its own entry to
    // take away. With three stores in all, zero means that all of them have answered.
    ++pending;
    store->setPassword(distinctivePassword, account, [&](const auto&) { --pending; });
  }
  // Storing over an existing item goes through the replace path as well.
  ++pending;
  store->setPassword(distinctivePassword, cloud, [&](const auto&) { --pending; });
  spinMainLoopUntil([&] { return pending == 0; });
  std::optional<std::string> read;
  bool answered = false;
  store->password(cloud, [&](const std::optional<std::string>& password) {
    read = password;
    answered = true;
  });
  spinMainLoopUntil([&] { return answered; });
  store->updateAccount(cloud, {{"host", AnyValue("example.org")}});
  // Lets the work started by the update finish before the accounts are deleted, so the flow
  // includes a completed change and not just a creation and a removal.
  settle(store);
  store->deleteAccount(cloud);
  store->deleteAccount(local);
  settle(store);
  // Prints a verdict and never the password, because the parent fails if the password appears in
  // the output. An unanswered read leaves the optional empty, which compares unequal and prints
  // "something else".
  std::printf("read back %s\n", read == distinctivePassword ? "the password" : "something else");
}

TEST(KeyringFlow, ThePasswordIsFoundNowhereButInTheKeyring) {
  auto child = wendaro::testing::runTestChild(
      "wholeFlowAtTrace", wendaro::testing::withParentFolders({{"LOGLEVEL", "trace"},
                                                               {"LOGLEVEL_AM", "trace"},
                                                               {"LOGLEVEL_KC", "trace"},
                                                               {"WENDARO_TEST_PRIVATE_BUS", "1"}}));
  ASSERT_EQ(child.exitCode, 0) << child.err;
  // Proves that the password really was stored and read; otherwise the searches for it below would
  // succeed for a flow that never handled it.
  EXPECT_NE(child.out.find("read back the password"), std::string::npos) << child.out;
  // Tracing was on: the flow's lines are there, the password is not.
  EXPECT_NE(child.out.find("REPORT CHANGE:"), std::string::npos);
  EXPECT_NE(child.out.find("deleted password of account on macOS, recreating:"), std::string::npos);
  EXPECT_NE(child.out.find("making tombstone:"), std::string::npos);
  EXPECT_EQ(child.out.find(distinctivePassword), std::string::npos);
  EXPECT_EQ(child.err.find(distinctivePassword), std::string::npos);

  std::size_t files = 0;
  for (const char* folder : {"config", "data", "cache", "state"}) {
    // The iterator throws if a folder does not exist, so the child's flow or the fixture must have
    // made all four.
    for (const auto& entry : fs::recursive_directory_iterator(testHome() / folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      // Binary mode and a std::string keep each byte, zero bytes included, so the search also
      // covers files that are not text.
      std::ifstream in(entry.path(), std::ios::binary);
      std::string contents((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(contents.find(distinctivePassword), std::string::npos) << entry.path();
    }
  }
  // Keeps the loop from passing on empty folders, where there would be nothing to search.
  EXPECT_GE(files, 2u);  // the shared suite and the cloud copy at least
}

}  // namespace
}  // namespace tove
