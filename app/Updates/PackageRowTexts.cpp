/*
 * Words a package's row: its message, its button with the action, and where there is one a reason
 * or a list of changes. `of` takes the texts for the state from `ofState` and lets a note replace
 * the reason. Failures go through `failureReason`, which follows wrapped errors inward until it
 * meets one it can put into a sentence. Changes are worded one by one in `changeLines`, and
 * `changeMessage` sums them up for the row.
 */
#include "app/Updates/PackageRowTexts.h"

#include <cstring>

#include "Platform/Foundation/FileManager.h"
#include "app/Data/Utilities/FileHelpers.h"
#include "app/Updates/GraphemeClusters.h"
#include "app/Updates/PackageUpdateOperation.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace wendaro {

namespace {

constexpr const char* upToDateText = "\xF0\x9F\x8E\x89 The package is up to date!";  // 🎉
constexpr const char* openQuote = "\xE2\x80\x9C";                                  // “
constexpr const char* closeQuote = "\xE2\x80\x9D";                                 // ”

// The last line of the text with something in it, blanks at both ends
// taken off; its control characters become blanks.
std::string lastLine(const std::string& text) {
  std::size_t end = text.size();
  // Goes back line by line, with `end` one past the line's last byte. For "error: x\n \n" the
  // rounds see an empty line, then a blank one, then "error: x", which is returned. A "\r\n" only
  // adds an empty line that is passed over.
  while (end > 0) {
    std::size_t start = text.find_last_of("\n\r", end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(start, end - start);
    for (char& c : line) {
      // The cast matters where `char` is signed: the bytes of a UTF-8 character from 0x80 up would
      // be negative there, count as control characters and be blanked.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    const auto first = line.find_first_not_of(' ');
    if (first != std::string::npos) return line.substr(first, line.find_last_not_of(' ') - first + 1);
    // The first line has been looked at. Without this, `start - 1` would wrap round to the largest
    // size and the search would begin again at the end.
    if (start == 0) break;
    end = start - 1;
  }
  return {};
}

std::string cut(const std::string& line, std::size_t length) {
  // Tested before the cut, which works on whole grapheme clusters and needs valid UTF-8. Bytes
  // that are no text get a fixed sentence in their place.
  if (!isUTF8(line)) return "The tool's message is no text.";
  const std::size_t keep = graphemeClusterPrefixLength(line, length);
  // The ellipsis is added only when something was left off, so a cut line is one character longer
  // than `length` allows by itself.
  if (keep >= line.size()) return line;
  return line.substr(0, keep) + "\xE2\x80\xA6";  // …
}

}  // namespace

std::string PackageRowTexts::failureReason(const foundation::Error& error) {
  using CheckError = FetchAvailablePackageUpdatesOperation::UpdateError;
  using UpdateError = PackageUpdateOperation::UpdateError;
  using ToolError = SwiftPackageOperation::SwiftPackageError;
  // The error types are tried in turn, the wrapping ones first. A packageUpdateFailed that holds
  // an update error that holds a callFailed passes through here three times and ends with the last
  // line the tool wrote.
  if (const auto* check = error.as<CheckError>()) {
    switch (check->kind()) {
      case CheckError::Case::notResolvedYet: return "Package.resolved is missing.";
      case CheckError::Case::couldNotLoadPins: return "Package.resolved could not be read.";
      case CheckError::Case::couldNotCreateTemporaryDirectory: return "No temporary folder could be made for the check.";
      case CheckError::Case::missingPinsAfterUpdate: return "The update left no readable Package.resolved.";
      case CheckError::Case::couldNotCopyToTemporaryDirectory:
      case CheckError::Case::packageUpdateFailed:
        // The cause says more than its wrapper, so the general sentences below serve only an error
        // that carries none.
        if (check->error()) return failureReason(*check->error());
        return check->kind() == CheckError::Case::packageUpdateFailed ? "Swift failed." : "The folder could not be copied.";
    }
  }
  if (const auto* update = error.as<UpdateError>()) {
    // Both ways lead to the same sentence. An update error of another kind without a cause has
    // nothing further to unwrap.
    if (update->kind() == UpdateError::Case::missingPinsAfterUpdate || !update->error()) {
      return "The update left no readable Package.resolved.";
    }
    return failureReason(*update->error());
  }
  if (const auto* tool = error.as<ToolError>()) {
    switch (tool->kind()) {
      case ToolError::Case::swiftMissing: return "Swift was not found at " + tool->driver() + ".";
      case ToolError::Case::callFailed: {
        std::string line = lastLine(tool->errorText());
        // A tool that failed without a word, or wrote only blank lines, is described by its exit
        // status.
        if (line.empty()) return "Swift ended with status " + std::to_string(tool->status()) + ".";
        return cut(line, reasonLength);
      }
      case ToolError::Case::couldNotParseJSON:
      case ToolError::Case::noOutput:
      case ToolError::Case::couldNotMapJSON: return "Swift's output could not be read.";
    }
  }
  if (const auto* files = error.as<foundation::FileManagerError>()) {
    using Case = foundation::FileManagerError::Case;
    switch (files->kind()) {
      case Case::copyBound:
        // Two limits share this kind and are told apart by the opening words of the message alone.
        // Whoever rewords that message must change this text too, or the row will speak of free
        // space instead.
        if (files->message().starts_with("the copy would allocate more than")) {
          constexpr std::uint64_t limit = FetchAvailablePackageUpdatesOperation::copyAllocationLimit;
          constexpr std::uint64_t gibibyte = std::uint64_t(1) << 30;
          return "The copy would exceed " +
                 (limit % gibibyte == 0 ? std::to_string(limit / gibibyte) + " GiB" : foundation::FileManager::sizeText(limit)) +
                 ".";
        }
        return "The copy would leave too little free space on its disk.";
      case Case::couldNotCopyItem:
      case Case::couldNotRead:
      case Case::couldNotCreateDirectory:
      case Case::couldNotRemoveItem:
        // Code 0 means there is no system error to name, and `strerror` would describe it as a
        // success, so the error's own message is used.
        if (files->code() == 0) return cut(lastLine(files->message()), reasonLength);
        return std::string(files->kind() == Case::couldNotCreateDirectory ? "A folder could not be made: "
                           : files->kind() == Case::couldNotRemoveItem   ? "A file could not be removed: "
                                                                         : "The folder could not be read: ") +
               std::strerror(files->code()) + ".";
      case Case::notARegularFile: return "A file to read is no regular file.";
      case Case::tooLarge: return "A file to read is too large.";
      case Case::cancelled: return "It was cancelled.";
    }
  }
  // Whatever was not worded above shows its description, reduced to one line and cut like the
  // tool's messages.
  return cut(lastLine(error.description()), reasonLength);
}

std::string PackageRowTexts::changeMessage(const std::vector<PackagePins::Pin>& added,
                                           const std::vector<PackagePins::Update>& updated,
                                           const std::vector<PackagePins::Pin>& removed) {
  std::size_t count = added.size() + updated.size() + removed.size();
  if (count == 0) return upToDateText;
  if (count > 1) return std::to_string(count) + " changes are available!";
  // Exactly one change is left here and `changeLines` gives one line for each change, so `front()`
  // has something to return.
  return changeLines(added, updated, removed).front();
}

std::vector<std::string> PackageRowTexts::changeLines(const std::vector<PackagePins::Pin>& added,
                                                      const std::vector<PackagePins::Update>& updated,
                                                      const std::vector<PackagePins::Pin>& removed) {
  std::vector<std::string> lines;
  auto named = [](const std::string& package) { return std::string("Package ") + openQuote + package + closeQuote; };
  // The lines come as added, removed, updated, which is not the order of the parameters.
  for (const auto& pin : added) lines.push_back(named(pin.package) + " was added.");
  for (const auto& pin : removed) lines.push_back(named(pin.package) + " was removed.");
  for (const auto& update : updated) {
    // Versions are named only when both are known and differ: from 1.2.0 to 1.3.0 the line ends
    // "version 1.3.0 is now available (@1.2.0).". A new revision under the same version, or a move
    // between branch and version, gets the general sentence.
    if (update.old.version && update.new_.version && *update.old.version != *update.new_.version) {
      lines.push_back(named(update.old.package) + " version " + *update.new_.version + " is now available (@" + *update.old.version + ").");
    } else {
      lines.push_back(named(update.old.package) + " has an update available.");
    }
  }
  return lines;
}

PackageRowTexts PackageRowTexts::ofState(const LocalPackageInfo& package) {
  using Case = LocalPackageInfo::State::Case;
  const LocalPackageInfo::State& state = package.state();
  switch (state.kind()) {
    case Case::loading:
      switch (state.activity()) {
        case LocalPackageInfo::State::Activity::fetching:
          return {"Fetching dependencies\xE2\x80\xA6", "Cancel", "cancelOperation:"};  // …
        case LocalPackageInfo::State::Activity::updating: return {"Updating\xE2\x80\xA6", "Cancel", "cancelOperation:"};
        // Leaves only the inner switch, for the general loading text below it.
        case LocalPackageInfo::State::Activity::checking: break;
      }
      return {"Loading ...", "Cancel", "cancelOperation:"};
    case Case::failed:
      return {state.error() ? "\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies."
                            : "\xE2\x9A\xA0\xEF\xB8\x8F Failed for mysterical reasons?",  // ⚠️
              "Retry", "checkPackage:",
              state.error() ? failureReason(foundation::Error(*state.error())) : std::string()};
    case Case::updatesAvailable: {
      // Relies on this state carrying its new pins, which are dereferenced without a test. The
      // current pins may be missing, and then everything counts as added.
      auto changes = PackagePins::changes(package.pins(), *state.newPins());
      PackageRowTexts texts{changeMessage(changes.added, changes.updated, changes.removed), "Update", "updatePackage:"};
      // A single change is already spelled out in the message, so the list is filled only from two
      // on.
      if (changes.added.size() + changes.updated.size() + changes.removed.size() > 1) {
        texts.changes = changeLines(changes.added, changes.updated, changes.removed);
      }
      return texts;
    }
    case Case::notResolved: return {"Package dependencies not fetched yet.", "Fetch", "fetchPackage:"};
    case Case::cancelled:
      if (state.activity() == LocalPackageInfo::State::Activity::updating) {
        // Only a record an earlier run left is read back from disk: one
        // that could not be was of an update that did not finish.
        const bool earlier = (package.updateUndo() && package.updateUndo()->ofEarlierRun) ||
                             package.note() == LocalPackageInfo::Note::recordDamaged;
        return {earlier ? "The last update did not finish." : "The update was cancelled.", "Check", "checkPackage:"};
      }
      return {"Fetch operation was cancelled.", "Check", "checkPackage:"};
    case Case::upToDate: return {upToDateText, "Check", "checkPackage:"};
  }
  return {};
}

PackageRowTexts PackageRowTexts::of(const LocalPackageInfo& package) {
  PackageRowTexts texts = ofState(package);
  // A row at work shows no note. Otherwise a note takes the place of a failure's reason, and an
  // empty one leaves that reason standing.
  if (!package.isLoading()) {
    if (std::string note = noteText(package.note()); !note.empty()) texts.reason = std::move(note);
  }
  return texts;
}

std::string PackageRowTexts::noteText(LocalPackageInfo::Note note) {
  using Note = LocalPackageInfo::Note;
  // There is no default, so a compiler that checks enum switches can point out a note added
  // without a text. `none` falls through to the empty string, which `of` takes as nothing to show.
  switch (note) {
    case Note::none: break;
    case Note::sameFolderBusy: return "Another row of this folder is updating or offers Undo.";
    case Note::folderMovedOrRemoved: return "The folder was moved or removed.";
    case Note::noSafeKeepingFolder: return "The previous Package.resolved could not be kept safely.";
    case Note::changedAfterUpdate: return "Package.resolved was changed after the update.";
    case Note::recordDamaged: return "The previous Package.resolved could not be read back; nothing was changed.";
    case Note::cachesFolderUnusable: return "Update is off: the caches folder cannot be used.";
  }
  return {};
}

}  // namespace wendaro
