/*
 * Turns dictionary queries into attribute maps for a replaceable backend and turns the items it
 * finds back into dictionary values. Each of the four item calls takes the call mutex first and
 * holds it to its end, across its backend searches and writes. Copy, update and delete find their
 * items through one matching step, while add and update share one duplicate test that runs before
 * they write. Statuses from the backend are passed on unchanged, and the first one that is not
 * success ends the call.
 */
#include "Platform/Security/SecItem.h"

#include <mutex>

#include "Platform/Security/KeychainBackend.h"

namespace security {

using foundation::AnyArray;
using foundation::AnyDictionary;
using foundation::AnyValue;

namespace {

// Only the presence of the attribute is tested below, so false is expressed by leaving it out,
// never by storing another value.
constexpr const char* syncValue = "true";

// One call at a time in this process, so an add's duplicate test and its
// creation cannot be split by another call.
std::mutex& callMutex() {
  // Not recursive: an item call that called another one while holding this would deadlock.
  static std::mutex mutex;
  return mutex;
}

// Guards the slot only, not the use of the backend. Item calls take it while holding the call
// mutex, so code that holds it must not start an item call.
std::mutex backendMutex;
std::shared_ptr<KeychainBackend>& backendSlot() {
  static auto& backend = *new std::shared_ptr<KeychainBackend>();  // lives for the process
  return backend;
}

// A missing key and a stored nil look the same to callers. The reference may point into the
// dictionary, so it is good only while that lives unchanged.
const AnyValue& entry(const AnyDictionary& dictionary, const char* key) {
  static const AnyValue& nil = *new AnyValue();  // lives for the process
  auto it = dictionary.find(key);
  return it == dictionary.end() ? nil : it->second;
}

bool isTrue(const AnyValue& value) {
  if (auto flag = value.asBool()) return *flag;
  // A number counts as true unless it is zero; a value that yields neither a flag nor a number
  // counts as false.
  if (auto number = value.numberAsInt64()) return *number != 0;
  return false;
}

bool isGenericPassword(const AnyDictionary& dictionary) {
  const auto* itemClass = entry(dictionary, kSecClass).asString();
  return itemClass && *itemClass == kSecClassGenericPassword;
}

// The named text attributes of a query or attribute set; false when one of
// them is not a text.
bool textAttributes(const AnyDictionary& dictionary, std::initializer_list<const char*> names,
                    KeychainAttributes& attributes) {
  for (const char* name : names) {
    const AnyValue& value = entry(dictionary, name);
    // Skipping nil keeps what the map already holds, which is how the defaults set by SecItemAdd
    // survive.
    if (value.isNil()) continue;
    const auto* text = value.asString();
    // Names handled before this one stay in the map, so callers drop it on false.
    if (!text) return false;
    attributes[name] = *text;
  }
  return true;
}

bool isSynchronizable(const KeychainItem& item) { return item.attributes.count(kSecAttrSynchronizable) > 0; }

// Items that match a query, by the platform's rules.
OSStatus matchingItems(KeychainBackend& backend, const AnyDictionary& query, bool withSecrets,
                       std::vector<KeychainItem>& items) {
  if (!isGenericPassword(query)) return errSecParam;
  KeychainAttributes match;
  if (!textAttributes(query, {kSecAttrService, kSecAttrAccount, kSecAttrAccessGroup}, match)) return errSecParam;
  bool synchronizable = isTrue(entry(query, kSecAttrSynchronizable));
  // With synchronizable true the search itself narrows the result; otherwise the items that have
  // the attribute are filtered out afterwards.
  if (synchronizable) match[kSecAttrSynchronizable] = syncValue;
  OSStatus status = backend.search(match, withSecrets, items);
  if (status != errSecSuccess) return status;
  // The Secret Service cannot search for a missing attribute.
  if (!synchronizable) std::erase_if(items, isSynchronizable);
  // Success therefore means at least one item, which SecItemCopyMatching relies on when it takes
  // the first.
  return items.empty() ? errSecItemNotFound : errSecSuccess;
}

AnyDictionary resultAttributes(const KeychainItem& item) {
  AnyDictionary result{{kSecClass, AnyValue(kSecClassGenericPassword)}, {kSecAttrLabel, AnyValue(item.label)}};
  for (const auto& [name, value] : item.attributes) {
    // The backend holds a text here; callers get a boolean value.
    result[name] = name == kSecAttrSynchronizable ? kCFBooleanTrue : AnyValue(value);
  }
  return result;
}

// Whether another item has the same service, account, access group and
// synchronizable.
OSStatus findDuplicate(KeychainBackend& backend, const KeychainAttributes& attributes, const std::string& exceptID,
                       bool& duplicate) {
  // A search cannot ask for an attribute to be absent, so it may find too much. For a new item
  // without an access group, an item with the same service and account in group "g" is also found;
  // the presence counts below, 1 against 0, rule it out.
  KeychainAttributes match;
  for (const char* name : {kSecAttrService, kSecAttrAccount, kSecAttrAccessGroup, kSecAttrSynchronizable}) {
    if (auto it = attributes.find(name); it != attributes.end()) match.insert(*it);
  }
  std::vector<KeychainItem> items;
  OSStatus status = backend.search(match, false, items);
  if (status != errSecSuccess) return status;
  duplicate = false;
  for (const auto& item : items) {
    // An item being updated must not count as its own duplicate.
    if (item.id == exceptID) continue;
    bool same = true;
    for (const char* name : {kSecAttrAccessGroup, kSecAttrSynchronizable}) {
      same = same && item.attributes.count(name) == attributes.count(name);
    }
    duplicate = duplicate || same;
  }
  return errSecSuccess;
}

}  // namespace

std::shared_ptr<KeychainBackend> keychainBackend() {
  std::lock_guard lock(backendMutex);
  auto& backend = backendSlot();
  // Made on first use, and again on the next call after the slot was set to null.
  if (!backend) backend = secretServiceBackend();
  return backend;
}

void setKeychainBackend(std::shared_ptr<KeychainBackend> backend) {
  std::lock_guard lock(backendMutex);
  backendSlot() = std::move(backend);
}

OSStatus SecItemCopyMatching(const AnyDictionary& query, AnyValue* result) {
  std::lock_guard lock(callMutex());
  // Cleared before any check, so a failed call leaves nil and no stale value.
  if (result) *result = AnyValue();
  bool returnData = isTrue(entry(query, kSecReturnData));
  bool returnAttributes = isTrue(entry(query, kSecReturnAttributes));
  const auto* limit = entry(query, kSecMatchLimit).asString();
  // Any limit other than all, or none, means one.
  bool all = limit && *limit == kSecMatchLimitAll;
  std::vector<KeychainItem> items;
  OSStatus status = matchingItems(*keychainBackend(), query, returnData, items);
  if (status != errSecSuccess) return status;
  // Only ever shrinks the list, keeping the item the backend listed first.
  if (!all) items.resize(1);
  if (!result || (!returnData && !returnAttributes)) return errSecSuccess;
  AnyArray values;
  for (const auto& item : items) {
    if (!returnAttributes) {
      // A secret the backend did not deliver becomes empty data here, whereas in a dictionary its
      // key is left out.
      values.emplace_back(item.secret.value_or(foundation::Data()));
      continue;
    }
    AnyDictionary attributes = resultAttributes(item);
    if (returnData && item.secret) attributes[kSecValueData] = AnyValue(*item.secret);
    values.emplace_back(std::move(attributes));
  }
  *result = all ? AnyValue(std::move(values)) : values.front();
  return errSecSuccess;
}

OSStatus SecItemAdd(const AnyDictionary& attributes, AnyValue* result) {
  std::lock_guard lock(callMutex());
  if (result) *result = AnyValue();
  if (!isGenericPassword(attributes)) return errSecParam;
  const auto* secret = entry(attributes, kSecValueData).asData();
  const AnyValue& labelValue = entry(attributes, kSecAttrLabel);
  if (!secret || (!labelValue.isNil() && !labelValue.asString())) return errSecParam;
  // Defaults come first and given texts overwrite them, so each added item has a service and an
  // account, if only empty ones.
  KeychainAttributes item{{kSecAttrService, ""}, {kSecAttrAccount, ""}, {kSecAttrAccessible, kSecAttrAccessibleWhenUnlocked}};
  if (!textAttributes(attributes, {kSecAttrService, kSecAttrAccount, kSecAttrAccessGroup, kSecAttrAccessible}, item)) {
    return errSecParam;
  }
  if (isTrue(entry(attributes, kSecAttrSynchronizable))) item[kSecAttrSynchronizable] = syncValue;
  auto backend = keychainBackend();
  bool duplicate = false;
  // Accessibility takes no part in the test: the same item with another accessible value is still
  // a duplicate.
  OSStatus status = findDuplicate(*backend, item, "", duplicate);
  if (status != errSecSuccess) return status;
  if (duplicate) return errSecDuplicateItem;
  std::string label = labelValue.asString() ? *labelValue.asString() : item[kSecAttrService];
  return backend->create(item, label, *secret);
}

OSStatus SecItemUpdate(const AnyDictionary& query, const AnyDictionary& attributesToUpdate) {
  std::lock_guard lock(callMutex());
  // The new values are checked before the backend is touched, so a wrongly typed one changes
  // nothing.
  std::optional<foundation::Data> secret;
  std::optional<std::string> label;
  KeychainAttributes changed;
  if (const AnyValue& value = entry(attributesToUpdate, kSecValueData); !value.isNil()) {
    if (!value.asData()) return errSecParam;
    secret = *value.asData();
  }
  if (const AnyValue& value = entry(attributesToUpdate, kSecAttrLabel); !value.isNil()) {
    if (!value.asString()) return errSecParam;
    label = *value.asString();
  }
  if (!textAttributes(attributesToUpdate, {kSecAttrService, kSecAttrAccount, kSecAttrAccessGroup, kSecAttrAccessible},
                      changed)) {
    return errSecParam;
  }
  const AnyValue& synchronizable = entry(attributesToUpdate, kSecAttrSynchronizable);
  auto backend = keychainBackend();
  std::vector<KeychainItem> items;
  OSStatus status = matchingItems(*backend, query, false, items);
  if (status != errSecSuccess) return status;
  for (const auto& item : items) {
    std::optional<KeychainAttributes> attributes;
    if (!changed.empty() || !synchronizable.isNil()) {
      // The backend replaces the whole attribute set, so the changes go onto a full copy;
      // otherwise unnamed attributes would be lost.
      attributes = item.attributes;
      for (const auto& [name, value] : changed) (*attributes)[name] = value;
      if (!synchronizable.isNil()) {
        if (isTrue(synchronizable)) {
          (*attributes)[kSecAttrSynchronizable] = syncValue;
        } else {
          attributes->erase(kSecAttrSynchronizable);
        }
      }
      bool duplicate = false;
      // Runs per item, after earlier ones were written. If accounts "a" and "b" of one service are
      // both set to "c", the first is changed, the second then meets it and the call ends with
      // errSecDuplicateItem, leaving the first as "c".
      status = findDuplicate(*backend, *attributes, item.id, duplicate);
      if (status != errSecSuccess) return status;
      if (duplicate) return errSecDuplicateItem;
      // Attributes that end up equal are not written again; the secret and label still are.
      if (*attributes == item.attributes) attributes.reset();
    }
    status = backend->update(item, secret, label, attributes);
    if (status != errSecSuccess) return status;
  }
  return errSecSuccess;
}

OSStatus SecItemDelete(const AnyDictionary& query) {
  std::lock_guard lock(callMutex());
  auto backend = keychainBackend();
  std::vector<KeychainItem> items;
  // No match gives errSecItemNotFound, not success.
  OSStatus status = matchingItems(*backend, query, false, items);
  if (status != errSecSuccess) return status;
  for (const auto& item : items) {
    status = backend->remove(item);
    // Items removed before the failure stay removed.
    if (status != errSecSuccess) return status;
  }
  return errSecSuccess;
}

}  // namespace security
