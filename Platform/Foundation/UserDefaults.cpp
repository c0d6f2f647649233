/*
 * Serves typed settings from a domain's property list file, falling back to values registered in
 * memory. The typed getters all start from `object` and differ in how far they convert what they
 * find. Writes go through `file_.update`, and observers are notified only after it has reported
 * success. Registered values have their own mutex and are never put into the file.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/PropertyListSerialization.h"

namespace foundation {

namespace {

// The name becomes both a directory and a file name, so a slash or a dot name would lead out of
// the configuration directory. The length limit leaves room for the ".plist" suffix.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name.size() <= 200 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string domainFile(const std::string& domain) {
  return (std::filesystem::path(g_get_user_config_dir()) / domain / (domain + ".plist")).string();
}

std::optional<std::int64_t> parseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // `strtoll` leaves `errno` alone on success, so an old value would look like an overflow. Text
  // behind the digits is ignored: "12abc" gives 12, while "abc" and numbers beyond 64 bits give
  // none.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str()) return std::nullopt;
  return value;
}

}  // namespace

std::string UserDefaults::standardDomainName() {
  auto identifier = Bundle::main()->bundleIdentifier();
  if (identifier && isPlainFileName(*identifier)) return *identifier;
  return ProcessInfo::processInfo().processName();
}

// `file_` is built from `domain_`, which works because `domain_` is declared first and so already
// holds the moved text.
UserDefaults::UserDefaults(std::string domain) : domain_(std::move(domain)), file_(domainFile(domain_)) {}

std::shared_ptr<UserDefaults> UserDefaults::make(std::string domain) {
  // The constructor is private, out of reach of `std::make_shared`. A shared owner is required
  // because posting a change calls `shared_from_this`.
  return std::shared_ptr<UserDefaults>(new UserDefaults(std::move(domain)));
}

const std::shared_ptr<UserDefaults>& UserDefaults::standard() {
  // Never destroyed: blocks on other threads may still use it while the process exits.
  static const auto& defaults = *new std::shared_ptr<UserDefaults>(make(standardDomainName()));
  return defaults;
}

std::shared_ptr<UserDefaults> UserDefaults::withSuiteName(const std::string& suiteName) {
  if (!isPlainFileName(suiteName)) return nullptr;
  auto identifier = Bundle::main()->bundleIdentifier();
  if (identifier && *identifier == suiteName) return nullptr;
  // Two objects for one suite share the file but not their registered values.
  return make(suiteName);
}

AnyValue UserDefaults::object(const std::string& key) {
  AnyValue value = file_.value(key);
  // Nil counts as absent, so a registered value is used only when the domain gives nothing.
  if (!value.isNil()) return value;
  std::lock_guard lock(registeredMutex_);
  auto it = registered_.find(key);
  return it == registered_.end() ? AnyValue() : it->second;
}

std::optional<std::string> UserDefaults::string(const std::string& key) {
  AnyValue value = object(key);
  if (const auto* text = value.asString()) return *text;
  if (value.isNumber()) return value.description();
  return std::nullopt;
}

std::optional<AnyArray> UserDefaults::array(const std::string& key) {
  AnyValue value = object(key);
  if (const auto* array = value.asArray()) return *array;
  return std::nullopt;
}

std::optional<AnyDictionary> UserDefaults::dictionary(const std::string& key) {
  AnyValue value = object(key);
  if (const auto* dictionary = value.asDictionary()) return *dictionary;
  return std::nullopt;
}

std::optional<Data> UserDefaults::data(const std::string& key) {
  AnyValue value = object(key);
  if (const auto* data = value.asData()) return *data;
  return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) {
  auto elements = array(key);
  if (!elements) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : *elements) {
    const auto* text = element.asString();
    // One element of another type rejects the whole array; an empty array gives an empty list.
    if (!text) return std::nullopt;
    texts.push_back(*text);
  }
  return texts;
}

std::int64_t UserDefaults::integer(const std::string& key) {
  AnyValue value = object(key);
  // Integers are tried first, since a double is exact only up to 2^53.
  if (auto number = value.numberAsInt64()) return *number;
  // Converting a double outside the 64-bit range is undefined, hence the bound just below 2^63.
  // 3.9 gives 3 and -3.9 gives -3.
  if (auto number = value.numberAsDouble(); number && std::isfinite(*number) && std::fabs(*number) < 9.2e18) {
    return static_cast<std::int64_t>(*number);
  }
  if (auto flag = value.asBool()) return *flag ? 1 : 0;
  if (const auto* text = value.asString()) return parseInteger(*text).value_or(0);
  return 0;
}

double UserDefaults::double_(const std::string& key) {
  AnyValue value = object(key);
  if (auto number = value.numberAsDouble()) return *number;
  if (auto flag = value.asBool()) return *flag ? 1 : 0;
  if (const auto* text = value.asString()) {
    char* end = nullptr;
    double number = std::strtod(text->c_str(), &end);
    // The longest numeric start counts: "2.5x" gives 2.5, and a text without one gives 0.
    return end == text->c_str() ? 0 : number;
  }
  return 0;
}

bool UserDefaults::bool_(const std::string& key) {
  AnyValue value = object(key);
  if (auto flag = value.asBool()) return *flag;
  if (auto number = value.numberAsDouble()) return *number != 0;
  if (const auto* text = value.asString()) {
    // Only the first character after blanks decides: " yes" is true, while "01" and "-1" are
    // false.
    std::size_t at = text->find_first_not_of(" \t\n");
    if (at == std::string::npos) return false;
    char c = (*text)[at];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
  }
  return false;
}

void UserDefaults::change(const std::function<void(AnyDictionary&)>& change) {
  // Posting waits until `update` has returned, so observers run outside the edit. Contents are not
  // compared here: removing an absent key also posts if `update` succeeds.
  if (!file_.update(change)) return;
  NotificationCenter::default_()->post(didChangeNotification, AnyValue(shared_from_this()));
}

void UserDefaults::set(const AnyValue& value, const std::string& key) {
  if (value.isNil()) {
    removeObject(key);
    return;
  }
  // Checked before the file is touched, so a rejected value leaves the stored one in place.
  if (!PropertyListSerialization::isValidPropertyList(value)) {
    NSLog("UserDefaults: not a property-list value for key " + key + ": " + value.typeName());
    return;
  }
  change([&](AnyDictionary& contents) { contents.insert_or_assign(key, value); });
}

void UserDefaults::removeObject(const std::string& key) {
  change([&](AnyDictionary& contents) { contents.erase(key); });
}

bool UserDefaults::updateValue(const std::string& key, FunctionRef<void(AnyValue&)> change) {
  bool changed = false;
  bool written = file_.update([&](AnyDictionary& contents) {
    auto it = contents.find(key);
    AnyValue before = it == contents.end() ? AnyValue() : it->second;
    // The callback edits a copy, so a rejected result never reaches `contents`.
    AnyValue after = before;
    change(after);
    if (!after.isNil() && !PropertyListSerialization::isValidPropertyList(after)) {
      NSLog("UserDefaults: not a property-list value for key " + key + ": " + after.typeName());
      // This leaves only the lambda; `changed` stays false, which makes the method return false
      // without posting.
      return;
    }
    // Also covers an absent key that the callback leaves nil.
    if (after == before) return;
    changed = true;
    if (after.isNil()) {
      contents.erase(key);
    } else {
      contents.insert_or_assign(key, std::move(after));
    }
  });
  if (!written || !changed) return false;
  NotificationCenter::default_()->post(didChangeNotification, AnyValue(shared_from_this()));
  return true;
}

void UserDefaults::register_(const AnyDictionary& defaults) {
  std::lock_guard lock(registeredMutex_);
  // A later registration replaces equal keys and keeps the others; no notification is posted.
  for (const auto& [key, value] : defaults) registered_.insert_or_assign(key, value);
}

bool UserDefaults::synchronize() {
  // Called for its reading alone; the result is dropped.
  file_.contents();
  return true;
}

AnyDictionary UserDefaults::dictionaryRepresentation() {
  AnyDictionary merged;
  {
    // The lock covers just the copy, so it is not held during file access.
    std::lock_guard lock(registeredMutex_);
    merged = registered_;
  }
  // The domain wins: registered a=1, b=2 with b=3 in the file gives a=1, b=3.
  for (auto& [key, value] : file_.contents()) merged.insert_or_assign(key, std::move(value));
  return merged;
}

}  // namespace foundation
