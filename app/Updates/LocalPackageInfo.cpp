/*
 * Keeps what is known of one local package: its state, pins, a note and an undo entry. The state
 * is a tagged value whose factories fill just the fields their case uses, and description and
 * equality look at no others. Setters store the value before calling emitSelf; those for state,
 * pins and note return early on an equal value, so a repeated result emits nothing.
 */
#include "app/Updates/LocalPackageInfo.h"

namespace wendaro {

using State = LocalPackageInfo::State;

State State::loading(std::shared_ptr<foundation::Operation> operation, Activity activity) {
  State state(Case::loading);
  state.operation_ = std::move(operation);
  state.activity_ = activity;
  return state;
}

State State::failed(std::optional<UpdateError> error) {
  State state(Case::failed);
  state.error_ = std::move(error);
  return state;
}

State State::cancelled(Activity activity) {
  State state(Case::cancelled);
  state.activity_ = activity;
  return state;
}

State State::updatesAvailable(PackagePins pins) {
  State state(Case::updatesAvailable);
  state.newPins_ = std::move(pins);
  return state;
}

std::string_view State::caseName() const {
  switch (kind_) {
    case Case::loading: return "loading";
    case Case::failed: return "failed";
    case Case::updatesAvailable: return "updatesAvailable";
    case Case::notResolved: return "notResolved";
    case Case::cancelled: return "cancelled";
    case Case::upToDate: return "upToDate";
  }
  return "unknown";
}

std::string State::description() const {
  std::string text(caseName());
  switch (kind_) {
    case Case::loading:
      text += "(" + (operation_ ? operation_->description() : std::string("nil")) + ")";
      break;
    case Case::failed:
      text += "(" + (error_ ? error_->description() : std::string("nil")) + ")";
      break;
    case Case::updatesAvailable:
      text += "(" + newPins_.description() + ")";
      break;
    default:
      break;
  }
  return text;
}

// Loading states are equal only when they hold the same operation object, so a new operation
// counts as a change even if its description reads the same.
bool operator==(const State& a, const State& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case State::Case::loading: return a.operation_ == b.operation_;
    case State::Case::failed: return a.error_ == b.error_;
    case State::Case::updatesAvailable: return a.newPins_ == b.newPins_;
    case State::Case::cancelled: return a.activity_ == b.activity_;
    default: return true;
  }
}

void LocalPackageInfo::setState(State state) {
  if (state == state_) return;
  state_ = std::move(state);
  emitSelf();
}

void LocalPackageInfo::setPins(std::optional<PackagePins> pins) {
  if (pins == pins_) return;
  pins_ = std::move(pins);
  emitSelf();
}

// Pins go first, so that code reacting to the state change already reads the pins numberOfChanges
// compares with. Passing none keeps the stored pins rather than clearing them.
void LocalPackageInfo::setState(State state, std::optional<PackagePins> pins) {
  if (pins) setPins(std::move(pins));
  setState(std::move(state));
}

// Outside loading this does nothing, so a result already stored stays. The activity is read before
// setState replaces the state that holds it.
void LocalPackageInfo::cancel() {
  if (!isLoading()) return;
  const State::Activity activity = state_.activity();
  if (auto operation = state_.operation()) operation->cancel();
  setState(State::cancelled(activity));
}

void LocalPackageInfo::setNote(Note note) {
  if (note == note_) return;
  note_ = note;
  emitSelf();
}

// Entries are not compared: storing one always emits, and only clearing an empty slot is silent.
void LocalPackageInfo::setUpdateUndo(std::optional<UpdateUndo> undo) {
  if (!undo && !updateUndo_) return;
  updateUndo_ = std::move(undo);
  emitSelf();
}

std::size_t LocalPackageInfo::numberOfChanges() const {
  const PackagePins* newPins = state_.newPins();
  return newPins ? PackagePins::changes(pins_, *newPins).count() : 0;
}

std::string LocalPackageInfo::description() const {
  std::string text = "<Local: " + url_.lastPathComponent() + " " + state_.description();
  if (pins_ && !pins_->isEmpty()) text += " " + pins_->description();
  return text + ">";
}

}  // namespace wendaro
