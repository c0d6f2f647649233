#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// The temporary folders of running checks. Written by the checks' thread and
// read by the exit handler, which runs while a check may still be running;
// never destroyed, as exit handlers may run after static destructors.
struct LiveFolders {
  std::mutex mutex;
  std::vector<URL> folders;
  // Folders of `folders` that a thread is removing now.
  std::vector<URL> removing;
  std::condition_variable removalEnded;
  // Copies under way, and whether the process is ending (which stops them).
  int copying = 0;
  std::condition_variable copyEnded;
  std::atomic<bool> quitting{false};
};

LiveFolders& liveFolders();

// The most the exit handler waits for running copies to stop (a copy looks
// between items and between chunks, well within it), and for the removals
// of stopped copies under way; what a removal has not done by then, a later
// start does (the folder's owner is gone).
constexpr auto copyStopWait = std::chrono::seconds(1);
constexpr auto removalWait = std::chrono::seconds(2);

void exitHandler() {
  // A check still running holds its `swift` child and the copy it works in:
  // stop the copy (so it does not fill a folder being removed) and the
  // children first (bounded), then remove what is left.
  LiveFolders& live = liveFolders();
  live.quitting = true;
  {
    std::unique_lock lock(live.mutex);
    live.copyEnded.wait_for(lock, copyStopWait, [&] { return live.copying == 0; });
  }
  foundation::Process::terminateRunningChildren(foundation::Process::killGrace());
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

// Copies keep the permissions of what they copy, so a copied read-only folder
// cannot be emptied until it is made writable again; everything below a
// temporary folder is ours.
void makeFoldersWritable(const std::string& root) {
  std::error_code error;
  std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    }
  }
}

// Removes the folder; a folder that resists is made writable and tried once more.
bool removeFolder(const URL& folder) {
  const std::string path = folder.fileSystemRepresentation();
  try {
    FileManager::default_().removeItemAtPath(path);
    return true;
  } catch (const foundation::FileManagerError&) {
  }
  makeFoldersWritable(path);
  try {
    FileManager::default_().removeItemAtPath(path);
    return true;
  } catch (const foundation::FileManagerError&) {
    basalt::console::error("could not delete tmpdir:", FileManager::displayPath(path));
    return false;
  }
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
    liveFolders().copyEnded.notify_all();
  }
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;
};

// What the copy of a package folder holds: everything, but of `.build` only
// what `swift package update` reads there (the repositories and checkouts
// it resolves from, the downloaded artifacts and the workspace state); its
// build products, gigabytes in a project that was built, stay out.
bool copiedForUpdate(const std::vector<std::string>& position) {
  if (position.size() != 2 || position[0] != ".build") return true;
  static constexpr std::array<std::string_view, 4> kept{"repositories", "checkouts", "artifacts", "workspace-state.json"};
  return std::find(kept.begin(), kept.end(), position[1]) != kept.end();
}

// The most a check's copy may allocate.
constexpr std::uint64_t copyAllocationLimit = std::uint64_t(4) << 30;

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

// Beside the copy, the process groups its `swift` runs started, so that a
// later run can end them if this one is killed (the tool dies with the
// program; what it started may not).
constexpr std::string_view ownerFileName = "owner";

void recordToolGroup(const URL& temporary, int pid) {
  auto record = foundation::Process::GroupRecord::ofRunningProcess(pid);
  if (!record) return;  // ended already
  const std::string path = temporary.appendingPathComponent(ownerFileName).fileSystemRepresentation();
  const std::string line = record->line();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    basalt::console::warn("could not record the tool's processes:", shown(path), std::strerror(errno));
  }
  if (fd >= 0) ::close(fd);
}

// Ends what still runs of the process groups recorded in the folder.
void endRecordedToolGroups(const URL& temporary) {
  const std::string path = temporary.appendingPathComponent(ownerFileName).fileSystemRepresentation();
  foundation::Data recorded;
  try {
    recorded = FileManager::default_().contentsAtPath(path, 64 * 1024);
  } catch (const foundation::FileManagerError& error) {
    if (error.code() != ENOENT) basalt::console::warn("could not read the recorded processes:", error);
    return;
  }
  std::string_view text = recorded.textView();
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    auto record = foundation::Process::GroupRecord::fromLine(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (record && foundation::Process::endRecordedGroup(*record)) {
      basalt::console::log("ended the processes left by a check's tool, group:", record->processGroup);
    }
  }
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
  LiveFolders& live = liveFolders();
  {
    std::lock_guard lock(live.mutex);
    const bool isLive = std::find(live.folders.begin(), live.folders.end(), folder) != live.folders.end();
    const bool isBeingRemoved = std::find(live.removing.begin(), live.removing.end(), folder) != live.removing.end();
    if (!isLive || isBeingRemoved) return;
    live.removing.push_back(folder);
  }
  // Without the lock: a folder of many items takes its time, and the next
  // check must be able to make its own meanwhile.
  const bool removed = removeFolder(folder);
  {
    std::lock_guard lock(live.mutex);
    live.removing.erase(std::find(live.removing.begin(), live.removing.end(), folder));
    if (removed) live.folders.erase(std::find(live.folders.begin(), live.folders.end(), folder));
  }
  live.removalEnded.notify_all();
}

void FetchAvailablePackageUpdatesOperation::removeTemporaryFolderSoon(const URL& folder) {
  dispatch::DispatchQueue::global(dispatch::QoSClass::utility)->async([folder] { removeTemporaryFolder(folder); });
}

void FetchAvailablePackageUpdatesOperation::removeRemainingTemporaryFolders() {
  LiveFolders& live = liveFolders();
  std::unique_lock lock(live.mutex);
  live.removalEnded.wait_for(lock, removalWait, [&] { return live.removing.empty(); });
  std::vector<URL> left;
  for (const URL& folder : live.folders) {
    // One still being removed is left to its remover.
    if (std::find(live.removing.begin(), live.removing.end(), folder) != live.removing.end()) {
      left.push_back(folder);
      continue;
    }
    endRecordedToolGroups(folder);
    if (!removeFolder(folder)) left.push_back(folder);
  }
  live.folders = std::move(left);
}

void FetchAvailablePackageUpdatesOperation::removeAbandonedTemporaryFolders(const std::vector<URL>& packageFolders) {
  for (const URL& folder : FileManager::default_().abandonedItemReplacementDirectories(packageFolders)) {
    // Whatever still works in the copy goes first.
    endRecordedToolGroups(folder);
    if (removeFolder(folder)) {
      basalt::console::log("removed a temporary folder left by an earlier run:",
                           shown(folder.fileSystemRepresentation()));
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
  if (isCancelled()) return;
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
  if (isCancelled()) return;

  auto temporary = createTemporaryFolder(packageURL_);
  if (!temporary) {
    fail(UpdateError::couldNotCreateTemporaryDirectory());
    return;
  }
  // Two tracked folders may share their last name.
  const URL copy = temporary->appendingPathComponent(copyName(folder));
  if (isCancelled()) {
    removeTemporaryFolder(*temporary);
    return;
  }

  auto start = std::chrono::steady_clock::now();
  FileManager::CopyOptions options;
  options.leftOut = [](const std::string& path, const std::string& reason) {
    basalt::console::warn("left out of the copy:", shown(path), reason);
  };
  options.includes = copiedForUpdate;
  options.allocationLimit = copyAllocationLimit;
  options.keepsFreeSpace = true;
  options.shouldStop = [this] { return isCancelled() || liveFolders().quitting; };
  try {
    RunningCopy running;
    FileManager::default_().copyItemAtPath(folder, copy.fileSystemRepresentation(), options);
  } catch (const foundation::FileManagerError& error) {
    // Stopped by a cancel or the quit, or failing after a cancel: the check
    // has nothing to report, and the next one starts at once, while what
    // the copy made is removed.
    if (error.kind() == foundation::FileManagerError::Case::cancelled || isCancelled()) {
      removeTemporaryFolderSoon(*temporary);
      return;
    }
    removeTemporaryFolder(*temporary);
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
  if (isCancelled()) {
    removeTemporaryFolder(*temporary);
    return;
  }

  // Run here, on this thread (which lives as long as the tool, as its
  // parent-death signal needs). Cancelling the check cancels it too, which
  // ends its `swift` (foundation::Process::terminate), so a hung tool never
  // holds up the queue.
  auto update = std::make_shared<PackageUpdateOperation>(copy);
  update->setToolLaunchObserver([folder = *temporary](const foundation::Process& tool) {
    // In a PID namespace of its own, whatever the tool starts ends with it.
    if (!tool.runsInOwnPidNamespace()) recordToolGroup(folder, tool.processIdentifier());
  });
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
  // Nothing the tool started may go on working in a copy that is removed.
  endRecordedToolGroups(*temporary);

  if (isCancelled()) {
    // Stopped by the cancel: neither a result nor a failure.
  } else if (auto error = update->error()) {
    fail(UpdateError::packageUpdateFailed(*error));
  } else if (auto output = update->output()) {
    finish(AvailablePackageUpdates{std::move(*old), std::move(output->new_)});
  } else {
    fail(UpdateError::packageUpdateFailed(UpdateError::missingPinsAfterUpdate()));
  }
  removeTemporaryFolder(*temporary);
}

}  // namespace wendaro
