#include "app/Updates/PackageUpdateService.h"

#include <glib.h>

#include <algorithm>
#include <string>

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
  gchar* lowered = lowerCased ? g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())) : nullptr;
  const gchar* source = lowered ? lowered : text.c_str();
  gchar* normalized = g_utf8_normalize(source, -1, G_NORMALIZE_NFC);
  // Text that is no valid UTF-8 cannot be normalized: it compares as it is.
  std::string result = normalized ? normalized : source;
  g_free(normalized);
  g_free(lowered);
  return result;
}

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

void PackageUpdateService::setTrackedPackages(Packages packages) {
  bool changed = !samePackages(trackedPackages_, packages);
  trackedPackages_ = std::move(packages);
  if (changed) emitSignal();
}

bool PackageUpdateService::sortsBefore(const LocalPackageInfo& a, const LocalPackageInfo& b) {
  std::string nameA = canonicalText(a.url().lastPathComponent(), true);
  std::string nameB = canonicalText(b.url().lastPathComponent(), true);
  if (nameA != nameB) return nameA < nameB;
  return canonicalText(a.url().absoluteString(), false) < canonicalText(b.url().absoluteString(), false);
}

bool PackageUpdateService::insertPackages(Packages& list, const std::unordered_set<foundation::URL>& urls,
                                          bool checkForUpdates,
                                          const std::function<void(const std::shared_ptr<LocalPackageInfo>&)>& made) {
  const std::size_t before = list.size();
  for (const auto& url : urls) {
    bool tracked = std::any_of(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before),
                               [&](const auto& package) { return package->url() == url; });
    if (tracked) continue;
    auto package = std::make_shared<LocalPackageInfo>(url);
    list.push_back(package);
    if (made) made(package);
    if (checkForUpdates) this->checkForUpdates(package);
  }
  if (list.size() == before) return false;
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return sortsBefore(*a, *b); });
  return true;
}

void PackageUpdateService::addPackages(const std::unordered_set<foundation::URL>& urls, bool checkForUpdates) {
  Packages working = trackedPackages_;
  if (!insertPackages(working, urls, checkForUpdates)) return;
  std::vector<foundation::URL> folders;
  for (const auto& package : working) folders.push_back(package->url());
  Defaults::setTrackedDirectories(folders);
  unstored_ = false;
  setTrackedPackages(std::move(working));
}

void PackageUpdateService::removePackage(const foundation::URL& url) { removePackages({url}); }

void PackageUpdateService::removePackages(const std::vector<foundation::URL>& urls) {
  Packages remaining;
  for (const auto& package : trackedPackages_) {
    if (std::find(urls.begin(), urls.end(), package->url()) == urls.end()) remaining.push_back(package);
  }
  setTrackedPackages(std::move(remaining));
  storeTrackedDirectories();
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
  unstored_ = true;
  setTrackedPackages(std::move(remaining));
  return taken;
}

void PackageUpdateService::restorePackages(const Packages& packages) {
  Packages working = trackedPackages_;
  for (const auto& package : packages) {
    const bool tracked = std::any_of(working.begin(), working.end(), [&](const auto& other) { return other->url() == package->url(); });
    if (!tracked) working.push_back(package);
  }
  std::stable_sort(working.begin(), working.end(), [](const auto& a, const auto& b) { return sortsBefore(*a, *b); });
  setTrackedPackages(std::move(working));
  storeTrackedDirectories();
}

void PackageUpdateService::storeTrackedPackages() {
  if (unstored_) storeTrackedDirectories();
}

void PackageUpdateService::checkForUpdates(const std::shared_ptr<LocalPackageInfo>& package) {
  package->setCheckRequested(false);
  package->setUpdateUndo(std::nullopt);
  auto check = std::make_shared<Check>(package->url());
  package->setState(State::loading(check));
  check->onCompleteOnQueue<Check>(
      dispatch::DispatchQueue::main(),
      [self = shared_from_this(), package](const std::shared_ptr<Check>& operation, const std::optional<foundation::Error>& error,
                      const std::optional<AvailablePackageUpdates>& output) {
        self->completeCheck(package, operation, error, output);
      });
  swiftQueue->addOperation(check);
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
  package->setUpdateUndo(std::nullopt);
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
  swiftQueue->addOperation(fetch);
}

void PackageUpdateService::updatePackage(const std::shared_ptr<LocalPackageInfo>& package) {
  if (!package || package->state().kind() != State::Case::updatesAvailable) return;
  const State before = package->state();
  const std::optional<PackagePins> pinsBefore = package->pins();
  package->setCheckRequested(false);
  package->setUpdateUndo(std::nullopt);
  auto update = std::make_shared<PackageUpdateInFolderOperation>(package->url());
  package->setState(State::loading(update, State::Activity::updating));
  update->onCompleteOnQueue<PackageUpdateInFolderOperation>(
      dispatch::DispatchQueue::main(),
      [self = shared_from_this(), package, before, pinsBefore](const std::shared_ptr<PackageUpdateInFolderOperation>& operation,
                                                               const std::optional<foundation::Error>& error,
                                                               const std::optional<PackageUpdateOutput>& output) {
        if (!package->isLoading() || package->state().operation() != operation) return;
        const bool checkAfter = package->checkRequested();
        if (error) {
          const auto* failure = error->as<Check::UpdateError>();
          package->setState(State::failed(failure ? std::optional<Check::UpdateError>(*failure) : std::nullopt));
        } else if (output) {
          package->setState(State::upToDate(), output->new_);
          if (auto previous = operation->previousResolved()) {
            package->setUpdateUndo(LocalPackageInfo::UpdateUndo{*previous, before, pinsBefore});
          }
        } else {
          package->setState(State::cancelled());
        }
        if (checkAfter) self->checkForUpdates(package);
        self->emitSignal();
      });
  swiftQueue->addOperation(update);
}

bool PackageUpdateService::undoUpdate(const std::shared_ptr<LocalPackageInfo>& package) {
  if (!package || !package->updateUndo() || package->isLoading()) return false;
  const auto undo = *package->updateUndo();
  if (!PackageUpdateInFolderOperation::writeResolved(package->url(), undo.previousResolved)) return false;
  package->setUpdateUndo(std::nullopt);
  package->setState(undo.state, undo.pins);
  // Pins taken away (there were none before) are put back as none.
  if (!undo.pins) package->setPins(std::nullopt);
  emitSignal();
  return true;
}

void PackageUpdateService::cancelCheck(const std::shared_ptr<LocalPackageInfo>& package) {
  if (package) package->cancel();
}

std::size_t PackageUpdateService::numberOfPackagesWithUpdates() const {
  return static_cast<std::size_t>(std::count_if(trackedPackages_.begin(), trackedPackages_.end(),
                                                [](const auto& package) { return package->numberOfChanges() > 0; }));
}

void PackageUpdateService::loadTrackedPackages() {
  // Every stored folder comes back, also one that cannot be read now (a disk
  // that is not mounted): it shows as failed, with Retry, and the setting
  // keeps it. Nothing is written back here.
  const std::vector<foundation::URL> stored = Defaults::trackedDirectories();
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
  bool added = insertPackages(working, readable, Defaults::fetchUpdatesOnStart());
  added = insertPackages(working, unreadable, false, [](const std::shared_ptr<LocalPackageInfo>& package) {
            package->setState(State::failed(Check::unreadableFolderError(package->url())));
          }) || added;
  if (added) setTrackedPackages(std::move(working));
  // Copies that checks of killed runs left behind, off the main thread.
  dispatch::DispatchQueue::global(dispatch::QoSClass::utility)->async([stored] {
    Check::removeAbandonedTemporaryFolders(stored);
  });
}

}  // namespace wendaro
