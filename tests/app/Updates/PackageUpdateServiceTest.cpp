// The package update service against the fake `swift`: list order, the
// stored folder list, checks and their results as package states, checkAll
// over queued checks, and restoring the stored list.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "app/Updates/PackageRowTexts.h"
#include "app/Updates/PackageUpdateService.h"
#include "tests/Basalt/Foundation/LogCapture.h"
#include "tests/app/Updates/FakeSwiftFixture.h"

namespace wendaro {
namespace {

using foundation::URL;
using testing::json;
using testing::resolvedV1;
using ServiceState = LocalPackageInfo::State;

URL fileURL(const std::string& path) { return URL::fileURLWithPath(path, true); }

std::vector<std::string> urlTexts(const PackageUpdateService& service) {
  std::vector<std::string> texts;
  for (const auto& package : service.trackedPackages()) texts.push_back(package->url().absoluteString());
  return texts;
}

std::optional<std::vector<std::string>> storedFolders() {
  auto items = foundation::UserDefaults::standard()->array("TrackedDirectories");
  if (!items) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& item : *items) texts.push_back(item.asString() ? *item.asString() : "?");
  return texts;
}

class PackageUpdateServiceTest : public testing::FakeSwiftTest {
 protected:
  void SetUp() override {
    FakeSwiftTest::SetUp();
    foundation::UserDefaults::standard()->removeObject("TrackedDirectories");
    handle_ = service_->onChange([this](const auto&) { ++announcements_; });
  }
  void TearDown() override {
    service_->swiftQueue->cancelAllOperations();
    service_->swiftQueue->waitUntilAllOperationsAreFinished();
    testing::spinMainLoopFor(std::chrono::milliseconds(20));
    FakeSwiftTest::TearDown();
  }

  // Waits until no tracked package is loading and the queue is empty.
  bool settled() {
    return testing::spinMainLoopUntil([&] {
      if (service_->swiftQueue->operationCount() > 0) return false;
      for (const auto& package : service_->trackedPackages()) {
        if (package->isLoading()) return false;
      }
      return true;
    });
  }

  std::shared_ptr<PackageUpdateService> service_ = std::make_shared<PackageUpdateService>();
  std::shared_ptr<basalt::ListenerType> handle_;
  int announcements_ = 0;
};

TEST_F(PackageUpdateServiceTest, OrderAndStoredList) {
  struct Case {
    std::string name;
    std::vector<std::string> paths;
    std::vector<std::string> expected;
  };
  for (const auto& c : std::vector<Case>{
           {"case is ignored", {"/w/beta", "/w/Alpha"}, {"file:///w/Alpha/", "file:///w/beta/"}},
           {"same name: by URL text", {"/w/z/Tool", "/w/a/tool"}, {"file:///w/a/tool/", "file:///w/z/Tool/"}},
           // "é" composed and decomposed are one name, after "caff" (unnormalized
           // bytes would put "caff" between them); the URL texts decide.
           {"canonically equivalent names", {"/w/b/caf\xC3\xA9", "/w/a/cafe\xCC\x81", "/w/caff"},
            {"file:///w/caff/", "file:///w/a/cafe%CC%81/", "file:///w/b/caf%C3%A9/"}},
       }) {
    SCOPED_TRACE(c.name);
    auto service = std::make_shared<PackageUpdateService>();
    std::unordered_set<URL> urls;
    for (const auto& path : c.paths) urls.insert(fileURL(path));
    service->addPackages(urls, false);
    EXPECT_EQ(urlTexts(*service), c.expected);
    EXPECT_EQ(storedFolders(), c.expected);
  }
}

TEST_F(PackageUpdateServiceTest, AddAndRemove) {
  service_->addPackages({fileURL("/w/b"), fileURL("/w/a")}, false);
  EXPECT_EQ(announcements_, 1);
  for (const auto& package : service_->trackedPackages()) EXPECT_EQ(package->state(), ServiceState::notResolved());

  // Tracked folders again: nothing written, announced or checked.
  foundation::UserDefaults::standard()->removeObject("TrackedDirectories");
  service_->addPackages({fileURL("/w/a")});
  EXPECT_EQ(announcements_, 1);
  EXPECT_EQ(storedFolders(), std::nullopt);
  EXPECT_EQ(service_->swiftQueue->operationCount(), 0u);

  // The same folder with other URL text is another entry.
  service_->addPackages({*URL::withString("file:///w/a")}, false);
  EXPECT_EQ(urlTexts(*service_), (std::vector<std::string>{"file:///w/a", "file:///w/a/", "file:///w/b/"}));
  EXPECT_EQ(announcements_, 2);

  // An untracked URL announces nothing but stores the list.
  foundation::UserDefaults::standard()->removeObject("TrackedDirectories");
  service_->removePackage(fileURL("/w/zzz"));
  EXPECT_EQ(announcements_, 2);
  EXPECT_EQ(storedFolders()->size(), 3u);

  service_->removePackages({fileURL("/w/a"), fileURL("/w/b")});
  EXPECT_EQ(urlTexts(*service_), (std::vector<std::string>{"file:///w/a"}));
  EXPECT_EQ(storedFolders(), (std::vector<std::string>{"file:///w/a"}));
  EXPECT_EQ(announcements_, 3);

  service_->removePackage(*URL::withString("file:///w/a"));
  EXPECT_TRUE(service_->trackedPackages().empty());
  EXPECT_EQ(storedFolders(), std::nullopt) << "an empty list removes the setting";
  EXPECT_EQ(announcements_, 4);
}

TEST_F(PackageUpdateServiceTest, CheckResultsBecomeStates) {
  basalt::testing::LogCapture log;
  const json before = resolvedV1({{"a", "1"}, {"b", "1"}});
  auto updates = makePackage("updates", {{"resolved", resolvedV1({{"a", "2"}, {"b", "1"}})}}, before);
  auto same = makePackage("same", {{"resolved", before}}, before);
  auto fresh = makePackage("fresh", json::object());
  auto broken = makePackage("broken", {{"exit", 1}, {"stderr", "error: no"}}, before);
  service_->addPackages({folderURL(updates), folderURL(same), folderURL(fresh), folderURL(broken)});
  // Checks start before the list is stored: every new package shows loading.
  for (const auto& package : service_->trackedPackages()) EXPECT_TRUE(package->isLoading());
  ASSERT_TRUE(settled());

  std::map<std::string, std::shared_ptr<LocalPackageInfo>> byName;
  for (const auto& package : service_->trackedPackages()) byName[package->url().lastPathComponent()] = package;
  EXPECT_EQ(byName["updates"]->state().kind(), ServiceState::Case::updatesAvailable);
  EXPECT_EQ(byName["updates"]->numberOfChanges(), 1u);
  EXPECT_EQ(byName["updates"]->pins()->pins.size(), 2u) << "pins are the folder's current pins";
  EXPECT_EQ(byName["same"]->state(), ServiceState::upToDate());
  ASSERT_TRUE(byName["same"]->pins());
  EXPECT_EQ(byName["same"]->pins()->pins[0].revision, "1");
  EXPECT_EQ(byName["fresh"]->state(), ServiceState::notResolved()) << "notResolvedYet is no failure";
  EXPECT_EQ(byName["broken"]->state().kind(), ServiceState::Case::failed);
  EXPECT_EQ(service_->numberOfPackagesWithUpdates(), 1u);

  std::vector<std::string> errors;
  for (const auto& line : log.lines()) {
    if (line.find("failed to update:") != std::string::npos) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("packageUpdateFailed"), std::string::npos) << errors[0];
  // One announcement for the list, one per finished check.
  EXPECT_EQ(announcements_, 5);

  // A check whose state did not change still announces.
  service_->checkForUpdates(byName["same"]);
  ASSERT_TRUE(settled());
  EXPECT_EQ(announcements_, 6);
}

TEST_F(PackageUpdateServiceTest, NumberOfPackagesWithUpdatesCountsPackages) {
  const json before = resolvedV1({{"a", "1"}, {"b", "1"}});
  const json after = resolvedV1({{"a", "2"}, {"c", "1"}});  // a updated, b removed, c added
  auto one = makePackage("one", {{"resolved", after}}, before);
  auto two = makePackage("two", {{"resolved", after}}, before);
  service_->addPackages({folderURL(one), folderURL(two)});
  ASSERT_TRUE(settled());
  EXPECT_EQ(service_->trackedPackages()[0]->numberOfChanges(), 3u);
  EXPECT_EQ(service_->numberOfPackagesWithUpdates(), 2u);
}

TEST_F(PackageUpdateServiceTest, CancelCheck) {
  service_->cancelCheck(nullptr);  // nothing to cancel, nothing happens

  const json before = resolvedV1({{"a", "1"}});
  auto slow = makePackage("slow", {{"resolved", before}, {"delay_ms", 300}}, before);
  auto waiting = makePackage("waiting", {{"resolved", before}}, before);
  service_->addPackages({folderURL(slow)});
  service_->addPackages({folderURL(waiting)});
  auto queued = service_->trackedPackages()[1];
  ASSERT_EQ(queued->url().lastPathComponent(), "waiting");
  service_->cancelCheck(queued);
  EXPECT_EQ(queued->state(), ServiceState::cancelled());
  ASSERT_TRUE(settled());
  EXPECT_EQ(queued->state(), ServiceState::cancelled()) << "a cancelled queued check never runs";
  EXPECT_EQ(service_->trackedPackages()[0]->state(), ServiceState::upToDate());
}

// Once Cancel was pressed on a check, whatever it still delivers (a copy
// that failed after the cancel, a result on its way) leaves the row
// cancelled; an outcome of a check nobody cancelled lands as ever.
TEST_F(PackageUpdateServiceTest, ACancelledRowStaysCancelled) {
  using Check = FetchAvailablePackageUpdatesOperation;
  const PackagePins pins;
  const std::vector<std::pair<std::optional<foundation::Error>, std::optional<AvailablePackageUpdates>>> outcomes{
      {foundation::Error(Check::UpdateError::couldNotCopyToTemporaryDirectory(
           foundation::FileManagerError(foundation::FileManagerError::Case::couldNotCopyItem, "/p", ENOSPC))),
       std::nullopt},
      {std::nullopt, AvailablePackageUpdates{pins, pins}},
  };
  for (const auto& [error, output] : outcomes) {
    auto package = std::make_shared<LocalPackageInfo>(fileURL("/w/Tool"));
    auto check = std::make_shared<Check>(package->url());
    package->setState(ServiceState::loading(check));
    package->cancel();
    PackageUpdateService::applyCheckResult(*package, check, error, output);
    EXPECT_EQ(package->state(), ServiceState::cancelled());

    auto uncancelled = std::make_shared<Check>(package->url());
    package->setState(ServiceState::loading(uncancelled));
    PackageUpdateService::applyCheckResult(*package, uncancelled, error, output);
    EXPECT_NE(package->state(), ServiceState::cancelled());
  }
}

// checkAll cancels the queue and starts new checks at once; the replaced
// checks still complete and announce, but a package loading its new check
// keeps showing it.
TEST_F(PackageUpdateServiceTest, CheckAllWithQueuedChecks) {
  const json before = resolvedV1({{"a", "1"}});
  auto first = makePackage("first", {{"resolved", resolvedV1({{"a", "2"}})}, {"delay_ms", 200}}, before);
  auto second = makePackage("second", {{"resolved", before}}, before);
  service_->addPackages({folderURL(first)});
  service_->addPackages({folderURL(second)});
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !runs().empty(); }));  // the first one's swift runs

  std::vector<std::string> seen;
  std::vector<std::shared_ptr<basalt::ListenerType>> handles;
  for (const auto& package : service_->trackedPackages()) {
    handles.push_back(package->onChangeValue([&seen](const auto& info) {
      seen.push_back(info->url().lastPathComponent() + ":" + std::string(info->state().caseName()));
    }));
  }
  announcements_ = 0;
  service_->checkAll();
  ASSERT_TRUE(settled());
  // Each new check writes its pins (announced while still loading), then
  // its state; the replaced checks write nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"first:loading", "second:loading", "first:loading", "first:updatesAvailable",
                                            "second:loading", "second:upToDate"}));
  EXPECT_EQ(announcements_, 4) << "every completion announces, replaced ones included";
}

// Every stored folder comes back and the setting keeps them all: a folder
// that cannot be read (missing, a file) is logged and shows as failed with
// an error; Retry reads it again once it is back.
TEST_F(PackageUpdateServiceTest, LoadTrackedPackages) {
  basalt::testing::LogCapture log;
  auto kept = makePackage("kept", json::object());
  const auto gone = root_ / "packages" / "gone";
  const auto file = root_ / "packages" / "file";
  testing::writeText(file, "not a folder");
  const foundation::AnyArray stored{foundation::AnyValue(folderURL(kept).absoluteString()),
                                    foundation::AnyValue(folderURL(gone).absoluteString()),
                                    foundation::AnyValue(folderURL(file).absoluteString()), foundation::AnyValue(42LL)};
  foundation::UserDefaults::standard()->set(foundation::AnyValue(stored), "TrackedDirectories");
  service_->loadTrackedPackages();

  EXPECT_EQ(urlTexts(*service_), (std::vector<std::string>{folderURL(file).absoluteString(), folderURL(gone).absoluteString(),
                                                           folderURL(kept).absoluteString()}));
  EXPECT_EQ(foundation::UserDefaults::standard()->array("TrackedDirectories"), stored) << "nothing was written";
  EXPECT_EQ(service_->trackedPackages()[2]->state(), ServiceState::notResolved()) << "FetchUpdatesOnStart is off";
  EXPECT_EQ(service_->swiftQueue->operationCount(), 0u);
  for (std::size_t i : {0u, 1u}) {
    auto texts = PackageRowTexts::of(*service_->trackedPackages()[i]);
    EXPECT_EQ(texts.state, "\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies.");
    EXPECT_EQ(texts.buttonTitle, "Retry");
  }
  for (const auto& path : {gone, file}) {
    int warnings = 0;
    for (const auto& line : log.lines()) {
      if (line == "WARN:  cannot read URL anymore: " + path.string()) ++warnings;
    }
    EXPECT_EQ(warnings, 1) << path;
  }

  // The disk is back: Retry checks the folder.
  std::filesystem::rename(kept, gone);
  auto back = service_->trackedPackages()[1];
  service_->checkForUpdates(back);
  ASSERT_TRUE(settled());
  EXPECT_EQ(back->state(), ServiceState::notResolved()) << back->state().description();
}

// A folder (its name no UTF-8) whose copy fails shows the failure text and
// Retry; the log names the path, shown readably, and the cause.
TEST_F(PackageUpdateServiceTest, ACopyThatFailsShowsTheFailureAndLogsPathAndCause) {
  basalt::testing::LogCapture log;
  auto folder = makePackage("caf\xE9", {{"resolved", resolvedV1({})}}, resolvedV1({}));
  // A path that fits here but not below the longer temporary folder.
  std::filesystem::path deep = folder;
  while (deep.string().size() < 4060) deep /= std::string(std::min<std::size_t>(200, 4060 - deep.string().size() + 1), 'd');
  std::filesystem::create_directories(deep);
  service_->addPackages({folderURL(folder)});
  ASSERT_TRUE(settled());
  auto package = service_->trackedPackages()[0];
  EXPECT_EQ(package->state().kind(), ServiceState::Case::failed);
  auto texts = PackageRowTexts::of(*package);
  EXPECT_EQ(texts.state, "\xE2\x9A\xA0\xEF\xB8\x8F Failed to fetch package dependencies.");
  EXPECT_EQ(texts.buttonTitle, "Retry");
  const std::string shown = (root_ / "packages" / "caf\xEF\xBF\xBD").string();
  int named = 0, failed = 0;
  for (const auto& line : log.lines()) {
    if (line.find("File name too long") == std::string::npos) continue;
    if (line.starts_with("could not copy package folder: " + shown + " couldNotCopyItem(path: ")) ++named;
    if (line.starts_with("ERROR: failed to update: couldNotCopyToTemporaryDirectory(")) ++failed;
  }
  EXPECT_EQ(named, 1) << testing::json(log.lines()).dump(1);
  EXPECT_EQ(failed, 1);
  EXPECT_TRUE(runs().empty());
}

// Cancel on a check whose `swift` hangs ends the tool, and the check queued
// behind it runs.
TEST_F(PackageUpdateServiceTest, CancellingAHungCheckLetsTheNextOneRun) {
  const json pins = resolvedV1({{"a", "1"}});
  auto hung = makePackage("hung", {{"delay_ms", 60'000}, {"ignore_sigterm", true}}, pins);
  auto next = makePackage("next", {{"resolved", pins}}, pins);
  service_->addPackages({folderURL(hung)});
  service_->addPackages({folderURL(next)});
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !runs().empty(); }));
  auto stuck = service_->trackedPackages()[0];
  ASSERT_EQ(stuck->url().lastPathComponent(), "hung");
  service_->cancelCheck(stuck);
  EXPECT_EQ(stuck->state(), ServiceState::cancelled());
  ASSERT_TRUE(settled());
  EXPECT_EQ(stuck->state(), ServiceState::cancelled());
  EXPECT_EQ(service_->trackedPackages()[1]->state(), ServiceState::upToDate());
  EXPECT_TRUE(testing::processGone(runs()[0]["pid"].get<long long>()));
  FetchAvailablePackageUpdatesOperation::waitForRemovals();
  EXPECT_TRUE(FetchAvailablePackageUpdatesOperation::liveTemporaryFolders().empty());
}


// --- Update in the folder, and its Undo

// A package whose check found an update from `before` to `after` (the
// fake writes `after` as it writes Package.resolved: dump(2)).
class PackageUpdateUndoTest : public PackageUpdateServiceTest {
 protected:
  void SetUp() override {
    PackageUpdateServiceTest::SetUp();
    std::filesystem::remove_all(keeping());
  }
  static std::filesystem::path keeping() { return PackageUpdateRecord::keepingFolder(); }
  static std::filesystem::path setAside() { return PackageUpdateRecord::setAsideFolder(); }
  // The records a start reads (those set aside are not).
  static std::size_t records(const std::filesystem::path& folder = keeping()) {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator(); ++it) {
      if (it->path().filename().string().starts_with("update-")) ++count;
    }
    return count;
  }
  // A tracked package with an update available; `resolved` unless null is
  // the folder's Package.resolved.
  std::shared_ptr<LocalPackageInfo> withUpdate(const std::filesystem::path& folder, const std::vector<URL>& urls = {}) {
    service_->addPackages(urls.empty() ? std::unordered_set<URL>{folderURL(folder)} : std::unordered_set<URL>(urls.begin(), urls.end()));
    EXPECT_TRUE(settled());
    for (const auto& package : service_->trackedPackages()) {
      EXPECT_EQ(package->state().kind(), ServiceState::Case::updatesAvailable) << package->description();
    }
    return service_->trackedPackages().front();
  }
  // The fake's behaviour for the runs from now on.
  void behave(const std::filesystem::path& folder, json behaviour) {
    behaviour["log"] = logFile_.string();
    testing::writeText(folder / "fake-swift.json", behaviour.dump());
  }
  std::string reason(const std::shared_ptr<LocalPackageInfo>& package) { return PackageRowTexts::of(*package).reason; }

  // What an Update writes before its swift runs: the folder's file (its
  // text) is kept on disk.
  static PackageUpdateRecord unfinishedRecord(const std::filesystem::path& folder, const std::string& previous) {
    PackageUpdateRecord record;
    record.url = folderURL(folder).absoluteString();
    record.path = folder.string();
    record.folder = *FolderIdentity::of(folder);
    record.previous = foundation::Data::fromText(previous);
    record.previousDigest = PackageUpdateRecord::digest(record.previous);
    EXPECT_TRUE(record.store());
    return record;
  }
  // A start: the setting lists the folders, the service restores them and
  // reads its records.
  std::shared_ptr<PackageUpdateService> start(const std::vector<std::filesystem::path>& folders, bool checkOnStart = false) {
    foundation::AnyArray stored;
    for (const auto& folder : folders) stored.push_back(foundation::AnyValue(folderURL(folder).absoluteString()));
    auto defaults = foundation::UserDefaults::standard();
    defaults->set(foundation::AnyValue(stored), "TrackedDirectories");
    defaults->set(foundation::AnyValue(checkOnStart), "FetchUpdatesOnStart");
    auto service = std::make_shared<PackageUpdateService>();
    service->loadTrackedPackages();
    defaults->removeObject("FetchUpdatesOnStart");
    EXPECT_TRUE(testing::spinMainLoopUntil([&] { return service->updateRecordsKnown(); }));
    return service;
  }
  static std::shared_ptr<LocalPackageInfo> rowOf(const PackageUpdateService& service, const std::filesystem::path& folder) {
    for (const auto& package : service.trackedPackages()) {
      if (package->url() == folderURL(folder)) return package;
    }
    return nullptr;
  }
  // The start's lines about its records, taken from the log.
  static std::vector<std::string> recordLines(basalt::testing::LogCapture& log) {
    std::vector<std::string> found;
    for (const auto& line : log.lines()) {
      if (line.find("update records") != std::string::npos) found.push_back(line);
    }
    log.clear();
    return found;
  }
  static bool offersUnfinishedUndo(const std::shared_ptr<LocalPackageInfo>& package) {
    return package && package->updateUndo() && PackageRowTexts::of(*package).state == "The last update did not finish.";
  }

  const json before_ = resolvedV1({{"a", "1"}});
  const json after_ = resolvedV1({{"a", "2"}});
};

// Undo after a hand edit of Package.resolved changes nothing and says why;
// once the file holds what the update left again, Undo puts the previous
// one back and its record goes.
TEST_F(PackageUpdateUndoTest, UndoKeepsAnEditMadeAfterTheUpdate) {
  auto folder = makePackage("edited", {{"resolved", after_}}, before_);
  auto package = withUpdate(folder);
  service_->updatePackage(package);
  ASSERT_TRUE(settled());
  ASSERT_EQ(package->state(), ServiceState::upToDate());
  ASSERT_TRUE(package->updateUndo());
  EXPECT_EQ(records(), 1u) << "the previous file is on disk while Undo is offered";

  const std::string edit = "{ \"edited\": \"by hand\" }\n";
  testing::writeText(folder / "Package.resolved", edit);
  EXPECT_FALSE(service_->undoUpdate(package));
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), edit) << "the edit stays";
  EXPECT_EQ(reason(package), "Package.resolved was changed after the update.");
  EXPECT_TRUE(package->updateUndo());

  testing::writeText(folder / "Package.resolved", after_.dump(2));
  EXPECT_TRUE(service_->undoUpdate(package));
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), before_.dump(2));
  EXPECT_EQ(package->state().kind(), ServiceState::Case::updatesAvailable);
  EXPECT_EQ(reason(package), "");
  EXPECT_EQ(records(), 0u);
}

// swift writes through a linked Package.resolved; Undo does too, and the
// link stays a link.
TEST_F(PackageUpdateUndoTest, UndoWritesThroughALinkedPackageResolved) {
  auto folder = makePackage("linked", {{"resolved", after_}});
  const auto elsewhere = root_ / "pins-elsewhere.json";
  testing::writeText(elsewhere, before_.dump(2));
  std::filesystem::create_symlink("../../pins-elsewhere.json", folder / "Package.resolved");
  auto package = withUpdate(folder);
  service_->updatePackage(package);
  ASSERT_TRUE(settled());
  ASSERT_EQ(testing::fileText(elsewhere), after_.dump(2));
  ASSERT_TRUE(service_->undoUpdate(package));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "Package.resolved"));
  EXPECT_EQ(std::filesystem::read_symlink(folder / "Package.resolved"), "../../pins-elsewhere.json");
  EXPECT_EQ(testing::fileText(elsewhere), before_.dump(2));
}

// The folder is renamed while its Update runs, a new folder takes its path,
// then the update fails: nothing is written into the new folder, the row
// says why and keeps Undo, which puts the file back once the folder is
// back at its path.
TEST_F(PackageUpdateUndoTest, AFailedUpdateWritesNothingIntoAFolderThatTookThePath) {
  auto folder = makePackage("moving", {{"resolved", after_}}, before_);
  auto package = withUpdate(folder);
  behave(folder, {{"resolved", after_}, {"delay_ms", 60'000}});
  service_->updatePackage(package);
  ASSERT_TRUE(testing::eventually([&] {
    return runs().size() == 2 && testing::fileText(folder / "Package.resolved") == after_.dump(2);
  })) << "the update's swift wrote the file";
  const auto moved = root_ / "packages" / "moved";
  std::filesystem::rename(folder, moved);
  std::filesystem::create_directories(folder);
  testing::writeText(folder / "Package.resolved", "the new folder's own\n");
  const auto untouched = testing::treeSnapshot(folder);
  ASSERT_EQ(::kill(static_cast<pid_t>(runs()[1]["pid"].get<long long>()), SIGKILL), 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(package->state().kind(), ServiceState::Case::failed);
  EXPECT_EQ(testing::treeSnapshot(folder), untouched) << "nothing written into the new folder";
  EXPECT_EQ(reason(package), "The folder was moved or removed.");
  ASSERT_TRUE(package->updateUndo()) << "the previous file stays on offer";
  EXPECT_FALSE(service_->undoUpdate(package));
  EXPECT_EQ(testing::treeSnapshot(folder), untouched);

  std::filesystem::remove_all(folder);
  std::filesystem::rename(moved, folder);
  EXPECT_TRUE(service_->undoUpdate(package));
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), before_.dump(2));
}

// One folder reached by two URLs is two rows; while one offers Undo, the
// other's Update is refused with a word, and runs once that Undo is done.
TEST_F(PackageUpdateUndoTest, TwoRowsOfOneFolderUpdateOneAtATime) {
  auto folder = makePackage("Twice", {{"resolved", after_}}, before_);
  const URL withSlash = folderURL(folder);
  const URL withoutSlash = *URL::withString(withSlash.absoluteString().substr(0, withSlash.absoluteString().size() - 1));
  withUpdate(folder, {withSlash, withoutSlash});
  ASSERT_EQ(service_->trackedPackages().size(), 2u);
  auto first = service_->trackedPackages()[0];
  auto second = service_->trackedPackages()[1];
  service_->updatePackage(first);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(first->updateUndo());
  const auto runsBefore = runs().size();

  service_->updatePackage(second);
  EXPECT_EQ(second->state().kind(), ServiceState::Case::updatesAvailable) << "refused";
  EXPECT_EQ(reason(second), "Another row of this folder is updating or offers Undo.");
  ASSERT_TRUE(settled());
  EXPECT_EQ(runs().size(), runsBefore) << "no swift ran";

  ASSERT_TRUE(service_->undoUpdate(first));
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), before_.dump(2));
  service_->updatePackage(second);
  ASSERT_TRUE(settled());
  EXPECT_EQ(second->state(), ServiceState::upToDate());
  EXPECT_EQ(reason(second), "");
}

// The keeping folder is the user's alone or not used: an Update is then
// refused with a word, and nothing runs.
TEST_F(PackageUpdateUndoTest, AnUnsafeKeepingFolderRefusesTheUpdate) {
  auto folder = makePackage("unsafe", {{"resolved", after_}}, before_);
  auto package = withUpdate(folder);
  std::filesystem::create_directories(keeping());
  std::filesystem::permissions(keeping(), std::filesystem::perms(0755), std::filesystem::perm_options::replace);
  const auto runsBefore = runs().size();
  service_->updatePackage(package);
  ASSERT_TRUE(settled());
  EXPECT_EQ(package->state().kind(), ServiceState::Case::updatesAvailable);
  EXPECT_EQ(reason(package), "The previous Package.resolved could not be kept safely.");
  EXPECT_EQ(runs().size(), runsBefore);
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), before_.dump(2));
}

// What a run that ended while swift ran leaves on disk (the record and the
// file swift wrote) brings the row back at the next start as an update
// that did not finish, with Undo and without a check; Undo puts the
// previous file back with one line giving both digests.
TEST_F(PackageUpdateUndoTest, AnUpdateCutShortOffersUndoAtTheNextStart) {
  auto folder = makePackage("cut", {{"resolved", after_}}, before_);
  auto package = withUpdate(folder);
  behave(folder, {{"resolved", after_}, {"delay_ms", 60'000}});
  service_->updatePackage(package);
  ASSERT_TRUE(testing::eventually([&] { return testing::fileText(folder / "Package.resolved") == after_.dump(2); }));
  // The disk as a kill would leave it now.
  ASSERT_EQ(records(), 1u) << "the previous file is on disk before swift runs";
  const auto aside = root_ / "aside";
  std::filesystem::copy(keeping(), aside);
  service_->cancelCheck(package);
  ASSERT_TRUE(settled());
  std::filesystem::remove_all(keeping());
  std::filesystem::copy(aside, keeping());
  std::filesystem::permissions(keeping(), std::filesystem::perms(0700), std::filesystem::perm_options::replace);
  testing::writeText(folder / "Package.resolved", after_.dump(2));
  behave(folder, {{"resolved", after_}});

  auto defaults = foundation::UserDefaults::standard();
  defaults->set(foundation::AnyValue(foundation::AnyArray{foundation::AnyValue(folderURL(folder).absoluteString())}), "TrackedDirectories");
  defaults->set(foundation::AnyValue(true), "FetchUpdatesOnStart");
  const auto runsBefore = runs().size();
  auto next = std::make_shared<PackageUpdateService>();
  next->loadTrackedPackages();
  defaults->removeObject("FetchUpdatesOnStart");
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return next->updateRecordsKnown(); }));
  ASSERT_EQ(next->trackedPackages().size(), 1u);
  auto restored = next->trackedPackages()[0];
  EXPECT_EQ(PackageRowTexts::of(*restored).state, "The last update did not finish.");
  ASSERT_TRUE(restored->updateUndo());
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return next->swiftQueue->operationCount() == 0; }));
  EXPECT_EQ(runs().size(), runsBefore) << "not checked, which would end the Undo";

  basalt::testing::LogCapture log;
  ASSERT_TRUE(next->undoUpdate(restored));
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), before_.dump(2));
  const std::string was = PackageUpdateRecord::digest(foundation::Data::fromText(after_.dump(2)));
  const std::string is = PackageUpdateRecord::digest(foundation::Data::fromText(before_.dump(2)));
  int lines = 0;
  for (const auto& line : log.lines()) {
    if (line.find(was) != std::string::npos && line.find(is) != std::string::npos) ++lines;
  }
  EXPECT_EQ(lines, 1) << testing::json(log.lines()).dump(1);
  EXPECT_EQ(records(), 0u);
  // What the folder holds now decides the row.
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !restored->isLoading() && next->swiftQueue->operationCount() == 0; }));
  EXPECT_EQ(restored->state().kind(), ServiceState::Case::updatesAvailable) << restored->description();
}


// An update that did not finish, its row removed: Undo of the removal
// brings the row back with its record and its Undo; once the removal is
// final (its notice ended) the record goes, so when the folder is tracked
// again, however much later, the next start offers no Undo and the file
// the folder holds then stays as it is.
TEST_F(PackageUpdateUndoTest, ARecordGoesOnceItsRowsRemovalIsFinal) {
  auto folder = makePackage("again", {{"resolved", after_}}, after_);
  unfinishedRecord(folder, before_.dump(2));
  auto first = start({folder});
  auto row = rowOf(*first, folder);
  ASSERT_TRUE(offersUnfinishedUndo(row));
  const URL url = folderURL(folder);

  auto taken = first->takePackages({url});
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(records(), 1u) << "kept while the removal can be undone";
  first->restorePackages(taken);
  EXPECT_EQ(rowOf(*first, folder), row);
  EXPECT_TRUE(offersUnfinishedUndo(row)) << "back with its Undo";
  EXPECT_EQ(records(), 1u);

  taken = first->takePackages({url});
  first->finishRemovals();
  EXPECT_EQ(records(), 0u) << "the removal is final";
  EXPECT_FALSE(row->updateUndo());

  first->addPackages({url}, false);
  const std::string now = resolvedV1({{"a", "9.9.9"}}).dump(2);
  testing::writeText(folder / "Package.resolved", now);
  const std::string digest = PackageUpdateRecord::digest(foundation::Data::fromText(now));
  auto next = start({folder});
  auto again = rowOf(*next, folder);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->updateUndo());
  EXPECT_NE(PackageRowTexts::of(*again).state, "The last update did not finish.");
  EXPECT_FALSE(next->undoUpdate(again));
  EXPECT_EQ(PackageUpdateRecord::digest(foundation::Data::fromText(testing::fileText(folder / "Package.resolved"))), digest);
  EXPECT_EQ(records(), 0u);
}

// A row removed while its Update runs: its record goes once the update has
// ended, whether the removal was final at once or became so while swift
// ran (the folder moved away, so the update could not put the file back
// itself).
TEST_F(PackageUpdateUndoTest, ARowRemovedWhileItsUpdateRunsLosesItsRecordWhenTheUpdateEnds) {
  for (const bool atOnce : {true, false}) {
    SCOPED_TRACE(atOnce ? "removed at once" : "removal final while it runs");
    auto folder = makePackage(atOnce ? "running" : "moving", {{"resolved", after_}}, before_);
    auto package = withUpdate(folder);
    behave(folder, {{"resolved", after_}, {"delay_ms", atOnce ? 300 : 60'000}});
    const auto runsBefore = runs().size();
    service_->updatePackage(package);
    ASSERT_TRUE(testing::eventually([&] { return runs().size() > runsBefore; })) << "the update's swift runs";
    ASSERT_EQ(records(), 1u);
    if (atOnce) {
      service_->removePackages({folderURL(folder)});
    } else {
      std::filesystem::rename(folder, root_ / "packages" / "moved");
      service_->takePackages({folderURL(folder)});
      service_->finishRemovals();
    }
    // The update's end reaches the main thread after its queue is empty.
    EXPECT_TRUE(testing::spinMainLoopUntil([&] { return records() == 0 && service_->swiftQueue->operationCount() == 0; }))
        << records() << " records";
    EXPECT_FALSE(package->updateUndo());
  }
}

// At start the records that can serve no row go, with one line saying how
// many and why: those of finished updates, files that do not parse and one
// over the bound are removed, those of no tracked folder set aside. What
// may be read later (a permission) and what is no file stays. Records of
// tracked folders, also one whose folder moved away and one of an earlier
// version, offer Undo without a check, and Undo reads their previous files
// only then.
TEST_F(PackageUpdateUndoTest, AtStartRecordsThatServeNoRowGoWithOneLine) {
  auto kept = makePackage("kept", {{"resolved", after_}}, after_);
  auto old = makePackage("old", {{"resolved", after_}}, after_);
  auto moved = makePackage("moved", {{"resolved", after_}}, after_);
  auto plain = makePackage("plain", {{"resolved", after_}}, after_);
  auto untracked = makePackage("untracked", {{"resolved", after_}}, after_);
  // Its base64 holds a slash, which the JSON writer escapes.
  const std::string previous = resolvedV1({{"a?????", "1"}}).dump(2);
  unfinishedRecord(kept, previous);
  unfinishedRecord(moved, previous);
  unfinishedRecord(untracked, previous);
  auto finished = unfinishedRecord(plain, previous);
  finished.updatedDigest = PackageUpdateRecord::digest(foundation::Data::fromText(after_.dump(2)));
  ASSERT_TRUE(finished.store());
  // Records of an earlier version: one JSON document each, as its writer
  // wrote them (a slash of the base64 escaped).
  auto writeOld = [&](const std::string& name, const std::filesystem::path& folder) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(previous.data()), previous.size());
    const auto identity = *FolderIdentity::of(folder);
    using foundation::AnyValue;
    const AnyValue document(foundation::AnyDictionary{
        {"url", AnyValue(folderURL(folder).absoluteString())},
        {"path", AnyValue(folder.string())},
        {"device", AnyValue(std::to_string(identity.device))},
        {"inode", AnyValue(std::to_string(identity.inode))},
        {"previous", AnyValue(std::string(encoded))},
        {"previousDigest", AnyValue(PackageUpdateRecord::digest(foundation::Data::fromText(previous)))},
    });
    const auto bytes = foundation::JSONSerialization::data(document);
    testing::writeText(keeping() / name, std::string(bytes.bytes().begin(), bytes.bytes().end()));
    g_free(encoded);
  };
  writeOld("update-old.json", old);
  ASSERT_NE(testing::fileText(keeping() / "update-old.json").find("\\/"), std::string::npos);
  writeOld("update-old-untracked.json", untracked);
  testing::writeText(keeping() / "update-garbage.record", "not a record\n");
  testing::writeText(keeping() / "update-cut.json", "{ \"url\": ");
  {
    std::ofstream(keeping() / "update-huge.json") << "{";
    std::filesystem::resize_file(keeping() / "update-huge.json", PackageUpdateRecord::recordReadLimit + 1);
  }
  std::filesystem::create_directory(keeping() / "update-folder.record");
  testing::writeText(keeping() / "notes.txt", "not named like a record");
  std::filesystem::rename(moved, root_ / "packages" / "moved-away");

  basalt::testing::LogCapture log;
  const auto runsBefore = runs().size();
  auto first = start({kept, old, moved, plain}, true);
  auto lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u) << json(lines).dump(1);
  const std::string bound = std::to_string(PackageUpdateRecord::recordReadLimit);
  EXPECT_NE(lines[0].find("WARN:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("3 kept for the Undo of their rows"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("removed 4 (finished updates: 1, unparsable: 2, over " + bound + " bytes: 1); set aside 2 (no tracked "
                          "folder: 2) in " + setAside().string() + ", removed after 30 days;"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("left 1 (no regular files: 1)"), std::string::npos) << lines[0];
  for (const auto& folder : {kept, old, moved}) EXPECT_TRUE(offersUnfinishedUndo(rowOf(*first, folder))) << folder;
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !rowOf(*first, plain)->isLoading(); }));
  EXPECT_EQ(rowOf(*first, plain)->state(), ServiceState::upToDate()) << "checked once the records are known";
  ASSERT_TRUE(settled());
  EXPECT_EQ(runs().size(), runsBefore + 1) << "only the folder without a record was checked";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(keeping())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names.size(), 6u) << json(names).dump();
  EXPECT_TRUE(names.contains("update-old.json") && names.contains("update-folder.record") && names.contains("notes.txt") &&
              names.contains("set-aside"));
  EXPECT_EQ(records(setAside()), 2u);

  // The next start: nothing more to remove.
  auto next = start({kept, old, moved, plain});
  lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("removed"), std::string::npos) << lines[0];

  // Undo: the moved folder's is kept until it is back; the others put their
  // previous files back, read from their records now.
  auto movedRow = rowOf(*next, moved);
  EXPECT_FALSE(next->undoUpdate(movedRow));
  EXPECT_EQ(reason(movedRow), "The folder was moved or removed.");
  EXPECT_TRUE(movedRow->updateUndo());
  std::filesystem::rename(root_ / "packages" / "moved-away", moved);
  for (const auto& folder : {kept, old, moved}) {
    EXPECT_TRUE(next->undoUpdate(rowOf(*next, folder))) << folder;
    EXPECT_EQ(testing::fileText(folder / "Package.resolved"), previous) << folder;
  }
  ASSERT_TRUE(settled());
}

// A record that cannot be read now (a permission, as a failing disk) is
// left where it is, and counted in the start's one line; once it can be
// read again, the next start sets it aside when no row can take it.
TEST_F(PackageUpdateUndoTest, ARecordThatCannotBeReadStays) {
  // The superuser reads whatever the mode.
  if (!testing::dropPrivileges()) GTEST_SKIP() << "cannot drop privileges";
  auto gone = makePackage("gone", {{"resolved", after_}}, after_);
  auto locked = unfinishedRecord(gone, before_.dump(2));
  unfinishedRecord(gone, before_.dump(2));
  const auto lockedFile = keeping() / locked.name;
  ASSERT_EQ(::chmod(lockedFile.c_str(), 0), 0);
  basalt::testing::LogCapture log;
  start({});
  auto first = recordLines(log);
  ASSERT_EQ(first.size(), 1u) << json(log.lines()).dump(1);
  EXPECT_NE(first[0].find("set aside 1 (no tracked folder: 1)"), std::string::npos) << first[0];
  EXPECT_NE(first[0].find("left 1 (could not be read (Permission denied): 1)"), std::string::npos) << first[0];
  EXPECT_EQ(records(), 1u);
  EXPECT_TRUE(std::filesystem::exists(lockedFile));

  ASSERT_EQ(::chmod(lockedFile.c_str(), 0600), 0);
  start({});
  auto second = recordLines(log);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0].find("set aside 1 (no tracked folder: 1)"), std::string::npos) << second[0];
  EXPECT_EQ(records(), 0u);
  EXPECT_EQ(records(setAside()), 2u);
}

// Settings cut in half (so moved aside) list no folder: that start leaves
// every record as it is, whatever no row takes. Once the user has put the
// settings back, the next start offers the Undo, which puts the previous
// file back. (A FIFO where the file belongs: the end-to-end test, as this
// process's settings keep what they last read.)
TEST_F(PackageUpdateUndoTest, SettingsThatCannotBeReadLeaveEveryRecord) {
  const std::filesystem::path settings = foundation::UserDefaults::standard()->filePath();
  auto folder = makePackage("cut", {{"resolved", after_}}, after_);
  auto untracked = makePackage("elsewhere", {{"resolved", after_}}, after_);
  unfinishedRecord(folder, before_.dump(2));
  unfinishedRecord(untracked, before_.dump(2));
  auto finished = unfinishedRecord(untracked, before_.dump(2));
  finished.updatedDigest = PackageUpdateRecord::digest(foundation::Data::fromText(after_.dump(2)));
  ASSERT_TRUE(finished.store());
  testing::writeText(keeping() / "update-garbage.record", "not a record\n");
  auto listing = [] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(keeping())) names.insert(entry.path().filename().string());
    return names;
  };
  const auto before = listing();

  auto defaults = foundation::UserDefaults::standard();
  defaults->set(foundation::AnyValue(foundation::AnyArray{foundation::AnyValue(folderURL(folder).absoluteString())}),
                "TrackedDirectories");
  const std::string intact = testing::fileText(settings);
  testing::writeText(settings, intact.substr(0, intact.size() / 2));
  basalt::testing::LogCapture log;
  auto blind = std::make_shared<PackageUpdateService>();
  blind->loadTrackedPackages();
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return blind->updateRecordsKnown(); }));
  EXPECT_TRUE(blind->trackedPackages().empty());
  EXPECT_EQ(listing(), before) << "nothing removed, moved or added";
  auto lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u) << json(log.lines()).dump(1);
  EXPECT_TRUE(lines[0].starts_with("WARN:")) << lines[0];
  EXPECT_NE(lines[0].find("left 4 (the settings could not be read: 4)"), std::string::npos) << lines[0];

  // The user puts the settings back.
  testing::writeText(settings, intact);
  auto next = std::make_shared<PackageUpdateService>();
  next->loadTrackedPackages();
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return next->updateRecordsKnown(); }));
  lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u) << json(log.lines()).dump(1);
  EXPECT_NE(lines[0].find("removed 2 (finished updates: 1, unparsable: 1); set aside 1 (no tracked folder: 1)"), std::string::npos)
      << lines[0];
  auto row = rowOf(*next, folder);
  ASSERT_TRUE(offersUnfinishedUndo(row));
  ASSERT_TRUE(next->undoUpdate(row));
  EXPECT_EQ(PackageUpdateRecord::digest(foundation::Data::fromText(testing::fileText(folder / "Package.resolved"))),
            PackageUpdateRecord::digest(foundation::Data::fromText(before_.dump(2))));
  ASSERT_TRUE(testing::spinMainLoopUntil([&] { return !row->isLoading() && next->swiftQueue->operationCount() == 0; }));
}

// A record whose line names another format is a later version's: it stays
// as it is, and no row offers it. A line that names none is no record.
TEST_F(PackageUpdateUndoTest, ARecordOfAnotherFormatStays) {
  auto folder = makePackage("later", {{"resolved", after_}}, after_);
  const auto identity = *FolderIdentity::of(folder);
  auto recordWith = [&](const json& format) {
    json line = {{"url", folderURL(folder).absoluteString()},
                 {"path", folder.string()},
                 {"device", std::to_string(identity.device)},
                 {"inode", std::to_string(identity.inode)},
                 {"previousDigest", PackageUpdateRecord::digest(foundation::Data::fromText(before_.dump(2)))},
                 {"previousSize", std::to_string(before_.dump(2).size())}};
    if (!format.is_null()) line["format"] = format;
    return line.dump() + "\n" + before_.dump(2);
  };
  std::filesystem::create_directories(keeping());
  std::filesystem::permissions(keeping(), std::filesystem::perms(0700), std::filesystem::perm_options::replace);
  const std::string later = recordWith("3");
  testing::writeText(keeping() / "update-later.record", later);
  testing::writeText(keeping() / "update-number.record", recordWith(3));
  testing::writeText(keeping() / "update-none.record", recordWith(nullptr));

  basalt::testing::LogCapture log;
  auto next = start({folder});
  auto lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u) << json(log.lines()).dump(1);
  EXPECT_NE(lines[0].find("removed 2 (unparsable: 2); left 1 (of another format: 1)"), std::string::npos) << lines[0];
  EXPECT_FALSE(rowOf(*next, folder)->updateUndo());
  EXPECT_EQ(testing::fileText(keeping() / "update-later.record"), later);
  EXPECT_EQ(records(), 1u);
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), after_.dump(2));
}

// A record of a folder no longer tracked is set aside, stamped when it was
// (its own time is its update's, long ago here): not offered when the
// folder is tracked again, and removed 30 days after it was set aside. The
// set-aside folder is used only while it is the user's alone.
TEST_F(PackageUpdateUndoTest, ARecordOfAnUntrackedFolderIsSetAsideAndGoesAfterThirtyDays) {
  using namespace std::chrono;
  auto folder = makePackage("untracked", {{"resolved", after_}}, after_);
  auto record = unfinishedRecord(folder, before_.dump(2));
  auto stamp = [](const std::filesystem::path& file, hours ago) {
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - ago);
  };
  stamp(keeping() / record.name, hours(24 * 40));

  basalt::testing::LogCapture log;
  start({});
  auto lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u) << json(log.lines()).dump(1);
  EXPECT_TRUE(lines[0].starts_with("WARN:")) << lines[0];
  EXPECT_NE(lines[0].find("set aside 1 (no tracked folder: 1) in " + setAside().string() + ", removed after 30 days"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(records(), 0u);
  ASSERT_TRUE(std::filesystem::exists(setAside() / record.name));
  struct stat info {};
  ASSERT_EQ(::stat(setAside().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // Tracked again: no Undo, the file as it is, the record kept a while.
  auto again = start({folder});
  EXPECT_FALSE(rowOf(*again, folder)->updateUndo());
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), after_.dump(2));
  EXPECT_TRUE(std::filesystem::exists(setAside() / record.name)) << "set aside now, not 40 days ago";

  // 31 days later it goes; one set aside 29 days ago stays.
  stamp(setAside() / record.name, hours(24 * 31));
  testing::writeText(setAside() / "update-younger.record", "kept\n");
  stamp(setAside() / "update-younger.record", hours(24 * 29));
  recordLines(log);
  start({folder});
  lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u) << json(log.lines()).dump(1);
  EXPECT_NE(lines[0].find("removed 1 set aside over 30 days ago"), std::string::npos) << lines[0];
  EXPECT_FALSE(std::filesystem::exists(setAside() / record.name));
  EXPECT_TRUE(std::filesystem::exists(setAside() / "update-younger.record"));

  // A set-aside folder others may enter is not used: the record stays.
  std::filesystem::permissions(setAside(), std::filesystem::perms(0755), std::filesystem::perm_options::replace);
  auto other = unfinishedRecord(folder, before_.dump(2));
  start({});
  lines = recordLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("left 1 (could not be set aside: 1)"), std::string::npos) << lines[0];
  EXPECT_TRUE(std::filesystem::exists(keeping() / other.name));
}

// Two records of one folder (Updates of two runs that did not finish): the
// row offers the earlier update's previous file, the folder's original,
// earlier by the files' times, by their names when the times are the same;
// the later one is set aside.
TEST_F(PackageUpdateUndoTest, TwoRecordsOfOneFolderOfferTheEarlierUpdatesFile) {
  struct Case {
    std::string name;
    // The names of the original's record and the later one's, and whether
    // the original's is older.
    std::string original, later;
    bool olderOriginal;
  };
  for (const auto& c : std::vector<Case>{
           {"by time", "update-b.record", "update-a.record", true},
           {"by name when the times are the same", "update-a.record", "update-b.record", false},
       }) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(keeping());
    auto folder = makePackage("twice-" + std::to_string(c.name.size()), {{"resolved", after_}}, after_);
    const std::string original = before_.dump(2);
    const std::string between = resolvedV1({{"a", "1.5"}}).dump(2);
    auto first = unfinishedRecord(folder, original);
    auto second = unfinishedRecord(folder, between);
    std::filesystem::rename(keeping() / first.name, keeping() / c.original);
    std::filesystem::rename(keeping() / second.name, keeping() / c.later);
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(keeping() / c.original, c.olderOriginal ? now - std::chrono::hours(1) : now);
    std::filesystem::last_write_time(keeping() / c.later, now);

    basalt::testing::LogCapture log;
    auto next = start({folder});
    auto lines = recordLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1 kept for the Undo of their rows; set aside 1 (a later one for a folder: 1)"), std::string::npos)
        << lines[0];
    EXPECT_TRUE(std::filesystem::exists(setAside() / c.later));
    auto row = rowOf(*next, folder);
    ASSERT_TRUE(offersUnfinishedUndo(row));
    ASSERT_TRUE(next->undoUpdate(row));
    EXPECT_EQ(testing::fileText(folder / "Package.resolved"), original);
    ASSERT_TRUE(testing::spinMainLoopUntil([&] { return next->swiftQueue->operationCount() == 0 && !row->isLoading(); }));
  }
}

// Undo of a record whose previous file is damaged (a byte changed): the
// folder's file stays as it is, the row says why and offers Undo no more,
// one error line names where the record was set aside, and the next start
// offers nothing.
TEST_F(PackageUpdateUndoTest, UndoOfADamagedRecordSaysSoAndChangesNothing) {
  auto folder = makePackage("damaged", {{"resolved", after_}}, after_);
  auto record = unfinishedRecord(folder, before_.dump(2));
  std::string bytes = testing::fileText(keeping() / record.name);
  bytes.back() = bytes.back() == 'x' ? 'y' : 'x';
  testing::writeText(keeping() / record.name, bytes);

  auto next = start({folder});
  auto row = rowOf(*next, folder);
  ASSERT_TRUE(offersUnfinishedUndo(row));
  basalt::testing::LogCapture log;
  EXPECT_FALSE(next->undoUpdate(row));
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), after_.dump(2));
  EXPECT_FALSE(row->updateUndo());
  const auto texts = PackageRowTexts::of(*row);
  EXPECT_EQ(texts.state, "The last update did not finish.");
  EXPECT_EQ(texts.reason, "The previous Package.resolved could not be read back; nothing was changed.");
  EXPECT_EQ(texts.buttonTitle, "Check");
  std::vector<std::string> errors;
  for (const auto& line : log.lines()) {
    if (line.starts_with("ERROR:")) errors.push_back(line);
  }
  ASSERT_EQ(errors.size(), 1u) << json(log.lines()).dump(1);
  EXPECT_NE(errors[0].find("does not match its digest"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("it is set aside: " + (setAside() / record.name).string()), std::string::npos) << errors[0];
  EXPECT_EQ(testing::fileText(setAside() / record.name), bytes);
  EXPECT_EQ(records(), 0u);

  auto after = start({folder});
  EXPECT_FALSE(rowOf(*after, folder)->updateUndo());
}

// While the caches folder cannot be used (the run keeps its caches in a
// private folder that goes with it), Update is refused with a word in the
// row and one log line: nothing runs, nothing is written.
TEST_F(PackageUpdateUndoTest, UpdateIsOffWhileTheCachesFolderCannotBeUsed) {
  auto folder = makePackage("private", {{"resolved", after_}}, before_);
  auto package = withUpdate(folder);
  const auto runsBefore = runs().size();
  PackageUpdateRecord::setCachesFolderPrivate(true);
  basalt::testing::LogCapture log;
  service_->updatePackage(package);
  PackageUpdateRecord::setCachesFolderPrivate(false);
  ASSERT_TRUE(settled());
  EXPECT_EQ(package->state().kind(), ServiceState::Case::updatesAvailable);
  EXPECT_EQ(reason(package), "Update is off: the caches folder cannot be used.");
  EXPECT_EQ(runs().size(), runsBefore);
  EXPECT_FALSE(std::filesystem::exists(keeping()));
  EXPECT_EQ(testing::fileText(folder / "Package.resolved"), before_.dump(2));
  ASSERT_EQ(log.lines().size(), 1u) << json(log.lines()).dump(1);
  EXPECT_TRUE(log.lines()[0].starts_with("WARN:  not updating " + folder.string())) << log.lines()[0];
}

// The badge's count is kept as the packages change: it always equals a
// count over the list, after check results, an Update, its Undo, a Cancel
// and removals.
TEST_F(PackageUpdateUndoTest, TheKeptBadgeCountIsTheCountOverTheList) {
  auto one = makePackage("one", {{"resolved", after_}}, before_);
  auto two = makePackage("two", {{"resolved", after_}}, before_);
  auto same = makePackage("same", {{"resolved", before_}}, before_);
  auto counted = [&](std::size_t expected) {
    std::size_t recount = 0;
    for (const auto& package : service_->trackedPackages()) recount += package->numberOfChanges() > 0 ? 1 : 0;
    EXPECT_EQ(recount, expected);
    return service_->numberOfPackagesWithUpdates() == recount;
  };
  service_->addPackages({folderURL(one), folderURL(two), folderURL(same)});
  ASSERT_TRUE(settled());
  EXPECT_TRUE(counted(2)) << "after the checks";
  auto first = rowOf(*service_, one);
  service_->updatePackage(first);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(counted(1)) << "after an Update";
  ASSERT_TRUE(service_->undoUpdate(first));
  EXPECT_TRUE(counted(2)) << "after its Undo";
  behave(one, {{"resolved", after_}, {"delay_ms", 60'000}});
  service_->checkForUpdates(first);
  EXPECT_TRUE(counted(1)) << "while it is checked";
  service_->cancelCheck(first);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(counted(1)) << "after a Cancel";
  behave(one, {{"resolved", after_}});
  service_->checkForUpdates(first);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(counted(2)) << "after a check result";
  auto taken = service_->takePackages({folderURL(two)});
  EXPECT_TRUE(counted(1)) << "after a removal that can be undone";
  service_->restorePackages(taken);
  EXPECT_TRUE(counted(2)) << "after its Undo";
  service_->removePackages({folderURL(one), folderURL(same)});
  EXPECT_TRUE(counted(1)) << "after a removal";
}

}  // namespace
}  // namespace wendaro
