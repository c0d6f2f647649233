/*
 * Maps the JSON that the `swift` tool prints about a package to a PackageDescribeInfo. `main` gets
 * the parsed value from a run of the tool, `infoOfOutput` gets it from bytes already at hand, and
 * both hand it to `infoOfJSON`, which throws when the mapping gives nothing. The mapping is strict
 * about the package's own name and path and lenient below them, so a target that cannot be used
 * costs only itself.
 */
#include "app/Updates/PackageDescribeOperation.h"

#include <algorithm>

#include "app/Data/Utilities/FileHelpers.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace wendaro {

using foundation::AnyDictionary;
using foundation::AnyValue;

namespace {

// The texts of a list of texts; empty for anything else.
std::vector<std::string> textList(const AnyDictionary& object, const std::string& key) {
  auto entry = object.find(key);
  const foundation::AnyArray* elements = entry == object.end() ? nullptr : entry->second.asArray();
  if (!elements) return {};
  std::vector<std::string> texts;
  texts.reserve(elements->size());
  for (const auto& element : *elements) {
    const std::string* text = element.asString();
    // One element that is no text empties the whole list: ["a.swift", 3] gives no sources, not
    // one.
    if (!text) return {};
    texts.push_back(*text);
  }
  return texts;
}

}  // namespace

std::optional<PackageDescribeInfo::Target> PackageDescribeInfo::Target::fromJSON(const AnyDictionary& object) {
  auto type = trimmedNonEmptyString("type", object);
  auto name = trimmedNonEmptyString("name", object);
  auto path = trimmedNonEmptyString("path", object);
  auto c99name = trimmedNonEmptyString("c99name", object);
  auto moduleType = trimmedNonEmptyString("module_type", object);
  if (!type || !name || !path || !c99name || !moduleType) return std::nullopt;
  return Target{std::move(*type), std::move(*name), std::move(*path), std::move(*c99name), std::move(*moduleType),
                textList(object, "sources")};
}

std::optional<PackageDescribeInfo> PackageDescribeInfo::fromJSON(const AnyDictionary& object) {
  auto name = trimmedNonEmptyString("name", object);
  auto path = trimmedNonEmptyString("path", object);
  if (!name || !path) return std::nullopt;
  PackageDescribeInfo info{std::move(*name), std::move(*path), {}};
  auto targets = object.find("targets");
  const foundation::AnyArray* elements = targets == object.end() ? nullptr : targets->second.asArray();
  // One element that is no object leaves the package without targets, whereas an object that
  // merely lacks a key is dropped alone in the loop. The test also makes it valid to dereference
  // `asDictionary()` there.
  if (elements && std::all_of(elements->begin(), elements->end(), [](const AnyValue& e) { return e.asDictionary(); })) {
    for (const auto& element : *elements) {
      if (auto target = Target::fromJSON(*element.asDictionary())) info.targets.push_back(std::move(*target));
    }
  }
  return info;
}

std::optional<PackageDescribeInfo> PackageDescribeInfo::fromJSON(const AnyValue& value) {
  const AnyDictionary* object = value.asDictionary();
  if (!object) return std::nullopt;
  return fromJSON(*object);
}

PackageDescribeInfo PackageDescribeOperation::infoOfJSON(const AnyValue& value) {
  auto info = Info::fromJSON(value);
  if (!info) throw SwiftPackageOperation::SwiftPackageError::couldNotMapJSON();
  return std::move(*info);
}

PackageDescribeInfo PackageDescribeOperation::infoOfOutput(const foundation::Data& output) {
  return infoOfJSON(SwiftPackageOperation::jsonOutput(output));
}

void PackageDescribeOperation::main() {
  try {
    // `finish` runs only after both the call and the mapping have returned. A throw from either
    // skips it, so the operation ends with an output or an error, not both.
    finish(infoOfJSON(SwiftPackageOperation::jsonOfCall(packageURL_, SwiftPackageOperation::describeCall)));
  } catch (const foundation::ErrorType&) {
    // The tool operation's own error, not wrapped.
    fail(foundation::Error::current());
  }
}

}  // namespace wendaro
