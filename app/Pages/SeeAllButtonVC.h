#pragma once
// The button in a repository list's header that leads to the whole list: it
// shows only when the list holds at least a minimum number of records, and
// asks the enclosing navigator for a page of all of them under the
// controller's title.

#include <memory>
#include <vector>

#include "Platform/AppKit/NSButton.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Pages/ObjectViewControllerBase.h"

namespace wendaro {

class SeeAllButtonVC : public ObjectViewControllerBase<std::vector<RepositoryInfo>> {
  APPKIT_CLASS(SeeAllButtonVC, basalt::OvViewControllerBase)

  SeeAllButtonVC() = default;

  virtual appkit::NSInteger minimumCountForSeeAll() const { return minimumCountForSeeAll_; }
  virtual void setMinimumCountForSeeAll(appkit::NSInteger count);

  void objectDidChange(const std::vector<RepositoryInfo>& records) override;
  void objectDidClear() override;
  std::shared_ptr<appkit::NSView> makeView() override;
  // The button is described by the title: what it shows all of.
  void setTitle(std::optional<std::string> title) override;

  // The button's action.
  void showAll(const std::shared_ptr<appkit::NSObject>& sender);

 private:
  void updateVisibility();

  appkit::NSInteger minimumCountForSeeAll_ = 3;
};

}  // namespace wendaro
