#pragma once
// User defaults: settings in domains, each one XML property list
// "$XDG_CONFIG_HOME/<domain>/<domain>.plist" that is read at use. The
// standard domain is the main bundle's identifier (else the process name);
// a suite's domain is its name, so every program of the maker shares a
// suite's file. Reads look in the domain, then in this object's
// registration domain. Every change posts `didChangeNotification` with this
// object as sender, on the changing thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/FunctionRef.h"
#include "Platform/Foundation/PropertyListFile.h"

namespace foundation {

class UserDefaults : public std::enable_shared_from_this<UserDefaults> {
 public:
  static constexpr const char* didChangeNotification = "NSUserDefaultsDidChangeNotification";

  static const std::shared_ptr<UserDefaults>& standard();
  // A new object for the suite; none for a name that is empty, equals the
  // main bundle's identifier or is no plain file name.
  static std::shared_ptr<UserDefaults> withSuiteName(const std::string& suiteName);
  // The main bundle's identifier when it is a plain file name, else the
  // process name.
  static std::string standardDomainName();

  const std::string& domainName() const { return domain_; }
  const std::string& filePath() const { return file_.path(); }
  // Whether the domain's values were read from its file, there was none, or
  // the file could not be read (see PropertyListFile::Origin).
  PropertyListFile::Origin fileOrigin() { return file_.origin(); }

  AnyValue object(const std::string& key);
  // A text, or a number's description.
  std::optional<std::string> string(const std::string& key);
  std::optional<AnyArray> array(const std::string& key);
  std::optional<AnyDictionary> dictionary(const std::string& key);
  std::optional<Data> data(const std::string& key);
  // An array whose elements are all texts.
  std::optional<std::vector<std::string>> stringArray(const std::string& key);
  // A number (a fraction cut off), a Boolean as 0 or 1, a text read as a
  // decimal integer; else 0.
  std::int64_t integer(const std::string& key);
  double double_(const std::string& key);
  // A Boolean, a number other than 0, a text starting with "Y", "y", "T",
  // "t" or a digit 1 to 9; else false.
  bool bool_(const std::string& key);

  // Stores a property-list value (text, number, Boolean, date, data, array,
  // dictionary); nil removes the key. Other values are logged and ignored.
  void set(const AnyValue& value, const std::string& key);
  void removeObject(const std::string& key);
  // Values read when the domain has none; kept in this object only.
  void register_(const AnyDictionary& defaults);
  // Changes are written at once; this only re-reads the file.
  bool synchronize();
  // The registered values overlaid with the domain's.
  AnyDictionary dictionaryRepresentation();

  // Internal, for values that several writers change piece by piece (the
  // account groups): hands the key's value as it stands in the file (nil
  // when absent) to `change` while holding the suite's write lock (this
  // object's mutex and the file lock), and stores what `change` leaves (nil
  // removes the key), so no writer in this or another process is undone by
  // a stale copy. A value that is no property list is logged and the old one
  // kept. Posts `didChangeNotification` only when the value changed; true
  // then.
  bool updateValue(const std::string& key, FunctionRef<void(AnyValue&)> change);

  // Defined in Basalt/Foundation/AppGroupDefaults.cpp
  // The suite of an app group, marked with the group and registered with the
  // change gateway; none for no or an empty group name.
  static std::shared_ptr<UserDefaults> defaultsForGroup(const std::optional<std::string>& groupName);
  // The suite's "OvDefaultGroupName" text.
  std::optional<std::string> defaultGroupName();

 private:
  explicit UserDefaults(std::string domain);
  static std::shared_ptr<UserDefaults> make(std::string domain);
  void change(const std::function<void(AnyDictionary&)>& change);

  std::string domain_;
  PropertyListFile file_;
  std::mutex registeredMutex_;
  AnyDictionary registered_;
};

}  // namespace foundation
