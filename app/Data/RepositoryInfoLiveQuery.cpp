/*
 * Stores each list or state before passing it to the page's callback, so a callback that asks this
 * object sees the new value.
 */
#include "app/Data/RepositoryInfoLiveQuery.h"

#include "app/Data/QueryStore.h"

namespace wendaro {

void RepositoryInfoLiveQuery::setArrangedObjects(std::vector<RepositoryInfo> records) {
  arrangedObjects_ = std::move(records);
  // The callback may register another one while it runs.
  if (ChangeCallback callback = cbChange_) callback(arrangedObjects_);
}

std::shared_ptr<basalt::ListenerType> RepositoryInfoLiveQuery::onChange(ChangeCallback callback) {
  cbChange_ = std::move(callback);
  return std::make_shared<NoListener>();
}

void RepositoryInfoLiveQuery::setState(State state) {
  state_ = std::move(state);
  if (StateCallback callback = cbState_) callback(state_);
}

std::shared_ptr<basalt::ListenerType> RepositoryInfoLiveQuery::onStateChange(StateCallback callback) {
  cbState_ = std::move(callback);
  return std::make_shared<NoListener>();
}

void RepositoryInfoLiveQuery::retry() {
  // The store is held weakly: once it is gone, a retry does nothing, and the last list and state
  // remain readable.
  if (auto store = store_.lock()) store->runQuery();
}

}  // namespace wendaro
