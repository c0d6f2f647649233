// What a tracked package's row says in each state, and the change sentence.

#include <gtest/gtest.h>

#include "app/Updates/PackageRowTexts.h"

namespace wendaro {
namespace {

using RowState = LocalPackageInfo::State;

PackagePins::Pin rowPin(const std::string& name, std::optional<std::string> version, const std::string& revision = "r1") {
  return {name, foundation::URL::fileURLWithPath("/repos/" + name), revision, std::nullopt, std::move(version)};
}

TEST(PackageRowTextsTest, ChangeMessage) {
  struct Case {
    std::vector<PackagePins::Pin> added;
    std::vector<PackagePins::Update> updated;
    std::vector<PackagePins::Pin> removed;
    std::string expected;
  };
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

TEST(PackageRowTextsTest, StateTable) {
  using CheckError = FetchAvailablePackageUpdatesOperation::UpdateError;
  PackagePins before{{rowPin("a", "1.0.0")}};
  PackagePins after{{rowPin("a", "1.1.0", "r2")}};
  struct Case {
    RowState state;
    std::optional<PackagePins> pins;
    PackageRowTexts expected;
  };
  for (const auto& c : std::vector<Case>{
           {RowState::loading(std::make_shared<foundation::BlockOperation>()), {}, {"Loading ...", "Cancel", "cancelOperation:"}},
           {RowState::failed(CheckError::couldNotLoadPins()), {},
            {"\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies.", "Retry", "checkPackage:"}},
           {RowState::failed(std::nullopt), {}, {"\xE2\x9A\xA0\xEF\xB8\x8F Failed for mysterical reasons?", "Retry", "checkPackage:"}},
           {RowState::updatesAvailable(after), before,
            {"Package \xE2\x80\x9C" "a\xE2\x80\x9D version 1.1.0 is now available (@1.0.0).", "Update", "updatePackage:"}},
           // Without pins every new pin counts as added.
           {RowState::updatesAvailable(after), {}, {"Package \xE2\x80\x9C" "a\xE2\x80\x9D was added.", "Update", "updatePackage:"}},
           {RowState::updatesAvailable(after), after, {"\xF0\x9F\x8E\x89 The package is up to date!", "Update", "updatePackage:"}},
           {RowState::notResolved(), {}, {"Package dependencies not fetched yet.", "Fetch", "fetchPackage:"}},
           {RowState::cancelled(), {}, {"Fetch operation was cancelled.", "Check", "checkPackage:"}},
           {RowState::upToDate(), before, {"\xF0\x9F\x8E\x89 The package is up to date!", "Check", "checkPackage:"}},
       }) {
    SCOPED_TRACE(c.state.description());
    auto package = std::make_shared<LocalPackageInfo>(foundation::URL::fileURLWithPath("/p/Tool", true));
    package->setPins(c.pins);
    package->setState(c.state);
    auto texts = PackageRowTexts::of(*package);
    EXPECT_EQ(texts.state, c.expected.state);
    EXPECT_EQ(texts.buttonTitle, c.expected.buttonTitle);
    EXPECT_EQ(texts.buttonAction, c.expected.buttonAction);
  }
}

}  // namespace
}  // namespace wendaro
