// The rules of the keychain item calls, run against the backend the test
// program installs (memory for unit, the Secret Service for keyring). Each
// test works on a service name of its own, so tests never see each other's
// items in a shared keyring.

#include <gtest/gtest.h>

#include "Platform/Foundation/UUID.h"
#include "Platform/Security/SecItem.h"

namespace security {
namespace {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;

// Googletest builds a new fixture object for each test, so service is generated anew each time and
// base() reaches only the items of the running test.
class SecItemRules : public ::testing::Test {
 protected:
  void TearDown() override {
    // Leave nothing behind in a shared keyring.
    for (bool synchronizable : {false, true}) {
      // Two passes are needed because a query without synchronizable skips the synchronizable
      // items. The status is ignored, since either pass may find nothing.
      AnyDictionary query = base();
      if (synchronizable) query[kSecAttrSynchronizable] = kCFBooleanTrue;
      SecItemDelete(query);
    }
  }

  // Without an account this matches the items of every account under the service, which the
  // clean-up and the whole-service checks rely on.
  AnyDictionary base() const {
    return {{kSecClass, AnyValue(kSecClassGenericPassword)}, {kSecAttrService, AnyValue(service)}};
  }
  AnyDictionary item(const std::string& account, const AnyDictionary& extra = {}) const {
    AnyDictionary query = base();
    query[kSecAttrAccount] = AnyValue(account);
    // Extras are written last, so they can replace a base attribute as well as add one; a later
    // test uses this to put a number in place of the service.
    for (const auto& [key, value] : extra) query[key] = value;
    return query;
  }
  OSStatus add(const std::string& account, const std::string& secret, const AnyDictionary& extra = {}) {
    AnyDictionary attributes = item(account, extra);
    attributes[kSecValueData] = AnyValue(Data::fromText(secret));
    return SecItemAdd(attributes, nullptr);
  }
  // The secrets of the matching items, in no particular order.
  std::multiset<std::string> secrets(AnyDictionary query) {
    query[kSecReturnData] = AnyValue(true);
    // Asking for attributes along with the data makes each element a dictionary holding its secret
    // under kSecValueData. With data alone the result would be the bare secret.
    query[kSecReturnAttributes] = AnyValue(true);
    query[kSecMatchLimit] = AnyValue(kSecMatchLimitAll);
    AnyValue result;
    OSStatus status = SecItemCopyMatching(query, &result);
    std::multiset<std::string> found;
    // Any failure gives an empty set, so an empty answer here doesn't tell "not found" from
    // another error; tests that care check the status themselves.
    if (status != errSecSuccess) return found;
    // A multiset keeps equal secrets apart, so two items that both hold "pw" count as two.
    for (const auto& element : *result.asArray()) found.insert(std::string((*element.asDictionary()).at(kSecValueData).asData()->textView()));
    return found;
  }

  // The random part keeps parallel or repeated runs on one keyring from meeting each other's
  // items.
  const std::string service = "org.orvane.test." + foundation::UUID().uuidString();
};

TEST_F(SecItemRules, FindsOneOrAllWithWhatIsAskedFor) {
  ASSERT_EQ(add("alice", "pw-a", {{kSecAttrLabel, AnyValue("Alice")}}), errSecSuccess);
  ASSERT_EQ(add("bob", "pw-b"), errSecSuccess);

  AnyDictionary one = item("alice");
  one[kSecReturnData] = AnyValue(true);
  one[kSecReturnAttributes] = AnyValue(true);
  // A limit of one returns the dictionary itself, while kSecMatchLimitAll below returns an array
  // of them.
  one[kSecMatchLimit] = AnyValue(kSecMatchLimitOne);
  AnyValue result;
  ASSERT_EQ(SecItemCopyMatching(one, &result), errSecSuccess);
  ASSERT_TRUE(result.asDictionary());
  const AnyDictionary& found = *result.asDictionary();
  EXPECT_EQ(found.at(kSecAttrAccount), AnyValue("alice"));
  EXPECT_EQ(found.at(kSecAttrService), AnyValue(service));
  EXPECT_EQ(found.at(kSecAttrLabel), AnyValue("Alice"));
  // Accessibility wasn't given in the add, so this is the default.
  EXPECT_EQ(found.at(kSecAttrAccessible), AnyValue(kSecAttrAccessibleWhenUnlocked));
  EXPECT_EQ(found.at(kSecValueData), AnyValue(Data::fromText("pw-a")));
  // Attributes that were never set are left out of the result instead of appearing as false or
  // empty.
  EXPECT_EQ(found.count(kSecAttrSynchronizable), 0u);
  EXPECT_EQ(found.count(kSecAttrAccessGroup), 0u);

  AnyDictionary all = base();
  all[kSecReturnAttributes] = AnyValue(true);
  all[kSecMatchLimit] = AnyValue(kSecMatchLimitAll);
  ASSERT_EQ(SecItemCopyMatching(all, &result), errSecSuccess);
  ASSERT_TRUE(result.asArray());
  std::set<std::string> accounts;
  for (const auto& element : *result.asArray()) {
    const auto& attributes = *element.asDictionary();
    // The secret comes back only when kSecReturnData asks for it.
    EXPECT_EQ(attributes.count(kSecValueData), 0u);
    accounts.insert(*attributes.at(kSecAttrAccount).asString());
  }
  EXPECT_EQ(accounts, (std::set<std::string>{"alice", "bob"}));
  // The label defaults to the service.
  AnyDictionary bob = item("bob");
  bob[kSecReturnAttributes] = AnyValue(true);
  ASSERT_EQ(SecItemCopyMatching(bob, &result), errSecSuccess);
  // This query sets no match limit, and the result is still a single dictionary: one is the
  // default.
  EXPECT_EQ(result[kSecAttrLabel], AnyValue(service));

  AnyDictionary dataOnly = item("bob");
  dataOnly[kSecReturnData] = AnyValue(true);
  ASSERT_EQ(SecItemCopyMatching(dataOnly, &result), errSecSuccess);
  // With data as the only thing asked for, the result is the Data value and not a dictionary
  // around it.
  EXPECT_EQ(result, AnyValue(Data::fromText("pw-b")));
  // Asking for nothing back only tests for existence: the call succeeds and the secret left in
  // result by the previous call is replaced by nil.
  ASSERT_EQ(SecItemCopyMatching(item("bob"), &result), errSecSuccess);
  EXPECT_TRUE(result.isNil());

  EXPECT_EQ(SecItemCopyMatching(item("carol"), &result), errSecItemNotFound);
  EXPECT_TRUE(result.isNil());
}

// The steps run in order on one account and build on each other. Group and synchronizable give
// four distinct keys, each added once with success and then refused. A different label or
// accessibility doesn't make a new item, and an explicit false for synchronizable equals leaving
// it out, so the last step meets the very first item.
TEST_F(SecItemRules, AnAddEqualInServiceAccountGroupAndSynchronizableIsADuplicate) {
  AnyDictionary groupG{{kSecAttrAccessGroup, AnyValue("TEAM.g")}};
  AnyDictionary synced{{kSecAttrSynchronizable, kCFBooleanTrue}};
  AnyDictionary groupAndSync{{kSecAttrAccessGroup, AnyValue("TEAM.g")}, {kSecAttrSynchronizable, kCFBooleanTrue}};
  struct Step {
    AnyDictionary extra;
    OSStatus status;
  };
  for (const auto& step : std::vector<Step>{
           {{}, errSecSuccess},
           {{}, errSecDuplicateItem},
           {{{kSecAttrAccessible, AnyValue(kSecAttrAccessibleAlways)}, {kSecAttrLabel, AnyValue("other")}},
            errSecDuplicateItem},
           {groupG, errSecSuccess},
           {groupG, errSecDuplicateItem},
           {synced, errSecSuccess},
           {synced, errSecDuplicateItem},
           {groupAndSync, errSecSuccess},
           {groupAndSync, errSecDuplicateItem},
           {{{kSecAttrSynchronizable, AnyValue(false)}}, errSecDuplicateItem},
       }) {
    // The printed attributes tell which step failed, since all steps share this line.
    EXPECT_EQ(add("alice", "pw", step.extra), step.status) << AnyValue(step.extra).description();
  }
  // Four items are stored by now, all with the secret "pw".
  EXPECT_EQ(secrets(item("alice")).size(), 2u);  // without synchronizable: the two items without it
}

// Three items share one service and account and differ only in group or synchronizable. The two
// attributes behave differently when a query omits them: a missing group matches any group,
// whereas a missing synchronizable means false.
TEST_F(SecItemRules, SynchronizableAndGroupsSelectItems) {
  ASSERT_EQ(add("alice", "plain"), errSecSuccess);
  ASSERT_EQ(add("alice", "synced", {{kSecAttrSynchronizable, kCFBooleanTrue}}), errSecSuccess);
  ASSERT_EQ(add("alice", "grouped", {{kSecAttrAccessGroup, AnyValue("TEAM.g")}}), errSecSuccess);

  EXPECT_EQ(secrets(item("alice")), (std::multiset<std::string>{"plain", "grouped"}));
  EXPECT_EQ(secrets(item("alice", {{kSecAttrSynchronizable, kCFBooleanTrue}})), std::multiset<std::string>{"synced"});
  EXPECT_EQ(secrets(item("alice", {{kSecAttrSynchronizable, AnyValue(false)}})),
            (std::multiset<std::string>{"plain", "grouped"}));
  EXPECT_EQ(secrets(item("alice", {{kSecAttrAccessGroup, AnyValue("TEAM.g")}})), std::multiset<std::string>{"grouped"});
  // Leaving out the account as well doesn't widen the search to the synchronizable item.
  EXPECT_EQ(secrets(base()), (std::multiset<std::string>{"plain", "grouped"}));
  EXPECT_TRUE(secrets(item("alice", {{kSecAttrAccessGroup, AnyValue("TEAM.other")}})).empty());

  // Deleting without synchronizable leaves the synchronizable item.
  EXPECT_EQ(SecItemDelete(item("alice")), errSecSuccess);
  // One delete removed both "plain" and "grouped": it takes every match, not just the first.
  EXPECT_TRUE(secrets(item("alice")).empty());
  EXPECT_EQ(secrets(item("alice", {{kSecAttrSynchronizable, kCFBooleanTrue}})), std::multiset<std::string>{"synced"});
  // The synchronizable item still exists, yet this query can't see it, so there is nothing to
  // delete.
  EXPECT_EQ(SecItemDelete(item("alice")), errSecItemNotFound);
}

TEST_F(SecItemRules, UpdateChangesMatchingItemsInPlace) {
  ASSERT_EQ(add("alice", "old", {{kSecAttrLabel, AnyValue("Old label")}}), errSecSuccess);
  ASSERT_EQ(add("bob", "bob's"), errSecSuccess);
  AnyDictionary changes{{kSecValueData, AnyValue(Data::fromText("new"))},
                        {kSecAttrLabel, AnyValue("New label")},
                        {kSecAttrAccessible, AnyValue(kSecAttrAccessibleAlways)}};
  EXPECT_EQ(SecItemUpdate(item("alice"), changes), errSecSuccess);
  AnyDictionary query = item("alice");
  query[kSecReturnData] = AnyValue(true);
  query[kSecReturnAttributes] = AnyValue(true);
  AnyValue result;
  ASSERT_EQ(SecItemCopyMatching(query, &result), errSecSuccess);
  EXPECT_EQ(result[kSecValueData], AnyValue(Data::fromText("new")));
  EXPECT_EQ(result[kSecAttrLabel], AnyValue("New label"));
  EXPECT_EQ(result[kSecAttrAccessible], AnyValue(kSecAttrAccessibleAlways));
  // Bob's secret is unchanged, and alice still has one item, so the update replaced her old secret
  // and didn't add a second item.
  EXPECT_EQ(secrets(base()), (std::multiset<std::string>{"new", "bob's"}));

  // Moving alice onto bob's key would make two equal items.
  EXPECT_EQ(SecItemUpdate(item("alice"), {{kSecAttrAccount, AnyValue("bob")}}), errSecDuplicateItem);
  // Changing a key attribute is allowed as long as no other item has the resulting key. The item
  // then moves out of reach of the plain query and is found only with synchronizable set. That it
  // still holds "new" shows the refused move before it did no harm.
  EXPECT_EQ(SecItemUpdate(item("alice"), {{kSecAttrSynchronizable, kCFBooleanTrue}}), errSecSuccess);
  EXPECT_EQ(secrets(item("alice", {{kSecAttrSynchronizable, kCFBooleanTrue}})), std::multiset<std::string>{"new"});
  EXPECT_EQ(SecItemUpdate(item("carol"), changes), errSecItemNotFound);
}

TEST_F(SecItemRules, SecretsAreBytesAndQueriesAreChecked) {
  // Bytes that don't survive being treated as text: 0xFF never occurs in UTF-8, 0x00 would end a C
  // string, and 0xC3 0x28 is a broken two-byte sequence.
  Data binary(std::vector<std::uint8_t>{0xFF, 0x00, 0xC3, 0x28});
  AnyDictionary attributes = item("raw");
  attributes[kSecValueData] = AnyValue(binary);
  ASSERT_EQ(SecItemAdd(attributes, nullptr), errSecSuccess);
  AnyDictionary query = item("raw");
  query[kSecReturnData] = AnyValue(true);
  AnyValue result;
  ASSERT_EQ(SecItemCopyMatching(query, &result), errSecSuccess);
  EXPECT_EQ(result, AnyValue(binary));

  AnyDictionary noClass = item("raw");
  noClass.erase(kSecClass);
  // The class is required even where the other attributes would identify the item.
  EXPECT_EQ(SecItemCopyMatching(noClass, &result), errSecParam);
  // A value of the wrong type is an error of the caller, not a query that matches nothing, so the
  // status isn't errSecItemNotFound.
  EXPECT_EQ(SecItemDelete(item("raw", {{kSecAttrService, AnyValue(7)}})), errSecParam);
  EXPECT_EQ(SecItemAdd(item("no-data"), nullptr), errSecParam);
  // Secrets must be given as Data; a string isn't converted, even though the item to update
  // exists.
  EXPECT_EQ(SecItemUpdate(item("raw"), {{kSecValueData, AnyValue("not data")}}), errSecParam);
}

}  // namespace
}  // namespace security
