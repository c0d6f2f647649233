// The item calls on the Secret Service of the keyring fixture's private bus.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "Platform/Security/KeychainBackend.h"
#include "Platform/Security/SecItem.h"
#include "tests/support/PrivateKeyringGuard.h"

namespace security {
namespace {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::Data;

// The rules of SecItemRules.cpp run here on the Secret Service, the
// backend when no test installs another.
const auto* privateKeyring = ::testing::AddGlobalTestEnvironment(new wendaro::testing::PrivateKeyringGuard);

// Adds through SecItemAdd but reads back without the SecItem calls, so a wrong attribute name or
// encoding shows up even where both directions would agree on it.
TEST(SecItemKeyring, ItemsCarryOurSchemaAndAttributes) {
  // Unlike a generated name, this fixed one needs the delete at the end: an item left behind would
  // turn the next add on the same keyring into a duplicate.
  std::string service = "org.orvane.test.schema";
  AnyDictionary attributes{{kSecClass, AnyValue(kSecClassGenericPassword)},
                           {kSecAttrService, AnyValue(service)},
                           {kSecAttrAccount, AnyValue("alice")},
                           {kSecAttrAccessGroup, AnyValue("TEAM.g")},
                           {kSecAttrSynchronizable, kCFBooleanTrue},
                           {kSecAttrLabel, AnyValue("Alice (Test)")},
                           {kSecValueData, AnyValue(Data::fromText("s3cret"))}};
  ASSERT_EQ(SecItemAdd(attributes, nullptr), errSecSuccess);

  // Seen from libsecret alone: the label, the schema and the attributes.
  GError* error = nullptr;
  // The table is made without destroy functions, so it only borrows the key and the text of
  // service; both must outlive the search, and the unref frees just the table.
  GHashTable* match = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(match, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
  SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  ASSERT_NE(secretService, nullptr) << (error ? error->message : "");
  // The null schema lets items of any schema match, which leaves the xdg:schema check below
  // something to prove. SECRET_SEARCH_ALL is what gives the count of one its meaning, since
  // without it the search stops at one item. SECRET_SEARCH_LOAD_SECRETS fills in the secret that
  // is read further down.
  GList* items = secret_service_search_sync(secretService, nullptr, match,
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                            nullptr, &error);
  g_hash_table_unref(match);
  ASSERT_EQ(g_list_length(items), 1u) << (error ? error->message : "");
  auto* item = static_cast<SecretItem*>(items->data);
  gchar* label = secret_item_get_label(item);
  EXPECT_STREQ(label, "Alice (Test)");
  g_free(label);
  GHashTable* stored = secret_item_get_attributes(item);
  auto attribute = [&](const char* name) {
    const auto* value = static_cast<const char*>(g_hash_table_lookup(stored, name));
    return std::string(value ? value : "<none>");
  };
  EXPECT_EQ(attribute("xdg:schema"), "org.orvane.kit.tove1.GenericPassword");
  EXPECT_EQ(attribute("account"), "alice");
  EXPECT_EQ(attribute("accessGroup"), "TEAM.g");
  EXPECT_EQ(attribute("synchronizable"), "true");
  // The add named no accessibility, so this is the default being written out with the item.
  EXPECT_EQ(attribute("accessible"), kSecAttrAccessibleWhenUnlocked);
  g_hash_table_unref(stored);
  SecretValue* secret = secret_item_get_secret(item);
  ASSERT_NE(secret, nullptr);
  EXPECT_STREQ(secret_value_get_text(secret), "s3cret");
  secret_value_unref(secret);
  // The list holds the references to its items, so item must not be used after this.
  g_list_free_full(items, g_object_unref);
  g_object_unref(secretService);

  // What remains is the class, service, account, group and synchronizable. The last one has to
  // stay, as a query without it passes over synchronizable items.
  AnyDictionary query = attributes;
  query.erase(kSecValueData);
  query.erase(kSecAttrLabel);
  EXPECT_EQ(SecItemDelete(query), errSecSuccess);
}

}  // namespace
}  // namespace security
