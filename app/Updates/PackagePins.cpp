/*
 * Reads the pins of a `Package.resolved` and compares two sets of them. `load` decodes the file,
 * `fromJSON` picks the layout by the version number, and `Pin::fromJSON` turns each element into a
 * pin or into a line for the warning sink. A fault in the file's structure gives no pins at all,
 * while a fault in one pin costs only that pin. `changes` then matches two such results by
 * repository URL.
 */
#include "app/Updates/PackagePins.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "app/Data/Utilities/FileHelpers.h"
#include "app/Data/Utilities/JSONNumbers.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;
using foundation::URL;

namespace {

void warn(const PackagePins::WarningSink& sink, std::string_view message, const std::string& value) {
  std::string line;
  // The two extra bytes are for the blank and the line feed. The sink gets the finished line in
  // one call.
  line.reserve(message.size() + value.size() + 2);
  line.append(message);
  line.push_back(' ');
  line.append(value);
  line.push_back('\n');
  sink(line);
}

void warn(const PackagePins::WarningSink& sink, std::string_view message, const AnyDictionary& object) {
  warn(sink, message, AnyValue(object).description());
}

// The seed is shifted into itself, so the order of the fields counts: the same text as branch or
// as version generally gives another hash.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

void combine(std::size_t& seed, const std::optional<std::string>& value) {
  // Whether there is a value is mixed in first, which sets a missing text apart from an empty one.
  combine(seed, value.has_value());
  if (value) combine(seed, std::hash<std::string>()(*value));
}

}  // namespace

void PackagePins::printWarning(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed at once, so the warning is not held back in the buffer when standard output is a pipe
  // or a file.
  std::fflush(stdout);
}

std::optional<PackagePins::Pin> PackagePins::Pin::fromJSON(const AnyDictionary& object, Format format,
                                                           const WarningSink& sink) {
  const bool v2 = format == Format::v2;
  auto package = trimmedNonEmptyString(v2 ? "identity" : "package", object);
  if (!package) {
    warn(sink, "WARN: pin has no package field:", object);
    return std::nullopt;
  }
  auto repositoryURL = urlValue(v2 ? "location" : "repositoryURL", object);
  if (!repositoryURL) {
    warn(sink, "WARN: pin has no repositoryURL field:", object);
    return std::nullopt;
  }
  auto state = object.find("state");
  const AnyDictionary* stateObject = state == object.end() ? nullptr : state->second.asDictionary();
  if (!stateObject) {
    warn(sink, "WARN: pin has no state object:", object);
    return std::nullopt;
  }
  auto revision = trimmedNonEmptyString("revision", *stateObject);
  if (!revision) {
    // Also a registry pin of the v2 and v3 formats: a version, no revision.
    warn(sink, "WARN: pin state has no revision?:", object);
    return std::nullopt;
  }
  return Pin{std::move(*package), std::move(*repositoryURL), std::move(*revision),
             trimmedNonEmptyString("branch", *stateObject), trimmedNonEmptyString("version", *stateObject)};
}

std::string PackagePins::description() const {
  std::string text = "PackagePins(pins: [";
  for (std::size_t i = 0; i < pins.size(); ++i) {
    if (i > 0) text += ", ";
    text += pins[i].description();
  }
  return text + "])";
}

std::string PackagePins::Pin::description() const {
  if (branch) return "<Pin " + package + " '" + *branch + "'>";
  if (version) return "<Pin " + package + " v" + *version + ">";
  return "<Pin " + package + revision + ">";
}

// Takes in the same five fields that the defaulted `operator==` compares. A new field may be left
// out here, but nothing may be hashed that the comparison ignores, or equal pins could hash
// differently.
std::size_t PackagePins::Pin::hash() const {
  std::size_t seed = std::hash<std::string>()(package);
  combine(seed, repositoryURL.hash());
  combine(seed, std::hash<std::string>()(revision));
  combine(seed, branch);
  combine(seed, version);
  return seed;
}

std::optional<PackagePins> PackagePins::fromJSON(const AnyDictionary& object, const WarningSink& sink) {
  // Version 1 is also the fallback. A missing version, or one that is no whole number, is read
  // that way without a word; 4 is read that way after a warning, and so gives no pins unless the
  // file has an "object".
  Format format = Format::v1;
  if (auto version = object.find("version"); version != object.end()) {
    if (auto number = jsonWholeNumber(version->second)) {
      if (*number == 2 || *number == 3) {
        format = Format::v2;
      } else if (*number != 1) {
        warn(sink, "WARN: unexpected Package.resolved version:", std::to_string(*number));
      }
    }
  }
  const AnyDictionary* container = &object;
  if (format == Format::v1) {
    auto inner = object.find("object");
    container = inner == object.end() ? nullptr : inner->second.asDictionary();
    if (!container) {
      warn(sink, "WARN: Package.resolved has no object:", object);
      return std::nullopt;
    }
  }
  auto list = container->find("pins");
  const foundation::AnyArray* elements = list == container->end() ? nullptr : list->second.asArray();
  if (!elements) return std::nullopt;
  // One element that is no object voids the whole list. This is settled before a pin is read, so
  // such a file gives no warnings about single pins.
  for (const auto& element : *elements) {
    if (!element.asDictionary()) return std::nullopt;
  }
  PackagePins result;
  result.pins.reserve(elements->size());
  for (const auto& element : *elements) {
    if (auto pin = Pin::fromJSON(*element.asDictionary(), format, sink)) result.pins.push_back(std::move(*pin));
  }
  return result;
}

std::optional<PackagePins> PackagePins::load(const URL& file, const WarningSink& sink) {
  auto json = file.loadJSON(fileReadLimit);
  if (!json) return std::nullopt;
  const AnyDictionary* object = json->asDictionary();
  if (!object) return std::nullopt;
  return fromJSON(*object, sink);
}

PackagePins::Changes PackagePins::changes(const std::optional<PackagePins>& current, const PackagePins& new_) {
  Changes result;
  // An empty set of current pins is treated like none.
  if (!current || current->pins.empty()) {
    result.added = new_.pins;
    return result;
  }
  const auto& old = current->pins;
  // Repository URL text to the position of the last current pin with it.
  std::unordered_map<std::string_view, std::size_t> table;
  table.reserve(old.size());
  for (std::size_t i = 0; i < old.size(); ++i) table.insert_or_assign(old[i].repositoryURL.absoluteString(), i);
  for (const Pin& pin : new_.pins) {
    auto entry = table.find(pin.repositoryURL.absoluteString());
    if (entry == table.end()) {
      result.added.push_back(pin);
      continue;
    }
    const Pin& previous = old[entry->second];
    // Taking the entry out lets each current pin match once and leaves the unmatched ones for the
    // loop below. From A@1, B@1 to A@2, A@3, the first A is an update from 1 to 2, A@3 is added
    // and B is removed.
    table.erase(entry);
    // Only the revision decides. A pin that goes from a version to a branch at the same revision
    // is in none of the three lists.
    if (previous.revision != pin.revision) result.updated.push_back(Update{previous, pin});
  }
  for (std::size_t i = 0; i < old.size(); ++i) {
    auto entry = table.find(old[i].repositoryURL.absoluteString());
    // The position is compared so that of two current pins with one URL only the later is
    // reported. With the URL at 0 and 2 the table holds 2, and 0 is passed over.
    if (entry != table.end() && entry->second == i) result.removed.push_back(old[i]);
  }
  return result;
}

}  // namespace wendaro
