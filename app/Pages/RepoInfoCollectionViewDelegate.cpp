/*
 * Answers clicks, drags and size questions for the repository collections. A selection queues a
 * block on the main run loop, and the dragging flag, set and cleared by the drag session
 * callbacks, decides whether that block goes on to open the page. Records are looked up by item
 * index through getInfo, which yields nothing once the owner is gone or the index is out of range.
 */
#include "app/Pages/RepoInfoCollectionViewDelegate.h"

#include "Platform/AppKit/NSScrollView.h"
#include "Platform/Foundation/FatalError.h"
#include "Platform/Foundation/RunLoop.h"
#include "app/Pages/RepoCollectionSizing.h"

namespace wendaro {

using appkit::NSCollectionView;
using appkit::NSIndexPathSet;

const std::vector<RepositoryInfo>& arrangedObjectsOf(const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& source) {
  // The static empty list gives the function something lasting to refer to, both for an unset
  // optional and for a null pointer.
  static const std::vector<RepositoryInfo> none;
  return source && *source ? (*source)->arrangedObjects() : none;
}

void RepoInfoCollectionViewDelegate::collectionView_didSelectItemsAtIndexPaths(NSCollectionView& view,
                                                                               const NSIndexPathSet& paths) {
  if (paths.empty()) return;
  auto index = paths.begin()->item;
  // A press may still turn into a drag: what the item does is decided when
  // the block runs, not now.
  foundation::RunLoop::main().perform(
      [self = shared_from_this(), collection = view.sharedAs<NSCollectionView>(), paths, index] {
        if (self->isDragging()) return;
        // An item left selected would not report another click, so this comes before the record
        // lookup and happens even without a record.
        collection->deselectItemsAtIndexPaths(paths);
        auto record = self->getInfo(index);
        if (!record) return;
        if (auto navigator = self->navigator()) navigator->showRepository(record->url);
      });
}

std::shared_ptr<appkit::NSPasteboardItem> RepoInfoCollectionViewDelegate::collectionView_pasteboardWriterForItemAtIndexPath(
    NSCollectionView& view, const appkit::NSIndexPath& path) {
  auto record = getInfo(path.item);
  if (!record) return nullptr;
  // The flag tells whether the destination is in this application: drags may copy to other
  // applications but do nothing within this one.
  view.setDraggingSourceOperationMask(appkit::NSDragOperationCopy, false);
  view.setDraggingSourceOperationMask(appkit::NSDragOperationNone, true);
  auto item = appkit::make<appkit::NSPasteboardItem>();
  auto text = record->url.absoluteString();
  item->setString(text, appkit::NSPasteboardTypeURL);
  item->setString(text, appkit::NSPasteboardTypeString);
  return item;
}

void RepoInfoCollectionViewDelegate::collectionView_draggingSessionWillBeginAtPoint_forItemsAtIndexPaths(
    NSCollectionView&, appkit::NSPoint, const NSIndexPathSet&) {
  setDragging(true);
}

void RepoInfoCollectionViewDelegate::collectionView_draggingSessionEndedAtPoint_dragOperation(NSCollectionView& view,
                                                                                            appkit::NSPoint,
                                                                                            appkit::NSDragOperation) {
  setDragging(false);
  view.deselectAll(nullptr);
}

// The search starts at the superview, so a scroll view passed in does not find itself.
std::shared_ptr<appkit::NSScrollView> scrollViewAround(const appkit::NSView& view) {
  for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
    if (auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(ancestor)) return scrollView;
  }
  return nullptr;
}

std::optional<appkit::NSSize> WidthSizingRepoInfoCollectionViewDelegate::collectionView_layout_sizeForItemAtIndexPath(
    NSCollectionView& view, appkit::NSCollectionViewLayout& layout, const appkit::NSIndexPath&) {
  auto* flow = dynamic_cast<appkit::NSCollectionViewFlowLayout*>(&layout);
  if (!flow) foundation::fatalError("expected flow layout!");
  auto scrollView = scrollViewAround(view);
  // A scrolling collection view can be wider than the part on show, so the scroll view's width is
  // preferred.
  return widthSizedItemSize({.visibleWidth = scrollView ? scrollView->bounds().size.width : view.bounds().size.width,
                             .sectionInset = flow->sectionInset(),
                             .minimumInteritemSpacing = flow->minimumInteritemSpacing(),
                             .minSize = minSize(),
                             .layoutItemSize = flow->itemSize()});
}

}  // namespace wendaro
