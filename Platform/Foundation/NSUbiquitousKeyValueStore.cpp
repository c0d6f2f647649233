/*
 * Keeps key-value pairs in one property-list file and tells observers about changes that appear in
 * it. Reads, writes and file events all go through file_, which collects changed keys in a set
 * that announce() turns into one notification on the main thread. A plain read can therefore lead
 * to a post as well. The typed getters are filters over object(), and the folder monitor merely
 * triggers synchronize().
 */
#include "Platform/Foundation/NSUbiquitousKeyValueStore.h"

#include <gio/gio.h>

#include <filesystem>

#include "Platform/Dispatch/MainThread.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/UserDefaults.h"

namespace foundation {

const std::shared_ptr<NSUbiquitousKeyValueStore>& NSUbiquitousKeyValueStore::defaultStore() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& store = *new std::shared_ptr<NSUbiquitousKeyValueStore>([] {
    std::string domain = UserDefaults::standardDomainName();
    auto path = std::filesystem::path(g_get_user_data_dir()) / domain / "CloudKeyValueStore.plist";
    std::shared_ptr<NSUbiquitousKeyValueStore> made(new NSUbiquitousKeyValueStore(path.string()));
    // What the file holds now is the starting point; later differences are changes.
    made->file_.contents();
    // Watching starts only after a shared_ptr owns the store: an event can reach announce(), whose
    // shared_from_this() throws without an owner.
    made->watch();
    return made;
  }());
  return store;
}

NSUbiquitousKeyValueStore::NSUbiquitousKeyValueStore(std::string path) : file_(std::move(path)) {}

NSUbiquitousKeyValueStore::~NSUbiquitousKeyValueStore() {
  if (monitor_) {
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
  }
}

// On failure monitor_ stays null and the store goes on working; changes in the file can then be
// noticed only when a later call accesses it.
void NSUbiquitousKeyValueStore::watch() {
  // The folder is watched, not the file: every write replaces the file.
  std::string folder = std::filesystem::path(file_.path()).parent_path().string();
  // The folder must exist before it can be watched; the call also succeeds if it is already there.
  // Mode 0700 limits new folders to the user.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    NSLog("NSUbiquitousKeyValueStore: could not create " + folder);
    return;
  }
  GFile* directory = g_file_new_for_path(folder.c_str());
  GError* error = nullptr;
  // With WATCH_MOVES a rename inside the folder arrives as one event carrying both the old and the
  // new name. GIO emits "changed" in the thread-default main context of the thread that creates
  // the monitor.
  monitor_ = g_file_monitor_directory(directory, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(directory);
  if (!monitor_) {
    NSLog(std::string("NSUbiquitousKeyValueStore: cannot watch ") + folder + ": " + (error ? error->message : ""));
    g_clear_error(&error);
    return;
  }
  // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // can cast; the store comes in through `data`.
  auto onChange = +[](GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent, gpointer data) {
    auto* store = static_cast<NSUbiquitousKeyValueStore*>(data);
    std::string name = std::filesystem::path(store->file_.path()).filename().string();
    // Both names are checked because a file renamed onto the store's name has that name only in
    // `other`, which is null for events that involve a single file.
    auto concerns = [&](GFile* candidate) {
      if (!candidate) return false;
      gchar* base = g_file_get_basename(candidate);
      bool same = base && name == base;
      g_free(base);
      return same;
    };
    if (!concerns(file) && !concerns(other)) return;
    // Events do not tell who wrote the file; if the re-read yields no changed keys, announce()
    // posts nothing.
    store->synchronize();
  };
  // The store lives as long as the process: the monitor may point at it.
  g_signal_connect(monitor_, "changed", G_CALLBACK(onChange), this);
}

void NSUbiquitousKeyValueStore::announce(std::set<std::string> keys) {
  if (keys.empty()) return;
  // The std::set makes the key list sorted and free of duplicates.
  AnyArray changed(keys.begin(), keys.end());
  AnyDictionary userInfo{{changeReasonKey, AnyValue(int(serverChange))}, {changedKeysKey, AnyValue(std::move(changed))}};
  // The captured `self` keeps the store alive until the block is gone.
  dispatch::postToMainThread([self = shared_from_this(), userInfo = std::move(userInfo)] {
    NotificationCenter::default_()->post(didChangeExternallyNotification, AnyValue(self), userInfo);
  });
}

AnyValue NSUbiquitousKeyValueStore::object(const std::string& key) {
  std::set<std::string> changed;
  AnyValue value = file_.value(key, &changed);
  announce(std::move(changed));
  return value;
}

// A value of another type gives nullopt just like a missing key; nothing is converted. The array
// and dictionary getters work the same way.
std::optional<std::string> NSUbiquitousKeyValueStore::string(const std::string& key) {
  AnyValue value = object(key);
  if (const auto* text = value.asString()) return *text;
  return std::nullopt;
}

std::optional<AnyArray> NSUbiquitousKeyValueStore::array(const std::string& key) {
  AnyValue value = object(key);
  if (const auto* array = value.asArray()) return *array;
  return std::nullopt;
}

std::optional<AnyDictionary> NSUbiquitousKeyValueStore::dictionary(const std::string& key) {
  AnyValue value = object(key);
  if (const auto* dictionary = value.asDictionary()) return *dictionary;
  return std::nullopt;
}

void NSUbiquitousKeyValueStore::set(const AnyValue& value, const std::string& key) {
  if (value.isNil()) {
    removeObject(key);
    return;
  }
  // The check comes before the update, so a rejected value leaves the old entry for the key in
  // place.
  if (!PropertyListSerialization::isValidPropertyList(value)) {
    NSLog("NSUbiquitousKeyValueStore: not a property-list value for key " + key + ": " + value.typeName());
    return;
  }
  std::set<std::string> changed;
  // The edit touches one key of the dictionary that file_ passes in, so the other entries stay as
  // they are.
  file_.update([&](AnyDictionary& contents) { contents.insert_or_assign(key, value); }, &changed);
  announce(std::move(changed));
}

void NSUbiquitousKeyValueStore::removeObject(const std::string& key) {
  std::set<std::string> changed;
  file_.update([&](AnyDictionary& contents) { contents.erase(key); }, &changed);
  announce(std::move(changed));
}

// The result is true in all cases and does not tell whether anything changed.
bool NSUbiquitousKeyValueStore::synchronize() {
  std::set<std::string> changed;
  file_.contents(&changed);
  announce(std::move(changed));
  return true;
}

AnyDictionary NSUbiquitousKeyValueStore::dictionaryRepresentation() {
  std::set<std::string> changed;
  AnyDictionary contents = file_.contents(&changed);
  announce(std::move(changed));
  return contents;
}

}  // namespace foundation
