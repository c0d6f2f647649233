#pragma once
// The localised string tables of one bundle folder: "<localisation>.lproj/
// <table>.strings". The localisation is chosen once, from the user's
// languages against the folder's ".lproj" folders; each table is read and
// parsed once, at its first lookup, and kept. A table that is missing counts
// as empty; one that is malformed is logged once and counts as missing too.
// Safe from any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/StringsFile.h"

namespace foundation {

// The user's languages, most wanted first, read from the environment: the
// entries of LANGUAGE (separated by ":"), then the messages locale (LC_ALL,
// else LC_MESSAGES, else LANG). Each entry gives its locale and then its
// language: "de_AT.UTF-8" gives "de_AT", "de". "C" and "POSIX" mean "en".
std::vector<std::string> userLanguages();

// The first of `wanted` that is among `available` ("-" and "_" count as the
// same), else `development`.
std::string chooseLocalization(const std::vector<std::string>& available, const std::vector<std::string>& wanted,
                               std::string_view development);

class LocalizedStringTables {
 public:
  // The localisation used when no user language is available.
  static constexpr std::string_view developmentLocalization = "en";

  explicit LocalizedStringTables(std::string folder) : folder_(std::move(folder)) {}

  // The localisation in use.
  std::string localization() const;
  // The table "<name>.strings" of that localisation; null when it is
  // missing or malformed. A table stays while this object lives.
  const StringsTable* table(std::string_view name) const;
  // The text of `key` in `table` ("Localizable" when empty). A missing key,
  // table or localisation gives `value`, or the key when `value` is empty.
  std::string localizedString(std::string_view key, std::string_view value, std::string_view table) const;

 private:
  std::string folder_;
  mutable std::mutex mutex_;
  mutable std::optional<std::string> localization_;
  mutable std::unordered_map<std::string, std::unique_ptr<const StringsTable>, TextHash, std::equal_to<>> tables_;

  const std::string& localizationLocked() const;
};

}  // namespace foundation
