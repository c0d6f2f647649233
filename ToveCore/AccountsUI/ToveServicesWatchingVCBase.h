#pragma once
// ToveServicesWatchingVCBase: a view controller that runs a live data source
// over the shared manager's active services while it is on screen (from
// willAppear to didDisappear) and hands each of its events to
// servicesDidChange.
//
// It keeps its one subscription to the data source and gives it back on
// didDisappear and at destruction, so however often the controller comes
// and goes, each event reaches servicesDidChange once. Main thread only.

#include <memory>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "ToveCore/AccountsUI/ToveServiceLiveDataSource.h"

namespace tove {

class ToveServicesWatchingVCBase : public basalt::OvViewControllerBase {
  APPKIT_CLASS(ToveServicesWatchingVCBase, basalt::OvViewControllerBase)

  ToveServicesWatchingVCBase();
  ~ToveServicesWatchingVCBase() override;

  const std::shared_ptr<ToveServiceLiveDataSource> dataSource;

  virtual const std::vector<std::shared_ptr<ToveService>>& services() const { return dataSource->objects(); }
  // One data-source event: the service whose row changed, or none.
  virtual void servicesDidChange(const std::shared_ptr<ToveService>&) {}

  void willAppear() override;
  void didDisappear() override;

 private:
  void stopWatching();

  std::shared_ptr<basalt::ListenerType> changeListener_;
};

}  // namespace tove
