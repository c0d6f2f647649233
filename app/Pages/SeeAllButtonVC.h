#pragma once
// The button in a repository list's header that leads to the whole list: it
// shows only when the list holds at least a minimum number of records, and
// asks the enclosing navigator for a page of all of them under the
// controller's title. It holds the list's source, not a copy of its
// records; whoever follows the source tells it of changes
// (recordsDidChange): a source may keep only one listener.

#include <memory>
#include <vector>

#include "Platform/AppKit/NSButton.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Pages/ObjectViewControllerBase.h"

namespace wendaro {

class SeeAllButtonVC : public ObjectViewControllerBase<std::shared_ptr<RepositoryInfoDataSource>> {
  APPKIT_CLASS(SeeAllButtonVC, basalt::OvViewControllerBase)

  SeeAllButtonVC() = default;

  virtual appkit::NSInteger minimumCountForSeeAll() const { return minimumCountForSeeAll_; }
  virtual void setMinimumCountForSeeAll(appkit::NSInteger count);

  void objectDidChange(const std::shared_ptr<RepositoryInfoDataSource>& source) override;
  void objectDidClear() override;
  // The source's records changed: shows or hides the button by their count.
  void recordsDidChange();
  // How many records the source holds now (0 without one).
  std::size_t recordCount() const;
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
