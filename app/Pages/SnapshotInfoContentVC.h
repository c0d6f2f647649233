#pragma once
// The screenshot block of a catalog page: one horizontally scrolling row of
// screenshot cells over a list of records. It follows its list as the other
// list blocks do: a search fills its list only after the block is shown.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSScrollView.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/PlainCollectionViewDataSource.h"
#include "app/Pages/RepoInfoCollectionViewDelegate.h"

namespace wendaro {

class SnapshotInfoContentVC : public ObjectViewControllerBase<std::shared_ptr<RepositoryInfoDataSource>> {
  APPKIT_CLASS(SnapshotInfoContentVC, basalt::OvViewControllerBase)

  SnapshotInfoContentVC() = default;
  ~SnapshotInfoContentVC() override;

  virtual const std::vector<RepositoryInfo>& arrangedObjects() const;
  // The collection view of the view (which is loaded first).
  virtual std::shared_ptr<appkit::NSCollectionView> collectionView();
  virtual const std::shared_ptr<PlainCollectionViewDataSource>& cvDataSource();
  virtual const std::shared_ptr<RepoInfoCollectionViewDelegate>& cvDelegate();
  // The row's scroll view, held at the screen item's height and insets.
  virtual std::shared_ptr<appkit::NSScrollView> makeCollectionView();
  virtual const std::shared_ptr<appkit::NSLayoutConstraint>& heightConstraint() const { return heightConstraint_; }

  void objectDidChange(const std::shared_ptr<RepositoryInfoDataSource>& source) override;
  void objectDidClear() override;
  // Move the subscription to the new list, then the plain hooks.
  void handleObjectChange(const std::shared_ptr<RepositoryInfoDataSource>& source,
                          const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& previous) override;
  void handleObjectClear(const std::shared_ptr<RepositoryInfoDataSource>& previous) override;
  std::shared_ptr<appkit::NSView> makeView() override;
  void didAppear() override;
  // Also what a screen reader calls the row.
  void setTitle(std::optional<std::string> title) override;
  // What the row says when its list has loaded empty; empty for nothing.
  void setEmptyText(std::string text);
  // Over the row while the list has no records: loading, failed or empty.
  const std::shared_ptr<basalt::OvStatusPageView>& statusView() const { return statusView_; }

 private:
  // The row shows no title, yet a reader hears the block's, or what the
  // row holds.
  std::string rowName() const;

  std::shared_ptr<RepositoryInfoService> service_ = RepositoryInfoService::shared();
  std::shared_ptr<PlainCollectionViewDataSource> cvDataSource_;
  std::shared_ptr<RepoInfoCollectionViewDelegate> cvDelegate_;
  std::shared_ptr<appkit::NSLayoutConstraint> heightConstraint_;
  std::shared_ptr<basalt::ListenerType> listener_;
  std::string emptyText_;
  std::shared_ptr<basalt::OvStatusPageView> statusView_ = appkit::make<basalt::OvStatusPageView>(appkit::NSRect{});
  void updateStatus();
};

}  // namespace wendaro
