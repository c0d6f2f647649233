#include "app/Shell/ContentNavigatingVC.h"

#include <algorithm>

#include "Basalt/UI/AppKit/ViewControllers/OvLoremVC.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSWindow.h"
#include "app/Data/CatalogContent.h"
#include "app/Data/RepositoryInfoService.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "app/Pages/DataSourceStatus.h"
#include "app/Pages/RepositoryCollectionPageVC.h"
#include "app/Pages/RepositoryInfoPageVC.h"
#include "app/Pages/URLRepresentingType.h"
#include "app/Shell/ContentPageVC.h"
#include "app/Updates/UpdateOverviewPageVC.h"

namespace wendaro {

using appkit::NSViewController;

APPKIT_DEFINE_CLASS(ContentNavigatingVC, basalt::OvViewControllerBase,
                    cls.addAction("navigateBack:", &ContentNavigatingVC::navigateBack);)

ContentNavigatingVC::ContentNavigatingVC() : service_(RepositoryInfoService::shared()) {}

const std::shared_ptr<appkit::NSButton>& ContentNavigatingVC::backButton() {
  if (!backButton_) {
    backButton_ = viewFactory()->makeSizedButton("back", std::nullopt,
                                                 appkit::NSImage::imageNamed(appkit::NSImageNameGoLeftTemplate), 0, true);
    backButton_->setTitle("Go Back");
    // Only a picture shows: the pointer's rest tells what it does.
    backButton_->setToolTip(std::string("Go Back"));
    backButton_->setImageScaling(appkit::NSImageScaling::proportionallyDown);
    backButton_->setImagePosition(appkit::NSCellImagePosition::imageOnly);
    backButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    backButton_->withTargetAction(shared_from_this(), "navigateBack:");
  }
  return backButton_;
}

void ContentNavigatingVC::setup() {
  OvViewControllerBase::setup();
  if (history_.empty()) setRootPage(appkit::make<basalt::OvLoremVC>());
}

std::shared_ptr<appkit::NSView> ContentNavigatingVC::makeView() {
  auto view = viewFactory()->makeConfiguredView([](appkit::NSView&) {});
  const auto& button = backButton();
  view->addSubview(button);
  const auto& inset = tove::ToveStyle::Catalog::shared().content.headerButtonsInset;
  appkit::NSLayoutConstraint::activateConstraints({
      button->leadingAnchor()->constraintEqualToAnchor(view->leadingAnchor(), inset.left),
      button->topAnchor()->constraintEqualToAnchor(view->topAnchor(), inset.top),
  });
  return view;
}

void ContentNavigatingVC::refreshBackButton() {
  const auto& button = backButton();
  button->setHidden(history_.size() < 2);
  // Added again, so it lies above the page views.
  view()->addSubview(button);
}

void ContentNavigatingVC::showTopPage() {
  const auto& top = history_.back();
  auto pageView = top->view();
  if (pageView->superview() == view() && pageView->frame() == view()->bounds()) return;
  fitPageView(*top);
  if (pageView->superview() != view()) view()->addSubview(pageView);
}

void ContentNavigatingVC::fitPageView(NSViewController& page) {
  auto pageView = page.view();
  pageView->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  pageView->setTranslatesAutoresizingMaskIntoConstraints(true);
  pageView->setFrame(view()->bounds());
}

bool ContentNavigatingVC::isSectionPage(const NSViewController& page) const {
  return std::any_of(sectionVCs_.begin(), sectionVCs_.end(), [&](const auto& s) { return s.get() == &page; });
}

void ContentNavigatingVC::setRootPage(const std::shared_ptr<NSViewController>& page) {
  if (!history_.empty() && history_.back() == page) return;
  const auto& children = childViewControllers();
  if (std::find(children.begin(), children.end(), page) == children.end()) addChildViewController(page);
  std::shared_ptr<RepositoryCollectionPageVC> leaving;
  if (!history_.empty()) {
    // A section page comes back as a root later: it stays in the pane,
    // hidden, so choosing its section again finds its widgets as they were.
    const auto& shown = history_.back();
    leaving = isSectionPage(*shown) ? nullptr : std::dynamic_pointer_cast<RepositoryCollectionPageVC>(shown);
    if (isSectionPage(*shown) && shown->view()->superview() == view()) {
      hideSectionPage(*shown);
    } else if (leaving) {
      shown->view()->removeFromSuperviewForReuse();
    } else {
      shown->view()->removeFromSuperview();
    }
  }
  auto dropped = std::move(history_);
  history_ = {page};
  keyViews_.clear();
  auto pageView = page->view();
  if (pageView->superview() == view() && pageView->isHidden()) {
    // Shown where it waited, the button above it as after a push: a page
    // moved among the pane's views would have GTK measure the whole window
    // again.
    fitPageView(*page);
    showSectionPageAgain(*page);
    refreshBackButton();
  } else if (isSectionPage(*page)) {
    refreshBackButton();
    fitPageView(*page);
    view()->addSubview(pageView);
  } else {
    refreshBackButton();
    // In the window before it takes the pane's size: a results page's
    // collection then makes the items the window shows first.
    view()->addSubview(pageView);
    fitPageView(*page);
  }
  // Pages the new root drops leave the children (and so are released),
  // except the cached section pages, which come back as roots.
  for (const auto& old : dropped) {
    if (old != page && !isSectionPage(*old) && old->parentViewController().get() == this) old->removeFromParentViewController();
  }
  if (leaving) releaseAfterNextFrame(leaving);
}

void ContentNavigatingVC::releaseAfterNextFrame(std::shared_ptr<RepositoryCollectionPageVC> page) {
  // Nothing reaches it any more; its widgets, taken out of the window in one
  // piece, and its views go once the new page's frame is on screen.
  page->endSubscriptions();
  auto release = [page = std::move(page)] { page->view()->releaseKeptPeers(); };
  if (auto window = view()->window()) {
    window->afterNextFrame(release);
  } else {
    release();
  }
}

void ContentNavigatingVC::hideSectionPage(NSViewController& page) {
  auto pageView = page.view();
  auto window = pageView->window();
  auto hide = [&] {
    // The keyboard leaves with the page, as it leaves a view taken out of
    // the window.
    if (window) {
      auto focused = std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder());
      if (focused && focused->isDescendantOf(*pageView)) window->makeFirstResponder(nullptr);
    }
    pageView->setHidden(true);
    // Out of sight the page keeps its size: resizing the window lays out
    // the page on screen only, and the page fits the pane again when it
    // returns.
    pageView->setAutoresizingMask(appkit::NSViewNotSizable);
  };
  if (window && window->isVisible()) {
    pageView->appearanceTransition(false, hide);
  } else {
    hide();
  }
}

void ContentNavigatingVC::rememberKeyView(NSViewController& page) {
  std::erase_if(keyViews_, [&](const auto& entry) { return entry.first.expired() || entry.first.lock().get() == &page; });
  auto window = page.isViewLoaded() ? page.view()->window() : nullptr;
  auto focused = window ? std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder()) : nullptr;
  if (focused && focused->isDescendantOf(*page.view())) {
    keyViews_.emplace_back(page.sharedAs<NSViewController>(), focused);
  }
}

void ContentNavigatingVC::restoreKeyView(NSViewController& page, NSViewController& popped) {
  std::shared_ptr<appkit::NSView> keyView;
  std::erase_if(keyViews_, [&](const auto& entry) {
    auto owner = entry.first.lock();
    if (owner.get() == &page) keyView = entry.second.lock();
    return !owner || owner.get() == &page;
  });
  auto window = view()->window();
  if (!window) return;
  auto current = window->firstResponder();
  auto currentView = std::dynamic_pointer_cast<appkit::NSView>(current);
  // The keyboard was with the popped page (the page itself, or a view of
  // it): it goes back where it was at the push, else to no view.
  bool withPopped = current.get() == &popped || (currentView && popped.isViewLoaded() && currentView->isDescendantOf(*popped.view()));
  if (!withPopped && currentView) return;
  if (keyView && keyView->isDescendantOf(*page.view()) && keyView->canBecomeKeyView()) {
    window->makeFirstResponder(keyView);
  } else if (withPopped) {
    window->makeFirstResponder(nullptr);
  }
}

void ContentNavigatingVC::showSectionPageAgain(NSViewController& page) {
  auto pageView = page.view();
  auto window = pageView->window();
  if (window && window->isVisible()) {
    pageView->appearanceTransition(true, [&] { pageView->setHidden(false); });
  } else {
    pageView->setHidden(false);
  }
}

void ContentNavigatingVC::pushPage(const std::shared_ptr<NSViewController>& page, appkit::NSViewControllerTransitionOptions options) {
  if (history_.empty()) {
    setRootPage(page);
    return;
  }
  auto previous = history_.back();
  rememberKeyView(*previous);
  history_.push_back(page);
  refreshBackButton();
  addChildViewController(page);
  fitPageView(*page);
  std::weak_ptr<ContentNavigatingVC> weakSelf = sharedAs<ContentNavigatingVC>();
  std::weak_ptr<NSViewController> weakPage = page;
  transitionFromViewController_toViewController_options_completionHandler(previous, page, options, [weakSelf, weakPage] {
    auto self = weakSelf.lock();
    if (!self) return;
    self->showTopPage();
    self->refreshBackButton();
    if (auto shown = weakPage.lock()) resizeCollectionViewsToContent(*shown->view());
  });
}

void ContentNavigatingVC::popPage(appkit::NSViewControllerTransitionOptions options) {
  if (history_.size() < 2) return;
  auto popped = history_.back();
  history_.pop_back();
  auto returning = history_.back();
  refreshBackButton();
  fitPageView(*returning);
  std::weak_ptr<ContentNavigatingVC> weakSelf = sharedAs<ContentNavigatingVC>();
  std::weak_ptr<NSViewController> weakReturning = returning;
  transitionFromViewController_toViewController_options_completionHandler(popped, returning, options, [weakSelf, popped, weakReturning] {
    auto self = weakSelf.lock();
    if (!self) return;
    self->showTopPage();
    self->refreshBackButton();
    if (auto back = weakReturning.lock(); back && back == self->history_.back()) self->restoreKeyView(*back, *popped);
    popped->removeFromParentViewController();
    if (!self->cachedInfoVC_) {
      if (auto infoPage = std::dynamic_pointer_cast<RepositoryInfoPageVC>(popped)) {
        // Cleared, which ends its subscription, and kept for the next one.
        infoPage->setRepresentedObject(foundation::AnyValue());
        self->cachedInfoVC_ = infoPage;
      }
    }
  });
}

std::shared_ptr<RepositoryCollectionPageVC> ContentNavigatingVC::makeListPage(const std::vector<foundation::URL>& urls,
                                                                              const std::string& title) {
  auto page = appkit::make<RepositoryCollectionPageVC>();
  page->setTitle(title);
  page->setObject(service_->dataSourceForURLs(urls));
  return page;
}

namespace {

std::string resultsTitle(const std::string& query) { return "Results for \u201C" + catalog::keptTitle(query) + "\u201D"; }

}  // namespace

std::shared_ptr<RepositoryCollectionPageVC> ContentNavigatingVC::makeSearchResultsPage(const std::string& query) {
  auto page = appkit::make<RepositoryCollectionPageVC>();
  page->setTitle(resultsTitle(query));
  page->setEmptyText(noResultsText(query));
  page->setObject(service_->dataSourceForQuery(query));
  searchPage_ = page;
  return page;
}

std::shared_ptr<RepositoryInfoPageVC> ContentNavigatingVC::makeRepositoryPage(const foundation::URL& url) {
  auto page = std::move(cachedInfoVC_);
  cachedInfoVC_ = nullptr;
  if (!page) page = appkit::make<RepositoryInfoPageVC>();
  page->setObject(url);
  return page;
}

void ContentNavigatingVC::showSection(const std::shared_ptr<const CatalogSection>& section) {
  if (!section) return;
  for (const auto& page : sectionVCs_) {
    // The very object: a newer catalog's equal section gets its own page.
    if (page->object() && page->object()->get() == section.get()) {
      setRootPage(page);
      return;
    }
  }
  std::shared_ptr<SectionPage> page;
  if (section->type() == CatalogSection::SectionType::updates) {
    page = appkit::make<UpdateOverviewPageVC>();
  } else {
    page = appkit::make<ContentPageVC>();
  }
  page->setObject(section);
  sectionVCs_.push_back(page);
  setRootPage(page);
}

void ContentNavigatingVC::search(const std::string& query) {
  if (query.empty()) return;
  // A search over the results of another shows its own in that page, as a
  // page made for it would show them; the widgets and cells stay.
  if (auto shown = searchPage_.lock(); shown && history_.size() == 1 && history_.front() == shown) {
    shown->showAnotherList(resultsTitle(query), noResultsText(query), service_->dataSourceForQuery(query));
    return;
  }
  setRootPage(makeSearchResultsPage(query));
}

void ContentNavigatingVC::showList(const std::vector<foundation::URL>& urls, const std::string& title) {
  if (urls.empty()) return;
  auto page = makeListPage(urls, title);
  // A See All page of a section's block follows that block when a newer
  // catalog arrives.
  if (auto node = listNodeShown(urls, title)) {
    auto sectionPage = std::dynamic_pointer_cast<SectionPage>(history_.back());
    std::erase_if(listOrigins_, [](const ListOrigin& origin) { return origin.page.expired(); });
    listOrigins_.push_back(ListOrigin{page, sectionPage, *node, (*sectionPage->object())->content()[*node].title()});
  }
  page->takeKeyboardWhenShown();
  pushPage(page, appkit::NSViewControllerTransitionSlideForward);
}

std::optional<std::size_t> ContentNavigatingVC::listNodeShown(const std::vector<foundation::URL>& urls,
                                                              const std::string& title) const {
  if (history_.empty()) return std::nullopt;
  auto page = std::dynamic_pointer_cast<ContentPageVC>(history_.back());
  if (!page || !page->object() || !*page->object()) return std::nullopt;
  const auto& nodes = (*page->object())->content();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CatalogContent& node = nodes[i];
    if (node.kind() != CatalogContent::Case::smallList || node.title().value_or("") != title) continue;
    const auto& source = node.dataSource();
    if (source.kind() == CatalogContent::DataSource::Case::search) return i;
    // The block's records may carry another spelling of an address.
    const auto& listed = source.urls();
    if (listed.size() != urls.size()) continue;
    bool same = true;
    for (std::size_t u = 0; same && u < urls.size(); ++u) same = listed[u].repositoryKey() == urls[u].repositoryKey();
    if (same) return i;
  }
  return std::nullopt;
}

void ContentNavigatingVC::replaceSection(const std::shared_ptr<const CatalogSection>& old,
                                         const std::shared_ptr<const CatalogSection>& now) {
  if (!old || !now || old == now) return;
  std::shared_ptr<SectionPage> page;
  for (const auto& cached : sectionVCs_) {
    if (cached->object() && cached->object()->get() == old.get()) page = cached;
  }
  auto content = std::dynamic_pointer_cast<ContentPageVC>(page);
  const bool sameKind = page && (now->type() == CatalogSection::SectionType::updates
                                     ? std::dynamic_pointer_cast<UpdateOverviewPageVC>(page) != nullptr
                                     : content != nullptr);
  if (!sameKind) {
    showSection(now);
    return;
  }
  if (content) {
    content->replaceSection(now);
  } else {
    page->setObject(now);
  }
  followListOrigins(*page, *old, *now);
}

void ContentNavigatingVC::followListOrigins(const SectionPage& page, const CatalogSection& old, const CatalogSection& now) {
  std::erase_if(listOrigins_, [](const ListOrigin& origin) { return origin.page.expired(); });
  for (auto& origin : listOrigins_) {
    auto list = origin.page.lock();
    if (origin.sectionPage.lock().get() != &page || origin.node >= old.content().size()) continue;
    // The same place with the same title, else the first list of that
    // title; a block that is gone leaves its page as it is.
    const auto& nodes = now.content();
    auto fits = [&](std::size_t i) {
      return nodes[i].kind() == CatalogContent::Case::smallList && nodes[i].title() == origin.title;
    };
    std::optional<std::size_t> found;
    if (origin.node < nodes.size() && fits(origin.node)) found = origin.node;
    for (std::size_t i = 0; !found && i < nodes.size(); ++i) {
      if (fits(i)) found = i;
    }
    if (!found) continue;
    const bool changed = !(nodes[*found].dataSource() == old.content()[origin.node].dataSource());
    origin.node = *found;
    if (changed) list->setObject(dataSourceOfNode(nodes[*found].dataSource()));
  }
}

void ContentNavigatingVC::showRepository(const foundation::URL& url) {
  pushPage(makeRepositoryPage(url), appkit::NSViewControllerTransitionSlideForward);
}

void ContentNavigatingVC::preparePackagePage() {
  if (!cachedInfoVC_) cachedInfoVC_ = appkit::make<RepositoryInfoPageVC>();
  cachedInfoVC_->readmeWeb()->prepareEngine();
}

void ContentNavigatingVC::showArticle(const foundation::URL& url, const std::optional<foundation::URL>& imageURL) {
  auto parent = parentViewController();
  if (!parent) return;
  if (auto navigator = std::dynamic_pointer_cast<Navigator>(parent)) {
    navigator->showArticle(url, imageURL);
  } else if (auto above = navigatorOf(*parent)) {
    above->showArticle(url, imageURL);
  }
}

void ContentNavigatingVC::goBack() { popPage(appkit::NSViewControllerTransitionSlideBackward); }

void ContentNavigatingVC::navigateBack(const std::shared_ptr<appkit::NSObject>&) { goBack(); }

bool ContentNavigatingVC::validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) {
  if (actionOfItem(item) == appkit::Selector("navigateBack:")) return canGoBack();
  return true;
}

}  // namespace wendaro
