/*
 * Wraps a user-defaults suite or the cloud store so that a dictionary can be read, changed by a
 * callback and written back as one step. Plain reads and writes pass straight through to the
 * wrapped store; the two kinds differ in how they update, defaults inside the suite's own
 * updateValue and the cloud store under a mutex of this process. The free functions accept any
 * store, ask by dynamic_cast whether it is atomic, and otherwise fall back on that same mutex.
 */
#include "ToveCore/Accounts/AtomicKeyValueStore.h"

#include <mutex>

#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"
#include "Platform/Foundation/UserDefaults.h"

namespace tove {

using foundation::AnyDictionary;
using foundation::AnyValue;

namespace {

// One mutex serves every key and store that takes it. It is not recursive, so a `change` callback
// run under it must not start another update that locks it.
std::mutex& processLock() {
  static std::mutex mutex;
  return mutex;
}

template <class Store>
class AtomicStore : public AtomicKeyValueStore {
 public:
  explicit AtomicStore(std::shared_ptr<Store> store) : store_(std::move(store)) {}

  std::optional<std::string> string(const std::string& key) override { return store_->string(key); }
  std::optional<foundation::AnyArray> array(const std::string& key) override { return store_->array(key); }
  std::optional<AnyDictionary> dictionary(const std::string& key) override { return store_->dictionary(key); }
  void set(const AnyValue& value, const std::string& key) override { store_->set(value, key); }
  void removeObject(const std::string& key) override { store_->removeObject(key); }
  AnyValue object(const std::string& key) override { return store_->object(key); }

 protected:
  std::shared_ptr<Store> store_;
};

class AtomicDefaults final : public AtomicStore<foundation::UserDefaults> {
 public:
  using AtomicStore::AtomicStore;
  void updateDictionary(const std::string& key, foundation::FunctionRef<bool(AnyDictionary&)> change) override {
    store_->updateValue(key, [&](AnyValue& value) {
      // A missing value or one of another kind gives null here, and `change` then starts from an
      // empty dictionary. It works on a copy, so its edits are dropped when it answers false.
      const auto* current = value.asDictionary();
      AnyDictionary dictionary = current ? *current : AnyDictionary();
      if (change(dictionary)) value = AnyValue(std::move(dictionary));
    });
  }
};

class AtomicCloudStore final : public AtomicStore<foundation::NSUbiquitousKeyValueStore> {
 public:
  using AtomicStore::AtomicStore;
  void updateDictionary(const std::string& key, foundation::FunctionRef<bool(AnyDictionary&)> change) override {
    std::lock_guard lock(processLock());
    AnyDictionary dictionary = store_->dictionary(key).value_or(AnyDictionary());
    // The lock spans read and write: if two callers each add an entry to {a}, the second reads {a,
    // b} and stores {a, b, c}.
    if (change(dictionary)) store_->set(AnyValue(std::move(dictionary)), key);
  }
};

}  // namespace

std::shared_ptr<AtomicKeyValueStore> atomicKeyValueStore(std::shared_ptr<foundation::UserDefaults> defaults) {
  return std::make_shared<AtomicDefaults>(std::move(defaults));
}

std::shared_ptr<AtomicKeyValueStore> atomicKeyValueStore(std::shared_ptr<foundation::NSUbiquitousKeyValueStore> store) {
  return std::make_shared<AtomicCloudStore>(std::move(store));
}

void updateDictionary(basalt::OvKeyValueStoreType& store, const std::string& key,
                      foundation::FunctionRef<bool(AnyDictionary&)> change) {
  // This has to come before the lock below, since the cloud store's own update takes the same
  // mutex and would block on itself.
  if (auto* atomic = dynamic_cast<AtomicKeyValueStore*>(&store)) {
    atomic->updateDictionary(key, change);
    return;
  }
  std::lock_guard lock(processLock());
  AnyDictionary dictionary = store.dictionary(key).value_or(AnyDictionary());
  if (change(dictionary)) store.set(AnyValue(std::move(dictionary)), key);
}

AnyValue dictionaryValue(basalt::OvKeyValueStoreType& store, const std::string& key) {
  if (auto* atomic = dynamic_cast<AtomicKeyValueStore*>(&store)) {
    AnyValue value = atomic->object(key);
    return value.asDictionary() ? value : AnyValue();
  }
  auto dictionary = store.dictionary(key);
  return dictionary ? AnyValue(std::move(*dictionary)) : AnyValue();
}

}  // namespace tove
