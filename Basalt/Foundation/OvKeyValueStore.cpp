/*
 * Reads and writes go straight to a platform key-value store, and external changes to the cloud
 * store come back as listener events. `make` observes the store's notification, `kvsDidChange`
 * decodes its user info into a reason and a key set, and `listeners` emits them to the callbacks
 * wrapped by `onChange` and `onChangeOfKeys`. An `OvKeyValueStore` must be owned by a shared
 * pointer, because emitting calls `shared_from_this`.
 */
#include "Basalt/Foundation/OvKeyValueStore.h"

#include <cstdlib>

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/UserDefaults.h"

namespace basalt {

namespace {

// Shares ownership of the store, which must not be null since every call dereferences it.
// `removeObject` replaces the inherited default, so the store's own removal runs instead of a
// write of nil.
template <class Store>
class ForwardingStore final : public OvKeyValueStoreType {
 public:
  explicit ForwardingStore(std::shared_ptr<Store> store) : store_(std::move(store)) {}
  std::optional<std::string> string(const std::string& key) override { return store_->string(key); }
  std::optional<foundation::AnyArray> array(const std::string& key) override { return store_->array(key); }
  std::optional<foundation::AnyDictionary> dictionary(const std::string& key) override {
    return store_->dictionary(key);
  }
  void set(const foundation::AnyValue& value, const std::string& key) override { store_->set(value, key); }
  void removeObject(const std::string& key) override { store_->removeObject(key); }

 private:
  std::shared_ptr<Store> store_;
};

// An integer as such, any number by its integer value, anything else by its
// text read as a decimal integer (0 when that fails).
long long reasonNumber(const foundation::AnyValue& value) {
  if (auto number = value.signedInteger()) return *number;
  if (auto number = value.unsignedInteger()) return static_cast<long long>(*number);
  if (auto number = value.asDouble()) return static_cast<long long>(*number);
  if (auto number = value.asFloat()) return static_cast<long long>(*number);
  if (auto flag = value.asBool()) return *flag ? 1 : 0;
  if (value.isNil()) return 0;
  std::string text = value.description();
  char* end = nullptr;
  // `strtoll` sets `errno` on overflow but does not clear it on success, so a stale value would
  // reject good text. The whole text must be a number: "3" gives 3, "3x" gives 0.
  errno = 0;
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return 0;
  return parsed;
}

}  // namespace

std::shared_ptr<OvKeyValueStoreType> keyValueStore(std::shared_ptr<foundation::UserDefaults> defaults) {
  return std::make_shared<ForwardingStore<foundation::UserDefaults>>(std::move(defaults));
}

std::shared_ptr<OvKeyValueStoreType> keyValueStore(std::shared_ptr<foundation::NSUbiquitousKeyValueStore> store) {
  return std::make_shared<ForwardingStore<foundation::NSUbiquitousKeyValueStore>>(std::move(store));
}

OvKeyValueStore::OvKeyValueStore()
    : kvs(foundation::NSUbiquitousKeyValueStore::defaultStore()), log(ModuleLogger::named("OvKVS")) {}

std::shared_ptr<OvKeyValueStore> OvKeyValueStore::make() {
  std::shared_ptr<OvKeyValueStore> store(new OvKeyValueStore());
  std::weak_ptr<OvKeyValueStore> weak = store;
  // The block holds the store weakly: the notification centre keeps it until the destructor
  // removes the observer, so a strong capture would keep the store alive and that destructor would
  // not run.
  store->kvsObserver = foundation::NotificationCenter::default_()->addObserver(
      foundation::NSUbiquitousKeyValueStore::didChangeExternallyNotification, foundation::AnyValue(store->kvs),
      foundation::OperationQueue::main(), [weak](const foundation::Notification& notification) {
        if (auto strong = weak.lock()) strong->kvsDidChange(notification);
      });
  // Comes after the registration, so changes the synchronise brings in find the observer in place.
  // The strong capture keeps the store alive until the block has run, even if the caller drops it
  // at once.
  dispatch::DispatchQueue::global()->async([store] { store->kvs->synchronize(); });
  return store;
}

OvKeyValueStore::~OvKeyValueStore() {
  if (kvsObserver) foundation::NotificationCenter::default_()->removeObserver(kvsObserver);
}

std::optional<std::string> OvKeyValueStore::string(const std::string& key) { return kvs->string(key); }

std::optional<foundation::AnyArray> OvKeyValueStore::array(const std::string& key) { return kvs->array(key); }

std::optional<foundation::AnyDictionary> OvKeyValueStore::dictionary(const std::string& key) {
  return kvs->dictionary(key);
}

void OvKeyValueStore::set(const foundation::AnyValue& value, const std::string& key) { kvs->set(value, key); }

// Writes nil, which removes the key, where `ForwardingStore` calls the store's own removal.
void OvKeyValueStore::removeObject(const std::string& key) { kvs->set(foundation::AnyValue(), key); }

void OvKeyValueStore::kvsDidChange(const foundation::Notification& notification) {
  using Store = foundation::NSUbiquitousKeyValueStore;
  long long number = reasonNumber(foundation::AnyValue(notification.userInfo)[Store::changeReasonKey]);
  std::vector<std::string> keys;
  if (const auto* list = foundation::AnyValue(notification.userInfo)[Store::changedKeysKey].asArray()) {
    for (const auto& element : *list) {
      const auto* key = element.asString();
      if (!key) {
        // One element that is not a string discards the whole list. The emitted set is then empty,
        // which `onChangeOfKeys` still delivers.
        keys.clear();
        break;
      }
      keys.push_back(*key);
    }
  }
  // Stays in force for 0 and for unexpected numbers: a reason of 7 logs a warning and still
  // reaches listeners as a server change.
  ChangeReason reason = ChangeReason::serverChange;
  switch (number) {
    case 0:
      log->trace("KVS store changed:", keys);
      break;
    case 1:
      log->trace("KVS initial sync:", keys);
      reason = ChangeReason::initialSyncDroppedChanges;
      break;
    case 2:
      log->warn("KVS quota violation:", notification);
      reason = ChangeReason::quotaViolated;
      break;
    case 3:
      log->warn("KVS account change:", notification);
      reason = ChangeReason::accountChanged;
      break;
    default:
      log->warn("Unexpected KVS change reason:", number);
      break;
  }
  listeners.emit(Change{shared_from_this(), reason, std::set<std::string>(keys.begin(), keys.end())});
}

std::shared_ptr<ListenerType> OvKeyValueStore::onChange(ChangeCallback callback) {
  return listeners.on([callback = std::move(callback)](const Change& change) {
    callback(std::get<0>(change), std::get<1>(change), std::get<2>(change));
  });
}

std::shared_ptr<ListenerType> OvKeyValueStore::onChangeOfKeys(const std::vector<std::string>& keys,
                                                              ChangeCallback callback) {
  std::set<std::string> watched(keys.begin(), keys.end());
  return listeners.on([watched = std::move(watched), callback = std::move(callback)](const Change& change) {
    const auto& changed = std::get<2>(change);
    std::set<std::string> relevant;
    for (const auto& key : changed) {
      if (watched.count(key)) relevant.insert(key);
    }
    // With a and b watched, a change of b and c passes on b alone, and a change of c is dropped.
    // An empty changed set names no keys, so it is delivered rather than taken as irrelevant.
    if (!changed.empty() && relevant.empty()) return;
    callback(std::get<0>(change), std::get<1>(change), relevant);
  });
}

void OvKeyValueStore::removeListener(const std::shared_ptr<ListenerType>& listener) { listeners.remove(listener); }

}  // namespace basalt
