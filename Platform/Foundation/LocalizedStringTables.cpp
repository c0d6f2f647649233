/*
 * Looks up localised text in tables that are loaded on demand. A lookup goes from localizedString
 * to table, which on the first use of a name settles the localisation, reads the file and stores
 * the result under the mutex. The localisation comes from matching the languages in the
 * environment against the folders on disk. Both the choice and the tables are kept, so later
 * changes to the environment or the files have no effect on what was already loaded.
 */
#include "Platform/Foundation/LocalizedStringTables.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NSLog.h"

namespace foundation {
namespace {

// "de_AT.UTF-8@euro" -> "de_AT", then "de"; "C" -> "en".
void appendLanguagesOfLocale(std::vector<std::string>& out, std::string_view locale) {
  // Without an encoding or modifier find_first_of gives npos, and substr then keeps the whole
  // text.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty()) return;
  if (locale == "C" || locale == "POSIX") locale = "en";
  auto add = [&](std::string_view language) {
    std::string name(language);
    std::replace(name.begin(), name.end(), '-', '_');
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
  };
  add(locale);
  std::size_t region = locale.find_first_of("_-");
  // A separator at the very start, as in "_AT", has no language before it, so no empty name is
  // added.
  if (region != std::string_view::npos && region > 0) add(locale.substr(0, region));
}

std::string normalized(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

std::vector<std::string> localizationsIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened gives an empty list, and the development localisation is then
  // chosen.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto& path = it->path();
    // Kept apart from the loop's error, so one entry whose type cannot be read does not end the
    // listing.
    std::error_code typeError;
    if (path.extension() == ".lproj" && it->is_directory(typeError)) names.push_back(path.stem().string());
  }
  // Directory order is arbitrary; a fixed order keeps the choice stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::unique_ptr<const StringsTable> readTable(const std::string& path) {
  Data contents;
  try {
    contents = FileManager::default_().contentsAtPath(path, FileManager::documentReadLimit);
  } catch (const FileManagerError& error) {
    // A missing file is an ordinary case and stays silent; other read failures are logged.
    if (error.code() != ENOENT) NSLog("Bundle: cannot read strings table " + path + ": " + error.message());
    return nullptr;
  }
  std::unique_ptr<const StringsTable> table;
  try {
    table = std::make_unique<const StringsTable>(parseStringsFile(contents));
  } catch (const StringsFileError& parseError) {
    NSLog("Bundle: malformed strings table ignored: " + parseError.describeIn(path));
  }
  return table;
}

}  // namespace

// With LANGUAGE="de_AT:fr" and LANG="en_US.UTF-8" the result is de_AT, de, fr, en_US, en. An empty
// variable counts as unset.
std::vector<std::string> userLanguages() {
  std::vector<std::string> languages;
  auto variable = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  std::string_view list = variable("LANGUAGE");
  while (!list.empty()) {
    std::size_t colon = list.find(':');
    appendLanguagesOfLocale(languages, list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (!variable(name).empty()) {
      appendLanguagesOfLocale(languages, variable(name));
      break;
    }
  }
  return languages;
}

// The outer loop runs over the wanted languages, so the user's order decides, not the folder's.
// The name is returned as the folder spells it, because the table's path is built from it: wanted
// "pt_BR" finds "pt-BR" and returns "pt-BR".
std::string chooseLocalization(const std::vector<std::string>& available, const std::vector<std::string>& wanted,
                               std::string_view development) {
  for (const auto& language : wanted) {
    for (const auto& name : available) {
      if (normalized(name) == normalized(language)) return name;
    }
  }
  return std::string(development);
}

// The caller must hold mutex_, which cannot be locked twice by one thread; hence table calls this
// and not localization.
const std::string& LocalizedStringTables::localizationLocked() const {
  if (!localization_) {
    localization_ = chooseLocalization(localizationsIn(folder_), userLanguages(), developmentLocalization);
  }
  return *localization_;
}

std::string LocalizedStringTables::localization() const {
  std::lock_guard lock(mutex_);
  return localizationLocked();
}

const StringsTable* LocalizedStringTables::table(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = tables_.find(name);
  if (it == tables_.end()) {
    std::string path = folder_ + "/" + localizationLocked() + ".lproj/" + std::string(name) + ".strings";
    // A null result is stored too, so a failed read is not tried again. The map owns each table
    // through a pointer, so the returned address survives later insertions.
    it = tables_.emplace(name, readTable(path)).first;
  }
  return it->second.get();
}

std::string LocalizedStringTables::localizedString(std::string_view key, std::string_view value,
                                                   std::string_view tableName) const {
  // table takes and releases the lock itself; the search below needs none, as a stored table is
  // constant and is not removed.
  const StringsTable* strings = table(tableName.empty() ? std::string_view("Localizable") : tableName);
  if (strings) {
    auto it = strings->find(key);
    if (it != strings->end()) return it->second;
  }
  return std::string(value.empty() ? key : value);
}

}  // namespace foundation
