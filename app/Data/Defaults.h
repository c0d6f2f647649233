#pragma once
// The application's settings in the user defaults. Most are read once, at
// first use, and kept for the process (a change counts from the next
// launch); the package page's list buttons and the tracked folders are read
// and written at every access. Everything here may be called from any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"

namespace wendaro {

class Defaults {
 public:
  Defaults() = delete;

  struct Key {
    static constexpr const char* catalogUserAgent = "CatalogUserAgent";
    static constexpr const char* forceTemplateCopy = "ForceTemplateCopy";
    static constexpr const char* fetchUpdatesOnStart = "FetchUpdatesOnStart";
    static constexpr const char* brixQueryRefreshAgeInSeconds = "BrixQueryRefreshAgeInSeconds";
    static constexpr const char* brixInfoRefreshAgeInSeconds = "BrixInfoRefreshAgeInSeconds";
    static constexpr const char* readmeInfoRefreshAgeInSeconds = "ReadmeInfoRefreshAgeInSeconds";
    static constexpr const char* snapshotRefreshAgeInSeconds = "SnapshotRefreshAgeInSeconds";
    static constexpr const char* catalogInfoURL = "CatalogInfoURL";
    static constexpr const char* imageFallbackURL = "ImageFallbackURL";
    static constexpr const char* repoInfoURL = "RepoInfoURL";
    static constexpr const char* activeFilterButtons = "ActiveFilterButtons";
    static constexpr const char* trackedDirectories = "TrackedDirectories";
    static constexpr const char* gitHubEndpointURL = "GitHubEndpointURL";
    static constexpr const char* brixAndMottEndpointURL = "BrixAndMottEndpointURL";
  };

  // The registered defaults of the two endpoints, which the query operations
  // read once each.
  static constexpr const char* defaultGitHubEndpointURL = "https://api.github.com/";
  static constexpr const char* defaultBrixAndMottEndpointURL = "https://swiftpackageindex.com/api/search";

  // The standard user defaults, obtained once.
  static const std::shared_ptr<foundation::UserDefaults>& userDefaults();

  // Read once. The user agent as stored (also when empty); none when absent.
  static const std::optional<std::string>& catalogUserAgent();
  static bool forceTemplateCopy();
  static bool fetchUpdatesOnStart();
  // Read once; seconds (registered defaults 3,600, 86,400, 86,400, 86,400).
  static double brixQueryRefreshAgeInSeconds();
  static double brixInfoRefreshAgeInSeconds();
  static double readmeInfoRefreshAgeInSeconds();
  static double snapshotRefreshAgeInSeconds();
  // Read once. The catalog's own documents have no default host: none when
  // the stored text is absent or empty (the application then runs from the
  // catalog it ships and its caches), and when it is no valid URL (logged).
  static const std::optional<foundation::URL>& catalogInfoURL();
  static const std::optional<foundation::URL>& imageFallbackURL();
  static const std::optional<foundation::URL>& repoInfoURL();

  // The identifiers of the package page's list buttons that are on; ["readme"]
  // when absent or when any element is no text. Stored as given.
  static std::vector<std::string> activeFilterButtons();
  static void setActiveFilterButtons(const std::vector<std::string>& buttons);

  // The tracked folders that could be decoded, in stored order. Setting
  // stores their absolute URL texts (there are no folder bookmarks here); an
  // empty list removes the key.
  static std::vector<foundation::URL> trackedDirectories();
  static void setTrackedDirectories(const std::vector<foundation::URL>& folders);
  // False when the settings file could not be read (no regular file, no
  // permission, or it did not parse and was moved aside): the settings
  // then read as empty, and an empty tracked list says nothing of what the
  // user tracks. True when it was read, and when there is none.
  static bool settingsKnown();

  // The key as a flag; absent or not flag-like reads as false.
  static bool flagSetting(const std::string& key);
  // Registers the default, then reads the key as whole seconds (a number
  // truncated, numeric text parsed, anything else 0).
  static double ageSetting(const std::string& key, std::int64_t defaultValue);
  // Reads the key as a URL text; none when it is absent or empty, and when
  // it is no valid URL, which logs "invalid URL in setting:" with the key and
  // the text at level warn.
  static std::optional<foundation::URL> urlSetting(const std::string& key);
  // Registers the default text, then reads the key as an endpoint URL. No
  // text logs "missing endpoint URL", a text that is no absolute http or
  // https URL with a host "invalid endpoint URL: " and the text, both at level error; either way the
  // default's URL serves, since a bad setting must not stop the program.
  static foundation::URL endpointSetting(const std::string& key, const std::string& defaultText);
  // One stored tracked folder: a path text ("/…"), a URL text, or a folder
  // bookmark (which cannot be resolved here). An item that gives none
  // prints a line starting "ERROR: " on standard output, whatever the log
  // level.
  static std::optional<foundation::URL> trackedDirectoryURL(const foundation::AnyValue& item);
};

}  // namespace wendaro
