/*
 * Shows a list of records as one horizontally scrolling row and keeps it in step with the data
 * source held as the controller's object. The row and the status view laid over it are built
 * together in makeView. When the object changes, the change listener moves from the old source to
 * the new one, and a later delivery from that source refreshes the status and reloads the cells.
 * The collection view's data source and its delegate are both given arrangedObjects as their way
 * to the records, so they work from one list.
 */
#include "app/Pages/SnapshotInfoContentVC.h"

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/DataSourceStatus.h"
#include "app/Pages/RepoCollectionScrollView.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(SnapshotInfoContentVC, basalt::OvViewControllerBase)

const std::vector<RepositoryInfo>& SnapshotInfoContentVC::arrangedObjects() const { return arrangedObjectsOf(object()); }

// Goes through view(), so a first call builds the whole row. Code that must not cause that checks
// isViewLoaded() first, as setTitle does.
std::shared_ptr<appkit::NSCollectionView> SnapshotInfoContentVC::collectionView() {
  return view()->selfOrRequiredSubviewOfClass<appkit::NSCollectionView>();
}

// Built on first use and not in the constructor, because sharedAs needs the controller to be owned
// by a shared_ptr already.
const std::shared_ptr<PlainCollectionViewDataSource>& SnapshotInfoContentVC::cvDataSource() {
  if (!cvDataSource_) {
    cvDataSource_ = PlainCollectionViewDataSource::withListOf("screen", sharedAs<SnapshotInfoContentVC>(),
                                                              &SnapshotInfoContentVC::arrangedObjects);
  }
  return cvDataSource_;
}

// Given the same accessor as cvDataSource, so an item's index means the same record to both.
const std::shared_ptr<RepoInfoCollectionViewDelegate>& SnapshotInfoContentVC::cvDelegate() {
  if (!cvDelegate_) {
    cvDelegate_ = std::make_shared<RepoInfoCollectionViewDelegate>(sharedAs<SnapshotInfoContentVC>(),
                                                                   &SnapshotInfoContentVC::arrangedObjects);
  }
  return cvDelegate_;
}

std::shared_ptr<appkit::NSScrollView> SnapshotInfoContentVC::makeCollectionView() {
  auto layout = appkit::make<appkit::NSCollectionViewFlowLayout>();
  layout->setScrollDirection(appkit::NSCollectionViewScrollDirection::horizontal);
  layout->setItemSize(tove::ToveStyle::Catalog::shared().content.screenItem.collectionViewSize);
  // The insets run top, left, bottom, right: 4 above the cells and 4 after the last one.
  layout->setSectionInset(appkit::NSEdgeInsets{4, 0, 0, 4});
  auto scrollView = makeRepoCollectionScrollView(
      layout, true, shared_from_this(),
      [this, layout](const std::shared_ptr<appkit::NSCollectionView>& view, const std::shared_ptr<appkit::NSObject>&) {
        registerRepoInfoItems(*view);
        view->setDataSource(cvDataSource());
        view->setDelegate(cvDelegate());
        view->setCollectionViewLayout(layout);
        view->setSelectable(true);
        view->setAccessibilityLabel(rowName());
      });
  // A low hugging priority lets the row stretch wider than its natural size.
  scrollView->setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::horizontal);
  hideScrollers(*scrollView);
  // The row's height is derived from the layout: items 200 high with insets of 4 above and 0 below
  // give 204. A change of item size or inset above carries through to here.
  auto inset = layout->sectionInset();
  heightConstraint_ = appkit::NSLayoutConstraint::make({.item = scrollView,
                                                        .attribute = appkit::NSLayoutAttribute::height,
                                                        .constant = layout->itemSize().height + inset.top + inset.bottom});
  heightConstraint_->setActive(true);
  return scrollView;
}

std::shared_ptr<appkit::NSView> SnapshotInfoContentVC::makeView() {
  auto view = basalt::OvVerticalScrollOverlayView::makeViewWithVerticalScrollOverlay(makeCollectionView());
  // Over the row (and its wheel overlay) while the list has no records.
  statusView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  statusView_->setIdentifier(std::string("snapshots-status"));
  view->addSubview(statusView_);
  appkit::NSLayoutConstraint::activateConstraints(
      appkit::NSLayoutConstraint::edgeConstraints(statusView_, view, appkit::NSEdgeInsets{}));
  // updateStatus reads the object and the status view but not view(), so it can run while the view
  // is still being made.
  updateStatus();
  return view;
}

// The status view exists from construction on, so the text may be set before the row is built.
void SnapshotInfoContentVC::setEmptyText(std::string text) {
  emptyText_ = std::move(text);
  updateStatus();
}

// The object can be unset, or set to a null pointer; both reach the helper as a null source.
void SnapshotInfoContentVC::updateStatus() {
  const auto& source = object();
  showDataSourceStatus(*statusView_, source ? *source : nullptr, emptyText_, false);
}

// The source is shared and may outlive this controller, so the change listener is taken off it
// here.
SnapshotInfoContentVC::~SnapshotInfoContentVC() {
  if (const auto& source = object(); source && *source) (*source)->removeListener(listener_);
}

void SnapshotInfoContentVC::handleObjectChange(const std::shared_ptr<RepositoryInfoDataSource>& source,
                                               const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& previous) {
  // There may be no previous object, or a null one, hence the two tests. Removal needs the handle,
  // so it comes before the reset.
  if (previous && *previous) (*previous)->removeListener(listener_);
  listener_.reset();
  if (source) {
    // The source keeps these callbacks; a strong pointer in them would let the source keep the
    // controller alive.
    std::weak_ptr<SnapshotInfoContentVC> weakSelf = sharedAs<SnapshotInfoContentVC>();
    listener_ = source->onChange([weakSelf](const std::vector<RepositoryInfo>&) {
      auto self = weakSelf.lock();
      if (!self) return;
      self->updateStatus();
      self->collectionView()->reloadData();
    });
    source->onStateChange([weakSelf](const RepositoryInfoDataSource::State&) {
      if (auto self = weakSelf.lock()) self->updateStatus();
    });
  }
  ObjectViewControllerBase::handleObjectChange(source, previous);
  updateStatus();
}

void SnapshotInfoContentVC::handleObjectClear(const std::shared_ptr<RepositoryInfoDataSource>& previous) {
  // The same order as on a change: the handle is still needed for the removal.
  if (previous) previous->removeListener(listener_);
  listener_.reset();
  ObjectViewControllerBase::handleObjectClear(previous);
}

void SnapshotInfoContentVC::objectDidChange(const std::shared_ptr<RepositoryInfoDataSource>&) {
  collectionView()->reloadData();
}

void SnapshotInfoContentVC::objectDidClear() {
  updateStatus();
  // Makes the collection view ask for its items again, so cells of the cleared list do not linger.
  collectionView()->reloadData();
}

void SnapshotInfoContentVC::setTitle(std::optional<std::string> title) {
  ObjectViewControllerBase::setTitle(std::move(title));
  // Without a loaded view there is nothing to relabel: makeCollectionView reads rowName() when it
  // builds the row. Calling collectionView() here unguarded would build the view just to name it.
  if (isViewLoaded()) collectionView()->setAccessibilityLabel(rowName());
}

// A missing title and an empty one both fall back to the fixed name, so the row is never left
// unnamed.
std::string SnapshotInfoContentVC::rowName() const {
  const auto& title = this->title();
  return title && !title->empty() ? *title : std::string("Snapshots");
}

void SnapshotInfoContentVC::didAppear() {
  ObjectViewControllerBase::didAppear();
  // Repeats on each appearance what makeCollectionView did at the start. The scroll view is looked
  // up by class because no field holds it.
  if (auto scrollView = view()->subviewOfClass<appkit::NSScrollView>()) hideScrollers(*scrollView);
}

}  // namespace wendaro
