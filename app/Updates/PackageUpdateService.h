#pragma once
// The tracked package folders and their update checks. The list is kept
// sorted by folder name and stored in the "TrackedDirectories" setting
// when it changes, but for a removal that can still be undone, which is
// stored once it can no longer be (or at quit); checks run one after the
// other on the service's own serial queue and land on the main thread as
// the packages' states. Every change of the list and every finished check
// is announced (no payload). Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "Basalt/Foundation/ChangeObservableObject.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/URL.h"
#include "app/Updates/LocalPackageInfo.h"

namespace wendaro {

class PackageUpdateService : public basalt::ChangeObservableObject<std::monostate>,
                             public std::enable_shared_from_this<PackageUpdateService> {
 public:
  using Packages = std::vector<std::shared_ptr<LocalPackageInfo>>;

  // The application's one service, made on first use.
  static const std::shared_ptr<PackageUpdateService>& shared();

  // Own one through a std::shared_ptr: a pending check keeps it alive.
  PackageUpdateService();
  ~PackageUpdateService() override;

  // Serial: "org.orvane.kit.wendaro.swift.calls".
  const std::shared_ptr<foundation::OperationQueue> swiftQueue;

  const Packages& trackedPackages() const { return trackedPackages_; }
  // Announces when the new list differs from the old one, element by element
  // (same object or equal URL).
  void setTrackedPackages(Packages packages);

  // Adds the folders not tracked under the same URL text, checks each new
  // one at once when asked, sorts, stores the list and announces. Folders
  // that are all tracked already change, store and announce nothing.
  // Answers the number added. The checks of several folders added at once
  // write no routine lines of their own (their warnings and errors still),
  // so that adding thousands does not flood the log.
  std::size_t addPackages(const std::unordered_set<foundation::URL>& urls, bool checkForUpdates = true);
  // Drop every entry with the URL (or one of the URLs), then store the list,
  // also when nothing was dropped. Checks under way are not cancelled.
  // The removed packages' Undo of an Update ends with them: their records
  // go (one whose Update still runs, once it has ended).
  void removePackage(const foundation::URL& url);
  void removePackages(const std::vector<foundation::URL>& urls);
  // A removal that can be undone: takes the packages of the URLs out of the
  // list and announces, without storing the list (finishRemovals does, or
  // restorePackages). A removed package whose check runs has it cancelled;
  // its Undo of an Update stays, with its record, until the removal is
  // final. Answers the packages taken out, in list order.
  Packages takePackages(const std::vector<foundation::URL>& urls);
  // Puts packages taken out back in their places, with their states and
  // their Undo (those tracked again meanwhile under the same URL stay out,
  // their removal final), stores the list and announces.
  void restorePackages(const Packages& packages);
  // The removals taken that were not restored are final: the list is
  // stored when it changed since it was last stored, and the removed
  // packages' records go (one whose Update still runs, once it has ended).
  void finishRemovals();
  bool hasUnstoredChanges() const { return unstored_; }

  // Starts one check of the package: its state becomes loading at once,
  // and an Update's Undo is no longer offered.
  void checkForUpdates(const std::shared_ptr<LocalPackageInfo>& package);
  // Cancels the checks on the queue, then checks every package in list
  // order; a package that is fetching or updating is checked once that has
  // ended (it is not cancelled).
  void checkAll();
  // Fetch: resolves the package's dependencies in its folder; once that
  // succeeded, the package's check starts at once. Its state is loading
  // (fetching) meanwhile; a failure is the failed state with its error.
  void fetchPackage(const std::shared_ptr<LocalPackageInfo>& package);
  // Update: applies the update a check found, in the folder; the package is
  // up to date after it, with the new pins, and offers Undo until its next
  // fetch, update or check (or the quit). Only for a package with updates
  // available; refused, with the package's note saying why, while another
  // row of the same folder is updating or offers Undo.
  void updatePackage(const std::shared_ptr<LocalPackageInfo>& package);
  // Puts the folder's Package.resolved from before the last Update back,
  // byte for byte, and the package's state and pins with it (an update of
  // an earlier run is checked again instead). False when no Undo is
  // offered; false with the package's note saying why when another row of
  // the folder is busy, the file changed after the update or the folder
  // moved; false after an error line when the file cannot be written.
  bool undoUpdate(const std::shared_ptr<LocalPackageInfo>& package);
  // At quit: the records of finished updates go, as their Undo does.
  void endUpdateUndos();
  // Cancels the package's running check; none does nothing.
  void cancelCheck(const std::shared_ptr<LocalPackageInfo>& package);
  // The packages of the list whose check found changes (numberOfChanges
  // above 0): kept as they change, so that reading it costs nothing
  // however many packages there are.
  std::size_t numberOfPackagesWithUpdates() const { return withUpdates_; }

  // Restores the stored folders without writing the setting: the readable
  // ones are checked when "FetchUpdatesOnStart" is on; each one that cannot
  // be read is logged ("cannot read URL anymore:", warn) and shows as
  // failed (Retry checks it again). Off the main thread it then reads the
  // records of Updates that earlier runs kept: a folder whose Update did
  // not finish (the run crashed or was killed) offers Undo and is not
  // checked; until the records are known, whatever a row is asked to run
  // waits (a check would end that Undo). Records that can serve no row go
  // (finished updates, unparsable) or are set aside (no tracked folder, a
  // later one of a folder), with one log line for them all; none is
  // touched when the settings could not be read. And it removes the
  // temporary copies that checks of earlier, killed runs left behind.
  void loadTrackedPackages();
  // The records of the start are read and their rows offer their Undo.
  bool updateRecordsKnown() const { return !recordsKnown_; }

  // The list order: lower-cased folder names, then the URL texts, both
  // compared by code points after canonical composition.
  static bool sortsBefore(const LocalPackageInfo& a, const LocalPackageInfo& b);
  // Sorts the list in that order (stable).
  static void sortPackages(Packages& list);

  basalt::EventListenerSet<std::monostate>& listeners() override { return listeners_; }

  // A finished check's outcome as the package's state (and pins). A package
  // that is loading another check keeps that state, and one whose check was
  // cancelled stays cancelled.
  static void applyCheckResult(LocalPackageInfo& package, const std::shared_ptr<foundation::Operation>& check,
                               const std::optional<foundation::Error>& error,
                               const std::optional<AvailablePackageUpdates>& output);

 private:
  void storeTrackedDirectories();
  // Adds the folders that `list` does not hold under the same URL text and
  // sorts it; `made` sees each new package before its check starts, which
  // writes only warnings and errors when `quiet`. False when nothing was
  // added.
  bool insertPackages(Packages& list, const std::unordered_set<foundation::URL>& urls, bool checkForUpdates, bool quiet,
                      const std::function<void(const std::shared_ptr<LocalPackageInfo>&)>& made = {});
  // Off the main thread: the stored records of updates that did not finish,
  // by the folder they belong to (the earliest of a folder's); those that
  // can serve none of the folders are removed (finished, unparsable) or
  // set aside (no tracked folder, a later one of a folder), unless the
  // settings could not be read, and one log line tells what was found.
  static std::unordered_map<foundation::URL, PackageUpdateRecord> unfinishedUpdates(const std::vector<foundation::URL>& folders,
                                                                                    bool settingsKnown);
  // On the main thread: the rows of those folders offer their Undo, then
  // what waited for the records runs.
  void applyUnfinishedUpdates(std::unordered_map<foundation::URL, PackageUpdateRecord> unfinished);
  // Runs the operation on swiftQueue, after the records are known.
  void enqueue(const std::shared_ptr<foundation::Operation>& operation);
  // The package is in the list, or taken out by a removal not yet final.
  bool holds(const std::shared_ptr<LocalPackageInfo>& package) const;
  // Takes away the package's Undo (its record with it) and its note.
  void endUndo(const std::shared_ptr<LocalPackageInfo>& package);
  // Another row of the package's folder is updating or offers Undo.
  bool sameFolderBusy(const std::shared_ptr<LocalPackageInfo>& package) const;
  void startCheck(const std::shared_ptr<LocalPackageInfo>& package, bool quiet);
  void completeCheck(const std::shared_ptr<LocalPackageInfo>& package, const std::shared_ptr<foundation::Operation>& check,
                     const std::optional<foundation::Error>& error, const std::optional<AvailablePackageUpdates>& output);

  // Follows the packages of the list (those that leave it no longer), so
  // that withUpdates_ stays their count with changes.
  void followPackages(const Packages& packages);
  void countChanges(const LocalPackageInfo& package);

  Packages trackedPackages_;
  basalt::EventListenerSet<std::monostate> listeners_;
  struct Followed {
    std::weak_ptr<LocalPackageInfo> package;
    std::shared_ptr<basalt::ListenerType> listener;
    bool withUpdates = false;
  };
  std::unordered_map<const LocalPackageInfo*, Followed> followed_;
  std::size_t withUpdates_ = 0;
  // A removal is not stored yet.
  bool unstored_ = false;
  // Taken out by a removal that can still be undone.
  Packages taken_;
  // Finished once the start's records are known; none then.
  std::shared_ptr<foundation::Operation> recordsKnown_;
};

}  // namespace wendaro
