/*
 * Stores, reads, lists and deletes account passwords through the SecItem calls, turning their
 * status codes into KeychainError. The query builders stack: class, service and access group
 * first, then the account, then what to return. Storing looks the item up first, then adds or
 * updates it, carrying over parts of what it found. The asynchronous forms wrap the synchronous
 * ones through submit(), which runs them on Q; a synchronous call runs on the caller's thread and
 * is not ordered against that queue.
 */
#include "ToveCore/Accounts/ToveKeychain.h"

#include <glib.h>

#include "Basalt/Foundation/LooseComparison.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NSError.h"

namespace tove {

using foundation::AnyDictionary;
using foundation::AnyValue;
using namespace security;

namespace {

// The length is passed, so the view needs no terminator; g_utf8_validate then also refuses a NUL
// byte inside the text, which makes such a password invalid.
bool isUTF8(std::string_view text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// The error object of the log lines of failed calls.
foundation::NSError osStatusError(OSStatus status) {
  return foundation::NSError({.domain = "NSOSStatusErrorDomain",
                              .code = status,
                              .localizedDescription = "OSStatus error " + std::to_string(status)});
}

// A missing key yields a shared nil value, so callers can chain asString() or asData() without
// checking first. Otherwise the reference points into the dictionary, which must outlive it.
const AnyValue& entry(const AnyDictionary& dictionary, const char* key) {
  static const AnyValue& nil = *new AnyValue();  // lives for the process
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nil : it->second;
}

}  // namespace

// ---- Errors and accessibility

ToveKeychain::KeychainError ToveKeychain::KeychainError::other(OSStatus status) {
  KeychainError error(Case::other);
  error.status_ = status;
  return error;
}

ToveKeychain::KeychainError ToveKeychain::KeychainError::other(foundation::Error underlying) {
  KeychainError error(Case::other);
  error.error_ = std::move(underlying);
  return error;
}

std::string ToveKeychain::KeychainError::description() const {
  switch (kind_) {
    case Case::other:
      if (status_) return "other(status: " + std::to_string(*status_) + ")";
      return "other(error: " + (error_ ? error_->description() : std::string("nil")) + ")";
    case Case::notFound: return "notFound";
    case Case::unexpectedResult: return "unexpectedResult";
    case Case::unexpectedResultData: return "unexpectedResultData";
    case Case::invalidPasswordString: return "invalidPasswordString";
    case Case::failedToDeleteForUpdate: return "failedToDeleteForUpdate";
    case Case::notImplemented: return "notImplemented";
  }
  return "unknown";
}

std::string ToveKeychain::Accessibility::attributeValue() const {
  switch (kind) {
    case Case::always:
      return thisDeviceOnly ? kSecAttrAccessibleAlwaysThisDeviceOnly : kSecAttrAccessibleAlways;
    case Case::whenUnlocked:
      return thisDeviceOnly ? kSecAttrAccessibleWhenUnlockedThisDeviceOnly : kSecAttrAccessibleWhenUnlocked;
    case Case::afterFirstUnlock:
      return thisDeviceOnly ? kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly : kSecAttrAccessibleAfterFirstUnlock;
    case Case::whenPasscodeSetThisDeviceOnly:
      return kSecAttrAccessibleWhenPasscodeSetThisDeviceOnly;
  }
  return kSecAttrAccessibleAlways;
}

// ---- Construction and queries

std::shared_ptr<ToveKeychain> ToveKeychain::make(std::optional<std::string> group, Queue cbQ) {
  return std::make_shared<ToveKeychain>(std::move(group), std::move(cbQ));
}

// Create instances with make(): submit() calls shared_from_this(), which throws std::bad_weak_ptr
// when no shared_ptr owns the object.
ToveKeychain::ToveKeychain(std::optional<std::string> group, Queue cbQ)
    : Q(dispatch::DispatchQueue::withLabel("org.orvane.kit.tove1.keychain",
                                           {.qos = dispatch::QoSClass::unspecified})),
      log(basalt::ModuleLogger::named("KC")),
      group(std::move(group)),
      cbQ(std::move(cbQ)) {}

// Needs a group; both callers test for one first. Nothing is put between prefix and group, so a
// separator has to come with one of them.
std::string ToveKeychain::accessGroup() const { return foundation::Bundle::mainTeamIdentifierPrefix() + *group; }

AnyDictionary ToveKeychain::makeQuery(const std::string& service) const {
  AnyDictionary query{{kSecClass, AnyValue(kSecClassGenericPassword)}, {kSecAttrService, AnyValue(service)}};
  if (group) query[kSecAttrAccessGroup] = AnyValue(accessGroup());
  return query;
}

AnyDictionary ToveKeychain::makeAccountQuery(const std::string& account, const std::string& service) const {
  AnyDictionary query = makeQuery(service);
  query[kSecAttrAccount] = AnyValue(account);
  return query;
}

AnyDictionary ToveKeychain::fetchItem(const std::string& account, const std::string& service,
                                      std::optional<bool> synchronizable) const {
  AnyDictionary query = makeAccountQuery(account, service);
  // copyItem() depends on this combination: attributes and data together with a limit of one make
  // the platform answer with a single dictionary, not bare data or an array.
  query[kSecReturnData] = AnyValue(true);
  query[kSecReturnAttributes] = AnyValue(true);
  query[kSecMatchLimit] = AnyValue(kSecMatchLimitOne);
  // False and unset build the same query, without the key; the platform then matches only items
  // that are not synchronized.
  if (synchronizable == true) query[kSecAttrSynchronizable] = kCFBooleanTrue;
  return query;
}

AnyDictionary ToveKeychain::fetchAllItems(const std::string& service) const {
  AnyDictionary query = makeQuery(service);
  query[kSecReturnAttributes] = AnyValue(true);
  query[kSecMatchLimit] = AnyValue(kSecMatchLimitAll);
  return query;
}

// ---- Synchronous forms

AnyDictionary ToveKeychain::copyItem(const AnyDictionary& query) const {
  AnyValue result;
  OSStatus status = SecItemCopyMatching(query, &result);
  if (status == errSecItemNotFound) throw KeychainError::notFound();
  if (status != errSecSuccess) throw KeychainError::other(status);
  const auto* item = result.asDictionary();
  if (!item) throw KeychainError::unexpectedResult();
  return *item;
}

std::vector<std::string> ToveKeychain::listAccounts(const std::string& service) const {
  AnyValue result;
  OSStatus status = SecItemCopyMatching(fetchAllItems(service), &result);
  // No match is an ordinary answer here, unlike in copyItem(): a service without accounts gives an
  // empty list.
  if (status == errSecItemNotFound) return {};
  if (status != errSecSuccess) throw KeychainError::other(status);
  const auto* items = result.asArray();
  if (!items) throw KeychainError::unexpectedResult();
  std::vector<std::string> accounts;
  for (const auto& item : *items) {
    const auto* attributes = item.asDictionary();
    if (!attributes) throw KeychainError::unexpectedResult();
    // An item without an account string is skipped, while one that is no dictionary ends the whole
    // listing. Three items, one lacking the name, give two accounts.
    if (const auto* account = entry(*attributes, kSecAttrAccount).asString()) accounts.push_back(*account);
  }
  return accounts;
}

std::string ToveKeychain::getPassword(const std::string& account, const std::string& service,
                                      std::optional<bool> synchronizable) const {
  AnyDictionary item = copyItem(fetchItem(account, service, synchronizable));
  const auto* data = entry(item, kSecValueData).asData();
  if (!data) {
    log->error("unexpected result for account:", account, "service:", service);
    throw KeychainError::unexpectedResultData();
  }
  if (!isUTF8(data->textView())) {
    log->error("cannot decode pwd data of account:", account, "service:", service);
    throw KeychainError::invalidPasswordString();
  }
  return std::string(data->textView());
}

void ToveKeychain::setPassword(const PasswordItem& item) const {
  // Checked before the keychain is touched, so a refused password leaves the old item alone;
  // getPassword() could not return such text anyway.
  if (!isUTF8(item.password)) throw KeychainError::invalidPasswordString();
  AnyDictionary query = makeAccountQuery(item.account, item.service);
  AnyDictionary attributes{{kSecValueData, AnyValue(foundation::Data::fromText(item.password))}};

  std::optional<AnyDictionary> existing;
  try {
    existing = copyItem(fetchItem(item.account, item.service, item.synchronizable));
  } catch (const KeychainError&) {
    // Whatever kept the lookup from answering, there is nothing to replace.
  }

  if (!existing) {
    attributes[kSecAttrLabel] = AnyValue(item.label.value_or(item.service));
    if (item.synchronizable == true) attributes[kSecAttrSynchronizable] = kCFBooleanTrue;
  } else {
    log->trace("deleted password of account on macOS, recreating:", item.account, "service:", item.service);
    // The stored label wins over the caller's: an item labelled "Home" keeps that label when
    // item.label says "Work".
    const auto* oldLabel = entry(*existing, kSecAttrLabel).asString();
    attributes[kSecAttrLabel] = AnyValue(oldLabel ? *oldLabel : item.label.value_or(item.service));
    const AnyValue& oldSynchronizable = entry(*existing, kSecAttrSynchronizable);
    // An item that is already synchronized passes on that flag and its group; otherwise the
    // caller's request decides, and only true sets the key.
    if (basalt::UObject::boolValue(oldSynchronizable)) {
      attributes[kSecAttrSynchronizable] = oldSynchronizable;
      if (const AnyValue& oldGroup = entry(*existing, kSecAttrAccessGroup); !oldGroup.isNil()) {
        attributes[kSecAttrAccessGroup] = oldGroup;
      }
    } else if (item.synchronizable == true) {
      attributes[kSecAttrSynchronizable] = kCFBooleanTrue;
    }
  }
  if (group && !attributes.count(kSecAttrAccessGroup)) attributes[kSecAttrAccessGroup] = AnyValue(accessGroup());
  // Has to overwrite: the query already holds the instance's group, and a group carried over from
  // the old item must take its place.
  for (auto& [key, value] : attributes) query.insert_or_assign(key, value);
  // Not carried over from the old item: one stored as whenUnlocked and saved again without
  // accessibility becomes always.
  query[kSecAttrAccessible] =
      AnyValue(item.accessibility ? item.accessibility->attributeValue() : std::string(kSecAttrAccessibleAlways));

  if (!existing) {
    OSStatus status = SecItemAdd(query, nullptr);
    if (status != errSecSuccess) failedToStore(item, status);
    return;
  }
  // Replaced in place: deleting first would lose the old password whenever
  // the new one cannot be written.
  AnyDictionary itemQuery = makeAccountQuery(item.account, item.service);
  // The update must hit the item the lookup found, so the group comes from that item; if it
  // reported none, the search names none.
  itemQuery.erase(kSecAttrAccessGroup);
  if (const AnyValue& oldGroup = entry(*existing, kSecAttrAccessGroup); !oldGroup.isNil()) {
    itemQuery[kSecAttrAccessGroup] = oldGroup;
  }
  // The platform passes over synchronized items unless the query asks for them, and the update
  // would end in errSecItemNotFound.
  if (basalt::UObject::boolValue(entry(*existing, kSecAttrSynchronizable))) {
    itemQuery[kSecAttrSynchronizable] = kCFBooleanTrue;
  }
  AnyDictionary changes;
  // The query also holds class, account and service, which select the item and are no changes to
  // it. Keys it lacks are left out, so their stored values stay.
  for (const char* key : {kSecValueData, kSecAttrLabel, kSecAttrAccessible, kSecAttrSynchronizable, kSecAttrAccessGroup}) {
    if (auto it = query.find(key); it != query.end()) changes.insert(*it);
  }
  OSStatus status = SecItemUpdate(itemQuery, changes);
  if (status != errSecSuccess) failedToStore(item, status);
}

// Shared by adding and updating. The status decides only which hint is logged; each branch ends in
// the same throw, so nothing after a call runs.
void ToveKeychain::failedToStore(const PasswordItem& item, OSStatus status) const {
  log->error("could not add password of account:", item.account, "service:", item.service, "error:",
             osStatusError(status));
  if (status == errSecMissingEntitlement) {
    log->error("  missing entitlement");
  } else if (status == errSecDuplicateItem) {
    log->error("  duplicate item");
  } else {
    log->error("  other KC error status:", status);
  }
  throw KeychainError::other(status);
}

void ToveKeychain::deletePassword(const std::string& account, const std::string& service,
                                  std::optional<bool> synchronizable) const {
  AnyDictionary query = makeAccountQuery(account, service);
  if (synchronizable == true) query[kSecAttrSynchronizable] = kCFBooleanTrue;
  OSStatus status = SecItemDelete(query);
  // Anything but success throws, so deleting an item that does not exist fails with other(status),
  // not notFound.
  if (status == errSecSuccess) return;
  log->error("could not delete password of account:", account, "service:", service, "error:", osStatusError(status));
  throw KeychainError::other(status);
}

// ---- Asynchronous forms

void ToveKeychain::submit(const Queue& queue, std::function<void()> work,
                          std::function<void(const std::optional<KeychainError>&)> deliver) {
  Queue callbackQueue = queue ? queue : cbQ;
  // The asynchronous forms capture a bare this in their work; self keeps the object alive until
  // the block has run, even if the caller drops its last reference.
  Q->async([self = shared_from_this(), work = std::move(work), deliver = std::move(deliver), callbackQueue] {
    std::optional<KeychainError> error;
    try {
      work();
    } catch (const KeychainError& thrown) {
      error = thrown;
    } catch (...) {
      error = KeychainError::other(foundation::Error::current());
    }
    // Outside the try, so an exception thrown by a callback on Q is not taken for a keychain error
    // and does not cause a second delivery.
    if (callbackQueue) {
      callbackQueue->async([deliver, error] { deliver(error); });
    } else {
      deliver(error);
    }
  });
}

void ToveKeychain::listAccounts(std::string service, Queue queue, AccountsCallback callback) {
  // Work and delivery are separate closures that share the result through this pointer. Work
  // writes it before delivery starts, so no lock is needed.
  auto result = std::make_shared<std::optional<std::vector<std::string>>>();
  submit(
      queue, [this, service = std::move(service), result] { *result = listAccounts(service); },
      [callback = std::move(callback), result](const std::optional<KeychainError>& error) {
        if (callback) callback(error, error ? std::nullopt : *result);
      });
}

void ToveKeychain::getPassword(std::string account, std::string service, std::optional<bool> synchronizable,
                               Queue queue, PasswordCallback callback) {
  auto result = std::make_shared<std::optional<std::string>>();
  submit(
      queue,
      [this, account = std::move(account), service = std::move(service), synchronizable, result] {
        *result = getPassword(account, service, synchronizable);
      },
      [callback = std::move(callback), result](const std::optional<KeychainError>& error) {
        if (callback) callback(error, error ? std::nullopt : *result);
      });
}

void ToveKeychain::setPassword(PasswordItem item, Queue queue, ErrorCallback callback) {
  // The inner call has one argument and so picks the synchronous overload; with a queue and
  // callback it would submit itself again without end.
  submit(
      queue, [this, item = std::move(item)] { setPassword(item); },
      [callback = std::move(callback)](const std::optional<KeychainError>& error) {
        if (callback) callback(error);
      });
}

void ToveKeychain::deletePassword(std::string account, std::string service, std::optional<bool> synchronizable,
                                  Queue queue, ErrorCallback callback) {
  submit(
      queue,
      [this, account = std::move(account), service = std::move(service), synchronizable] {
        deletePassword(account, service, synchronizable);
      },
      [callback = std::move(callback)](const std::optional<KeychainError>& error) {
        // An empty callback is allowed: the deletion still runs, and a failed one then shows only
        // in the log.
        if (callback) callback(error);
      });
}

}  // namespace tove
