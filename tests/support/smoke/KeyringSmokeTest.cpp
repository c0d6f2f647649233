// Proves the keyring wrapper: a secret stored on the private session bus is
// found again.

#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace {
// Made on the first call and kept for the life of the process, so the store and the lookup match
// on the same schema name and attribute.
const SecretSchema* smokeSchema() {
  static const SecretSchema* schema = secret_schema_new("org.orvane.wendaro.test.Smoke", SECRET_SCHEMA_NONE, "account",
                                                       SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}
}  // namespace

TEST(KeyringSmoke, StoresAndFindsSecretOnPrivateBus) {
  ASSERT_NE(std::getenv("WENDARO_TEST_PRIVATE_BUS"), nullptr) << "the keyring fixture gave no bus";
  GError* error = nullptr;
  ASSERT_TRUE(secret_password_store_sync(smokeSchema(), SECRET_COLLECTION_DEFAULT, "smoke", "s3cret", nullptr, &error,
                                         "account", "smoke-account", nullptr))
      << (error ? error->message : "");
  gchar* found = secret_password_lookup_sync(smokeSchema(), nullptr, &error, "account", "smoke-account", nullptr);
  // A lookup that matches nothing returns null without setting an error, so the message may be
  // empty.
  ASSERT_NE(found, nullptr) << (error ? error->message : "");
  EXPECT_STREQ(found, "s3cret");
  // Clears the secret from memory before freeing it, which g_free would not do.
  secret_password_free(found);
}
