// The item calls over the test's memory keychain, and the Secret Service
// backend where there is no Secret Service.

#include <gtest/gtest.h>

#include "Platform/Security/KeychainBackend.h"
#include "Platform/Security/SecItem.h"
#include "tests/Basalt/Foundation/PrivateBus.h"
#include "tests/support/MemoryKeychain.h"

namespace security {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;
using wendaro::testing::MemoryKeychain;

// The rules of SecItemRules.cpp run on a memory keychain here.
class MemoryBackend : public ::testing::Environment {
 public:
  void SetUp() override { MemoryKeychain::install(); }
};
// Registered while globals are initialised, before the tests run. Googletest takes ownership of
// the environment, so nothing here deletes it.
const auto* memoryBackend = ::testing::AddGlobalTestEnvironment(new MemoryBackend);

// The one item identity that the tests share. It carries no secret, so it can serve as the query
// for finding, updating and deleting.
const AnyDictionary query{{kSecClass, AnyValue(kSecClassGenericPassword)},
                          {kSecAttrService, AnyValue("svc")},
                          {kSecAttrAccount, AnyValue("acct")}};

// Takes its argument by value, so the secret goes into a copy and the shared query stays without
// one.
AnyDictionary withData(AnyDictionary attributes) {
  attributes[kSecValueData] = AnyValue(Data::fromText("pw"));
  return attributes;
}

// Every call, in the order a caller meets them.
std::vector<OSStatus> allCalls() {
  AnyValue result;
  // A braced list is evaluated from left to right, so the add comes before the calls that need its
  // item. The update touches only the label, so the same query still finds the item for the
  // delete, and a fully successful round leaves the keychain as it was.
  return {SecItemAdd(withData(query), nullptr), SecItemCopyMatching(query, &result),
          SecItemUpdate(query, {{kSecAttrLabel, AnyValue("l")}}), SecItemDelete(query)};
}

TEST(SecItemMemory, AnUnavailableOrLockedKeychainAnswersEveryCall) {
  auto keychain = MemoryKeychain::install();
  keychain->setUnavailable(true);
  // Round brackets make four copies of the status, one for each call; with braces it would be a
  // list of two numbers.
  EXPECT_EQ(allCalls(), std::vector<OSStatus>(4, errSecNotAvailable));
  keychain->setUnavailable(false);
  keychain->setLocked(true);
  EXPECT_EQ(allCalls(), std::vector<OSStatus>(4, errSecInteractionNotAllowed));
  keychain->setLocked(false);
  // The add succeeding here also shows that the two refused rounds stored nothing, as a stored
  // item would have made it a duplicate.
  EXPECT_EQ(allCalls(), (std::vector<OSStatus>{errSecSuccess, errSecSuccess, errSecSuccess, errSecSuccess}));
  EXPECT_TRUE(keychain->items().empty());
}

TEST(SecItemMemory, AFailedWriteChangesNothing) {
  auto keychain = MemoryKeychain::install();
  ASSERT_EQ(SecItemAdd(withData(query), nullptr), errSecSuccess);
  // Each failure is armed for one write only: the update uses up this one, the delete the next,
  // and the last delete goes through. The two different codes show that the backend's status
  // reaches the caller unchanged.
  keychain->failNextWrite(errSecMissingEntitlement);
  EXPECT_EQ(SecItemUpdate(query, {{kSecValueData, AnyValue(Data::fromText("new"))}}), errSecMissingEntitlement);
  keychain->failNextWrite(errSecInternalComponent);
  EXPECT_EQ(SecItemDelete(query), errSecInternalComponent);
  ASSERT_EQ(keychain->items().size(), 1u);
  EXPECT_EQ(keychain->items()[0].secret, Data::fromText("pw"));
  EXPECT_EQ(SecItemDelete(query), errSecSuccess);
}

TEST(SecretServiceBackend, WithoutASessionBusCallsFailAndStoreNothing) {
  // With no test keychain installed, the calls fall back to the Secret Service backend, as the
  // next check confirms.
  MemoryKeychain::uninstall();
  EXPECT_EQ(keychainBackend(), secretServiceBackend());
  EXPECT_EQ(allCalls(), std::vector<OSStatus>(4, errSecNotAvailable));
}

// Here there is a bus but no Secret Service on it; callers get the same status as with no bus at
// all.
TEST(SecretServiceBackend, ABusWithoutSecretServiceIsNoKeychain) {
  basalt::testing::usePrivateBus();
  MemoryKeychain::uninstall();
  EXPECT_EQ(allCalls(), std::vector<OSStatus>(4, errSecNotAvailable));
}

}  // namespace
}  // namespace security
