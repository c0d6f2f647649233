// The keychain on the Secret Service, through libsecret's synchronous calls.
// Items live in the default collection under one schema of ours; a locked
// collection is reported, never unlocked (that would need a prompt on a
// worker thread).

#include <libsecret/secret.h>

#include <cstring>

#include "Platform/Foundation/NSLog.h"
#include "Platform/Security/KeychainBackend.h"

namespace security {

namespace {

// Turns keychain searches, creations, updates and deletions into blocking libsecret calls.
// Searching and creating go through open first, which connects, finds the default collection and
// stops if it is missing or locked. Updating and removing skip that step and act on the item
// object that an earlier search left in the entry's handle, so a search has to come first. The
// backend class has no fields: its calls share the static schema, and state passes between them in
// the returned entries.
const SecretSchema* schema() {
  // Static, because callers receive its address. The entry with the null name ends the attribute
  // list; a new attribute goes before it and also into the list that search copies back. With
  // SECRET_SCHEMA_NONE libsecret matches the schema name too, so renaming the schema would hide
  // items already stored.
  static const SecretSchema itemSchema = {
      "org.orvane.kit.tove1.GenericPassword",
      SECRET_SCHEMA_NONE,
      {
          {kSecAttrService, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {kSecAttrAccount, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {kSecAttrAccessGroup, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {kSecAttrAccessible, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {kSecAttrSynchronizable, SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &itemSchema;
}

// Owns one GObject reference. The constructor adopts the reference it is given without adding one,
// and copying is deleted because two owners would release the same reference twice.
template <class T>
struct GObjectRef {
  T* object = nullptr;
  GObjectRef() = default;
  explicit GObjectRef(T* adopted) : object(adopted) {}
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  ~GObjectRef() {
    if (object) g_object_unref(object);
  }
};

// Frees the error on every return path; g_clear_error accepts a slot that was never filled.
struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() { g_clear_error(&error); }
};

// Any other failure: logged with the Secret Service's message.
OSStatus failure(const char* what, GError* error) {
  foundation::NSLog(std::string("Keychain: ") + what + ": " + (error ? error->message : "unknown error"));
  return errSecInternalComponent;
}

// The table borrows its strings: it has no free functions, so `attributes` must outlive it and
// stay unchanged meanwhile. The caller releases the table.
GHashTable* attributeTable(const KeychainAttributes& attributes) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  for (const auto& [name, value] : attributes) {
    g_hash_table_insert(table, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
  }
  return table;
}

// The bytes choose the content type: "ab" is labelled text/plain, while a secret with the byte
// 0xFF or an embedded nul fails the UTF-8 check and becomes application/octet-stream. The caller
// releases the returned value.
SecretValue* secretValue(const foundation::Data& secret) {
  const char* contentType = g_utf8_validate(reinterpret_cast<const char*>(secret.data()),
                                            static_cast<gssize>(secret.size()), nullptr)
                                ? "text/plain"
                                : "application/octet-stream";
  return secret_value_new(reinterpret_cast<const gchar*>(secret.data()), static_cast<gssize>(secret.size()),
                          contentType);
}

class SecretServiceBackend final : public KeychainBackend {
 public:
  OSStatus search(const KeychainAttributes& match, bool withSecrets, std::vector<KeychainItem>& found) override {
    found.clear();
    GObjectRef<SecretService> service;
    GObjectRef<SecretCollection> collection;
    if (OSStatus status = open(service, collection); status != errSecSuccess) return status;
    ErrorSlot error;
    GHashTable* table = attributeTable(match);
    // Without SECRET_SEARCH_ALL libsecret would return just the first match.
    auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (withSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
    GList* items = secret_collection_search_sync(collection.object, schema(), table, flags, nullptr, &error.error);
    g_hash_table_unref(table);
    // The error decides, not the list: a null list is also how no matches look, and that gives
    // success with `found` empty.
    if (error.error) return failure("search failed", error.error);
    OSStatus status = errSecSuccess;
    for (GList* link = items; link; link = link->next) {
      auto* item = static_cast<SecretItem*>(link->data);
      KeychainItem entry;
      entry.id = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
      // The entry takes a reference of its own, since freeing the list below drops the list's.
      // This keeps the item usable for a later update or remove.
      entry.handle = std::shared_ptr<void>(g_object_ref(item), g_object_unref);
      gchar* label = secret_item_get_label(item);
      entry.label = label ? label : "";
      g_free(label);
      GHashTable* attributes = secret_item_get_attributes(item);
      // Copies these five names alone, so attributes libsecret adds itself, such as xdg:schema,
      // stay out of the entry. A missing one is skipped.
      for (const auto& known : {kSecAttrService, kSecAttrAccount, kSecAttrAccessGroup, kSecAttrAccessible,
                                kSecAttrSynchronizable}) {
        if (auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, known))) {
          entry.attributes[known] = value;
        }
      }
      g_hash_table_unref(attributes);
      if (withSecrets) {
        SecretValue* value = secret_item_get_secret(item);
        if (!value) {
          // A secret that was not loaded does not end the loop. With three matches and one such
          // secret, `found` still gets three entries, one without its secret, and the call returns
          // this status.
          status = errSecInteractionNotAllowed;
        } else {
          gsize length = 0;
          const gchar* bytes = secret_value_get(value, &length);
          entry.secret = foundation::Data(reinterpret_cast<const std::uint8_t*>(bytes), length);
          secret_value_unref(value);
        }
      }
      found.push_back(std::move(entry));
    }
    g_list_free_full(items, g_object_unref);
    return status;
  }

  OSStatus create(const KeychainAttributes& attributes, const std::string& label,
                  const foundation::Data& secret) override {
    GObjectRef<SecretService> service;
    GObjectRef<SecretCollection> collection;
    if (OSStatus status = open(service, collection); status != errSecSuccess) return status;
    ErrorSlot error;
    GHashTable* table = attributeTable(attributes);
    SecretValue* value = secretValue(secret);
    // SECRET_ITEM_CREATE_NONE does not ask to replace an item with equal attributes, so a caller
    // that wants no duplicates has to search first.
    GObjectRef<SecretItem> item(secret_item_create_sync(collection.object, schema(), table, label.c_str(), value,
                                                        SECRET_ITEM_CREATE_NONE, nullptr, &error.error));
    secret_value_unref(value);
    g_hash_table_unref(table);
    return item.object ? errSecSuccess : failure("could not create item", error.error);
  }

  // Each value present is written by its own call, in the order secret, label, attributes. The
  // first failure ends the update, and parts written before it stay written.
  OSStatus update(const KeychainItem& found, const std::optional<foundation::Data>& secret,
                  const std::optional<std::string>& label,
                  const std::optional<KeychainAttributes>& attributes) override {
    SecretItem* item = itemOf(found);
    if (!item) return errSecItemNotFound;
    // One slot serves all three calls because each failure returns at once, so the next call
    // starts with a null error as GLib requires.
    ErrorSlot error;
    if (secret) {
      SecretValue* value = secretValue(*secret);
      bool written = secret_item_set_secret_sync(item, value, nullptr, &error.error);
      secret_value_unref(value);
      if (!written) return failure("could not write secret", error.error);
    }
    if (label && !secret_item_set_label_sync(item, label->c_str(), nullptr, &error.error)) {
      return failure("could not write label", error.error);
    }
    // This replaces the item's whole attribute set, so the caller passes the complete set and not
    // just the changed ones.
    if (attributes) {
      GHashTable* table = attributeTable(*attributes);
      bool written = secret_item_set_attributes_sync(item, schema(), table, nullptr, &error.error);
      g_hash_table_unref(table);
      if (!written) return failure("could not write attributes", error.error);
    }
    return errSecSuccess;
  }

  OSStatus remove(const KeychainItem& found) override {
    SecretItem* item = itemOf(found);
    if (!item) return errSecItemNotFound;
    ErrorSlot error;
    if (!secret_item_delete_sync(item, nullptr, &error.error)) return failure("could not delete item", error.error);
    return errSecSuccess;
  }

 private:
  // Any connection failure becomes errSecNotAvailable and is not logged, unlike the errors that go
  // through failure().
  static OSStatus openService(GObjectRef<SecretService>& service) {
    ErrorSlot error;
    service.object = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error.error);
    return service.object ? errSecSuccess : errSecNotAvailable;
  }

  static OSStatus open(GObjectRef<SecretService>& service, GObjectRef<SecretCollection>& collection) {
    if (OSStatus status = openService(service); status != errSecSuccess) return status;
    ErrorSlot error;
    collection.object =
        secret_collection_for_alias_sync(service.object, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                         &error.error);
    // A null collection without an error means that the default alias points to nothing, hence the
    // two separate tests.
    if (error.error) return failure("no default collection", error.error);
    if (!collection.object) {
      foundation::NSLog("Keychain: the Secret Service has no default collection");
      return errSecNotAvailable;
    }
    if (secret_collection_get_locked(collection.object)) return errSecInteractionNotAllowed;
    return errSecSuccess;
  }

  // The item object a search of this backend found.
  static SecretItem* itemOf(const KeychainItem& found) {
    // The handle is an untyped pointer, so its GObject type is checked before the cast. The result
    // is borrowed and lives as long as `found` holds its handle.
    if (!found.handle || !SECRET_IS_ITEM(found.handle.get())) return nullptr;
    return static_cast<SecretItem*>(found.handle.get());
  }
};

}  // namespace

std::shared_ptr<KeychainBackend> secretServiceBackend() {
  // The shared_ptr is allocated and never destroyed, so code that still runs during exit can use
  // the backend.
  static const auto& backend =
      *new std::shared_ptr<KeychainBackend>(std::make_shared<SecretServiceBackend>());  // lives for the process
  return backend;
}

}  // namespace security
