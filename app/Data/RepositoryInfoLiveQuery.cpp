#include "app/Data/RepositoryInfoLiveQuery.h"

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

}  // namespace wendaro
