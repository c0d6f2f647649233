#pragma once
// The view of a search's results that one page holds: its query store
// pushes every new list in, and the one callback the page registered hears
// it.

#include <memory>
#include <vector>

#include "app/Data/RepositoryInfoDataSource.h"

namespace wendaro {

class RepositoryInfoLiveQuery : public RepositoryInfoDataSource {
 public:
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

 private:
  std::vector<RepositoryInfo> arrangedObjects_;
  ChangeCallback cbChange_;
};

}  // namespace wendaro
