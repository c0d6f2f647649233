#include "app/Updates/PackageUpdateService.h"

#include <glib.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Basalt/console/HeldLog.h"
#include "Basalt/console/Logger.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "app/Data/Defaults.h"
#include "app/Updates/PackageFolderOperations.h"

namespace wendaro {

namespace {

using State = LocalPackageInfo::State;
using Check = FetchAvailablePackageUpdatesOperation;

std::string canonicalText(const std::string& text, bool lowerCased) {
  // ASCII text is its own canonical composition, and lower-cases letter by
  // letter: no copies through GLib for the common folder name.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string result = text;
    if (lowerCased) {
      for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    return result;
  }
  gchar* lowered = lowerCased ? g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())) : nullptr;
  const gchar* source = lowered ? lowered : text.c_str();
  gchar* normalized = g_utf8_normalize(source, -1, G_NORMALIZE_NFC);
  // Text that is no valid UTF-8 cannot be normalized: it compares as it is.
  std::string result = normalized ? normalized : source;
  g_free(normalized);
  g_free(lowered);
  return result;
}

// Passes on warnings and errors only.
class FailuresOnly : public basalt::Logger {
 public:
  explicit FailuresOnly(std::shared_ptr<basalt::Logger> outer) : outer_(std::move(outer)) {}
  basalt::LogLevel logLevel() const override { return std::min(outer_->logLevel(), basalt::LogLevel(basalt::LogLevel::warn)); }
  void primaryLog(basalt::LogLevel level, basalt::LogMessage message, std::span<const basalt::LogValue> values) override {
    if (level <= basalt::LogLevel::warn) outer_->primaryLog(level, message, values);
  }

 private:
  std::shared_ptr<basalt::Logger> outer_;
};

// One of many checks started by one addition, which tells of them in one
// line: the check's routine lines for its folder go nowhere, its warnings
// and errors as ever.
class QuietCheck : public Check {
 public:
  using Check::Check;
  void main() override {
    basalt::ThreadLoggerScope quiet(std::make_shared<FailuresOnly>(basalt::globalLogger()));
    Check::main();
  }
};

bool samePackages(const PackageUpdateService::Packages& a, const PackageUpdateService::Packages& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return *x == *y; });
}

}  // namespace

const std::shared_ptr<PackageUpdateService>& PackageUpdateService::shared() {
  static const auto& service = *new std::shared_ptr<PackageUpdateService>(std::make_shared<PackageUpdateService>());
  return service;
}

PackageUpdateService::PackageUpdateService()
    : swiftQueue(foundation::OperationQueue::serial("org.orvane.kit.wendaro.swift.calls")) {}

PackageUpdateService::~PackageUpdateService() {
  for (auto& [raw, followed] : followed_) {
    if (auto package = followed.package.lock()) package->removeListener(followed.listener);
  }
}

void PackageUpdateService::setTrackedPackages(Packages packages) {
  bool changed = !samePackages(trackedPackages_, packages);
  followPackages(packages);
  trackedPackages_ = std::move(packages);
  if (changed) emitSignal();
}

void PackageUpdateService::followPackages(const Packages& packages) {
  std::unordered_set<const LocalPackageInfo*> listed;
  listed.reserve(packages.size());
  for (const auto& package : packages) {
    listed.insert(package.get());
    if (followed_.contains(package.get())) continue;
    Followed followed{package, package->onChangeValue([this](const std::shared_ptr<LocalPackageInfo>& changed) {
                        countChanges(*changed);
                      })};
    followed_.emplace(package.get(), std::move(followed));
    countChanges(*package);
  }
  for (auto it = followed_.begin(); it != followed_.end();) {
    if (listed.contains(it->first)) {
      ++it;
      continue;
    }
    if (it->second.withUpdates) --withUpdates_;
    if (auto package = it->second.package.lock()) package->removeListener(it->second.listener);
    it = followed_.erase(it);
  }
}

void PackageUpdateService::countChanges(const LocalPackageInfo& package) {
  auto found = followed_.find(&package);
  if (found == followed_.end()) return;
  const bool withUpdates = package.numberOfChanges() > 0;
  if (withUpdates == found->second.withUpdates) return;
  found->second.withUpdates = withUpdates;
  if (withUpdates) {
    ++withUpdates_;
  } else {
    --withUpdates_;
  }
}

namespace {
// What the list order compares: the canonical folder name, then the
// canonical URL text.
std::pair<std::string, std::string> sortKey(const LocalPackageInfo& package) {
  return {canonicalText(package.url().lastPathComponent(), true), canonicalText(package.url().absoluteString(), false)};
}
}  // namespace

bool PackageUpdateService::sortsBefore(const LocalPackageInfo& a, const LocalPackageInfo& b) { return sortKey(a) < sortKey(b); }

void PackageUpdateService::sortPackages(Packages& list) {
  // Each key once: normalising texts in every comparison made adding
  // thousands of folders stall the window.
  std::vector<std::pair<std::pair<std::string, std::string>, std::shared_ptr<LocalPackageInfo>>> keyed;
  keyed.reserve(list.size());
  for (auto& package : list) keyed.emplace_back(sortKey(*package), std::move(package));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < list.size(); ++i) list[i] = std::move(keyed[i].second);
}

bool PackageUpdateService::insertPackages(Packages& list, const std::unordered_set<foundation::URL>& urls,
                                          bool checkForUpdates, bool quiet,
                                          const std::function<void(const std::shared_ptr<LocalPackageInfo>&)>& made) {
  const std::size_t before = list.size();
  std::unordered_set<foundation::URL> tracked;
  for (const auto& package : list) tracked.insert(package->url());
  for (const auto& url : urls) {
    if (tracked.contains(url)) continue;
    auto package = std::make_shared<LocalPackageInfo>(url);
    list.push_back(package);
    if (made) made(package);
    if (checkForUpdates) startCheck(package, quiet);
  }
  if (list.size() == before) return false;
  sortPackages(list);
  return true;
}

std::size_t PackageUpdateService::addPackages(const std::unordered_set<foundation::URL>& urls, bool checkForUpdates) {
  // The new folders' checks run once the list is stored and shown: those
  // that end meanwhile would otherwise all land at once after it, each
  // announced, and hold up the window as long again.
  struct Hold {
    foundation::OperationQueue& queue;
    const bool held;
    ~Hold() {
      if (held) queue.setSuspended(false);
    }
  } hold{*swiftQueue, checkForUpdates && !swiftQueue->isSuspended()};
  if (hold.held) swiftQueue->setSuspended(true);
  Packages working = trackedPackages_;
  const std::size_t before = working.size();
  // Several folders at once: the page tells of them in one line.
  if (!insertPackages(working, urls, checkForUpdates, urls.size() > 1)) return 0;
  const std::size_t added = working.size() - before;
  std::vector<foundation::URL> folders;
  for (const auto& package : working) folders.push_back(package->url());
  Defaults::setTrackedDirectories(folders);
  unstored_ = false;
  setTrackedPackages(std::move(working));
  return added;
}

void PackageUpdateService::removePackage(const foundation::URL& url) { removePackages({url}); }

void PackageUpdateService::removePackages(const std::vector<foundation::URL>& urls) {
  Packages remaining;
  Packages dropped;
  for (const auto& package : trackedPackages_) {
    const bool removed = std::find(urls.begin(), urls.end(), package->url()) != urls.end();
    (removed ? dropped : remaining).push_back(package);
  }
  setTrackedPackages(std::move(remaining));
  storeTrackedDirectories();
  for (const auto& package : dropped) endUndo(package);
}

void PackageUpdateService::storeTrackedDirectories() {
  std::vector<foundation::URL> folders;
  for (const auto& package : trackedPackages_) folders.push_back(package->url());
  Defaults::setTrackedDirectories(folders);
  unstored_ = false;
}

PackageUpdateService::Packages PackageUpdateService::takePackages(const std::vector<foundation::URL>& urls) {
  Packages remaining;
  Packages taken;
  for (const auto& package : trackedPackages_) {
    const bool removed = std::find(urls.begin(), urls.end(), package->url()) != urls.end();
    (removed ? taken : remaining).push_back(package);
  }
  if (taken.empty()) return taken;
  // A folder no longer shown is not checked on.
  for (const auto& package : taken) package->cancel();
  taken_.insert(taken_.end(), taken.begin(), taken.end());
  unstored_ = true;
  setTrackedPackages(std::move(remaining));
  return taken;
}

void PackageUpdateService::restorePackages(const Packages& packages) {
  Packages working = trackedPackages_;
  Packages stayOut;
  for (const auto& package : packages) {
    std::erase(taken_, package);
    const bool tracked = std::any_of(working.begin(), working.end(), [&](const auto& other) { return other->url() == package->url(); });
    (tracked ? stayOut : working).push_back(package);
  }
  sortPackages(working);
  setTrackedPackages(std::move(working));
  storeTrackedDirectories();
  for (const auto& package : stayOut) endUndo(package);
}

void PackageUpdateService::finishRemovals() {
  if (unstored_) storeTrackedDirectories();
  // Their Undo of an Update goes with them: an old record must not come
  // back with the folder when it is tracked again, however much later.
  const Packages removed = std::move(taken_);
  taken_.clear();
  for (const auto& package : removed) endUndo(package);
}

bool PackageUpdateService::holds(const std::shared_ptr<LocalPackageInfo>& package) const {
  return std::find(trackedPackages_.begin(), trackedPackages_.end(), package) != trackedPackages_.end() ||
         std::find(taken_.begin(), taken_.end(), package) != taken_.end();
}

void PackageUpdateService::enqueue(const std::shared_ptr<foundation::Operation>& operation) {
  if (recordsKnown_) operation->addDependency(recordsKnown_);
  swiftQueue->addOperation(operation);
}

void PackageUpdateService::endUndo(const std::shared_ptr<LocalPackageInfo>& package) {
  package->setNote(LocalPackageInfo::Note::none);
  if (!package->updateUndo()) return;
  package->updateUndo()->record.discard();
  package->setUpdateUndo(std::nullopt);
}

bool PackageUpdateService::sameFolderBusy(const std::shared_ptr<LocalPackageInfo>& package) const {
  const auto folder = FolderIdentity::of(package->url().fileSystemRepresentation());
  if (!folder) return false;
  return std::any_of(trackedPackages_.begin(), trackedPackages_.end(), [&](const auto& other) {
    if (other == package) return false;
    if (other->updateUndo() && other->updateUndo()->record.folder == *folder) return true;
    if (!other->isLoading() || other->state().activity() != State::Activity::updating) return false;
    auto update = std::dynamic_pointer_cast<PackageUpdateInFolderOperation>(other->state().operation());
    return update && update->folder() == folder;
  });
}

void PackageUpdateService::checkForUpdates(const std::shared_ptr<LocalPackageInfo>& package) { startCheck(package, false); }

void PackageUpdateService::startCheck(const std::shared_ptr<LocalPackageInfo>& package, bool quiet) {
  package->setCheckRequested(false);
  endUndo(package);
  auto check = quiet ? std::make_shared<QuietCheck>(package->url()) : std::make_shared<Check>(package->url());
  package->setState(State::loading(check));
  check->onCompleteOnQueue<Check>(
      dispatch::DispatchQueue::main(),
      [self = shared_from_this(), package](const std::shared_ptr<Check>& operation, const std::optional<foundation::Error>& error,
                      const std::optional<AvailablePackageUpdates>& output) {
        self->completeCheck(package, operation, error, output);
      });
  enqueue(check);
}

void PackageUpdateService::completeCheck(const std::shared_ptr<LocalPackageInfo>& package,
                                         const std::shared_ptr<foundation::Operation>& check,
                                         const std::optional<foundation::Error>& error,
                                         const std::optional<AvailablePackageUpdates>& output) {
  applyCheckResult(*package, check, error, output);
  emitSignal();
}

void PackageUpdateService::applyCheckResult(LocalPackageInfo& package, const std::shared_ptr<foundation::Operation>& check,
                                            const std::optional<foundation::Error>& error,
                                            const std::optional<AvailablePackageUpdates>& output) {
  // A check replaced by a newer one (checkAll, Retry) must not overwrite the
  // newer one's loading state: its row would lose the spinner and Cancel.
  if (package.isLoading() && package.state().operation() != check) return;
  // Cancel was pressed on this check: its row stays cancelled, whatever the
  // check delivered after (a copy that failed once stopped, a result that
  // was on its way).
  if (package.state().kind() == State::Case::cancelled && check->isCancelled()) return;
  const Check::UpdateError* updateError = error ? error->as<Check::UpdateError>() : nullptr;
  if (updateError) {
    if (updateError->kind() == Check::UpdateError::Case::notResolvedYet) {
      package.setState(State::notResolved());
    } else {
      basalt::console::error("failed to update:", *error);
      package.setState(State::failed(*updateError));
    }
  } else if (output) {
    if (PackagePins::changes(output->old, output->new_).isEmpty()) {
      package.setState(State::upToDate(), output->old);
    } else {
      package.setState(State::updatesAvailable(output->new_), output->old);
    }
  } else {
    package.setState(State::cancelled());
  }
}

void PackageUpdateService::checkAll() {
  // A fetch or an update the user started runs on: only checks are redone.
  for (const auto& operation : swiftQueue->operations()) {
    if (std::dynamic_pointer_cast<Check>(operation)) operation->cancel();
  }
  for (const auto& package : Packages(trackedPackages_)) {
    const auto& state = package->state();
    if (package->isLoading() && state.activity() != State::Activity::checking) {
      package->setCheckRequested(true);
    } else {
      checkForUpdates(package);
    }
  }
}

void PackageUpdateService::fetchPackage(const std::shared_ptr<LocalPackageInfo>& package) {
  if (!package || package->isLoading()) return;
  package->setCheckRequested(false);
  endUndo(package);
  auto fetch = std::make_shared<PackageResolveOperation>(package->url());
  package->setState(State::loading(fetch, State::Activity::fetching));
  fetch->onCompleteOnQueue<PackageResolveOperation>(
      dispatch::DispatchQueue::main(),
      [self = shared_from_this(), package](const std::shared_ptr<PackageResolveOperation>& operation,
                                           const std::optional<foundation::Error>& error,
                                           const std::optional<std::optional<PackagePins>>& output) {
        // Cancelled (its state says so already), or replaced.
        if (!package->isLoading() || package->state().operation() != operation) return;
        if (error) {
          const auto* failure = error->as<Check::UpdateError>();
          package->setState(State::failed(failure ? std::optional<Check::UpdateError>(*failure) : std::nullopt));
        } else if (output) {
          // Resolved: what the check finds is what the row shows.
          self->checkForUpdates(package);
          return;
        } else {
          package->setState(State::cancelled());
        }
        self->emitSignal();
      });
  enqueue(fetch);
}

void PackageUpdateService::updatePackage(const std::shared_ptr<LocalPackageInfo>& package) {
  using Note = LocalPackageInfo::Note;
  if (!package || package->state().kind() != State::Case::updatesAvailable) return;
  // The previous file would be kept in a folder that goes with the run:
  // after a crash, no start would find it.
  if (PackageUpdateRecord::cachesFolderPrivate()) {
    basalt::console::warn("not updating", package->url().isFileURL() ? package->url().path() : package->url().absoluteString(),
                          "- the caches folder cannot be used, so the previous Package.resolved could not be kept past this run");
    package->setNote(Note::cachesFolderUnusable);
    return;
  }
  // Two rows of one folder (another path to it) would undo each other.
  if (sameFolderBusy(package)) {
    package->setNote(Note::sameFolderBusy);
    return;
  }
  const State before = package->state();
  const std::optional<PackagePins> pinsBefore = package->pins();
  package->setCheckRequested(false);
  endUndo(package);
  auto update = std::make_shared<PackageUpdateInFolderOperation>(
      package->url(), FolderIdentity::of(package->url().fileSystemRepresentation()));
  package->setState(State::loading(update, State::Activity::updating));
  update->onCompleteOnQueue<PackageUpdateInFolderOperation>(
      dispatch::DispatchQueue::main(),
      [self = shared_from_this(), package, before, pinsBefore](const std::shared_ptr<PackageUpdateInFolderOperation>& operation,
                                                               const std::optional<foundation::Error>& error,
                                                               const std::optional<PackageUpdateOutput>& output) {
        const auto record = operation->record();
        // The row's removal is final: its Undo, and so its record, went
        // with it.
        if (!self->holds(package)) {
          if (record) record->discard();
          return;
        }
        auto offerUndo = [&] {
          if (!record) return;
          package->setUpdateUndo(LocalPackageInfo::UpdateUndo{*record, before, pinsBefore});
          if (operation->folderMoved()) package->setNote(Note::folderMovedOrRemoved);
        };
        if (!package->isLoading() || package->state().operation() != operation) {
          // Cancelled: the previous file that could not be put back stays
          // on offer, unless the row has gone on to something else.
          if (record && package->state() == State::cancelled(State::Activity::updating) && !package->updateUndo()) {
            offerUndo();
            self->emitSignal();
          } else if (record) {
            record->discard();
          }
          return;
        }
        const bool checkAfter = package->checkRequested();
        if (auto refusal = operation->refusal()) {
          package->setState(before);
          package->setNote(*refusal == PackageUpdateInFolderOperation::Refusal::folderMovedOrRemoved ? Note::folderMovedOrRemoved
                                                                                                     : Note::noSafeKeepingFolder);
        } else if (error) {
          const auto* failure = error->as<Check::UpdateError>();
          package->setState(State::failed(failure ? std::optional<Check::UpdateError>(*failure) : std::nullopt));
          offerUndo();
        } else if (output) {
          package->setState(State::upToDate(), output->new_);
          offerUndo();
        } else {
          package->setState(State::cancelled(State::Activity::updating));
          offerUndo();
        }
        if (checkAfter) self->checkForUpdates(package);
        self->emitSignal();
      });
  enqueue(update);
}

bool PackageUpdateService::undoUpdate(const std::shared_ptr<LocalPackageInfo>& package) {
  using Note = LocalPackageInfo::Note;
  using Undo = PackageUpdateRecord::Undo;
  if (!package || !package->updateUndo() || package->isLoading()) return false;
  if (sameFolderBusy(package)) {
    package->setNote(Note::sameFolderBusy);
    return false;
  }
  const auto undo = *package->updateUndo();
  switch (undo.record.undo()) {
    case Undo::putBack:
    case Undo::unchanged: break;
    case Undo::changedSince: package->setNote(Note::changedAfterUpdate); return false;
    case Undo::folderMovedOrRemoved: package->setNote(Note::folderMovedOrRemoved); return false;
    case Undo::failed: return false;
    case Undo::recordDamaged:
      // Nothing can come back from it: the Undo goes, the record is set
      // aside already.
      package->setUpdateUndo(std::nullopt);
      package->setNote(Note::recordDamaged);
      emitSignal();
      return false;
  }
  endUndo(package);
  if (undo.state) {
    package->setState(*undo.state, undo.pins);
    // Pins taken away (there were none before) are put back as none.
    if (!undo.pins) package->setPins(std::nullopt);
  } else {
    // An update of an earlier run: what the folder holds now decides.
    checkForUpdates(package);
  }
  emitSignal();
  return true;
}

void PackageUpdateService::endUpdateUndos() {
  for (const auto& package : trackedPackages_) {
    if (package->updateUndo() && package->updateUndo()->record.finished()) package->updateUndo()->record.discard();
  }
}

void PackageUpdateService::cancelCheck(const std::shared_ptr<LocalPackageInfo>& package) {
  if (package) package->cancel();
}

void PackageUpdateService::loadTrackedPackages() {
  // Every stored folder comes back, also one that cannot be read now (a disk
  // that is not mounted): it shows as failed, with Retry, and the setting
  // keeps it. Nothing is written back here.
  const std::vector<foundation::URL> stored = Defaults::trackedDirectories();
  // Settings that could not be read list nothing: the records of folders
  // they may well list are then left as they are.
  const bool settingsKnown = Defaults::settingsKnown();
  // A row whose Update a crash or a kill cut short offers Undo, which a
  // check would end: nothing a row is asked to run starts before the
  // records are known. They are read off the main thread, so that however
  // many there are, they do not hold up the window.
  if (!recordsKnown_) recordsKnown_ = std::make_shared<foundation::Operation>();
  std::unordered_set<foundation::URL> readable;
  std::unordered_set<foundation::URL> unreadable;
  for (const auto& folder : stored) {
    if (!Check::unreadableFolderError(folder)) {
      readable.insert(folder);
    } else {
      basalt::console::warn("cannot read URL anymore:", folder.isFileURL() ? folder.path() : folder.absoluteString());
      unreadable.insert(folder);
    }
  }
  Packages working = trackedPackages_;
  bool added = insertPackages(working, readable, Defaults::fetchUpdatesOnStart(), false);
  added = insertPackages(working, unreadable, false, false, [](const std::shared_ptr<LocalPackageInfo>& package) {
            package->setState(State::failed(Check::unreadableFolderError(package->url())));
          }) || added;
  if (added) setTrackedPackages(std::move(working));
  dispatch::DispatchQueue::global(dispatch::QoSClass::utility)->async([self = shared_from_this(), stored, settingsKnown] {
    auto unfinished = unfinishedUpdates(stored, settingsKnown);
    dispatch::DispatchQueue::main()->async([self, unfinished = std::move(unfinished)]() mutable {
      self->applyUnfinishedUpdates(std::move(unfinished));
    });
  });
  // Copies that checks of killed runs left behind, off the main thread.
  dispatch::DispatchQueue::global(dispatch::QoSClass::utility)->async([stored] {
    Check::removeAbandonedTemporaryFolders(stored);
  });
}

void PackageUpdateService::applyUnfinishedUpdates(std::unordered_map<foundation::URL, PackageUpdateRecord> unfinished) {
  for (auto& entry : unfinished) {
    const foundation::URL& url = entry.first;
    PackageUpdateRecord& record = entry.second;
    auto same = [&url](const auto& package) { return package->url() == url; };
    std::shared_ptr<LocalPackageInfo> row;
    if (auto found = std::find_if(trackedPackages_.begin(), trackedPackages_.end(), same); found != trackedPackages_.end()) {
      row = *found;
    } else if (auto taken = std::find_if(taken_.begin(), taken_.end(), same); taken != taken_.end()) {
      row = *taken;
    } else {
      // Removed for good meanwhile.
      record.discard();
      continue;
    }
    row->setCheckRequested(false);
    // What the row was asked to run waited for this: it never runs.
    row->cancel();
    row->setState(State::cancelled(State::Activity::updating));
    row->setUpdateUndo(LocalPackageInfo::UpdateUndo{std::move(record), std::nullopt, std::nullopt, true});
  }
  if (auto known = std::move(recordsKnown_)) known->start();
  emitSignal();
}

namespace {

// What a start did with the records it found.
struct RecordCounts {
  // The settings were read: records that no row takes may be tidied.
  bool tidy = true;
  std::size_t kept = 0, finished = 0, orphaned = 0, another = 0, notSetAside = 0, untouched = 0, expired = 0;
  PackageUpdateRecord::Stored stored;
};

void logRecordCounts(const RecordCounts& counts) {
  const auto& stored = counts.stored;
  auto part = [](std::string& list, std::size_t count, const std::string& what) {
    if (count > 0) list += (list.empty() ? "" : ", ") + what + ": " + std::to_string(count);
  };
  // Without the settings nothing was removed: what would have been is left.
  const std::size_t unusable = stored.unparsable + stored.tooLarge;
  const std::size_t removed = counts.finished + (counts.tidy ? unusable : 0);
  const std::size_t untouched = counts.untouched + (counts.tidy ? 0 : unusable);
  const std::size_t setAside = counts.orphaned + counts.another;
  const std::size_t left = untouched + counts.notSetAside + stored.otherFormat + stored.unreadable + stored.notFiles;
  if (counts.kept + removed + setAside + counts.expired + left == 0) return;
  std::string line = "update records at start:";
  if (counts.kept > 0) line += " " + std::to_string(counts.kept) + " kept for the Undo of their rows;";
  if (removed > 0) {
    std::string why;
    part(why, counts.finished, "finished updates");
    part(why, stored.unparsable, "unparsable");
    part(why, stored.tooLarge, "over " + std::to_string(PackageUpdateRecord::recordReadLimit) + " bytes");
    line += " removed " + std::to_string(removed) + " (" + why + ");";
  }
  const std::string days = std::to_string(PackageUpdateRecord::setAsideKept.count() / 24) + " days";
  if (setAside > 0) {
    std::string why;
    part(why, counts.orphaned, "no tracked folder");
    part(why, counts.another, "a later one for a folder");
    line += " set aside " + std::to_string(setAside) + " (" + why + ") in " +
            foundation::FileManager::displayPath(PackageUpdateRecord::setAsideFolder()) + ", removed after " + days + ";";
  }
  if (counts.expired > 0) line += " removed " + std::to_string(counts.expired) + " set aside over " + days + " ago;";
  if (left > 0) {
    std::string why;
    part(why, untouched, "the settings could not be read");
    part(why, counts.notSetAside, "could not be set aside");
    part(why, stored.otherFormat, "of another format");
    part(why, stored.unreadable, "could not be read (" + stored.readError + ")");
    part(why, stored.notFiles, "no regular files");
    line += " left " + std::to_string(left) + " (" + why + ");";
  }
  line.pop_back();
  line += " - in " + foundation::FileManager::displayPath(PackageUpdateRecord::keepingFolder());
  if ((counts.tidy ? unusable : 0) + setAside + left > 0) {
    basalt::console::warn(line);
  } else {
    basalt::console::log(line);
  }
}

}  // namespace

std::unordered_map<foundation::URL, PackageUpdateRecord> PackageUpdateService::unfinishedUpdates(
    const std::vector<foundation::URL>& folders, bool settingsKnown) {
  RecordCounts counts;
  counts.tidy = settingsKnown;
  counts.stored = PackageUpdateRecord::readStored(settingsKnown);
  // The earlier update of a folder first: its previous file is the
  // folder's original.
  auto& records = counts.stored.records;
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
  });
  std::unordered_map<std::string, const foundation::URL*> byText;
  for (const auto& url : folders) byText.emplace(url.absoluteString(), &url);
  std::unordered_map<foundation::URL, PackageUpdateRecord> matched;
  for (auto& record : records) {
    // A finished update's Undo ended with the run that offered it.
    if (record.finished()) {
      if (!counts.tidy) {
        ++counts.untouched;
        continue;
      }
      record.discard();
      ++counts.finished;
      continue;
    }
    // The row of the URL the update ran for, also when its folder has gone
    // from its path (its Undo works again once it is back); else a row of
    // the same path that still names the same folder.
    const foundation::URL* row = nullptr;
    if (auto found = byText.find(record.url); found != byText.end()) row = found->second;
    for (auto it = folders.begin(); !row && it != folders.end(); ++it) {
      if (it->isFileURL() && it->fileSystemRepresentation() == record.path &&
          FolderIdentity::of(record.path) == std::optional<FolderIdentity>(record.folder)) {
        row = &*it;
      }
    }
    if (!row || matched.contains(*row)) {
      // Never offered again, also when the folder is tracked again later;
      // kept a while, as no one can tell that nobody needs it.
      if (!counts.tidy) {
        ++counts.untouched;
      } else if (!record.setAside()) {
        ++counts.notSetAside;
      } else {
        ++(row ? counts.another : counts.orphaned);
      }
      continue;
    }
    matched.emplace(*row, std::move(record));
  }
  if (counts.tidy) counts.expired = PackageUpdateRecord::removeExpiredSetAside();
  counts.kept = matched.size();
  logRecordCounts(counts);
  return matched;
}

}  // namespace wendaro
