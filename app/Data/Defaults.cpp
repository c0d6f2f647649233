/*
 * Reads and writes the application's settings through one shared user-defaults object. The
 * launch-time getters each keep their value in a function-local static, so the first call does the
 * lookup and later calls return that result even if the stored setting has changed since. They go
 * through the typed readers further down, which register a default or validate the text before a
 * value is kept. The filter buttons and tracked folders have no such static and go to the store on
 * every call.
 */
#include "app/Data/Defaults.h"

#include <cctype>
#include <cstdio>

#include "Basalt/console/Logger.h"
#include "Platform/Foundation/FatalError.h"

namespace wendaro {

using foundation::AnyArray;
using foundation::AnyValue;
using foundation::URL;

namespace {

// The folder decoder's lines go to standard output as they are, past the
// logger and its level.
void printLine(const std::string& line) {
  // Writes by length, so a zero byte inside a stored text does not cut the line short. The flush
  // makes the line appear at once even when standard output is a pipe or a file and therefore
  // buffered.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Meant for texts built into the program: one that does not parse ends the process, so a user's
// stored text must be checked before it gets here.
URL defaultURL(const std::string& text) {
  auto url = URL::withString(text);
  if (!url) foundation::fatalError("invalid default URL: " + text);
  return *url;
}

}  // namespace

// The values read once per launch are never destroyed: fetches on other
// threads may still read them while the process exits.
const std::shared_ptr<foundation::UserDefaults>& Defaults::userDefaults() {
  static const auto& defaults = *new std::shared_ptr<foundation::UserDefaults>(foundation::UserDefaults::standard());
  return defaults;
}

const std::optional<std::string>& Defaults::catalogUserAgent() {
  // Keeps the optional as it was read, so callers can still tell an absent agent from an empty
  // one.
  static const auto& value = *new std::optional<std::string>(userDefaults()->string(Key::catalogUserAgent));
  return value;
}

bool Defaults::forceTemplateCopy() {
  static const bool value = flagSetting(Key::forceTemplateCopy);
  return value;
}

bool Defaults::fetchUpdatesOnStart() {
  static const bool value = flagSetting(Key::fetchUpdatesOnStart);
  return value;
}

double Defaults::brixQueryRefreshAgeInSeconds() {
  static const double value = ageSetting(Key::brixQueryRefreshAgeInSeconds, 3'600);
  return value;
}

double Defaults::brixInfoRefreshAgeInSeconds() {
  static const double value = ageSetting(Key::brixInfoRefreshAgeInSeconds, 86'400);
  return value;
}

double Defaults::readmeInfoRefreshAgeInSeconds() {
  static const double value = ageSetting(Key::readmeInfoRefreshAgeInSeconds, 86'400);
  return value;
}

double Defaults::snapshotRefreshAgeInSeconds() {
  static const double value = ageSetting(Key::snapshotRefreshAgeInSeconds, 86'400);
  return value;
}

const std::optional<URL>& Defaults::catalogInfoURL() {
  static const auto& value = *new std::optional<URL>(urlSetting(Key::catalogInfoURL));
  return value;
}

const std::optional<URL>& Defaults::imageFallbackURL() {
  static const auto& value = *new std::optional<URL>(urlSetting(Key::imageFallbackURL));
  return value;
}

const std::optional<URL>& Defaults::repoInfoURL() {
  static const auto& value = *new std::optional<URL>(urlSetting(Key::repoInfoURL));
  return value;
}

std::vector<std::string> Defaults::activeFilterButtons() {
  // The fallback applies only when no list comes back. A stored empty list stays empty, so
  // switching every button off survives a relaunch.
  return userDefaults()->stringArray(Key::activeFilterButtons).value_or(std::vector<std::string>{"readme"});
}

void Defaults::setActiveFilterButtons(const std::vector<std::string>& buttons) {
  userDefaults()->set(AnyValue(buttons), Key::activeFilterButtons);
}

std::vector<URL> Defaults::trackedDirectories() {
  std::vector<URL> folders;
  auto items = userDefaults()->array(Key::trackedDirectories);
  if (!items) return folders;
  for (const auto& item : *items) {
    // Items that cannot be decoded are skipped, so three stored items may give two folders.
    // Storing that result again drops the third for good.
    if (auto url = trackedDirectoryURL(item)) folders.push_back(std::move(*url));
  }
  return folders;
}

void Defaults::setTrackedDirectories(const std::vector<URL>& folders) {
  if (folders.empty()) {
    userDefaults()->removeObject(Key::trackedDirectories);
    return;
  }
  AnyArray items;
  items.reserve(folders.size());
  for (const auto& folder : folders) items.emplace_back(folder.absoluteString());
  userDefaults()->set(AnyValue(std::move(items)), Key::trackedDirectories);
}

bool Defaults::settingsKnown() {
  // A settings file that does not exist counts as known; only an unreadable one gives false.
  return userDefaults()->fileOrigin() != foundation::PropertyListFile::Origin::unreadable;
}

bool Defaults::flagSetting(const std::string& key) { return userDefaults()->bool_(key); }

double Defaults::ageSetting(const std::string& key, std::int64_t defaultValue) {
  // A registered default only fills in for an absent key. A stored value wins, so a stored text
  // that is no number reads as 0 and not as the default.
  userDefaults()->register_({{key, AnyValue(static_cast<long long>(defaultValue))}});
  return static_cast<double>(userDefaults()->integer(key));
}

std::optional<URL> Defaults::urlSetting(const std::string& key) {
  auto text = userDefaults()->string(key);
  // An empty text counts as not set and is passed over silently; only a text that fails to parse
  // is worth a warning.
  if (!text || text->empty()) return std::nullopt;
  auto url = URL::withString(*text);
  if (!url) basalt::console::warn("invalid URL in setting:", key, *text);
  return url;
}

URL Defaults::endpointSetting(const std::string& key, const std::string& defaultText) {
  userDefaults()->register_({{key, AnyValue(defaultText)}});
  auto text = userDefaults()->string(key);
  if (!text) {
    basalt::console::error("missing endpoint URL");
    return defaultURL(defaultText);
  }
  // Requests can only go to an absolute web address.
  auto url = URL::withString(*text);
  std::string scheme = url ? url->scheme().value_or("") : "";
  // Schemes are case-insensitive, so "HTTPS" is lowered to "https" before the comparison. The cast
  // to unsigned char is needed because tolower is undefined for negative values.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!url || !(scheme == "http" || scheme == "https") || !url->host()) {
    basalt::console::error("invalid endpoint URL: " + *text);
    return defaultURL(defaultText);
  }
  return *url;
}

std::optional<URL> Defaults::trackedDirectoryURL(const AnyValue& item) {
  if (const std::string* text = item.asString()) {
    // Tested before the URL parse, since a plain path such as "/srv/code" could also pass as a
    // relative URL, which would lack the file scheme.
    if (text->starts_with('/')) return URL::fileURLWithPath(*text);
    if (auto url = URL::withString(*text)) return url;
    printLine("ERROR: could not decode URL: " + *text);
    return std::nullopt;
  }
  if (item.asData()) {
    // Folder bookmarks are a macOS facility; a stored one fails both ways of
    // resolving it and is dropped.
    const std::string reason = "bookmark data cannot be resolved on this system";
    printLine("ERROR: could not resolved secure bookmark data: " + reason);
    printLine("ERROR: could not resolved bookmark data: " + reason);
    return std::nullopt;
  }
  printLine("ERROR: unexpected path item: " + item.description());
  return std::nullopt;
}

}  // namespace wendaro
