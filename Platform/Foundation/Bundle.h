#pragma once
// Bundles: a folder of resources with an information dictionary
// ("Info.plist", read once, on first use). The main bundle is the folder
// "Resources" beside the running executable (in the build tree and in an
// installation alike); without one, the executable's own folder with an
// empty information dictionary.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/URL.h"

namespace foundation {

class Bundle {
 public:
  static const std::shared_ptr<Bundle>& main();
  // None when the path is no folder.
  static std::shared_ptr<Bundle> withPath(const std::string& path);

  const std::string& bundlePath() const { return path_; }
  const std::string& resourcePath() const { return path_; }
  URL bundleURL() const;
  // The information dictionary's "CFBundleIdentifier" when it is a text.
  std::optional<std::string> bundleIdentifier() const;
  // Empty when the bundle has none or it does not parse (logged).
  const AnyDictionary& infoDictionary() const;
  const AnyValue& objectForInfoDictionaryKey(const std::string& key) const;
  // The file "<name>.<extension>" (or "<name>" for an empty extension) in
  // the bundle, when it exists.
  std::optional<std::string> pathForResource(const std::string& name, const std::string& extension) const;
  std::optional<URL> urlForResource(const std::string& name, const std::string& extension) const;

  // Defined in Basalt/Foundation/BundleExtensions.cpp
  std::optional<std::string> infoDictionaryString(const std::string& key) const;
  std::optional<std::int64_t> infoDictionaryInt(const std::string& key) const;
  // The "TeamIdentifierPrefix" text, else "".
  std::string teamIdentifierPrefix() const;
  static std::string mainTeamIdentifierPrefix();
  // The application icon's file: the "CFBundleIconFile" resource (as named,
  // else with the extension "png" or "svg").
  std::optional<URL> applicationIconURL() const;
  struct ApplicationInfo {
    std::string infoName;
    std::string appName;
    std::string version;
    std::string build;
    std::optional<std::string> copyright;
    std::optional<std::string> credits;

    explicit ApplicationInfo(const Bundle& bundle);
    // Of the main bundle, read anew at every use.
    static ApplicationInfo main();
  };

  explicit Bundle(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
  mutable std::once_flag infoOnce_;
  mutable AnyDictionary info_;
};

}  // namespace foundation
