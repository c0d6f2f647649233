#pragma once
// The pins of a package folder's `Package.resolved`: for every dependency
// the revision the package manager resolved. Format version 1 keeps them
// under "object" then "pins" with "package" and "repositoryURL"; versions 2
// and 3 (every toolchain since 2022) keep them under a top-level "pins" with
// "identity" and "location". Also what changes between two sets of pins.
//
// A pin the reader cannot use is skipped with a "WARN: " line. Those lines go
// to a warning sink, standard output unless the caller collects them.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/AnyValue.h"
#include "Platform/Foundation/URL.h"

namespace wendaro {

struct PackagePins {
  // Receives each warning line, with its line feed.
  using WarningSink = std::function<void(const std::string& line)>;
  // Writes the line to standard output.
  static void printWarning(const std::string& line);

  // Where a file keeps its pins and what their keys are called.
  enum class Format { v1, v2 };

  struct Pin {
    std::string package;
    foundation::URL repositoryURL;
    std::string revision;
    std::optional<std::string> branch;
    std::optional<std::string> version;

    // The pin's object as `Package.resolved` gives it; the v2 format reads
    // "identity" and "location" in place of "package" and "repositoryURL".
    // None after the warning for the first rule the object breaks.
    static std::optional<Pin> fromJSON(const foundation::AnyDictionary& object, Format format = Format::v1,
                                       const WarningSink& warn = printWarning);

    // "<Pin name 'branch'>", "<Pin name v1.2.3>" or "<Pin name<revision>>"
    // (the revision follows the name directly).
    std::string description() const;
    friend bool operator==(const Pin&, const Pin&) = default;
    std::size_t hash() const;
  };

  // A pair of pins of one repository whose revision changed.
  struct Update {
    Pin old;
    Pin new_;
    friend bool operator==(const Update&, const Update&) = default;
  };

  struct Changes {
    std::vector<Pin> added;
    std::vector<Update> updated;
    std::vector<Pin> removed;

    std::size_t count() const { return added.size() + updated.size() + removed.size(); }
    bool isEmpty() const { return count() == 0; }
  };

  std::vector<Pin> pins;

  bool isEmpty() const { return pins.empty(); }
  // "PackagePins(pins: [<Pin ...>, ...])".
  std::string description() const;
  friend bool operator==(const PackagePins&, const PackagePins&) = default;

  // The most a `Package.resolved` is read of: 16 MiB.
  static constexpr std::size_t fileReadLimit = std::size_t(16) << 20;

  // The file's pins; none when it cannot be read ("could not load:" or
  // "invalid JSON:" is logged at level error; a file that is no regular file
  // or larger than `fileReadLimit` is refused with a warn line first), is no
  // JSON object, or holds no pin list.
  static std::optional<PackagePins> load(const foundation::URL& file, const WarningSink& warn = printWarning);
  // The pins of a decoded `Package.resolved` object, without file access.
  static std::optional<PackagePins> fromJSON(const foundation::AnyDictionary& object, const WarningSink& warn = printWarning);

  // What an update from `current` to `new_` changes, keyed by repository URL
  // as exact text: `added` in the order of `new_`, `updated` for a URL whose
  // revision differs, `removed` in the order of `current`. Of two current
  // pins with one URL the later counts; of two new ones the first is
  // compared and the second is added. No current pins: everything is added.
  static Changes changes(const std::optional<PackagePins>& current, const PackagePins& new_);
};

}  // namespace wendaro

template <>
struct std::hash<wendaro::PackagePins::Pin> {
  std::size_t operator()(const wendaro::PackagePins::Pin& pin) const noexcept { return pin.hash(); }
};
