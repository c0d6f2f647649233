#pragma once
// What every repository collection is assembled from: the item kinds
// ("small" compact cells, "screen" screenshot cells), the scroll view that
// holds the collection view, and the scroller settings of the strips.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "app/Pages/MainScreenshotInfoVC.h"
#include "app/Pages/RepoInfoCollectionViewItem.h"
#include "app/Pages/SmallIconRepoInfoVC.h"

namespace wendaro {

using SmallRepoInfoItem = RepoInfoCollectionViewItem<SmallIconRepoInfoVC>;
using ScreenRepoInfoItem = RepoInfoCollectionViewItem<MainScreenshotInfoVC>;
template <>
const appkit::Class& RepoInfoCollectionViewItem<SmallIconRepoInfoVC>::staticClass();
template <>
const appkit::Class& RepoInfoCollectionViewItem<MainScreenshotInfoVC>::staticClass();

// Item identifier to item class, built once.
const std::map<std::string, const appkit::Class*>& repoInfoItemClasses();
// Registers every kind of repoInfoItemClasses on the collection view.
void registerRepoInfoItems(appkit::NSCollectionView& view);

// A scroll view whose width changes make its collection view ask its item
// sizes again; a change of height alone does not.
class WidthInvalidatingScrollView : public basalt::OvExtendedScrollView {
  APPKIT_CLASS(WidthInvalidatingScrollView, basalt::OvExtendedScrollView)
  using OvExtendedScrollView::OvExtendedScrollView;
  void setFrameSize(appkit::NSSize size) override;

 private:
  void invalidateDocumentLayout();
};

// A new scroll view (300 × 200) around a new selectable single-selection
// collection view with the layout, which follows the scroll view's size.
// `configure` gets the collection view and the owner before the scroll view
// is returned.
std::shared_ptr<appkit::NSScrollView> makeRepoCollectionScrollView(
    const std::shared_ptr<appkit::NSCollectionViewLayout>& layout, bool widthInvalidating,
    const std::shared_ptr<appkit::NSObject>& owner,
    const std::function<void(const std::shared_ptr<appkit::NSCollectionView>&, const std::shared_ptr<appkit::NSObject>&)>&
        configure);

// No scrollers at all, the room of the horizontal one given to the content.
void hideScrollers(appkit::NSScrollView& scrollView);
// Autohiding scrollers in the direction (both for any other value).
void showScrollers(appkit::NSScrollView& scrollView, appkit::NSCollectionViewScrollDirection direction);

// Gives every collection view below the view (not the view itself) that has
// a layout its layout's content size, keeping its origin.
void resizeCollectionViewsToContent(const appkit::NSView& view);

}  // namespace wendaro
