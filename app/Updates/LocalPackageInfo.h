#pragma once
// One tracked package folder: its URL, the state of its latest update check
// and the pins the folder had when that check ran. Every change of state or
// pins is announced to the object's listeners, synchronously, before the
// assignment returns. Main thread only.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Basalt/Foundation/ChangeObservableObject.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Operation.h"
#include "Platform/Foundation/URL.h"
#include "app/Updates/FetchAvailablePackageUpdatesOperation.h"
#include "app/Updates/PackagePins.h"
#include "app/Updates/PackageUpdateRecord.h"

namespace wendaro {

class LocalPackageInfo : public basalt::ChangeObservableObject<std::shared_ptr<LocalPackageInfo>>,
                         public std::enable_shared_from_this<LocalPackageInfo> {
 public:
  using UpdateError = FetchAvailablePackageUpdatesOperation::UpdateError;

  class State {
   public:
    enum class Case { loading, failed, updatesAvailable, notResolved, cancelled, upToDate };
    // What a loading package is doing.
    enum class Activity { checking, fetching, updating };

    // A check (or a fetch or update) was started and has not reported back.
    static State loading(std::shared_ptr<foundation::Operation> operation, Activity activity = Activity::checking);
    // The last check failed, with its error when there is one.
    static State failed(std::optional<UpdateError> error);
    // The last check found differences; carries the pins after the update.
    static State updatesAvailable(PackagePins pins);
    static State notResolved() { return State(Case::notResolved); }
    // What was cancelled: a check (the default), a fetch or an update.
    static State cancelled(Activity activity = Activity::checking);
    static State upToDate() { return State(Case::upToDate); }

    Case kind() const { return kind_; }
    const std::shared_ptr<foundation::Operation>& operation() const { return operation_; }
    Activity activity() const { return activity_; }
    const std::optional<UpdateError>& error() const { return error_; }
    // The pins after the update; none unless updatesAvailable.
    const PackagePins* newPins() const { return kind_ == Case::updatesAvailable ? &newPins_ : nullptr; }

    std::string_view caseName() const;
    // The case name, with any payload in parentheses.
    std::string description() const;

    // Same case and matching payloads: the same operation object, the same
    // error case (or both without one), equal pins, what was cancelled.
    friend bool operator==(const State& a, const State& b);

   private:
    explicit State(Case kind) : kind_(kind) {}
    Case kind_;
    Activity activity_ = Activity::checking;
    std::shared_ptr<foundation::Operation> operation_;
    std::optional<UpdateError> error_;
    PackagePins newPins_;
  };

  explicit LocalPackageInfo(foundation::URL url) : url_(std::move(url)) {}

  const foundation::URL& url() const { return url_; }

  const State& state() const { return state_; }
  // Announces the object when the new state differs.
  void setState(State state);
  const std::optional<PackagePins>& pins() const { return pins_; }
  // Announces the object when the value changed.
  void setPins(std::optional<PackagePins> pins);
  // The pins first (when given), then the state, each with its own
  // announcement: one call can announce twice.
  void setState(State state, std::optional<PackagePins> pins);

  // While loading: cancels the operation and sets the state to cancelled.
  // Does nothing in every other state.
  void cancel();

  // What Undo of the last Update puts back: the folder's previous
  // Package.resolved as its record keeps it, and the state and pins the
  // package had (not known for an update of an earlier run, which did not
  // finish).
  struct UpdateUndo {
    PackageUpdateRecord record;
    std::optional<State> state;
    std::optional<PackagePins> pins;
    bool ofEarlierRun = false;
  };
  const std::optional<UpdateUndo>& updateUndo() const { return updateUndo_; }
  // Announces the object when one is set or taken away.
  void setUpdateUndo(std::optional<UpdateUndo> undo);
  // Why the package's last Update or Undo was refused or could not put the
  // previous file back; none once something new starts.
  enum class Note {
    none,
    sameFolderBusy,
    folderMovedOrRemoved,
    noSafeKeepingFolder,
    changedAfterUpdate,
    // Undo found the record's previous file damaged; its Undo went.
    recordDamaged,
    // Update is refused while the caches folder cannot be used.
    cachesFolderUnusable,
  };
  Note note() const { return note_; }
  // Announces the object when the note changed.
  void setNote(Note note);
  // Reload asked for a check while a fetch or update ran: it follows.
  bool checkRequested() const { return checkRequested_; }
  void setCheckRequested(bool flag) { checkRequested_ = flag; }
  bool isLoading() const { return state_.kind() == State::Case::loading; }
  // In updatesAvailable the number of pins added, updated and removed from
  // `pins` to the state's pins (all of them added without `pins`); else 0.
  std::size_t numberOfChanges() const;

  basalt::EventListenerSet<std::shared_ptr<LocalPackageInfo>>& listeners() override { return listeners_; }

  // "<Local: NAME STATE>", the pins appended when there are some.
  std::string description() const;

  // The same object or equal URLs.
  friend bool operator==(const LocalPackageInfo& a, const LocalPackageInfo& b) {
    return &a == &b || a.url_ == b.url_;
  }

 private:
  const foundation::URL url_;
  State state_ = State::notResolved();
  std::optional<PackagePins> pins_;
  std::optional<UpdateUndo> updateUndo_;
  Note note_ = Note::none;
  bool checkRequested_ = false;
  basalt::EventListenerSet<std::shared_ptr<LocalPackageInfo>> listeners_;
};

}  // namespace wendaro
