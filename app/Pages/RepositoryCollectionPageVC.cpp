/*
 * Keeps a collection view, its title and its status message in step with a replaceable list of
 * repository records. makeView builds the scroll view and passes the collection to
 * configureCollectionView; data source and delegate read the records through arrangedObjects, so a
 * new list needs no rewiring. Changed records arrive through listener_ and lead to
 * reloadCollection, a changed loading state to updateStatus. shownKeys_ has to match what the
 * collection last loaded, since the next reload translates the selection through it.
 */
#include "app/Pages/RepositoryCollectionPageVC.h"

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/DataSourceStatus.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "app/Pages/RepoInfoCollectionVC.h"
#include "app/Pages/RepoInfoCollectionViewItem.h"

namespace wendaro {

using appkit::NSLayoutAttribute;

APPKIT_DEFINE_CLASS(RepositoryCollectionPageVC, basalt::OvViewControllerBase)

const std::vector<RepositoryInfo>& RepositoryCollectionPageVC::arrangedObjects() const { return arrangedObjectsOf(object()); }

// The base stores the title first and the label reads it back through title(), so both agree. A
// collection that is already made gets its new spoken name here; one made later gets it in
// configureCollectionView.
void RepositoryCollectionPageVC::setTitle(std::optional<std::string> title) {
  ObjectViewControllerBase::setTitle(std::move(title));
  titleLabel_->setTitle(this->title().value_or(""));
  if (auto view = viewIfLoaded()) {
    if (auto list = view->subviewOfClass<appkit::NSCollectionView>()) list->setAccessibilityLabel(listName());
  }
}

std::string RepositoryCollectionPageVC::listName() const {
  const auto& title = this->title();
  return title && !title->empty() ? *title : std::string("Packages");
}

std::shared_ptr<appkit::NSView> RepositoryCollectionPageVC::makeView() {
  const auto& content = tove::ToveStyle::Catalog::shared().content;
  // A zero size means none was chosen yet, so the catalog's small cell size is taken and kept.
  if (itemSize_ == appkit::NSSize{}) itemSize_ = content.smallItem.collectionViewSize;
  auto layout = appkit::make<appkit::NSCollectionViewFlowLayout>();
  layout->setScrollDirection(appkit::NSCollectionViewScrollDirection::vertical);
  layout->setItemSize(itemSize_);
  // The top inset of headerSize_ (101 at the start) keeps the first row clear of the title, which
  // lies in the background view and takes no room in the layout. The status view below uses the
  // same four insets, so change both together.
  layout->setSectionInset(appkit::NSEdgeInsets{headerSize_, content.inset.left, 16, content.inset.right});
  auto scrollView = makeRepoCollectionScrollView(
      layout, true, shared_from_this(),
      [this](const std::shared_ptr<appkit::NSCollectionView>& view, const std::shared_ptr<appkit::NSObject>&) {
        configureCollectionView(view);
      });
  scrollView->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The status sits where the first cells would, below the title.
  return viewFactory()->makeConfiguredView([&](appkit::NSView& page) {
    auto self = page.sharedAs<appkit::NSView>();
    statusView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    statusView_->setIdentifier(std::string("results-status"));
    page.addSubviews({scrollView, statusView_});
    auto edges = appkit::NSLayoutConstraint::edgeConstraints(scrollView, self, appkit::NSEdgeInsets{});
    auto statusEdges = appkit::NSLayoutConstraint::edgeConstraints(
        statusView_, self, appkit::NSEdgeInsets{headerSize_, content.inset.left, 16, content.inset.right});
    edges.insert(edges.end(), statusEdges.begin(), statusEdges.end());
    appkit::NSLayoutConstraint::activateConstraints(edges);
    updateStatus();
  });
}

void RepositoryCollectionPageVC::setEmptyText(std::string text) {
  emptyText_ = std::move(text);
  updateStatus();
}

void RepositoryCollectionPageVC::updateStatus() {
  const auto& source = object();
  // An unset object and a null source are both passed on as null, so having no list is one case
  // for showDataSourceStatus.
  showDataSourceStatus(*statusView_, source ? *source : nullptr, emptyText_, true);
}

const std::shared_ptr<PlainCollectionViewDataSource>& RepositoryCollectionPageVC::cvDataSource() {
  if (!cvDataSource_) {
    // Made on first use, because it takes a shared pointer to the page, which cannot be had while
    // the page is being constructed. It is given the accessor and not a copy of the records.
    cvDataSource_ = PlainCollectionViewDataSource::withListOf("small", sharedAs<RepositoryCollectionPageVC>(),
                                                              &RepositoryCollectionPageVC::arrangedObjects);
  }
  return cvDataSource_;
}

const std::shared_ptr<WidthSizingRepoInfoCollectionViewDelegate>& RepositoryCollectionPageVC::cvDelegate() {
  if (!cvDelegate_) {
    cvDelegate_ = std::make_shared<WidthSizingRepoInfoCollectionViewDelegate>(
        sharedAs<RepositoryCollectionPageVC>(), &RepositoryCollectionPageVC::arrangedObjects);
  }
  return cvDelegate_;
}

void RepositoryCollectionPageVC::configureCollectionView(const std::shared_ptr<appkit::NSCollectionView>& view) {
  registerRepoInfoItems(*view);
  // Recorded before the data source is set, so the keys describe the records the collection is
  // about to load.
  shownKeys_ = repositoryKeys(arrangedObjects());
  view->setDataSource(cvDataSource());
  view->setDelegate(cvDelegate());
  view->setSelectable(true);
  view->setAccessibilityLabel(listName());
  view->setCollectionViewLayout(view->collectionViewLayout());
  auto background = viewFactory()->makeConfiguredView([this](appkit::NSView& background) { layoutTitle(background); });
  background->setTranslatesAutoresizingMaskIntoConstraints(true);
  background->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  view->setBackgroundView(background);
  view->setBackgroundViewScrollsWithContent(true);
}

void RepositoryCollectionPageVC::layoutTitle(appkit::NSView& background) {
  const auto& inset = tove::ToveStyle::Catalog::shared().content.inset;
  auto container = background.sharedAs<appkit::NSView>();
  titleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  background.addSubview(titleLabel_);
  // The trailing constant is negative because the label has to end inside the container: an inset
  // of 20 puts its edge 20 points before the container's.
  appkit::NSLayoutConstraint::activateConstraints({
      appkit::NSLayoutConstraint::make({.item = titleLabel_,
                                        .attribute = NSLayoutAttribute::top,
                                        .secondItem = container,
                                        .secondAttribute = NSLayoutAttribute::top,
                                        .constant = inset.top}),
      appkit::NSLayoutConstraint::make({.item = titleLabel_,
                                        .attribute = NSLayoutAttribute::leading,
                                        .secondItem = container,
                                        .secondAttribute = NSLayoutAttribute::leading,
                                        .constant = inset.left}),
      appkit::NSLayoutConstraint::make({.item = titleLabel_,
                                        .attribute = NSLayoutAttribute::trailing,
                                        .secondItem = container,
                                        .secondAttribute = NSLayoutAttribute::trailing,
                                        .constant = -inset.right}),
  });
}

void RepositoryCollectionPageVC::handleObjectChange(const std::shared_ptr<RepositoryInfoDataSource>& source,
                                                    const std::optional<std::shared_ptr<RepositoryInfoDataSource>>& previous) {
  if (previous && *previous) (*previous)->removeListener(listener_);
  listener_.reset();
  if (source) {
    // The handlers hold the page weakly, so a source that outlives the page does not keep it
    // alive, and a late announcement does nothing.
    std::weak_ptr<RepositoryCollectionPageVC> weakSelf = sharedAs<RepositoryCollectionPageVC>();
    listener_ = source->onChange([weakSelf](const std::vector<RepositoryInfo>&) {
      if (auto self = weakSelf.lock()) self->reloadCollection();
    });
    source->onStateChange([weakSelf](const RepositoryInfoDataSource::State&) {
      if (auto self = weakSelf.lock()) self->updateStatus();
    });
  }
  if (isViewLoaded()) reloadCollection();
  updateStatus();
}

void RepositoryCollectionPageVC::handleObjectClear(const std::shared_ptr<RepositoryInfoDataSource>& previous) {
  if (previous) previous->removeListener(listener_);
  listener_.reset();
}

void RepositoryCollectionPageVC::showAnotherList(std::string title, std::string emptyText,
                                                 std::shared_ptr<RepositoryInfoDataSource> source) {
  if (auto view = viewIfLoaded()) {
    // Nothing carries over from the list before. At the top first, so the
    // reload fills the cells there with the new records.
    auto collection = view->selfOrRequiredSubviewOfClass<appkit::NSCollectionView>();
    // Cleared before setObject, because reloadCollection carries the current selection into the
    // new records and would select a package that is in both lists.
    collection->setSelectionIndexPaths({});
    collection->tileVisibleFirst();
    if (auto clip = std::dynamic_pointer_cast<appkit::NSClipView>(collection->superview())) {
      clip->scrollToPoint(clip->pointForOffsetFromTopLeft(appkit::NSPoint{0, 0}));
      if (auto scrollView = std::dynamic_pointer_cast<appkit::NSScrollView>(clip->superview())) {
        // scrollToPoint moves the clip view alone; this brings the scrollers to the new position.
        scrollView->reflectScrolledClipView(*clip);
      }
    }
  }
  setTitle(std::move(title));
  // Assigned directly and not through setEmptyText, which would at once show the new text against
  // the old source. The updateStatus at the end runs when title, text and source all belong to the
  // new list.
  emptyText_ = std::move(emptyText);
  setObject(std::move(source));
  updateStatus();
}

// The object stays set, so the cells keep their records. Without a loaded view there are no items
// to visit, and items of other types are passed over.
void RepositoryCollectionPageVC::endSubscriptions() {
  if (const auto& source = object(); source && *source) (*source)->removeListener(listener_);
  listener_.reset();
  auto view = viewIfLoaded();
  if (!view) return;
  for (const auto& item : view->selfOrRequiredSubviewOfClass<appkit::NSCollectionView>()->allItems()) {
    if (auto repoItem = std::dynamic_pointer_cast<RepoInfoCollectionViewItemBase>(item)) repoItem->content()->endSubscriptions();
  }
}

void RepositoryCollectionPageVC::didAppear() {
  ObjectViewControllerBase::didAppear();
  auto view = viewIfLoaded();
  // The exchange comes first in the condition, so the request is used up by this appearance even
  // if there is no view.
  if (!std::exchange(takesKeyboard_, false) || !view) return;
  // The collection starts at its first item when nothing is selected.
  if (auto window = view->window()) window->makeFirstResponder(view->selfOrRequiredSubviewOfClass<appkit::NSCollectionView>());
}

void RepositoryCollectionPageVC::reloadCollection() {
  updateStatus();
  auto view = viewIfLoaded();
  if (!view) return;
  // A new list keeps selected the packages still in it, wherever they went.
  auto collection = view->selfOrRequiredSubviewOfClass<appkit::NSCollectionView>();
  // Selected items are positions in the old list, so they are turned into repositories with the
  // old keys before shownKeys_ is replaced, and looked up in the new keys after the reload. With
  // A, B, C shown and item 2 selected, C is remembered; if the new list is C, A, item 0 is
  // selected.
  auto selected = selectedRepositories(*collection, shownKeys_);
  shownKeys_ = repositoryKeys(arrangedObjects());
  collection->reloadData();
  selectRepositories(*collection, selected, shownKeys_);
}

}  // namespace wendaro
