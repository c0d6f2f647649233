#pragma once
// Bundles: a folder of resources with an information dictionary
// ("Info.plist", read once, on first use). The main bundle is the folder
// "Resources" beside the running executable (in the build tree and in an
// installation alike); without one, the executable's own folder with an
// empty information dictionary. A shared library's bundle is the folder
// "<name>.resources" beside "lib<name>.so".

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/FunctionRef.h"
#include "Platform/Foundation/LocalizedStringTables.h"
#include "Platform/Foundation/URL.h"

namespace appkit {
class NSImage;
}

namespace foundation {

class Bundle {
 public:
  static const std::shared_ptr<Bundle>& main();
  // None when the path is no folder.
  static std::shared_ptr<Bundle> withPath(const std::string& path);
  // The bundle of the loaded shared library that holds `address` (any code
  // or data of it), one instance per library for the process; the main
  // bundle for an address in the executable or outside every loaded object.
  // A library without its folder gets a bundle without resources (logged).
  static std::shared_ptr<Bundle> forLibraryContaining(const void* address);

  const std::string& bundlePath() const { return path_; }
  const std::string& resourcePath() const { return path_; }
  URL bundleURL() const;
  // The information dictionary's "CFBundleIdentifier" when it is a text.
  std::optional<std::string> bundleIdentifier() const;
  // Empty when the bundle has none or it does not parse (logged).
  const AnyDictionary& infoDictionary() const;
  const AnyValue& objectForInfoDictionaryKey(const std::string& key) const;
  // The file "<name>.<extension>" (or "<name>" for an empty extension) in
  // the bundle, when it exists. Virtual so that tests can count lookups.
  virtual std::optional<std::string> pathForResource(const std::string& name, const std::string& extension) const;
  std::optional<URL> urlForResource(const std::string& name, const std::string& extension) const;
  // The text of `key` in the string table "<table>.strings" ("Localizable"
  // when `table` is empty) of the localisation chosen for the user's
  // languages (see LocalizedStringTables); `value`, or the key when `value`
  // is empty, when the key, the table or the localisation is missing. Each
  // table is read once per bundle. Virtual so that tests can watch lookups.
  virtual std::string localizedStringForKey(std::string_view key, std::string_view value,
                                            std::string_view table) const;

  // Defined in Platform/AppKit/BundleImages.cpp
  // imageForResource: the picture of that name, as a file image whose
  // pixels are read when it is shown (scalable pictures at the size they are
  // drawn at). A name without extension finds "<name>.png", else
  // "<name>.svg", else "<name>-symbolic.svg" or "-symbolic.png"; a file
  // named "-symbolic" is a template image. None, and no log line, when the
  // bundle has none.
  std::shared_ptr<appkit::NSImage> imageForResource(const std::string& name) const;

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
    // Defined by the user-interface kit (Basalt/UI/AppKit/Views/ApplicationIcon.cpp):
    // the application's icon, as NSImage::applicationIcon gives it.
    std::shared_ptr<appkit::NSImage> icon() const;
    // Of the main bundle, read anew at every use.
    static ApplicationInfo main();
  };

  // Defined in ToveCore/Accounts/BundleTove.cpp
  // The information dictionary's "ToveAppGroupKey" and "ToveMachineGroupKey"
  // texts (none when missing or not a text), and the same of the main bundle.
  std::optional<std::string> appGroupIdentifier() const;
  std::optional<std::string> machineGroupIdentifier() const;
  struct Tove {
    static std::optional<std::string> appGroupIdentifier();
    static std::optional<std::string> machineGroupIdentifier();
  };

  // Defined in ToveCoreResourcesAppKit/BundleToveCoreResources.cpp
  // The bundle of the product family's shared localized strings and resource
  // files; by default the bundle of the ToveCoreResourcesAppKit library,
  // established at the first use of these or of any of its strings. Never
  // null: writing null stops the program. Writes are not synchronised: make
  // them at start-up, before other threads use the bundle or the strings.
  static std::shared_ptr<Bundle> toveCoreResources();
  static void setToveCoreResources(std::shared_ptr<Bundle> bundle);
  static void modifyToveCoreResources(FunctionRef<void(std::shared_ptr<Bundle>&)> change);

  explicit Bundle(std::string path) : path_(std::move(path)) {}
  virtual ~Bundle() = default;

 private:
  std::string path_;
  mutable std::once_flag infoOnce_;
  mutable AnyDictionary info_;
  LocalizedStringTables strings_{path_};
};

}  // namespace foundation
