#pragma once
// The cloud key-value store, kept on this machine: one property-list file of
// the application, "$XDG_DATA_HOME/<standard domain>/CloudKeyValueStore.plist",
// shared by its processes. A change another process wrote posts
// `didChangeExternallyNotification` on the main thread with the reason
// `serverChange` and the changed keys; this process's own writes post
// nothing. The file is watched from the main thread's context.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/PropertyListFile.h"

typedef struct _GFileMonitor GFileMonitor;

namespace foundation {

class NSUbiquitousKeyValueStore : public std::enable_shared_from_this<NSUbiquitousKeyValueStore> {
 public:
  static constexpr const char* didChangeExternallyNotification = "NSUbiquitousKeyValueStoreDidChangeExternallyNotification";
  static constexpr const char* changeReasonKey = "NSUbiquitousKeyValueStoreChangeReasonKey";
  static constexpr const char* changedKeysKey = "NSUbiquitousKeyValueStoreChangedKeysKey";
  enum ChangeReason : int { serverChange = 0, initialSyncChange = 1, quotaViolationChange = 2, accountChange = 3 };

  static const std::shared_ptr<NSUbiquitousKeyValueStore>& defaultStore();
  ~NSUbiquitousKeyValueStore();

  AnyValue object(const std::string& key);
  std::optional<std::string> string(const std::string& key);
  std::optional<AnyArray> array(const std::string& key);
  std::optional<AnyDictionary> dictionary(const std::string& key);
  // Stores a property-list value; nil removes the key. Other values are
  // logged and ignored.
  void set(const AnyValue& value, const std::string& key);
  void removeObject(const std::string& key);
  // Re-reads the file (announcing what other processes changed).
  bool synchronize();
  AnyDictionary dictionaryRepresentation();

  const std::string& filePath() const { return file_.path(); }

 private:
  explicit NSUbiquitousKeyValueStore(std::string path);
  void watch();
  void announce(std::set<std::string> keys);

  PropertyListFile file_;
  GFileMonitor* monitor_ = nullptr;
};

}  // namespace foundation
