#pragma once
// The delegates of the repository collections. A click on an item opens the
// repository's package page through the owner's navigator, on a later turn
// of the main run loop and not while the item is being dragged; an item is
// dragged out as its repository's URL. The width-sizing delegate also sizes
// the items so that whole columns fill the visible width.
//
// Both hold their owner weakly and read its list afresh at every call.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSScrollView.h"
#include "app/Data/RepositoryInfo.h"
#include "app/Data/RepositoryInfoDataSource.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/Navigator.h"

namespace wendaro {

// The nearest scroll view that holds the view; none outside one.
std::shared_ptr<appkit::NSScrollView> scrollViewAround(const appkit::NSView& view);

// The records of a data source; none without one.
const std::vector<RepositoryInfo>& arrangedObjectsOf(const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& source);

class RepoInfoCollectionViewDelegate : public appkit::NSCollectionViewDelegate,
                                       public std::enable_shared_from_this<RepoInfoCollectionViewDelegate> {
 public:
  // The owner's list of records, read through one of its members.
  template <class Owner>
  using ListProperty = const std::vector<RepositoryInfo>& (Owner::*)() const;

  template <class Owner>
  RepoInfoCollectionViewDelegate(const std::shared_ptr<Owner>& owner, ListProperty<Owner> list) {
    std::weak_ptr<Owner> weakOwner = owner;
    navigator = [weakOwner]() -> std::shared_ptr<Navigator> {
      auto owner = weakOwner.lock();
      return owner ? navigatorOf(*owner) : nullptr;
    };
    getInfo = [weakOwner, list](appkit::NSInteger index) -> std::optional<RepositoryInfo> {
      auto owner = weakOwner.lock();
      if (!owner || index < 0) return std::nullopt;
      const auto& records = ((*owner).*list)();
      if (static_cast<std::size_t>(index) >= records.size()) return std::nullopt;
      return records[static_cast<std::size_t>(index)];
    };
  }

  std::function<std::shared_ptr<Navigator>()> navigator;
  std::function<std::optional<RepositoryInfo>(appkit::NSInteger)> getInfo;

  virtual bool isDragging() const { return isDragging_; }
  virtual void setDragging(bool flag) { isDragging_ = flag; }

  // Navigates on a later turn of the main run loop, when no drag is under
  // way then, and deselects the item first.
  void collectionView_didSelectItemsAtIndexPaths(appkit::NSCollectionView& view, const appkit::NSIndexPathSet& paths) override;
  // The repository URL as URL and as text; none (no drag) without record.
  std::shared_ptr<appkit::NSPasteboardItem> collectionView_pasteboardWriterForItemAtIndexPath(
      appkit::NSCollectionView& view, const appkit::NSIndexPath& path) override;
  void collectionView_draggingSessionWillBeginAtPoint_forItemsAtIndexPaths(appkit::NSCollectionView& view,
                                                                          appkit::NSPoint point,
                                                                          const appkit::NSIndexPathSet& paths) override;
  // Ends the drag and deselects every item.
  void collectionView_draggingSessionEndedAtPoint_dragOperation(appkit::NSCollectionView& view, appkit::NSPoint point,
                                                               appkit::NSDragOperation operation) override;

 private:
  bool isDragging_ = false;
};

class WidthSizingRepoInfoCollectionViewDelegate : public RepoInfoCollectionViewDelegate,
                                                  public appkit::NSCollectionViewDelegateFlowLayout {
 public:
  template <class Owner>
  WidthSizingRepoInfoCollectionViewDelegate(const std::shared_ptr<Owner>& owner, ListProperty<Owner> list)
      : RepoInfoCollectionViewDelegate(owner, list) {}

  // The smallest column: 220 × 80.
  virtual appkit::NSSize minSize() const { return minSize_; }
  virtual void setMinSize(appkit::NSSize size) { minSize_ = size; }

  // The same for every item: as many columns of at least minSize's width
  // as the enclosing scroll view's width holds, sharing the spare width;
  // the layout's item size when not even one fits. A layout that is no
  // flow layout is a programming error and stops the program.
  std::optional<appkit::NSSize> collectionView_layout_sizeForItemAtIndexPath(appkit::NSCollectionView& view,
                                                                              appkit::NSCollectionViewLayout& layout,
                                                                              const appkit::NSIndexPath& path) override;

 private:
  appkit::NSSize minSize_ = tove::ToveStyle::Catalog::shared().content.smallItem.collectionViewSize;
};

}  // namespace wendaro
