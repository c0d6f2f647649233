// The factory's collection views: the scroll view around one and the
// collection view itself.

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/Foundation/FatalError.h"

namespace basalt {

// The collection view becomes the document view before it gets its selection settings and its
// layout. Both scrollers are switched on, yet autohiding keeps them out of sight while the content
// fits.
std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeCollectionScrollView(
    const std::shared_ptr<appkit::NSCollectionViewLayout>& layout) {
  auto scroll = appkit::make<OvExtendedScrollView>(appkit::NSMakeRect(0, 0, 300, 200));
  auto collection = makeCollectionView();
  // With this off, a diagonal gesture scrolls both axes at once instead of locking to the stronger
  // one.
  scroll->setUsesPredominantAxisScrolling(false);
  scroll->setAutohidesScrollers(true);
  scroll->setHasHorizontalScroller(true);
  scroll->setHasVerticalScroller(true);
  scroll->setDocumentView(collection);
  // Only the vertical bounce is removed; horizontal elasticity keeps its default.
  scroll->setVerticalScrollElasticity(appkit::NSScrollElasticity::none);
  scroll->setWantsLayer(true);
  collection->setSelectable(true);
  collection->setAllowsMultipleSelection(true);
  collection->setCollectionViewLayout(layout);
  return scroll;
}

// The callback runs last, so what it sets on the collection view overrides the defaults made here;
// an empty callback is skipped.
std::shared_ptr<appkit::NSScrollView> OvViewFactoryAppKitImp::makeConfiguredCollectionScrollView(
    const std::shared_ptr<appkit::NSCollectionViewLayout>& layout,
    const std::function<void(const std::shared_ptr<appkit::NSCollectionView>&)>& configure) {
  auto scroll = makeCollectionScrollView(layout);
  auto collection = std::dynamic_pointer_cast<appkit::NSCollectionView>(scroll->documentView());
  if (!collection) foundation::fatalError("the collection scroll view has no collection view as its document view");
  if (configure) configure(collection);
  return scroll;
}

std::shared_ptr<appkit::NSCollectionView> OvViewFactoryAppKitImp::makeCollectionView() {
  // The empty frame is harmless because the mask lets width and height follow the enclosing view.
  auto collection = appkit::make<appkit::NSCollectionView>(appkit::NSRect{});
  collection->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  return collection;
}

}  // namespace basalt
