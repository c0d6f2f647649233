#include "app/Pages/SnapshotInfoContentVC.h"

#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/RepoCollectionScrollView.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(SnapshotInfoContentVC, basalt::OvViewControllerBase)

const std::vector<RepositoryInfo>& SnapshotInfoContentVC::arrangedObjects() const { return arrangedObjectsOf(object()); }

std::shared_ptr<appkit::NSCollectionView> SnapshotInfoContentVC::collectionView() {
  return view()->selfOrRequiredSubviewOfClass<appkit::NSCollectionView>();
}

const std::shared_ptr<PlainCollectionViewDataSource>& SnapshotInfoContentVC::cvDataSource() {
  if (!cvDataSource_) {
    cvDataSource_ = PlainCollectionViewDataSource::withListOf("screen", sharedAs<SnapshotInfoContentVC>(),
                                                              &SnapshotInfoContentVC::arrangedObjects);
  }
  return cvDataSource_;
}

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
  scrollView->setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::horizontal);
  hideScrollers(*scrollView);
  auto inset = layout->sectionInset();
  heightConstraint_ = appkit::NSLayoutConstraint::make({.item = scrollView,
                                                        .attribute = appkit::NSLayoutAttribute::height,
                                                        .constant = layout->itemSize().height + inset.top + inset.bottom});
  heightConstraint_->setActive(true);
  return scrollView;
}

std::shared_ptr<appkit::NSView> SnapshotInfoContentVC::makeView() {
  return basalt::OvVerticalScrollOverlayView::makeViewWithVerticalScrollOverlay(makeCollectionView());
}

SnapshotInfoContentVC::~SnapshotInfoContentVC() {
  if (const auto& source = object(); source && *source) (*source)->removeListener(listener_);
}

void SnapshotInfoContentVC::handleObjectChange(const std::shared_ptr<RepositoryInfoDataSource>& source,
                                               const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& previous) {
  if (previous && *previous) (*previous)->removeListener(listener_);
  listener_.reset();
  if (source) {
    std::weak_ptr<SnapshotInfoContentVC> weakSelf = sharedAs<SnapshotInfoContentVC>();
    listener_ = source->onChange([weakSelf](const std::vector<RepositoryInfo>&) {
      if (auto self = weakSelf.lock()) self->collectionView()->reloadData();
    });
  }
  ObjectViewControllerBase::handleObjectChange(source, previous);
}

void SnapshotInfoContentVC::handleObjectClear(const std::shared_ptr<RepositoryInfoDataSource>& previous) {
  if (previous) previous->removeListener(listener_);
  listener_.reset();
  ObjectViewControllerBase::handleObjectClear(previous);
}

void SnapshotInfoContentVC::objectDidChange(const std::shared_ptr<RepositoryInfoDataSource>&) {
  collectionView()->reloadData();
}

void SnapshotInfoContentVC::objectDidClear() { collectionView()->reloadData(); }

void SnapshotInfoContentVC::setTitle(std::optional<std::string> title) {
  ObjectViewControllerBase::setTitle(std::move(title));
  if (isViewLoaded()) collectionView()->setAccessibilityLabel(rowName());
}

std::string SnapshotInfoContentVC::rowName() const {
  const auto& title = this->title();
  return title && !title->empty() ? *title : std::string("Snapshots");
}

void SnapshotInfoContentVC::didAppear() {
  ObjectViewControllerBase::didAppear();
  if (auto scrollView = view()->subviewOfClass<appkit::NSScrollView>()) hideScrollers(*scrollView);
}

}  // namespace wendaro
