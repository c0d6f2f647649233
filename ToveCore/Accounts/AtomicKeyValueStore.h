#pragma once
// Stores of account groups whose dictionaries are changed entry by entry
// against the value as it stands, so that two writers of one group (the
// account store on the main thread, a cloud sync pass on its queue, another
// process) never undo each other's entries.

#include <memory>
#include <string>

#include "Basalt/Foundation/OvKeyValueStore.h"
#include "Platform/Foundation/FunctionRef.h"

namespace foundation {
class NSUbiquitousKeyValueStore;
class UserDefaults;
}

namespace tove {

class AtomicKeyValueStore : public basalt::OvKeyValueStoreType {
 public:
  // The value under the key, sharing the store's storage (no copy).
  virtual foundation::AnyValue object(const std::string& key) = 0;
  // Hands the dictionary under the key as it stands (empty when absent or
  // of another kind) to `change`, with no other writer in between; writes
  // it back when `change` answers true.
  virtual void updateDictionary(const std::string& key, foundation::FunctionRef<bool(foundation::AnyDictionary&)> change) = 0;
};

// A user-defaults suite as such a store: its changes run under the suite's
// write lock, across processes.
std::shared_ptr<AtomicKeyValueStore> atomicKeyValueStore(std::shared_ptr<foundation::UserDefaults> defaults);
// The cloud store as such a store: its changes run under one lock of this
// process (the cloud store offers no lock of its own).
std::shared_ptr<AtomicKeyValueStore> atomicKeyValueStore(std::shared_ptr<foundation::NSUbiquitousKeyValueStore> store);

// For any store: its `updateDictionary` when it is atomic; else read,
// change and write under the lock of this process.
void updateDictionary(basalt::OvKeyValueStoreType& store, const std::string& key,
                      foundation::FunctionRef<bool(foundation::AnyDictionary&)> change);
// The dictionary under the key (nil when absent or of another kind), without
// a copy where the store allows.
foundation::AnyValue dictionaryValue(basalt::OvKeyValueStoreType& store, const std::string& key);

}  // namespace tove
