// What a tracked package's row says in each state, and the change sentence.

#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/Foundation/FileManager.h"
#include "app/Updates/PackageRowTexts.h"
#include "app/Updates/PackageUpdateOperation.h"
#include "app/Updates/SwiftPackageOperation.h"

namespace wendaro {
namespace {

using RowState = LocalPackageInfo::State;

// Checks the words a package row shows: its state line, button, reason and list of changes. The
// row tests put pins, a state or a note on a LocalPackageInfo and compare what
// PackageRowTexts::of() makes of it, while changeMessage() and failureReason() are also called
// directly with tables of input. Pins from rowPin() get their URL from the name, so two pins of
// one name are the same package and a different revision makes them an update.
PackagePins::Pin rowPin(const std::string& name, std::optional<std::string> version, const std::string& revision = "r1") {
  // Filled by position, with the branch left empty and the version last, although the parameters
  // here put the version before the revision.
  return {name, foundation::URL::fileURLWithPath("/repos/" + name), revision, std::nullopt, std::move(version)};
}

TEST(PackageRowTextsTest, ChangeMessage) {
  struct Case {
    std::vector<PackagePins::Pin> added;
    std::vector<PackagePins::Update> updated;
    std::vector<PackagePins::Pin> removed;
    std::string expected;
  };
  // A single change gets a sentence of its own, and more are only counted: 1 added, 1 updated and
  // 1 removed give "3 changes". The version sentence needs a version on both sides and the two
  // must differ; the pair Old and New lacks the new one, and also shows that the name comes from
  // the old pin. "Alamo" starts a new literal because a hex escape takes in every hex digit that
  // follows, and A is one; G, N and O are not.
  for (const auto& c : std::vector<Case>{
           {{}, {}, {}, "\xF0\x9F\x8E\x89 The package is up to date!"},
           {{rowPin("Alamo", "1.0.0")}, {}, {}, "Package \xE2\x80\x9C" "Alamo\xE2\x80\x9D was added."},
           {{}, {}, {rowPin("Gone", "1.0.0")}, "Package \xE2\x80\x9CGone\xE2\x80\x9D was removed."},
           {{}, {{rowPin("Nio", "1.0.0"), rowPin("Nio", "1.1.0", "r2")}}, {},
            "Package \xE2\x80\x9CNio\xE2\x80\x9D version 1.1.0 is now available (@1.0.0)."},
           // A branch pin has no version; equal versions say nothing either.
           {{}, {{rowPin("Nio", std::nullopt), rowPin("Nio", std::nullopt, "r2")}}, {},
            "Package \xE2\x80\x9CNio\xE2\x80\x9D has an update available."},
           {{}, {{rowPin("Nio", "1.0.0"), rowPin("Nio", "1.0.0", "r2")}}, {},
            "Package \xE2\x80\x9CNio\xE2\x80\x9D has an update available."},
           {{}, {{rowPin("Old", "1.0.0"), rowPin("New", std::nullopt, "r2")}}, {},
            "Package \xE2\x80\x9COld\xE2\x80\x9D has an update available."},
           {{rowPin("a", "1")}, {{rowPin("b", "1"), rowPin("b", "2")}}, {rowPin("c", "1")}, "3 changes are available!"},
       }) {
    EXPECT_EQ(PackageRowTexts::changeMessage(c.added, c.updated, c.removed), c.expected);
  }
}

// An update of several changes counts them in the state line and names
// each, a line each in the words of a single change; one change or none
// names nothing more.
TEST(PackageRowTextsTest, SeveralChangesNameEach) {
  // Against the next set, Gone is removed, Alamo is added, and Nio and Branch go from r1 to r2,
  // which makes four changes. Branch has no version, so it gets the general update sentence.
  PackagePins before{{rowPin("Gone", "1.0.0"), rowPin("Nio", "1.0.0"), rowPin("Branch", std::nullopt)}};
  PackagePins after{{rowPin("Alamo", "2.0.0"), rowPin("Nio", "1.1.0", "r2"), rowPin("Branch", std::nullopt, "r2")}};
  auto package = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
  package->setPins(before);
  package->setState(RowState::updatesAvailable(after));
  auto texts = PackageRowTexts::of(*package);
  EXPECT_EQ(texts.state, "4 changes are available!");
  // The lines come as added, removed, updated, which is not the parameter order of
  // changeMessage(). The two updates keep the order of the pins.
  EXPECT_EQ(texts.changes, (std::vector<std::string>{
                               "Package \xE2\x80\x9C" "Alamo\xE2\x80\x9D was added.",
                               "Package \xE2\x80\x9CGone\xE2\x80\x9D was removed.",
                               "Package \xE2\x80\x9CNio\xE2\x80\x9D version 1.1.0 is now available (@1.0.0).",
                               "Package \xE2\x80\x9C" "Branch\xE2\x80\x9D has an update available.",
                           }));
  package->setPins(PackagePins{{rowPin("Nio", "1.0.0")}});
  package->setState(RowState::updatesAvailable(PackagePins{{rowPin("Nio", "1.1.0", "r2")}}));
  // The state line already holds the sentence of a single change, so a list would show it twice.
  EXPECT_TRUE(PackageRowTexts::of(*package).changes.empty()) << "one change is the state line itself";
  package->setState(RowState::upToDate());
  // The same object had an update available just before, so this also shows that no change from
  // the earlier state is left behind.
  EXPECT_TRUE(PackageRowTexts::of(*package).changes.empty());
}

TEST(PackageRowTextsTest, StateTable) {
  using CheckError = FetchAvailablePackageUpdatesOperation::UpdateError;
  PackagePins before{{rowPin("a", "1.0.0")}};
  PackagePins after{{rowPin("a", "1.1.0", "r2")}};
  struct Case {
    RowState state;
    // The current pins, which the new pins of an available update are compared with. In the other
    // states the expected texts do not depend on them.
    std::optional<PackagePins> pins;
    // Given by position as state line, button title, button action and reason; a row without the
    // fourth expects an empty reason.
    PackageRowTexts expected;
  };
  // The button follows the state, but the text of an available update follows the changes. From a
  // at r1 to a at r2 there is one change and its sentence is shown; when the current pins already
  // equal the new ones, the text says up to date while the button still says Update. Retry and
  // Check share the action checkPackage:. A failure without an error has a text of its own and no
  // reason.
  for (const auto& c : std::vector<Case>{
           {RowState::loading(std::make_shared<foundation::BlockOperation>()), {}, {"Loading ...", "Cancel", "cancelOperation:"}},
           {RowState::failed(CheckError::couldNotLoadPins()), {},
            {"\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies.", "Retry", "checkPackage:",
             "Package.resolved could not be read."}},
           {RowState::failed(std::nullopt), {}, {"\xE2\x9A\xA0\xEF\xB8\x8F Failed for mysterical reasons?", "Retry", "checkPackage:"}},
           {RowState::updatesAvailable(after), before,
            {"Package \xE2\x80\x9C" "a\xE2\x80\x9D version 1.1.0 is now available (@1.0.0).", "Update", "updatePackage:"}},
           // Without pins every new pin counts as added.
           {RowState::updatesAvailable(after), {}, {"Package \xE2\x80\x9C" "a\xE2\x80\x9D was added.", "Update", "updatePackage:"}},
           {RowState::updatesAvailable(after), after, {"\xF0\x9F\x8E\x89 The package is up to date!", "Update", "updatePackage:"}},
           {RowState::notResolved(), {}, {"Package dependencies not fetched yet.", "Fetch", "fetchPackage:"}},
           {RowState::cancelled(), {}, {"Fetch operation was cancelled.", "Check", "checkPackage:"}},
           {RowState::cancelled(RowState::Activity::fetching), {}, {"Fetch operation was cancelled.", "Check", "checkPackage:"}},
           // Only a cancelled Update says so.
           {RowState::cancelled(RowState::Activity::updating), {}, {"The update was cancelled.", "Check", "checkPackage:"}},
           {RowState::upToDate(), before, {"\xF0\x9F\x8E\x89 The package is up to date!", "Check", "checkPackage:"}},
       }) {
    SCOPED_TRACE(c.state.description());
    // A new object for each case, so that no pins or note from the case before can reach the
    // texts.
    auto package = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
    package->setPins(c.pins);
    package->setState(c.state);
    auto texts = PackageRowTexts::of(*package);
    // The four texts are compared one by one; the list of changes is left to the test before this
    // one.
    EXPECT_EQ(texts.state, c.expected.state);
    EXPECT_EQ(texts.buttonTitle, c.expected.buttonTitle);
    EXPECT_EQ(texts.buttonAction, c.expected.buttonAction);
    EXPECT_EQ(texts.reason, c.expected.reason);
  }
}

// Why an Update or Undo was refused, or put nothing back, is the reason
// line under the state, until something new starts.
TEST(PackageRowTextsTest, Notes) {
  using Note = LocalPackageInfo::Note;
  auto package = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
  package->setState(RowState::upToDate());
  // All notes go onto one object in turn, so each must replace the one before. The state is set
  // once, ahead of the loop.
  for (const auto& [note, text] : std::vector<std::pair<Note, std::string>>{
           {Note::sameFolderBusy, "Another row of this folder is updating or offers Undo."},
           {Note::folderMovedOrRemoved, "The folder was moved or removed."},
           {Note::noSafeKeepingFolder, "The previous Package.resolved could not be kept safely."},
           {Note::changedAfterUpdate, "Package.resolved was changed after the update."},
           {Note::recordDamaged, "The previous Package.resolved could not be read back; nothing was changed."},
           {Note::cachesFolderUnusable, "Update is off: the caches folder cannot be used."},
       }) {
    package->setNote(note);
    EXPECT_EQ(PackageRowTexts::of(*package).reason, text);
    // A note fills the reason only; the state line must stay as it was.
    EXPECT_EQ(PackageRowTexts::of(*package).state, "\xF0\x9F\x8E\x89 The package is up to date!");
  }
}

// Why a failure failed, from the error the check (or a fetch or update)
// returned, however deep the cause is wrapped.
TEST(PackageRowTextsTest, FailureReasons) {
  using CheckError = FetchAvailablePackageUpdatesOperation::UpdateError;
  using UpdateError = PackageUpdateOperation::UpdateError;
  using ToolError = SwiftPackageOperation::SwiftPackageError;
  using foundation::FileManagerError;
  // Wraps the tool's error twice, first as a failed update and then as a failed check, so
  // failureReason() has to go through both layers to find the cause.
  auto toolFailed = [](ToolError error) {
    return foundation::Error(CheckError::packageUpdateFailed(UpdateError::packageUpdateFailed(std::move(error))));
  };
  // 7 characters of "error: " and 300 of x make 307, more than PackageRowTexts::reasonLength
  // allows, so the expected reason is cut there and ends in an ellipsis.
  const std::string longLine = "error: " + std::string(300, 'x');
  struct Case {
    // The general error type lets one table hold errors of the check and of the update, with or
    // without a cause inside.
    foundation::Error error;
    std::string reason;
  };
  // For a failed call the reason is a line of Swift's output. In the first two outputs it is the
  // last line that is not blank, with the spaces around it and the carriage return gone and the
  // tab turned into a space. Output of blank lines only falls back to the exit status, here 9.
  // Missing pins read the same whether the update's error comes alone or the check's comes
  // wrapped. The two copyBound errors differ only in their detail text, and that decides between
  // the size limit and the free space sentence.
  for (const auto& c : std::vector<Case>{
           {toolFailed(ToolError::swiftMissing("/usr/bin/swift")), "Swift was not found at /usr/bin/swift."},
           {toolFailed(ToolError::callFailed(1, "Fetching https://x\nerror: the package graph could not be resolved\n\n")),
            "error: the package graph could not be resolved"},
           {toolFailed(ToolError::callFailed(1, "warning: a\r\n  error:\tno such module  \r\n")), "error: no such module"},
           {toolFailed(ToolError::callFailed(9, "\n \n")), "Swift ended with status 9."},
           {toolFailed(ToolError::callFailed(1, longLine)), longLine.substr(0, PackageRowTexts::reasonLength) + "\xE2\x80\xA6"},
           {toolFailed(ToolError::noOutput()), "Swift's output could not be read."},
           {CheckError::couldNotLoadPins(), "Package.resolved could not be read."},
           {CheckError::packageUpdateFailed(CheckError::missingPinsAfterUpdate()), "The update left no readable Package.resolved."},
           {UpdateError::missingPinsAfterUpdate(), "The update left no readable Package.resolved."},
           {CheckError::couldNotCopyToTemporaryDirectory(FileManagerError(
                FileManagerError::Case::copyBound, "/p/Tool", "the copy would allocate more than 4 GiB: 4 GiB allocated, 1 MiB more")),
            "The copy would exceed 4 GiB."},
           {CheckError::couldNotCopyToTemporaryDirectory(FileManagerError(
                FileManagerError::Case::copyBound, "/p/Tool", "the copy would leave less than 1 GiB free on its file system of 9 GiB")),
            "The copy would leave too little free space on its disk."},
           {CheckError::couldNotCopyToTemporaryDirectory(FileManagerError(FileManagerError::Case::couldNotCopyItem, "/p/Tool", ENOENT)),
            "The folder could not be read: No such file or directory."},
           {CheckError::couldNotCreateTemporaryDirectory(), "No temporary folder could be made for the check."},
       }) {
    // Shows the whole error for a failing case, since several cases expect the same reason.
    SCOPED_TRACE(c.error.description());
    EXPECT_EQ(PackageRowTexts::failureReason(c.error), c.reason);
  }
}

}  // namespace
}  // namespace wendaro
