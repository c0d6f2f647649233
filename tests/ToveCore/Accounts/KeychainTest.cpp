// The keychain wrapper over the memory keychain: its queries, its callback
// queues and order, each status with its log lines, and replacing a
// password without losing the old one.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainThread.h"
#include "ToveCore/Accounts/ToveKeychain.h"
#include "tests/ToveCore/Accounts/ToveTestSupport.h"

namespace tove {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;
using namespace security;
using KeychainError = ToveKeychain::KeychainError;
using testing::TestLog;
using wendaro::testing::MemoryKeychain;
using wendaro::testing::spinMainLoopUntil;

// A memory keychain whose reads can fail or come without secrets, and whose
// searches can throw an error of another kind.
class FaultyKeychain : public MemoryKeychain {
 public:
  // The faults are tried in a fixed order: the exception first, then the status for reads that
  // want secrets, then the real search. Searches for attributes alone skip the status, so an item
  // can still be listed while its password cannot be read.
  OSStatus search(const KeychainAttributes& match, bool withSecrets, std::vector<KeychainItem>& found) override {
    if (throwOnSearch) throw std::runtime_error("backend exploded");
    if (withSecrets && secretReadStatus) return *secretReadStatus;
    OSStatus status = MemoryKeychain::search(match, withSecrets, found);
    if (dropSecrets) {
      // Only the copies handed to the caller lose their secret; the stored item keeps it, so
      // clearing the flag makes the password readable again.
      for (auto& item : found) item.secret.reset();
    }
    return status;
  }
  // When set, this is returned in place of a search with secrets, and the found list stays
  // untouched. Empty means no fault.
  std::optional<OSStatus> secretReadStatus;
  bool dropSecrets = false;
  bool throwOnSearch = false;
};

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestLog::shared().clear();
    backend = std::make_shared<FaultyKeychain>();
    // The keychain member is already constructed at this point, so the tests rely on the wrapper
    // reaching the backend at each call and not holding on to one from its creation.
    setKeychainBackend(backend);
  }
  // The backend is global to the process; without this the next test would inherit this one's
  // items and faults.
  void TearDown() override { setKeychainBackend(nullptr); }

  // The one item's attributes.
  KeychainAttributes onlyItemAttributes() {
    auto items = backend->items();
    EXPECT_EQ(items.size(), 1u);
    // A failed expectation does not stop the helper, so an empty store yields empty attributes
    // here and not a read past the end.
    return items.empty() ? KeychainAttributes() : items.front().attributes;
  }
  std::string onlyItemLabel() {
    auto items = backend->items();
    // With any other number of items the count becomes the label, for example "<2 items>", so a
    // failed comparison shows what was there.
    return items.size() == 1 ? items.front().label : "<" + std::to_string(items.size()) + " items>";
  }
  // The KC lines as "message value value…".
  std::vector<std::string> kcLines() {
    std::vector<std::string> texts;
    for (const auto& line : TestLog::shared().lines()) {
      if (line.module != "KC") continue;
      std::string text = line.message;
      for (const auto& value : line.values) text += " " + value;
      texts.push_back(text);
    }
    return texts;
  }

  // First: the module loggers made below must find it in place.
  TestLog& testLog = TestLog::shared();
  std::shared_ptr<FaultyKeychain> backend;
  // No group and no default queue, so queries carry no access group, and a callback without a
  // queue of its own runs on Q.
  std::shared_ptr<ToveKeychain> keychain = ToveKeychain::make();
};

TEST_F(KeychainTest, QueryDictionaries) {
  AnyValue genp(kSecClassGenericPassword);
  EXPECT_EQ(keychain->makeQuery("svc"), (AnyDictionary{{kSecClass, genp}, {kSecAttrService, AnyValue("svc")}}));
  EXPECT_EQ(keychain->makeAccountQuery("acct", "svc"),
            (AnyDictionary{{kSecClass, genp}, {kSecAttrService, AnyValue("svc")}, {kSecAttrAccount, AnyValue("acct")}}));
  AnyDictionary fetch{{kSecClass, genp},
                      {kSecAttrService, AnyValue("svc")},
                      {kSecAttrAccount, AnyValue("acct")},
                      {kSecReturnData, AnyValue(true)},
                      {kSecReturnAttributes, AnyValue(true)},
                      {kSecMatchLimit, AnyValue(kSecMatchLimitOne)}};
  EXPECT_EQ(keychain->fetchItem("acct", "svc", std::nullopt), fetch);
  // Unset and false build the same query: the synchronizable attribute is left out, not written as
  // false. Only true adds it.
  EXPECT_EQ(keychain->fetchItem("acct", "svc", false), fetch);
  AnyDictionary fetchSynchronizable = fetch;
  fetchSynchronizable[kSecAttrSynchronizable] = kCFBooleanTrue;
  EXPECT_EQ(keychain->fetchItem("acct", "svc", true), fetchSynchronizable);
  // Listing asks for attributes but not for data, so it never needs the passwords themselves.
  EXPECT_EQ(keychain->fetchAllItems("svc"), (AnyDictionary{{kSecClass, genp},
                                                           {kSecAttrService, AnyValue("svc")},
                                                           {kSecReturnAttributes, AnyValue(true)},
                                                           {kSecMatchLimit, AnyValue(kSecMatchLimitAll)}}));
  // This program's bundle has no team identifier prefix: the group alone.
  auto grouped = ToveKeychain::make("group.G");
  EXPECT_EQ(grouped->makeQuery("svc").at(kSecAttrAccessGroup), AnyValue("group.G"));
  // A round trip shows that storing, reading and listing all carry the group, not just the query
  // builder.
  grouped->setPassword({.password = "pw", .account = "acct", .service = "svc"});
  EXPECT_EQ(onlyItemAttributes().at(kSecAttrAccessGroup), "group.G");
  EXPECT_EQ(grouped->getPassword("acct", "svc", std::nullopt), "pw");
  EXPECT_EQ(grouped->listAccounts("svc"), std::vector<std::string>{"acct"});
  EXPECT_EQ(keychain->Q->label(), "org.orvane.kit.tove1.keychain");
  EXPECT_EQ(keychain->log, basalt::ModuleLogger::named("KC"));

  using Accessibility = ToveKeychain::Accessibility;
  // The flag selects the variant bound to this device; the passcode kind has no other variant and
  // takes no flag.
  EXPECT_EQ(Accessibility::always(false).attributeValue(), kSecAttrAccessibleAlways);
  EXPECT_EQ(Accessibility::always(true).attributeValue(), kSecAttrAccessibleAlwaysThisDeviceOnly);
  EXPECT_EQ(Accessibility::whenUnlocked(true).attributeValue(), kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
  EXPECT_EQ(Accessibility::afterFirstUnlock(false).attributeValue(), kSecAttrAccessibleAfterFirstUnlock);
  EXPECT_EQ(Accessibility::whenPasscodeSetThisDeviceOnly().attributeValue(),
            kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly);
}

TEST_F(KeychainTest, StoreWritesLabelAccessibilityAndSynchronizable) {
  keychain->setPassword({.password = "pw", .account = "plain", .service = "svc"});
  // Without a label the service name stands in for it, and without an accessibility the item gets
  // kSecAttrAccessibleAlways.
  EXPECT_EQ(onlyItemLabel(), "svc");
  EXPECT_EQ(onlyItemAttributes().at(kSecAttrAccessible), kSecAttrAccessibleAlways);
  EXPECT_EQ(onlyItemAttributes().count(kSecAttrSynchronizable), 0u);
  // Each item is removed before the next is stored, because the helpers expect exactly one.
  keychain->deletePassword("plain", "svc", std::nullopt);

  keychain->setPassword({.password = "pw",
                         .account = "labelled",
                         .service = "svc",
                         .label = "Label",
                         .synchronizable = false,
                         .accessibility = ToveKeychain::Accessibility::whenUnlocked(true)});
  EXPECT_EQ(onlyItemLabel(), "Label");
  EXPECT_EQ(onlyItemAttributes().at(kSecAttrAccessible), kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
  EXPECT_EQ(onlyItemAttributes().count(kSecAttrSynchronizable), 0u);
  keychain->deletePassword("labelled", "svc", false);

  keychain->setPassword({.password = "pw", .account = "synced", .service = "svc", .synchronizable = true});
  EXPECT_EQ(onlyItemAttributes().at(kSecAttrSynchronizable), "true");
  // A query without the flag does not match a synchronizable item, so the caller has to pass the
  // same flag for reading as for storing.
  EXPECT_THROW(keychain->getPassword("synced", "svc", std::nullopt), KeychainError);
  EXPECT_EQ(keychain->getPassword("synced", "svc", true), "pw");
  // Neither the stores, the deletions nor the failed lookup leave a line in the log.
  EXPECT_TRUE(kcLines().empty()) << TestLog::shared().dump();
}

TEST_F(KeychainTest, ReplacingKeepsTheOldLabelGroupAndSynchronizable) {
  // An item stored elsewhere: synchronizable, with a group and a label of its own.
  AnyDictionary existing = keychain->makeAccountQuery("alice", "svc");
  existing[kSecAttrLabel] = AnyValue("Old label");
  existing[kSecAttrAccessGroup] = AnyValue("TEAM.shared");
  existing[kSecAttrSynchronizable] = kCFBooleanTrue;
  existing[kSecValueData] = AnyValue(Data::fromText("old"));
  // Added past the wrapper, so the item can have a group that this wrapper, made without one,
  // would not write itself.
  ASSERT_EQ(SecItemAdd(existing, nullptr), errSecSuccess);

  // The flag has to be true for the old item to be found. The new label is given only to show that
  // the old one wins.
  keychain->setPassword(
      {.password = "new", .account = "alice", .service = "svc", .label = "New label", .synchronizable = true});
  EXPECT_EQ(backend->items().size(), 1u);
  EXPECT_EQ(onlyItemLabel(), "Old label");
  EXPECT_EQ(onlyItemAttributes().at(kSecAttrAccessGroup), "TEAM.shared");
  EXPECT_EQ(onlyItemAttributes().at(kSecAttrSynchronizable), "true");
  // The old item was added without an accessibility; after the replacement it has the default of
  // the call.
  EXPECT_EQ(onlyItemAttributes().at(kSecAttrAccessible), kSecAttrAccessibleAlways);
  EXPECT_EQ(keychain->getPassword("alice", "svc", true), "new");
  EXPECT_EQ(kcLines(), std::vector<std::string>{"deleted password of account on macOS, recreating: alice service: svc"});
  ASSERT_EQ(TestLog::shared().find("KC", "deleted password of account on macOS, recreating:").size(), 1u);
  // A replacement that works is reported at trace level only.
  EXPECT_EQ(TestLog::shared().find("KC", "deleted password of account on macOS, recreating:")[0].level,
            basalt::LogLevel::trace);
}

TEST_F(KeychainTest, AFailedReplaceKeepsTheOldPassword) {
  keychain->setPassword({.password = "old", .account = "alice", .service = "svc", .label = "Alice"});
  struct Case {
    OSStatus status;
    std::string secondLine;
  };
  // All cases share the one item stored above, so each also relies on the case before it having
  // left "old" in place.
  for (const auto& c : std::vector<Case>{
           {errSecMissingEntitlement, "  missing entitlement"},
           {errSecDuplicateItem, "  duplicate item"},
           {errSecInternalComponent, "  other KC error status: -2070"},
       }) {
    TestLog::shared().clear();
    // The fault applies to the next write and is set anew for each status.
    backend->failNextWrite(c.status);
    try {
      keychain->setPassword({.password = "new", .account = "alice", .service = "svc"});
      // Without this, a store that succeeded would skip the catch block and its checks unnoticed.
      ADD_FAILURE() << "stored despite status " << c.status;
    } catch (const KeychainError& error) {
      EXPECT_EQ(error.kind(), KeychainError::Case::other);
      EXPECT_EQ(error.status(), c.status);
    }
    // The log below names the deletion and then the failed add, yet the old password is still
    // readable, with its label "Alice".
    EXPECT_EQ(keychain->getPassword("alice", "svc", std::nullopt), "old");
    EXPECT_EQ(onlyItemLabel(), "Alice");
    // Three lines in this order: the replacement, the failed add, then a reading of the status.
    // Statuses with no wording of their own are printed as numbers, so errSecInternalComponent
    // ends in "-2070".
    EXPECT_EQ(kcLines(), (std::vector<std::string>{
                             "deleted password of account on macOS, recreating: alice service: svc",
                             "could not add password of account: alice service: svc error: Error "
                             "Domain=NSOSStatusErrorDomain Code=" + std::to_string(c.status) + " \"OSStatus error " +
                                 std::to_string(c.status) + "\"",
                             c.secondLine,
                         }));
    for (const auto& line : TestLog::shared().find("KC", "could not add password of account:")) {
      EXPECT_EQ(line.level, basalt::LogLevel::error);
    }
  }
}

TEST_F(KeychainTest, StatusesOfEachOperation) {
  // Turns the outcome into text: the error's description, or "none" if nothing was thrown. An
  // exception of another type passes through and fails the test.
  auto errorOf = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const KeychainError& error) {
      return error.description();
    }
    return "none";
  };
  // Nothing to list is an empty result and not an error, while reading one missing password is
  // notFound. Neither is logged.
  EXPECT_EQ(keychain->listAccounts("empty"), std::vector<std::string>{});
  EXPECT_EQ(errorOf([&] { keychain->getPassword("nobody", "svc", std::nullopt); }), "notFound");
  EXPECT_TRUE(kcLines().empty()) << TestLog::shared().dump();

  // Deleting a missing item is not mapped to notFound: it keeps the raw status -25300 and is
  // logged.
  EXPECT_EQ(errorOf([&] { keychain->deletePassword("nobody", "svc", std::nullopt); }), "other(status: -25300)");
  EXPECT_EQ(kcLines(), std::vector<std::string>{"could not delete password of account: nobody service: svc error: Error "
                                                "Domain=NSOSStatusErrorDomain Code=-25300 \"OSStatus error -25300\""});

  // Not UTF-8: refused before the keychain is asked at all.
  int writes = backend->writes();
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte, so the text cannot be valid
  // UTF-8.
  EXPECT_EQ(errorOf([&] { keychain->setPassword({.password = "\xC3\x28", .account = "a", .service = "svc"}); }),
            "invalidPasswordString");
  EXPECT_EQ(backend->writes(), writes);

  AnyDictionary binary = keychain->makeAccountQuery("binary", "svc");
  // Neither 0xFF nor 0xFE can occur in UTF-8. The item is added directly, since setPassword would
  // refuse such bytes.
  binary[kSecValueData] = AnyValue(Data(std::vector<std::uint8_t>{0xFF, 0xFE}));
  ASSERT_EQ(SecItemAdd(binary, nullptr), errSecSuccess);
  TestLog::shared().clear();
  EXPECT_EQ(errorOf([&] { keychain->getPassword("binary", "svc", std::nullopt); }), "invalidPasswordString");
  EXPECT_EQ(kcLines(), std::vector<std::string>{"cannot decode pwd data of account: binary service: svc"});

  // The item is found but carries no data, which is told apart from data that does not decode:
  // another error and another log line.
  backend->dropSecrets = true;
  TestLog::shared().clear();
  EXPECT_EQ(errorOf([&] { keychain->getPassword("binary", "svc", std::nullopt); }), "unexpectedResultData");
  EXPECT_EQ(kcLines(), std::vector<std::string>{"unexpected result for account: binary service: svc"});
  backend->dropSecrets = false;

  // A keychain that cannot be reached fails listing too, so "empty" and "unavailable" stay
  // distinct for the caller.
  backend->setUnavailable(true);
  EXPECT_EQ(errorOf([&] { keychain->getPassword("binary", "svc", std::nullopt); }), "other(status: -25291)");
  EXPECT_EQ(errorOf([&] { keychain->listAccounts("svc"); }), "other(status: -25291)");
  backend->setUnavailable(false);

  // A lookup that fails for another reason than a missing item: a new item.
  backend->secretReadStatus = errSecInteractionNotAllowed;
  TestLog::shared().clear();
  EXPECT_EQ(errorOf([&] { keychain->setPassword({.password = "pw", .account = "fresh", .service = "svc"}); }), "none");
  // Has to be cleared before the read below, which would otherwise get the same status.
  backend->secretReadStatus.reset();
  EXPECT_EQ(keychain->getPassword("fresh", "svc", std::nullopt), "pw");
  EXPECT_TRUE(kcLines().empty()) << TestLog::shared().dump();
  // The item "binary" is listed although its password cannot be decoded, as listing looks at
  // attributes only.
  EXPECT_EQ(keychain->listAccounts("svc"), (std::vector<std::string>{"binary", "fresh"}));
}

TEST_F(KeychainTest, CallbacksRunOnTheCallsQueueElseTheDefaultElseTheKeychainQueue) {
  auto callbackQueue = dispatch::DispatchQueue::withLabel("test.callbacks");
  auto withDefault = ToveKeychain::make(std::nullopt, callbackQueue);
  std::vector<std::string> order;
  // The callbacks run on up to three queues, so the shared list needs a lock.
  std::mutex mutex;
  auto note = [&](const std::string& text) {
    std::lock_guard lock(mutex);
    order.push_back(text);
  };
  std::atomic<int> done = 0;

  // The call's queue wins over the default.
  withDefault->setPassword({.password = "pw", .account = "a", .service = "svc"}, dispatch::DispatchQueue::main(),
                           [&](const std::optional<KeychainError>& error) {
                             EXPECT_FALSE(error);
                             EXPECT_TRUE(dispatch::isMainThread());
                             note("stored");
                             // Counted last, after the note, so that the entry is in the list by
                             // the time the waiting loop sees the count.
                             ++done;
                           });
  // A null queue means the default given at creation, here callbackQueue.
  withDefault->getPassword("a", "svc", std::nullopt, nullptr,
                           [&](const std::optional<KeychainError>& error, const std::optional<std::string>& password) {
                             EXPECT_FALSE(error);
                             EXPECT_EQ(password, "pw");
                             EXPECT_EQ(dispatch::DispatchQueue::current(), callbackQueue);
                             note("read");
                             ++done;
                           });
  // Both must be through before the second half starts. They end on different queues and may do so
  // in either order, so the first two entries are not compared below.
  ASSERT_TRUE(spinMainLoopUntil([&] { return done == 2; }));
  // Neither: on the keychain's own queue, before its next operation starts.
  keychain->listAccounts("svc", nullptr,
                         [&](const std::optional<KeychainError>& error, const std::optional<std::vector<std::string>>& list) {
                           EXPECT_FALSE(error);
                           EXPECT_EQ(list, std::vector<std::string>{"a"});
                           EXPECT_EQ(dispatch::DispatchQueue::current(), keychain->Q);
                           note("listed");
                           ++done;
                         });
  keychain->deletePassword("a", "svc", std::nullopt, nullptr, [&](const std::optional<KeychainError>& error) {
    EXPECT_FALSE(error);
    EXPECT_EQ(dispatch::DispatchQueue::current(), keychain->Q);
    note("deleted");
    ++done;
  });
  // Queued behind the deletion, so notFound also proves that the deletion had finished before this
  // read began.
  keychain->getPassword("a", "svc", std::nullopt, nullptr,
                        [&](const std::optional<KeychainError>& error, const std::optional<std::string>& password) {
                          // A failed assert leaves only this callback; the count then stays at 4
                          // and the wait below fails as well.
                          ASSERT_TRUE(error);
                          EXPECT_EQ(error->kind(), KeychainError::Case::notFound);
                          EXPECT_EQ(password, std::nullopt);
                          note("gone");
                          ++done;
                        });
  ASSERT_TRUE(spinMainLoopUntil([&] { return done == 5; }));
  std::lock_guard lock(mutex);
  // Positions 2 to 4 belong to the three calls on Q, which must finish in the order they were
  // made.
  EXPECT_EQ(order[2], "listed");
  EXPECT_EQ(order[3], "deleted");
  EXPECT_EQ(order[4], "gone");
}

TEST_F(KeychainTest, ErrorsOfAnotherKindArriveAsOther) {
  // The backend throws a std::runtime_error, which the wrapper has to catch on its own queue and
  // deliver through the callback.
  backend->throwOnSearch = true;
  std::optional<KeychainError> received;
  bool called = false;
  keychain->getPassword("a", "svc", std::nullopt, dispatch::DispatchQueue::main(),
                        [&](const std::optional<KeychainError>& error, const std::optional<std::string>& password) {
                          received = error;
                          EXPECT_EQ(password, std::nullopt);
                          called = true;
                        });
  ASSERT_TRUE(spinMainLoopUntil([&] { return called; }));
  // Stops here if no error came, because the checks below read through the optional.
  ASSERT_TRUE(received);
  EXPECT_EQ(received->kind(), KeychainError::Case::other);
  // There is no status to report, so the original error is carried instead, and the description
  // reads "other(error: …)" where a status would give "other(status: …)".
  EXPECT_EQ(received->status(), std::nullopt);
  ASSERT_TRUE(received->error());
  EXPECT_EQ(received->description(), "other(error: backend exploded)");
}

}  // namespace
}  // namespace tove
