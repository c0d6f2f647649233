/*
 * Locates resource folders and answers questions about their contents. The static functions settle
 * on one folder, taken from the executable, a given path or the library that holds an address, and
 * a Bundle then works from that folder alone. Key lookups and the identifier go through
 * infoDictionary, which loads "Info.plist" on demand; URL lookups go through pathForResource.
 */
#include "Platform/Foundation/Bundle.h"

#include <glib.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/LoadedLibrary.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/PropertyListSerialization.h"

namespace foundation {

namespace {
bool isFolder(const std::string& path) {
  std::error_code error;
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  return std::filesystem::is_directory(path, error);
}
}  // namespace

const std::shared_ptr<Bundle>& Bundle::main() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& bundle = *new std::shared_ptr<Bundle>([] {
    std::filesystem::path executable = ProcessInfo::processInfo().executablePath();
    std::filesystem::path folder = executable.parent_path();
    // An executable /opt/app/tool gives /opt/app/Resources when that is a folder, else /opt/app.
    std::string resources = (folder / "Resources").string();
    return std::make_shared<Bundle>(isFolder(resources) ? resources : folder.string());
  }());
  return bundle;
}

std::shared_ptr<Bundle> Bundle::withPath(const std::string& path) {
  if (!isFolder(path)) return nullptr;
  return std::make_shared<Bundle>(path);
}

std::shared_ptr<Bundle> Bundle::forLibraryContaining(const void* address) {
  auto library = loadedObjectPath(address);
  if (!library || *library == ProcessInfo::processInfo().executablePath()) return main();
  std::string folder = resourcesFolderOfLibrary(*library);
  static std::mutex mutex;
  // Guarded by the mutex and keyed by folder; like the main bundle it is never destroyed.
  static auto* bundles = new std::map<std::string, std::shared_ptr<Bundle>>();
  std::lock_guard lock(mutex);
  // A new folder gets a null entry here, which the test below fills, so the log line appears once
  // per folder and not at every call.
  auto& bundle = (*bundles)[folder];
  if (!bundle) {
    if (!isFolder(folder)) NSLog("Bundle: no resources folder beside " + *library + ": " + folder);
    bundle = std::make_shared<Bundle>(folder);
  }
  return bundle;
}

URL Bundle::bundleURL() const { return URL::fileURLWithPath(path_, true); }

const AnyDictionary& Bundle::infoDictionary() const {
  // Simultaneous first callers wait here until the load has ended. A failed read or parse also
  // counts as done: info_ stays empty and the file is not tried again.
  std::call_once(infoOnce_, [this] {
    std::string file = (std::filesystem::path(path_) / "Info.plist").string();
    Data contents;
    try {
      contents = FileManager::default_().contentsAtPath(file, FileManager::documentReadLimit);
    } catch (const FileManagerError& error) {
      // A bundle without the file is normal, so only other read errors are logged.
      if (error.code() != ENOENT) NSLog("Bundle: could not read " + file + ": " + error.message());
      return;
    }
    try {
      AnyValue value = PropertyListSerialization::propertyList(contents);
      if (const auto* dictionary = value.asDictionary()) {
        info_ = *dictionary;
      } else {
        NSLog("Bundle: information dictionary is no dictionary: " + file);
      }
    } catch (const PropertyListSerializationError& error) {
      NSLog("Bundle: could not read " + file + ": " + error.description());
    }
  });
  return info_;
}

std::optional<std::string> Bundle::bundleIdentifier() const {
  const auto* identifier = objectForInfoDictionaryKey("CFBundleIdentifier").asString();
  if (!identifier) return std::nullopt;
  return *identifier;
}

const AnyValue& Bundle::objectForInfoDictionaryKey(const std::string& key) const {
  // A shared empty value lets the function return a reference for a missing key too; for a found
  // key the reference points into info_ and lives as long as the bundle.
  static const AnyValue& nil = *new AnyValue();  // lives for the process
  const auto& info = infoDictionary();
  auto it = info.find(key);
  return it == info.end() ? nil : it->second;
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& extension) const {
  // A slash or a dot name could lead out of the folder or name the folder itself, so these count
  // as not found.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return std::nullopt;
  // "icon" with "png" gives "icon.png", as does "icon.png" with an empty extension.
  std::string file = extension.empty() ? name : name + "." + extension;
  std::filesystem::path path = std::filesystem::path(path_) / file;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  return path.string();
}

std::optional<URL> Bundle::urlForResource(const std::string& name, const std::string& extension) const {
  // The call is virtual, so an override of pathForResource decides this result as well.
  auto path = pathForResource(name, extension);
  if (!path) return std::nullopt;
  return URL::fileURLWithPath(*path);
}

std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value, std::string_view table) const {
  return strings_.localizedString(key, value, table);
}

}  // namespace foundation
