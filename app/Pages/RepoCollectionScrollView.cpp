/*
 * Builds scroll views around collection views, names the item classes for them and switches their
 * scrollers. makeRepoCollectionScrollView sets up both views and then hands the collection view to
 * configure, where a caller can add what is its own, such as the items of registerRepoInfoItems.
 * Sizes follow either the scroll view, through the autoresizing mask, or the layout's content,
 * through resizeCollectionViewsToContent.
 */
#include "app/Pages/RepoCollectionScrollView.h"

namespace wendaro {

// Both item classes are instances of one template, so each class object is an explicit
// specialization. The header declares them so that other code uses these definitions.
template <>
APPKIT_DEFINE_CLASS(SmallRepoInfoItem, RepoInfoCollectionViewItemBase)
template <>
APPKIT_DEFINE_CLASS(ScreenRepoInfoItem, RepoInfoCollectionViewItemBase)
APPKIT_DEFINE_CLASS(WidthInvalidatingScrollView, basalt::OvExtendedScrollView)

const std::map<std::string, const appkit::Class*>& repoInfoItemClasses() {
  // The keys are the identifiers items are made by. A data source's cellType must be one of them
  // when its view has only these classes registered.
  static const std::map<std::string, const appkit::Class*> classes{
      {"small", &SmallRepoInfoItem::staticClass()},
      {"screen", &ScreenRepoInfoItem::staticClass()},
  };
  return classes;
}

void registerRepoInfoItems(appkit::NSCollectionView& view) {
  for (const auto& [identifier, cls] : repoInfoItemClasses()) view.registerClassForItemWithIdentifier(cls, identifier);
}

void WidthInvalidatingScrollView::setFrameSize(appkit::NSSize size) {
  // The width is compared before and after the base call, not with the requested size, so only a
  // real change counts. From 300 × 200 to 300 × 400 nothing is invalidated; to 320 × 200 the
  // layout is.
  auto oldWidth = frame().size.width;
  OvExtendedScrollView::setFrameSize(size);
  if (frame().size.width != oldWidth) invalidateDocumentLayout();
}

void WidthInvalidatingScrollView::invalidateDocumentLayout() {
  // Any other document view, or none, is left alone.
  auto collection = std::dynamic_pointer_cast<appkit::NSCollectionView>(documentView());
  if (!collection) return;
  collection->invalidateIntrinsicContentSize();
  if (auto layout = collection->currentLayout()) layout->invalidateLayout();
}

std::shared_ptr<appkit::NSScrollView> makeRepoCollectionScrollView(
    const std::shared_ptr<appkit::NSCollectionViewLayout>& layout, bool widthInvalidating,
    const std::shared_ptr<appkit::NSObject>& owner,
    const std::function<void(const std::shared_ptr<appkit::NSCollectionView>&, const std::shared_ptr<appkit::NSObject>&)>&
        configure) {
  auto frame = appkit::NSMakeRect(0, 0, 300, 200);
  std::shared_ptr<appkit::NSScrollView> scrollView;
  if (widthInvalidating) {
    scrollView = appkit::make<WidthInvalidatingScrollView>(frame);
  } else {
    scrollView = appkit::make<basalt::OvExtendedScrollView>(frame);
  }
  // Lets a gesture scroll along both axes at once instead of being held to the stronger one.
  scrollView->setUsesPredominantAxisScrolling(false);
  scrollView->setAutohidesScrollers(true);
  scrollView->setHasHorizontalScroller(true);
  scrollView->setHasVerticalScroller(true);
  scrollView->setVerticalScrollElasticity(appkit::NSScrollElasticity::none);
  scrollView->setWantsLayer(true);

  auto collection = appkit::make<appkit::NSCollectionView>(frame);
  collection->setSelectable(true);
  collection->setAllowsMultipleSelection(false);
  collection->setCollectionViewLayout(layout);
  scrollView->setDocumentView(collection);
  // The mask, not constraints, ties the collection view to its surroundings, so a frame set
  // directly, as in resizeCollectionViewsToContent, is not overruled by constraints of its own.
  collection->setTranslatesAutoresizingMaskIntoConstraints(true);
  collection->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);

  // Runs once the collection view is in place, so configure can already reach the scroll view from
  // it. An empty function is allowed.
  if (configure) configure(collection, owner);
  return scrollView;
}

void hideScrollers(appkit::NSScrollView& scrollView) {
  scrollView.setHasVerticalScroller(false);
  scrollView.setHasHorizontalScroller(false);
  // The negative bottom inset gives up the horizontal scroller's strip; showScrollers sets the
  // insets back to zero.
  scrollView.setScrollerInsets(appkit::NSEdgeInsets{0, 0, -12, 0});
  scrollView.setAutohidesScrollers(false);
  if (auto scroller = scrollView.horizontalScroller()) scroller->setHidden(true);
  if (auto scroller = scrollView.verticalScroller()) scroller->setHidden(true);
}

void showScrollers(appkit::NSScrollView& scrollView, appkit::NSCollectionViewScrollDirection direction) {
  // A single direction only turns its own scroller on and does not turn the other off. After
  // hideScrollers, horizontal therefore leaves the vertical one off.
  switch (direction) {
    case appkit::NSCollectionViewScrollDirection::horizontal:
      scrollView.setHasHorizontalScroller(true);
      break;
    case appkit::NSCollectionViewScrollDirection::vertical:
      scrollView.setHasVerticalScroller(true);
      break;
    default:
      scrollView.setHasHorizontalScroller(true);
      scrollView.setHasVerticalScroller(true);
  }
  scrollView.setAutohidesScrollers(true);
  // Undoes the explicit hiding in hideScrollers, which turning the scrollers on does not address
  // by itself.
  if (auto scroller = scrollView.horizontalScroller()) scroller->setHidden(false);
  if (auto scroller = scrollView.verticalScroller()) scroller->setHidden(false);
  scrollView.setScrollerInsets(appkit::NSEdgeInsets{0, 0, 0, 0});
}

void resizeCollectionViewsToContent(const appkit::NSView& view) {
  view.visitSubviews([](const std::shared_ptr<appkit::NSView>& subview) {
    auto collection = std::dynamic_pointer_cast<appkit::NSCollectionView>(subview);
    if (!collection) return true;
    auto layout = collection->collectionViewLayout();
    if (!layout) return true;
    // A collection view of 300 × 200 whose layout needs 1200 × 180 becomes 1200 × 180 at the same
    // origin.
    collection->setFrame(appkit::NSRect{collection->frame().origin, layout->collectionViewContentSize()});
    return true;
  });
}

}  // namespace wendaro
