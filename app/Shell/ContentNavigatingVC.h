#pragma once
// The content pane of the main window: a stack of pages, a root page (a
// section's page, search results, at first a placeholder) and the list and
// package pages pushed above it, with a "Go Back" button in the top-left
// corner while there is something to go back to. Section pages are cached
// by section object (a newer catalog's objects get new pages), and one
// package page is kept for reuse. Articles go to the navigator above.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "app/Data/CatalogSection.h"
#include "app/Pages/Navigator.h"
#include "app/Pages/ObjectViewControllerBase.h"

namespace appkit {
class NSButton;
}

namespace wendaro {

class RepositoryInfoService;
class RepositoryInfoPageVC;
class RepositoryCollectionPageVC;

class ContentNavigatingVC : public basalt::OvViewControllerBase,
                            public Navigator,
                            public appkit::NSUserInterfaceValidations {
  APPKIT_CLASS(ContentNavigatingVC, basalt::OvViewControllerBase)

  using SectionPage = ObjectViewControllerBase<std::shared_ptr<const CatalogSection>>;

  ContentNavigatingVC();

  // The page stack; the last page is on screen. Never empty after set-up.
  const std::vector<std::shared_ptr<appkit::NSViewController>>& history() const { return history_; }
  // Every section page made so far, in order of creation.
  const std::vector<std::shared_ptr<SectionPage>>& sectionVCs() const { return sectionVCs_; }
  const std::shared_ptr<RepositoryInfoPageVC>& cachedInfoVC() const { return cachedInfoVC_; }
  // "Go Back", made on first use.
  const std::shared_ptr<appkit::NSButton>& backButton();

  void setup() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  // The page becomes the only page, without a transition. Pages dropped
  // from the stack that are not section pages leave the children, so they
  // are released; the section page that leaves is hidden in the pane, and
  // a results or list page that was on screen hears nothing more at once
  // and goes after the new page's frame.
  void setRootPage(const std::shared_ptr<appkit::NSViewController>& page);
  void pushPage(const std::shared_ptr<appkit::NSViewController>& page, appkit::NSViewControllerTransitionOptions options);
  // Nothing with fewer than two pages. The first popped package page is
  // cleared and kept for the next repository.
  void popPage(appkit::NSViewControllerTransitionOptions options);

  std::shared_ptr<RepositoryCollectionPageVC> makeListPage(const std::vector<foundation::URL>& urls,
                                                           const std::string& title);
  // Titled "Results for “query”", the query as given up to its first
  // `catalog::maximumTitleLength` characters, on one line (as catalog titles
  // are kept: catalog::keptTitle).
  std::shared_ptr<RepositoryCollectionPageVC> makeSearchResultsPage(const std::string& query);
  // The cached package page (the cache emptied) or a new one, showing the URL.
  std::shared_ptr<RepositoryInfoPageVC> makeRepositoryPage(const foundation::URL& url);

  void showSection(const std::shared_ptr<const CatalogSection>& section) override;
  // A catalog arrived: the section's page shows the newer version in place
  // (its scroll position and selection kept), the See All pages pushed
  // from its blocks show their blocks' new lists (or stay as they are when
  // their block is gone), and the pages above it stay, with the way back.
  // A page of another kind (the section changed its type) is made anew as
  // the root.
  void replaceSection(const std::shared_ptr<const CatalogSection>& old,
                      const std::shared_ptr<const CatalogSection>& now) override;
  void search(const std::string& query) override;
  void showList(const std::vector<foundation::URL>& urls, const std::string& title) override;
  void showRepository(const foundation::URL& url) override;
  // The page the next showRepository will use (the kept one, else one made
  // now and kept) starts its README view's web engine, which it lets go
  // again after showing nothing for a while.
  void preparePackagePage() override;
  void showArticle(const foundation::URL& url, const std::optional<foundation::URL>& imageURL) override;
  void goBack() override;
  bool canGoBack() const override { return history_.size() > 1; }

  void navigateBack(const std::shared_ptr<appkit::NSObject>& sender);
  bool validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) override;

 private:
  // Hidden with fewer than two pages; put above the pages again.
  void refreshBackButton();
  // A navigation that came while a transition ran may have made a page the
  // top whose view the transition took away at its end, or left where that
  // navigation's start aimed (a push during a push's slide): it comes back
  // filling the pane.
  void showTopPage();
  // The page's view fills the pane and follows its size.
  void fitPageView(appkit::NSViewController& page);
  bool isSectionPage(const appkit::NSViewController& page) const;
  // A results or list page that left the screen as a root: its
  // subscriptions end now, the page itself after the next frame.
  void releaseAfterNextFrame(std::shared_ptr<RepositoryCollectionPageVC> page);
  // A cached section page that leaves the screen for another root stays
  // in the pane, hidden (its widgets keep their text layouts and styles),
  // and is shown again there when its section is chosen; its controllers
  // are told of both as when its view leaves and comes back.
  void hideSectionPage(appkit::NSViewController& page);
  void showSectionPageAgain(appkit::NSViewController& page);
  // The view of the page that had the keyboard when a page was pushed over
  // it gets it back when that page is popped.
  void rememberKeyView(appkit::NSViewController& page);
  void restoreKeyView(appkit::NSViewController& page, appkit::NSViewController& popped);

  // The block of a section page a See All page was pushed from: its node's
  // place in the section, and its title.
  struct ListOrigin {
    std::weak_ptr<RepositoryCollectionPageVC> page;
    std::weak_ptr<SectionPage> sectionPage;
    std::size_t node = 0;
    std::optional<std::string> title;
  };
  // The list node of the section on screen whose block shows these
  // repositories under this title, if any.
  // The last results page made; a search while it is the only page shows
  // its results there.
  std::weak_ptr<RepositoryCollectionPageVC> searchPage_;
  std::optional<std::size_t> listNodeShown(const std::vector<foundation::URL>& urls, const std::string& title) const;
  void followListOrigins(const SectionPage& page, const CatalogSection& old, const CatalogSection& now);

  std::vector<ListOrigin> listOrigins_;
  std::vector<std::shared_ptr<appkit::NSViewController>> history_;
  std::vector<std::shared_ptr<SectionPage>> sectionVCs_;
  std::shared_ptr<appkit::NSButton> backButton_;
  std::shared_ptr<RepositoryInfoService> service_;
  std::shared_ptr<RepositoryInfoPageVC> cachedInfoVC_;
  // Per page below the top: the view that had the keyboard at the push.
  std::vector<std::pair<std::weak_ptr<appkit::NSViewController>, std::weak_ptr<appkit::NSView>>> keyViews_;
};

}  // namespace wendaro
