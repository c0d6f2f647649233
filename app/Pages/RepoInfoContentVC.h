#pragma once
// A list block of a catalog page or of the package page: a header with the
// block's title and a See-all button above a strip of compact repository
// cells with a chosen number of rows. It follows its list of records.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/Foundation/EventListenerSet.h"
#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Platform/AppKit/NSTextField.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/RepoInfoCollectionVC.h"
#include "app/Pages/SeeAllButtonVC.h"

namespace wendaro {

class RepoInfoContentVC : public ObjectViewControllerBase<std::shared_ptr<RepositoryInfoDataSource>> {
  APPKIT_CLASS(RepoInfoContentVC, basalt::OvViewControllerBase)

  RepoInfoContentVC() = default;

  virtual appkit::NSInteger rows() const { return rows_; }
  // Also the strip's line count.
  virtual void setRows(appkit::NSInteger rows);
  virtual const std::shared_ptr<RepositoryInfoService>& service() const { return service_; }
  virtual const std::shared_ptr<basalt::ListenerType>& listener() const { return listener_; }
  // Shows the data source's records in the strip and sets the See-all
  // button's threshold, list and title.
  virtual void update();
  virtual const std::shared_ptr<RepoInfoCollectionVC>& collectionView() const { return collectionView_; }
  virtual void setCollectionView(std::shared_ptr<RepoInfoCollectionVC> strip) { collectionView_ = std::move(strip); }
  // Each made on first use and kept.
  virtual const std::shared_ptr<appkit::NSTextField>& titleLabel();
  virtual const std::shared_ptr<SeeAllButtonVC>& seeAllVC();
  virtual const std::shared_ptr<appkit::NSView>& headerGroup();

  // Also the header: shown with a non-empty title, hidden otherwise.
  void setTitle(std::optional<std::string> title) override;
  // What the block says when its list has loaded empty (a search without
  // results); empty for nothing.
  void setEmptyText(std::string text);
  // Over the strip while the list has no records: loading, failed or
  // empty.
  const std::shared_ptr<basalt::OvStatusPageView>& statusView() const { return statusView_; }

  void handleObjectChange(const std::shared_ptr<RepositoryInfoDataSource>& source,
                          const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& previous) override;
  void handleObjectClear(const std::shared_ptr<RepositoryInfoDataSource>& previous) override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  void updateHeader();
  void updateStatus();
  // A screen reader names the strip by the block's title.
  void nameStrip();

  appkit::NSInteger rows_ = 1;
  std::shared_ptr<RepositoryInfoService> service_ = RepositoryInfoService::shared();
  std::shared_ptr<basalt::ListenerType> listener_;
  std::shared_ptr<RepoInfoCollectionVC> collectionView_ = appkit::make<RepoInfoCollectionVC>();
  std::shared_ptr<appkit::NSTextField> titleLabel_;
  std::shared_ptr<SeeAllButtonVC> seeAllVC_;
  std::shared_ptr<appkit::NSView> headerGroup_;
  std::string emptyText_;
  std::shared_ptr<basalt::OvStatusPageView> statusView_ = appkit::make<basalt::OvStatusPageView>(appkit::NSRect{});
};

}  // namespace wendaro
