#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/UUID.h"
#include "app/Updates/PackageUpdateOperation.h"

namespace wendaro {

using foundation::FileManager;
using foundation::URL;

namespace {

using Clock = std::chrono::steady_clock;

// The temporary folders of checks, and the removals under way. Written by
// the checks' thread and the removing threads, read by the exit handler,
// which runs while a check may still be running; never destroyed, as exit
// handlers may run after static destructors.
struct LiveFolders {
  std::mutex mutex;
  std::vector<URL> folders;
  // Folders a thread is removing now: of `folders`, or left by earlier runs.
  std::vector<URL> removing;
  std::size_t removalsEnded = 0;
  // Removals wait before they begin while this is set (for tests).
  bool removalsHeld = false;
  // Copies under way.
  int copying = 0;
  // A removal or a copy ended, or the holding changed.
  std::condition_variable changed;
  // Once the process quits no check starts, copies stop, and removals stop
  // at the deadline; what they leave, a later start removes.
  std::atomic<bool> quitting{false};
  std::atomic<Clock::rep> removalDeadline{Clock::time_point::max().time_since_epoch().count()};
};

LiveFolders& liveFolders();

// What quitting gives removals under way (the program ends within a second
// of the quit, and its own ending takes most of that), what a tool still
// running gets after SIGTERM, and how long the exit handler waits beyond the
// deadline for removals to notice it.
constexpr auto quitRemovalTime = std::chrono::milliseconds(250);
constexpr auto quitToolGrace = std::chrono::milliseconds(300);
constexpr auto quitSlack = std::chrono::milliseconds(200);

Clock::time_point removalDeadline() {
  return Clock::time_point(Clock::duration(liveFolders().removalDeadline.load()));
}

bool removalShouldStop() { return Clock::now() > removalDeadline(); }

void exitHandler() {
  // A check still running holds its `swift` child and the copy it works in:
  // stop the copy (so it does not fill a folder being removed) and the
  // children first, then remove what is left, all within the quit's time.
  FetchAvailablePackageUpdatesOperation::beginQuitting();
  LiveFolders& live = liveFolders();
  {
    std::unique_lock lock(live.mutex);
    live.changed.wait_until(lock, removalDeadline(), [&] { return live.copying == 0; });
  }
  foundation::Process::terminateRunningChildren(std::min(foundation::Process::killGrace(), quitToolGrace));
  FetchAvailablePackageUpdatesOperation::removeRemainingTemporaryFolders();
}

LiveFolders& liveFolders() {
  static auto* live = [] {
    auto* made = new LiveFolders;
    std::atexit(exitHandler);
    // The quit that a termination signal forces while the main thread is
    // busy ends the process through quick_exit.
    std::at_quick_exit(exitHandler);
    return made;
  }();
  return *live;
}

// Removes the folder (and all in it: folders without write permission
// included, it is all ours); false after the log line "could not delete
// tmpdir:", or when quitting stopped it.
bool removeFolder(const URL& folder) {
  const std::string path = folder.fileSystemRepresentation();
  try {
    if (FileManager::default_().removeItemAtPath(path, removalShouldStop)) return true;
    basalt::console::log("quitting: a later start removes the rest of", FileManager::displayPath(path));
  } catch (const foundation::FileManagerError& error) {
    basalt::console::error("could not delete tmpdir:", FileManager::displayPath(path), error);
  }
  return false;
}

// Takes the folder for removal by this thread: false when it is no live
// folder (and `live` is asked), or another thread removes it.
bool claimRemoval(const URL& folder, bool live) {
  LiveFolders& shared = liveFolders();
  std::lock_guard lock(shared.mutex);
  const bool isLive = std::find(shared.folders.begin(), shared.folders.end(), folder) != shared.folders.end();
  const bool isBeingRemoved = std::find(shared.removing.begin(), shared.removing.end(), folder) != shared.removing.end();
  if ((live && !isLive) || isBeingRemoved) return false;
  shared.removing.push_back(folder);
  return true;
}

// Removes a claimed folder, without the lock (a folder of many items takes
// its time, and the next check must be able to make its own meanwhile).
bool removeClaimed(const URL& folder) {
  LiveFolders& shared = liveFolders();
  {
    std::unique_lock lock(shared.mutex);
    shared.changed.wait(lock, [&] { return !shared.removalsHeld; });
  }
  const bool removed = removeFolder(folder);
  {
    std::lock_guard lock(shared.mutex);
    shared.removing.erase(std::find(shared.removing.begin(), shared.removing.end(), folder));
    ++shared.removalsEnded;
    if (removed) {
      auto it = std::find(shared.folders.begin(), shared.folders.end(), folder);
      if (it != shared.folders.end()) shared.folders.erase(it);
    }
  }
  shared.changed.notify_all();
  return removed;
}

// Counts a copy as running while it lives, for the exit handler.
class RunningCopy {
 public:
  RunningCopy() {
    std::lock_guard lock(liveFolders().mutex);
    ++liveFolders().copying;
  }
  ~RunningCopy() {
    {
      std::lock_guard lock(liveFolders().mutex);
      --liveFolders().copying;
    }
    liveFolders().changed.notify_all();
  }
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;
};

// For a copy that would leave less than the floor free: waits until a
// removal under way ends (which may give the space back) or the copy is to
// stop; false at once when none is under way. Logs the first wait.
bool waitForSpaceOfRemovals(const std::function<bool()>& shouldStop, bool& logged, const std::string& folder) {
  LiveFolders& live = liveFolders();
  std::unique_lock lock(live.mutex);
  if (live.removing.empty()) return false;
  if (!logged) {
    logged = true;
    basalt::console::log("copy waits for a removal under way to free space on its file system:", folder);
  }
  const std::size_t ended = live.removalsEnded;
  // Cancel is looked at while it waits, a few times a second.
  while (live.removalsEnded == ended && !shouldStop()) {
    live.changed.wait_for(lock, std::chrono::milliseconds(100));
  }
  return true;
}

// What the copy of a package folder holds: everything, but of `.build` only
// what `swift package update` reads there (the repositories and checkouts
// it resolves from, the downloaded artifacts and the workspace state); its
// build products, gigabytes in a project that was built, stay out.
bool copiedForUpdate(const std::vector<std::string>& position) {
  if (position.size() != 2 || position[0] != ".build") return true;
  static constexpr std::array<std::string_view, 4> kept{"repositories", "checkouts", "artifacts", "workspace-state.json"};
  return std::find(kept.begin(), kept.end(), position[1]) != kept.end();
}

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string shown(const std::string& path) { return FileManager::displayPath(path); }

// The copy's name: the folder's name as the file system has it (any bytes),
// "-" and a UUID; the name is cut so that the whole fits the 255 bytes a
// file name may have, and not inside a UTF-8 character.
std::string copyName(const std::string& folderPath) {
  constexpr std::size_t nameLimit = 255;
  const std::string suffix = "-" + foundation::UUID().uuidString();
  std::string_view name = folderPath;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos && name.size() > 1) {
    name.remove_prefix(slash + 1);
  }
  std::size_t keep = std::min(name.size(), nameLimit - suffix.size());
  // A UTF-8 character is at most 4 bytes: its last 3 continue it.
  auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
  for (int back = 0; back < 3 && keep > 0 && keep < name.size() && continuation(keep); ++back) --keep;
  return std::string(name.substr(0, keep)) + suffix;
}

}  // namespace

FetchAvailablePackageUpdatesOperation::UpdateError
FetchAvailablePackageUpdatesOperation::UpdateError::couldNotCopyToTemporaryDirectory(foundation::Error error) {
  return UpdateError(Case::couldNotCopyToTemporaryDirectory, std::move(error));
}

FetchAvailablePackageUpdatesOperation::UpdateError FetchAvailablePackageUpdatesOperation::UpdateError::packageUpdateFailed(
    foundation::Error error) {
  return UpdateError(Case::packageUpdateFailed, std::move(error));
}

std::string_view FetchAvailablePackageUpdatesOperation::UpdateError::caseName() const {
  switch (kind_) {
    case Case::couldNotCopyToTemporaryDirectory: return "couldNotCopyToTemporaryDirectory";
    case Case::packageUpdateFailed: return "packageUpdateFailed";
    case Case::notResolvedYet: return "notResolvedYet";
    case Case::couldNotLoadPins: return "couldNotLoadPins";
    case Case::couldNotCreateTemporaryDirectory: return "couldNotCreateTemporaryDirectory";
    case Case::missingPinsAfterUpdate: return "missingPinsAfterUpdate";
  }
  return "unknown";
}

std::string FetchAvailablePackageUpdatesOperation::UpdateError::description() const {
  if (!error_) return std::string(caseName());
  return std::string(caseName()) + "(" + error_->description() + ")";
}

std::optional<URL> FetchAvailablePackageUpdatesOperation::createTemporaryFolder(const URL& appropriateFor) {
  LiveFolders& live = liveFolders();
  try {
    URL folder = FileManager::default_().urlForDirectory(foundation::SearchPathDirectory::itemReplacementDirectory,
                                                         foundation::SearchPathDomainMask::userDomainMask,
                                                         appropriateFor, true);
    std::lock_guard lock(live.mutex);
    live.folders.push_back(folder);
    return folder;
  } catch (const foundation::FileManagerError& error) {
    basalt::console::error("failed to create temporary directory:", error);
    return std::nullopt;
  }
}

void FetchAvailablePackageUpdatesOperation::removeTemporaryFolder(const URL& folder) {
  if (claimRemoval(folder, true)) removeClaimed(folder);
}

void FetchAvailablePackageUpdatesOperation::removeTemporaryFolderSoon(const URL& folder) {
  // Claimed here, so that from now on it counts as a removal under way.
  if (!claimRemoval(folder, true)) return;
  dispatch::DispatchQueue::global(dispatch::QoSClass::utility)->async([folder] { removeClaimed(folder); });
}

void FetchAvailablePackageUpdatesOperation::waitForRemovals() {
  LiveFolders& live = liveFolders();
  std::unique_lock lock(live.mutex);
  live.changed.wait(lock, [&] { return live.removing.empty(); });
}

void FetchAvailablePackageUpdatesOperation::holdRemovals(bool held) {
  LiveFolders& live = liveFolders();
  {
    std::lock_guard lock(live.mutex);
    live.removalsHeld = held;
  }
  live.changed.notify_all();
}

void FetchAvailablePackageUpdatesOperation::beginQuitting() {
  LiveFolders& live = liveFolders();
  bool before = false;
  if (!live.quitting.compare_exchange_strong(before, true)) return;
  live.removalDeadline = (Clock::now() + quitRemovalTime).time_since_epoch().count();
  {
    // A held removal would keep the exit waiting.
    std::lock_guard lock(live.mutex);
    live.removalsHeld = false;
  }
  live.changed.notify_all();
}

bool FetchAvailablePackageUpdatesOperation::isQuitting() { return liveFolders().quitting; }

void FetchAvailablePackageUpdatesOperation::removeRemainingTemporaryFolders() {
  LiveFolders& live = liveFolders();
  std::vector<URL> left;
  {
    std::lock_guard lock(live.mutex);
    left = live.folders;
  }
  // One another thread removes already is left to it.
  for (const URL& folder : left) removeTemporaryFolder(folder);
  std::unique_lock lock(live.mutex);
  live.changed.wait_until(lock, removalDeadline() + quitSlack, [&] { return live.removing.empty(); });
}

void FetchAvailablePackageUpdatesOperation::removeAbandonedTemporaryFolders(const std::vector<URL>& packageFolders) {
  // Whatever still works in a copy goes first: the processes that a tool of
  // a killed run left, where its run was recorded and they surely are its.
  for (const auto& abandoned : foundation::Process::endAbandonedGroups()) {
    const int group = abandoned.record.processGroup;
    if (!abandoned.ending.ended.empty()) {
      basalt::console::log("ended the processes left by a check's tool, group:", group);
    }
    if (!abandoned.ending.spared.empty()) {
      std::string pids;
      for (int pid : abandoned.ending.spared) pids += (pids.empty() ? "" : " ") + std::to_string(pid);
      basalt::console::warn("left running what a record names but a check did not start, group:", group,
                            "processes:", pids);
    }
  }
  std::vector<URL> claimed;
  for (const URL& folder : FileManager::default_().abandonedItemReplacementDirectories(packageFolders)) {
    if (claimRemoval(folder, false)) claimed.push_back(folder);
  }
  for (const URL& folder : claimed) {
    if (removeClaimed(folder)) {
      basalt::console::log("removed a temporary folder left by an earlier run:", shown(folder.fileSystemRepresentation()));
    }
  }
}

std::optional<FetchAvailablePackageUpdatesOperation::UpdateError> FetchAvailablePackageUpdatesOperation::unreadableFolderError(
    const URL& packageURL) {
  const std::string path = packageURL.fileSystemRepresentation();
  struct stat info {};
  int code = 0;
  if (!packageURL.isFileURL()) {
    code = EINVAL;
  } else if (::stat(path.c_str(), &info) != 0) {
    code = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    code = ENOTDIR;
  } else if (::access(path.c_str(), R_OK | X_OK) != 0) {
    code = errno;
  }
  if (code == 0) return std::nullopt;
  return UpdateError::couldNotCopyToTemporaryDirectory(
      foundation::FileManagerError(foundation::FileManagerError::Case::couldNotCopyItem, path, code));
}

void FetchAvailablePackageUpdatesOperation::cancel() {
  OvOutputOperation::cancel();
  std::shared_ptr<PackageUpdateOperation> running;
  {
    std::lock_guard lock(updateLock_);
    running = update_;
  }
  if (running) running->cancel();
}

std::vector<URL> FetchAvailablePackageUpdatesOperation::liveTemporaryFolders() {
  LiveFolders& live = liveFolders();
  std::lock_guard lock(live.mutex);
  return live.folders;
}

void FetchAvailablePackageUpdatesOperation::main() {
  // Once the program quits, no check starts.
  if (isCancelled() || isQuitting()) return;
  // The folder's path as the file system takes it: a name need not be UTF-8.
  const std::string folder = packageURL_.fileSystemRepresentation();
  // A folder on a disk that is not mounted, or that lost its permissions,
  // fails the check: it has not merely never been resolved.
  if (auto error = unreadableFolderError(packageURL_)) {
    basalt::console::log("cannot read package folder:", shown(folder));
    fail(*error);
    return;
  }
  const URL pinsFile = packageURL_.appendingPathComponent("Package.resolved");
  if (!FileManager::default_().isReadableFileAtPath(pinsFile.fileSystemRepresentation())) {
    basalt::console::log("no pins yet at:", shown(pinsFile.fileSystemRepresentation()));
    fail(UpdateError::notResolvedYet());
    return;
  }
  auto old = PackagePins::load(pinsFile);
  if (!old) {
    basalt::console::log("failed to load pins at:", shown(pinsFile.fileSystemRepresentation()));
    fail(UpdateError::couldNotLoadPins());
    return;
  }
  if (isCancelled() || isQuitting()) return;

  auto temporary = createTemporaryFolder(packageURL_);
  if (!temporary) {
    fail(UpdateError::couldNotCreateTemporaryDirectory());
    return;
  }
  // Removing a copy can take as long as making it: it is done on a thread of
  // its own, so that the check reports and the next one starts at once.
  // Two tracked folders may share their last name.
  const URL copy = temporary->appendingPathComponent(copyName(folder));
  if (isCancelled() || isQuitting()) {
    removeTemporaryFolderSoon(*temporary);
    return;
  }

  auto start = std::chrono::steady_clock::now();
  FileManager::CopyOptions options;
  options.leftOut = [](const std::string& path, const std::string& reason) {
    basalt::console::warn("left out of the copy:", shown(path), reason);
  };
  options.includes = copiedForUpdate;
  options.allocationLimit = FetchAvailablePackageUpdatesOperation::copyAllocationLimit;
  options.keepsFreeSpace = true;
  options.shouldStop = [this] { return isCancelled() || isQuitting(); };
  bool waitLogged = false;
  options.waitForSpace = [&] { return waitForSpaceOfRemovals(options.shouldStop, waitLogged, shown(folder)); };
  try {
    RunningCopy running;
    FileManager::default_().copyItemAtPath(folder, copy.fileSystemRepresentation(), options);
  } catch (const foundation::FileManagerError& error) {
    removeTemporaryFolderSoon(*temporary);
    // Stopped by a cancel or the quit, or failing after a cancel: the check
    // has nothing to report.
    if (error.kind() == foundation::FileManagerError::Case::cancelled || isCancelled()) return;
    // A bound's refusal names the folder, the bound and the sizes itself,
    // in the one line of the failure.
    if (error.kind() != foundation::FileManagerError::Case::copyBound) {
      basalt::console::log("could not copy package folder:", shown(folder), error);
    }
    fail(UpdateError::couldNotCopyToTemporaryDirectory(error));
    return;
  }
  basalt::console::log("copy duration:", millisecondsSince(start), "ms");
  basalt::console::log("copied to:", shown(temporary->fileSystemRepresentation()));
  if (isCancelled() || isQuitting()) {
    removeTemporaryFolderSoon(*temporary);
    return;
  }

  // Run here, on this thread (which lives as long as the tool, as its
  // parent-death signal needs). Cancelling the check cancels it too, which
  // ends its `swift` (foundation::Process::terminate), so a hung tool never
  // holds up the queue. Whatever the tool started has ended when it returns
  // (Process::setEndsGroupWithChild).
  auto update = std::make_shared<PackageUpdateOperation>(copy);
  {
    std::lock_guard lock(updateLock_);
    update_ = update;
  }
  // cancel() marks the check before it looks at `update_`: either it finds
  // this update, or the mark is seen here.
  if (isCancelled()) update->cancel();
  start = std::chrono::steady_clock::now();
  update->main();
  basalt::console::log("resolve duration:", millisecondsSince(start), "ms");
  {
    std::lock_guard lock(updateLock_);
    update_.reset();
  }
  removeTemporaryFolderSoon(*temporary);

  if (isCancelled()) {
    // Stopped by the cancel: neither a result nor a failure.
  } else if (auto error = update->error()) {
    fail(UpdateError::packageUpdateFailed(*error));
  } else if (auto output = update->output()) {
    finish(AvailablePackageUpdates{std::move(*old), std::move(output->new_)});
  } else {
    fail(UpdateError::packageUpdateFailed(UpdateError::missingPinsAfterUpdate()));
  }
}

}  // namespace wendaro
