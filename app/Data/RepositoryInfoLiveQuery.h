#pragma once
// The view of a search's results that one page holds: its query store
// pushes every new list and every change of the query's state in, and the
// one callback of each kind the page registered hears it.

#include <memory>
#include <utility>
#include <vector>

#include "app/Data/RepositoryInfoDataSource.h"

namespace wendaro {

class QueryStore;

class RepositoryInfoLiveQuery : public RepositoryInfoDataSource {
 public:
  RepositoryInfoLiveQuery() = default;
  // A live query of the store: retry() asks the store to run its query
  // again.
  explicit RepositoryInfoLiveQuery(std::weak_ptr<QueryStore> store) : store_(std::move(store)) {}

  // The handle `onChange` gives: it holds nothing, so giving it back
  // removes nothing.
  class NoListener : public basalt::ListenerType {};

  const std::vector<RepositoryInfo>& arrangedObjects() const override { return arrangedObjects_; }
  // Keeps the list and hands it to the callback, when there is one.
  void setArrangedObjects(std::vector<RepositoryInfo> records);

  // Replaces any earlier callback; does not call it.
  std::shared_ptr<basalt::ListenerType> onChange(ChangeCallback callback) override;
  // The callback stays until the next `onChange` or the end of this object.
  void removeListener(const std::shared_ptr<basalt::ListenerType>&) override {}

  State state() const override { return state_; }
  // Keeps the state and hands it to the state callback, when there is one.
  void setState(State state);
  // Replaces any earlier state callback; does not call it.
  std::shared_ptr<basalt::ListenerType> onStateChange(StateCallback callback) override;
  // Runs the store's query now, unless it runs already.
  void retry() override;

 private:
  std::weak_ptr<QueryStore> store_;
  std::vector<RepositoryInfo> arrangedObjects_;
  ChangeCallback cbChange_;
  State state_;
  StateCallback cbState_;
};

}  // namespace wendaro
