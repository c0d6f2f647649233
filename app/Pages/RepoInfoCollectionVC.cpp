/*
 * Builds a horizontal strip of repository cells and keeps its height in step with the item size
 * and the line count. makeView puts the collection in a scroll view, connects the data source and
 * the delegate, and pins the height; later setters adjust that same layout and constraint. The
 * layout, data source and delegate are made on first use and then kept. The free functions
 * translate between index paths and repository keys, so that a selection can be restored after
 * records have moved.
 */
#include "app/Pages/RepoInfoCollectionVC.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "app/Pages/RepoCollectionSizing.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(RepoInfoCollectionVC, basalt::OvViewControllerBase)

std::vector<RepositoryURLKey> repositoryKeys(const std::vector<RepositoryInfo>& records) {
  std::vector<RepositoryURLKey> keys;
  keys.reserve(records.size());
  for (const auto& record : records) keys.push_back(record.url.repositoryKey());
  return keys;
}

// The item number is the only link between a path and a key, so `shown` must be the list the view
// displays. A path past its end, left from a longer list for instance, is skipped.
std::vector<RepositoryURLKey> selectedRepositories(const appkit::NSCollectionView& view,
                                                   const std::vector<RepositoryURLKey>& shown) {
  std::vector<RepositoryURLKey> keys;
  for (const auto& path : view.selectionIndexPaths()) {
    if (path.section == 0 && path.item >= 0 && static_cast<std::size_t>(path.item) < shown.size()) {
      keys.push_back(shown[static_cast<std::size_t>(path.item)]);
    }
  }
  return keys;
}

void selectRepositories(appkit::NSCollectionView& view, const std::vector<RepositoryURLKey>& keys,
                        const std::vector<RepositoryURLKey>& shown) {
  appkit::NSIndexPathSet paths;
  // The scan ends once there are as many paths as keys: with A, B, C, D shown and keys B and C it
  // stops after C, with items 1 and 2. A key that is not shown adds no path.
  for (std::size_t i = 0; i < shown.size() && paths.size() < keys.size(); ++i) {
    if (std::find(keys.begin(), keys.end(), shown[i]) != keys.end()) paths.insert(appkit::NSIndexPath{0, static_cast<appkit::NSInteger>(i)});
  }
  if (paths != view.selectionIndexPaths()) view.setSelectionIndexPaths(paths);
}

// The order matters: layout() may be created here from the stored size, and the height is computed
// from the layout's size, so it comes last.
void RepoInfoCollectionVC::setItemSize(appkit::NSSize size) {
  itemSize_ = size;
  layout()->setItemSize(size);
  updateHeight();
}

void RepoInfoCollectionVC::setLineCount(appkit::NSInteger count) {
  lineCount_ = count;
  updateHeight();
}

void RepoInfoCollectionVC::updateHeight() {
  // Until holdHeight has made the constraint there is nothing to change; it computes the height
  // from the values of that moment.
  if (heightConstraint_) heightConstraint_->setConstant(collectionHeight());
}

void RepoInfoCollectionVC::setHideScroller(bool flag) {
  hideScroller_ = flag;
  // Before the view is loaded the stored flag is enough, because makeView applies it through
  // configureScrollers.
  if (!isViewLoaded()) return;
  if (auto scrollView = scrollView_.lock()) configureScrollers(*scrollView);
}

// Going through collectionView() loads the view if need be, so an early reload builds the whole
// strip.
void RepoInfoCollectionVC::reload() { collectionView()->reloadData(); }

std::shared_ptr<appkit::NSCollectionView> RepoInfoCollectionVC::collectionView() {
  return view()->selfOrRequiredSubviewOfClass<appkit::NSCollectionView>();
}

appkit::CGFloat RepoInfoCollectionVC::collectionHeight() {
  // In a horizontal flow layout the items stack down each column, so the interitem spacing is the
  // gap between rows.
  return repoStripHeight(layout()->itemSize().height, lineCount(), layout()->minimumInteritemSpacing());
}

const std::shared_ptr<appkit::NSCollectionViewFlowLayout>& RepoInfoCollectionVC::layout() {
  if (!layout_) {
    // A size of zero counts as not set and gives way to the catalog's small item size.
    if (itemSize_ == appkit::NSSize{}) itemSize_ = tove::ToveStyle::Catalog::shared().content.smallItem.collectionViewSize;
    layout_ = appkit::make<appkit::NSCollectionViewFlowLayout>();
    layout_->setScrollDirection(appkit::NSCollectionViewScrollDirection::horizontal);
    layout_->setItemSize(itemSize_);
  }
  return layout_;
}

const std::shared_ptr<PlainCollectionViewDataSource>& RepoInfoCollectionVC::cvDataSource() {
  if (!cvDataSource_) {
    cvDataSource_ = PlainCollectionViewDataSource::withListOf(cellType(), sharedAs<RepoInfoCollectionVC>(),
                                                              &RepoInfoCollectionVC::arrangedObjects);
  }
  return cvDataSource_;
}

// The controller owns the delegate, which holds the controller weakly, so neither keeps the other
// alive in a cycle.
const std::shared_ptr<WidthSizingRepoInfoCollectionViewDelegate>& RepoInfoCollectionVC::cvDelegate() {
  if (!cvDelegate_) {
    cvDelegate_ = std::make_shared<WidthSizingRepoInfoCollectionViewDelegate>(sharedAs<RepoInfoCollectionVC>(),
                                                                             &RepoInfoCollectionVC::arrangedObjects);
  }
  return cvDelegate_;
}

void RepoInfoCollectionVC::configureScrollers(appkit::NSView& view) {
  auto* scrollView = dynamic_cast<appkit::NSScrollView*>(&view);
  if (!scrollView) return;
  scrollView->setHasVerticalScroller(false);
  if (hideScroller()) {
    hideScrollers(*scrollView);
  } else {
    showScrollers(*scrollView, layout()->scrollDirection());
  }
}

std::shared_ptr<appkit::NSView> RepoInfoCollectionVC::makeView() {
  auto scrollView = makeRepoCollectionScrollView(
      layout(), true, shared_from_this(),
      [this](const std::shared_ptr<appkit::NSCollectionView>& view, const std::shared_ptr<appkit::NSObject>&) {
        configureCollectionView(view);
      });
  // Kept weakly for setHideScroller, since the view returned below is the overlay wrapper and not
  // the scroll view itself.
  scrollView_ = scrollView;
  holdHeight(scrollView);
  configureScrollers(*scrollView);
  return basalt::OvVerticalScrollOverlayView::makeViewWithVerticalScrollOverlay(scrollView);
}

void RepoInfoCollectionVC::configureCollectionView(const std::shared_ptr<appkit::NSCollectionView>& view) {
  // The kit asks for items as soon as it has a data source: the kinds come first.
  registerRepoInfoItems(*view);
  view->setDataSource(cvDataSource());
  view->setDelegate(cvDelegate());
  view->setCollectionViewLayout(layout());
  view->setSelectable(true);
}

void RepoInfoCollectionVC::holdHeight(const std::shared_ptr<appkit::NSScrollView>& scrollView) {
  // The collection view is placed by its frame inside the scroll view (its
  // own layout island), which its autoresizing mask keeps at the scroll
  // view's size: holding the scroll view holds the collection view.
  if (heightConstraint_) heightConstraint_->setActive(false);
  heightConstraint_ = appkit::NSLayoutConstraint::make(
      {.item = scrollView, .attribute = appkit::NSLayoutAttribute::height, .constant = collectionHeight()});
  heightConstraint_->setActive(true);
}

void RepoInfoCollectionVC::didAppear() {
  OvViewControllerBase::didAppear();
  if (auto scrollView = view()->subviewOfClass<appkit::NSScrollView>()) hideScrollers(*scrollView);
}

}  // namespace wendaro
