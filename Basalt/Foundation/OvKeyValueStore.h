#pragma once
// The common interface of the user defaults and the cloud key-value store,
// and `OvKeyValueStore`, the cloud store's wrapper that turns its change
// notifications into listener-set events.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/Foundation/AnyValue.h"

namespace foundation {
class NotificationObserver;
class NSUbiquitousKeyValueStore;
class UserDefaults;
struct Notification;
}  // namespace foundation

namespace basalt {

class OvKeyValueStoreType {
 public:
  virtual ~OvKeyValueStoreType() = default;
  virtual std::optional<std::string> string(const std::string& key) = 0;
  virtual std::optional<foundation::AnyArray> array(const std::string& key) = 0;
  virtual std::optional<foundation::AnyDictionary> dictionary(const std::string& key) = 0;
  // Storing nil removes the key.
  virtual void set(const foundation::AnyValue& value, const std::string& key) = 0;
  virtual void removeObject(const std::string& key) { set(foundation::AnyValue(), key); }
};

// The platform stores seen through the interface (each call forwards to the
// store's method of the same name).
std::shared_ptr<OvKeyValueStoreType> keyValueStore(std::shared_ptr<foundation::UserDefaults> defaults);
std::shared_ptr<OvKeyValueStoreType> keyValueStore(std::shared_ptr<foundation::NSUbiquitousKeyValueStore> store);

class OvKeyValueStore : public OvKeyValueStoreType, public std::enable_shared_from_this<OvKeyValueStore> {
 public:
  enum class ChangeReason { serverChange, initialSyncDroppedChanges, quotaViolated, accountChanged };
  using Change = std::tuple<std::shared_ptr<OvKeyValueStore>, ChangeReason, std::set<std::string>>;
  using ChangeCallback =
      std::function<void(const std::shared_ptr<OvKeyValueStore>& store, ChangeReason reason, const std::set<std::string>& keys)>;

  // Registers for the default store's external changes (on the main
  // operation queue) and asks it to synchronise on a global queue.
  static std::shared_ptr<OvKeyValueStore> make();
  ~OvKeyValueStore() override;

  std::optional<std::string> string(const std::string& key) override;
  std::optional<foundation::AnyArray> array(const std::string& key) override;
  std::optional<foundation::AnyDictionary> dictionary(const std::string& key) override;
  void set(const foundation::AnyValue& value, const std::string& key) override;
  void removeObject(const std::string& key) override;

  std::shared_ptr<ListenerType> onChange(ChangeCallback callback);
  // Changes that name none of the watched keys (but some key) are not
  // delivered; the callback gets the watched keys among the changed ones.
  std::shared_ptr<ListenerType> onChangeOfKeys(const std::vector<std::string>& keys, ChangeCallback callback);
  void removeListener(const std::shared_ptr<ListenerType>& listener);

  // The change handler; runs on the main thread for every notification.
  void kvsDidChange(const foundation::Notification& notification);

  std::shared_ptr<foundation::NSUbiquitousKeyValueStore> kvs;
  std::shared_ptr<foundation::NotificationObserver> kvsObserver;
  std::shared_ptr<ModuleLogger> log;
  EventListenerSet<Change> listeners;

 private:
  OvKeyValueStore();
};

}  // namespace basalt
