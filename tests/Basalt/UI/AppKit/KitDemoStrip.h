#pragma once
// The kit demo's "strip" pane: a horizontally scrolling strip of two rows of
// cards over a flow layout ("strip"), and below it a left-aligned grid of
// cards of mixed widths over the kit's left flow layout ("cards"), each in a
// factory collection scroll view. Cards are labelled "Package N".

#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSScrollView.h"

namespace wendaro::testing {

// One card: a framed label; its view is labelled for accessibility by the
// collection view.
class KitDemoCardItem : public appkit::NSCollectionViewItem {
  APPKIT_CLASS(KitDemoCardItem, appkit::NSCollectionViewItem)
  void loadView() override;
  void setRepresentedObject(const foundation::AnyValue& object) override;
  void setSelected(bool flag) override;
};

// The cards of one collection: item N shows "Package N"; widths vary when
// asked for.
class KitDemoCardSource : public appkit::NSCollectionViewDataSource,
                          public appkit::NSCollectionViewDelegate,
                          public appkit::NSCollectionViewDelegateFlowLayout {
 public:
  KitDemoCardSource(appkit::NSInteger count, bool mixedWidths) : count_(count), mixedWidths_(mixedWidths) {}
  appkit::NSInteger collectionView_numberOfItemsInSection(appkit::NSCollectionView& view, appkit::NSInteger section) override;
  std::shared_ptr<appkit::NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(
      appkit::NSCollectionView& view, const appkit::NSIndexPath& path) override;
  std::optional<appkit::NSSize> collectionView_layout_sizeForItemAtIndexPath(appkit::NSCollectionView& view,
                                                                             appkit::NSCollectionViewLayout& layout,
                                                                             const appkit::NSIndexPath& path) override;
  static appkit::NSSize cardSize(appkit::NSInteger item, bool mixedWidths);

 private:
  appkit::NSInteger count_;
  bool mixedWidths_;
};

// The pane's view keeps the sources its collections hold weakly.
class KitDemoStripPane : public appkit::NSView {
  APPKIT_CLASS(KitDemoStripPane, appkit::NSView)
  using NSView::NSView;
  std::shared_ptr<appkit::NSScrollView> strip;
  std::shared_ptr<appkit::NSScrollView> cards;
  std::vector<std::shared_ptr<KitDemoCardSource>> sources;
};

std::shared_ptr<appkit::NSView> makeStripPane();

}  // namespace wendaro::testing
