#pragma once
// A horizontally scrolling strip of one or more rows of repository cells.
// The owner sets the records and asks for a reload; a click on a cell opens
// the repository's package page, and the cells are sized so that whole
// columns fill the strip's visible width.

#include <memory>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSScrollView.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/PlainCollectionViewDataSource.h"
#include "app/Pages/RepoInfoCollectionViewDelegate.h"

namespace wendaro {

// The repository keys of the selected items of a collection that shows
// these records, in the records' order.
std::vector<RepositoryURLKey> selectedRepositories(const appkit::NSCollectionView& view,
                                                   const std::vector<RepositoryURLKey>& shown);
std::vector<RepositoryURLKey> repositoryKeys(const std::vector<RepositoryInfo>& records);
// Selects in code the items whose repository is among the keys, wherever
// they are now, and no others.
void selectRepositories(appkit::NSCollectionView& view, const std::vector<RepositoryURLKey>& keys,
                        const std::vector<RepositoryURLKey>& shown);

class RepoInfoCollectionVC : public basalt::OvViewControllerBase {
  APPKIT_CLASS(RepoInfoCollectionVC, basalt::OvViewControllerBase)

  RepoInfoCollectionVC() = default;

  // The item identifier of every cell; read when the data source is made.
  virtual const std::string& cellType() const { return cellType_; }
  virtual void setCellType(std::string type) { cellType_ = std::move(type); }
  virtual appkit::NSSize itemSize() const { return itemSize_; }
  // Also the layout's item size and, once the view exists, the height.
  virtual void setItemSize(appkit::NSSize size);
  virtual appkit::NSInteger lineCount() const { return lineCount_; }
  virtual void setLineCount(appkit::NSInteger count);
  virtual bool hideScroller() const { return hideScroller_; }
  virtual void setHideScroller(bool flag);
  virtual const std::shared_ptr<RepositoryInfoService>& service() const { return service_; }
  virtual const std::vector<RepositoryInfo>& arrangedObjects() const { return arrangedObjects_; }
  // Stored only: the owner reloads.
  virtual void setArrangedObjects(std::vector<RepositoryInfo> objects) { arrangedObjects_ = std::move(objects); }
  virtual void reload();
  // The collection view of the view (which is loaded first).
  virtual std::shared_ptr<appkit::NSCollectionView> collectionView();
  virtual const std::shared_ptr<appkit::NSLayoutConstraint>& heightConstraint() const { return heightConstraint_; }
  virtual void setHeightConstraint(std::shared_ptr<appkit::NSLayoutConstraint> constraint) {
    heightConstraint_ = std::move(constraint);
  }
  // The rows' heights and the spacing between them.
  virtual appkit::CGFloat collectionHeight();
  virtual const std::shared_ptr<appkit::NSCollectionViewFlowLayout>& layout();
  virtual const std::shared_ptr<PlainCollectionViewDataSource>& cvDataSource();
  virtual const std::shared_ptr<WidthSizingRepoInfoCollectionViewDelegate>& cvDelegate();
  // The strip's scroller settings, applied to a scroll view (any other view
  // is left alone).
  virtual void configureScrollers(appkit::NSView& view);

  void didAppear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

 private:
  void configureCollectionView(const std::shared_ptr<appkit::NSCollectionView>& view);
  void holdHeight(const std::shared_ptr<appkit::NSScrollView>& scrollView);
  void updateHeight();

  std::string cellType_ = "small";
  appkit::NSSize itemSize_;
  appkit::NSInteger lineCount_ = 2;
  bool hideScroller_ = true;
  std::shared_ptr<RepositoryInfoService> service_ = RepositoryInfoService::shared();
  std::vector<RepositoryInfo> arrangedObjects_;
  std::shared_ptr<appkit::NSLayoutConstraint> heightConstraint_;
  std::shared_ptr<appkit::NSCollectionViewFlowLayout> layout_;
  std::shared_ptr<PlainCollectionViewDataSource> cvDataSource_;
  std::shared_ptr<WidthSizingRepoInfoCollectionViewDelegate> cvDelegate_;
  std::weak_ptr<appkit::NSScrollView> scrollView_;
};

}  // namespace wendaro
