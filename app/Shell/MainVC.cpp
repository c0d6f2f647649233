#include "app/Shell/MainVC.h"

#include <algorithm>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/console/Logger.h"
#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Text/NSSearchField.h"
#include "app/Pages/ArticleInfo.h"
#include "app/Pages/RepoCollectionScrollView.h"
#include "app/Pages/URLRepresentingType.h"
#include "app/Pages/WebArticlePageVC.h"
#include "app/Shell/CatalogSidebarVC.h"
#include "app/Shell/ContentNavigatingVC.h"
#include "app/Shell/MainWC.h"
#include "app/Updates/UpdateOverviewPageVC.h"

namespace wendaro {

APPKIT_DEFINE_CLASS(MainVC, basalt::OvViewControllerBase, cls.addAction("navigateBack:", &MainVC::navigateBack);
                    cls.addAction("addFolder:", &MainVC::addFolder);)

std::shared_ptr<ContentNavigatingVC> MainVC::contentNavigator() const {
  return requiredChildViewControllerOfClass<ContentNavigatingVC>();
}

std::shared_ptr<appkit::NSViewController> MainVC::presentedPage() const {
  for (const auto& child : childViewControllers()) {
    if (child != splitView_) return child;
  }
  return nullptr;
}

std::shared_ptr<appkit::NSView> MainVC::makeView() {
  addChildViewController(splitView_);
  auto view = viewFactory()->makeConfiguredView([](appkit::NSView& v) {
    v.setTranslatesAutoresizingMaskIntoConstraints(true);
    v.setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
    v.setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::horizontal);
    v.setContentHuggingPriority(250, appkit::NSLayoutConstraintOrientation::vertical);
  });
  auto split = splitView_->view();
  split->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->addSubview(split);
  pinSplitView(view);
  return view;
}

void MainVC::pinSplitView(const std::shared_ptr<appkit::NSView>& view) {
  auto split = splitView_->view();
  if (split->superview() != view) view->addSubview(split);
  split->setTranslatesAutoresizingMaskIntoConstraints(false);
  // A view taken out of its superview loses its constraints there: a
  // presentation's transition does that to the split view.
  bool pinned = !splitEdges_.empty() &&
                std::all_of(splitEdges_.begin(), splitEdges_.end(), [](const auto& c) { return c->isActive(); });
  if (pinned) return;
  splitEdges_ = appkit::NSLayoutConstraint::edgeConstraints(split, view, appkit::NSEdgeInsets{});
  appkit::NSLayoutConstraint::activateConstraints(splitEdges_);
}

std::shared_ptr<appkit::NSView> MainVC::sidebarView() const {
  return splitView_->requiredChildViewControllerOfClass<CatalogSidebarVC>()->view();
}

void MainVC::presentPage(const std::shared_ptr<appkit::NSViewController>& page, appkit::NSViewControllerTransitionOptions options) {
  auto window = view()->window();
  keyViewBeforePresenting_ = std::dynamic_pointer_cast<appkit::NSView>(window ? window->firstResponder() : nullptr);
  addChildViewController(page);
  auto pageView = page->view();
  pageView->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
  pageView->setTranslatesAutoresizingMaskIntoConstraints(true);
  pageView->setFrame(view()->bounds());
  sidebarView()->setHidden(true);
  // The window's page is covered from the start of the slide: Tab goes
  // round the page that comes, never to what lies under it.
  splitView_->view()->setRefusesKeyboardInside(true);
  std::weak_ptr<appkit::NSViewController> weakPage = page;
  transitionFromViewController_toViewController_options_completionHandler(splitView_, page, options, [weakPage] {
    if (auto shown = weakPage.lock()) resizeCollectionViewsToContent(*shown->view());
  });
  // The page takes the keyboard as it comes: nothing under it keeps it.
  if (window) {
    auto focused = std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder());
    if (!focused || !focused->isDescendantOf(*pageView)) window->makeFirstResponder(initialKeyView(*page));
  }
}

std::shared_ptr<appkit::NSResponder> MainVC::initialKeyView(appkit::NSViewController& page) {
  if (auto article = dynamic_cast<WebArticlePageVC*>(&page)) return article->webView();
  return page.sharedAs<appkit::NSResponder>();
}

void MainVC::dismissPresentedPage(appkit::NSViewControllerTransitionOptions options) {
  auto page = presentedPage();
  // A page already sliding away (Done clicked twice) is not taken away a
  // second time: that slide would start from where the first one had got
  // to and leave the split view there.
  if (!page || page == leavingPage_.lock()) {
    basalt::console::log("nothing is being presented, can't go back ...");
    return;
  }
  leavingPage_ = page;
  // The presentation took the split view out, and its edges with it: it
  // slides back in placed by its frame and is pinned again at the end.
  auto split = splitView_->view();
  if (split->superview() != view()) {
    split->setAutoresizingMask(appkit::NSViewWidthSizable | appkit::NSViewHeightSizable);
    split->setTranslatesAutoresizingMaskIntoConstraints(true);
  }
  // Whether the keyboard is in the page that goes: GTK hands the focus of a
  // widget it takes away to the window's first control (the main menu's
  // button) before the slide ends, and that is no place the user chose.
  auto window = view()->window();
  auto focusedNow = std::dynamic_pointer_cast<appkit::NSView>(window ? window->firstResponder() : nullptr);
  const bool keyboardInPage = !focusedNow || focusedNow->isDescendantOf(*page->view());
  std::weak_ptr<MainVC> weakSelf = sharedAs<MainVC>();
  transitionFromViewController_toViewController_options_completionHandler(page, splitView_, options, [weakSelf, page, keyboardInPage] {
    page->removeFromParentViewController();
    auto self = weakSelf.lock();
    if (!self) return;
    // A back that came while the page still slid in: the end of that slide
    // took the split view out.
    if (!self->presentedPage()) self->pinSplitView(self->view());
    self->sidebarView()->setHidden(false);
    self->splitView_->view()->setRefusesKeyboardInside(false);
    auto window = self->splitView_->view()->window();
    // The keyboard goes back where it was before the page came (a text's
    // link, a cell), else to the window.
    if (window) {
      auto focused = std::dynamic_pointer_cast<appkit::NSView>(window->firstResponder());
      if (keyboardInPage || !focused || focused->window() != window || focused->isHiddenOrHasHiddenAncestor()) {
        auto before = self->keyViewBeforePresenting_.lock();
        bool back = before && before->window() == window && !before->isHiddenOrHasHiddenAncestor() && before->canBecomeKeyView();
        window->makeFirstResponder(back ? std::static_pointer_cast<appkit::NSResponder>(before) : nullptr);
      }
    }
    self->keyViewBeforePresenting_.reset();
    if (auto mainWC = std::dynamic_pointer_cast<MainWC>(window ? window->windowController() : nullptr)) {
      mainWC->setActiveToolbarItems({});
    }
  });
}

void MainVC::showSection(const std::shared_ptr<const CatalogSection>& section) { contentNavigator()->showSection(section); }

void MainVC::replaceSection(const std::shared_ptr<const CatalogSection>& old,
                            const std::shared_ptr<const CatalogSection>& now) {
  contentNavigator()->replaceSection(old, now);
}

void MainVC::search(const std::string& query) { contentNavigator()->search(query); }

void MainVC::showList(const std::vector<foundation::URL>& urls, const std::string& title) {
  contentNavigator()->showList(urls, title);
}

void MainVC::showRepository(const foundation::URL& url) { contentNavigator()->showRepository(url); }

void MainVC::showArticle(const foundation::URL& url, const std::optional<foundation::URL>& imageURL) {
  if (presentedPage()) {
    basalt::console::log("an article is already presented, not showing:", url.absoluteString());
    return;
  }
  auto page = appkit::make<WebArticlePageVC>();
  auto pageView = page->view();
  pageView->setWantsLayer(true);
  if (auto layer = pageView->layer()) {
    // The colour as it is now, not one that follows the appearance.
    auto c = appkit::NSColor::textBackgroundColor()->components();
    layer->backgroundColor = appkit::NSColor::withRed(c.red, c.green, c.blue, c.alpha);
  }
  page->setObject(ArticleInfo{url, imageURL});
  presentPage(page, appkit::NSViewControllerTransitionSlideUp);
}

void MainVC::goBack() { dismissPresentedPage(appkit::NSViewControllerTransitionSlideDown); }

bool MainVC::canGoBack() const { return presentedPage() != nullptr; }

// The window's Back command reaches this controller from wherever the
// keyboard is, the sidebar included, where the content navigator is not
// in the responder chain: with no page presented it goes back in the
// content pane.
void MainVC::navigateBack(const std::shared_ptr<appkit::NSObject>& sender) {
  if (canGoBack()) {
    goBack();
  } else if (auto navigator = contentNavigator(); navigator->canGoBack()) {
    navigator->navigateBack(sender);
  }
}

bool MainVC::validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) {
  if (actionOfItem(item) == appkit::Selector("navigateBack:")) return canGoBack() || contentNavigator()->canGoBack();
  return true;
}

void MainVC::activateSearchField() {
  auto sidebar = childViewControllerOfClass<CatalogSidebarVC>();
  if (!sidebar) return;
  auto field = sidebar->view()->requiredSubviewOfClass<appkit::NSSearchField>();
  if (auto window = field->window()) window->makeFirstResponder(field);
}

void MainVC::addFolder(const std::shared_ptr<appkit::NSObject>&) {
  if (openPanel_ && openPanel_->isRunning()) return;
  openPanel_ = UpdateOverviewPageVC::makeFolderPanel();
  std::weak_ptr<MainVC> weakSelf = sharedAs<MainVC>();
  openPanel_->beginSheetModalForWindow(view()->window(), [weakSelf](appkit::NSModalResponse response) {
    auto self = weakSelf.lock();
    if (!self) return;
    auto panel = std::move(self->openPanel_);
    if (response != appkit::NSModalResponseOK || !panel) return;
    if (self->presentedPage()) self->dismissPresentedPage(appkit::NSViewControllerTransitionNone);
    auto sidebar = self->childViewControllerOfClass<CatalogSidebarVC>();
    if (!sidebar || !sidebar->sectionTreeVC->showUpdatesSection()) {
      basalt::console::error("no updates section to add folders to");
      return;
    }
    const auto& history = self->contentNavigator()->history();
    auto page = history.empty() ? nullptr : std::dynamic_pointer_cast<UpdateOverviewPageVC>(history.back());
    if (page) page->addFolders(panel->URLs(), true);
  });
}

}  // namespace wendaro
