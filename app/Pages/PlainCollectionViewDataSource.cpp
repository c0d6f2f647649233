/*
 * Answers a collection view by calling the count and item functions anew each time; no list is
 * kept here, so a changed list needs no update of this object.
 */
#include "app/Pages/PlainCollectionViewDataSource.h"

namespace wendaro {

appkit::NSInteger PlainCollectionViewDataSource::numberOfSectionsInCollectionView(appkit::NSCollectionView&) { return 1; }

appkit::NSInteger PlainCollectionViewDataSource::collectionView_numberOfItemsInSection(appkit::NSCollectionView&,
                                                                                      appkit::NSInteger) {
  return count_();
}

std::shared_ptr<appkit::NSCollectionViewItem> PlainCollectionViewDataSource::collectionView_itemForRepresentedObjectAtIndexPath(
    appkit::NSCollectionView& view, const appkit::NSIndexPath& path) {
  auto value = item_(path.item);
  auto item = view.makeItemWithIdentifier(cellType_, path);
  // Set even when there is no element, so a reused item does not keep its earlier value.
  item->setRepresentedObject(value ? *value : foundation::AnyValue());
  return item;
}

}  // namespace wendaro
