#pragma once
// Navigation in the main window goes through this interface: pages and views
// never make or show other pages themselves, they find the nearest enclosing
// navigator (`navigatorOf`) and ask it. The content navigator and the main
// view controller of the shell are the two that conform.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/NSViewController.h"
#include "Platform/Foundation/URL.h"
#include "app/Data/CatalogSection.h"

namespace wendaro {

class Navigator {
 public:
  virtual ~Navigator() = default;
  // The page of a sidebar section, as the only page of the content pane.
  virtual void showSection(const std::shared_ptr<const CatalogSection>& section) = 0;
  // The search results for the query, as the only page.
  virtual void search(const std::string& query) = 0;
  // Pushes a page that lists the repositories under the title.
  virtual void showList(const std::vector<foundation::URL>& urls, const std::string& title) = 0;
  // Pushes the package page of the repository.
  virtual void showRepository(const foundation::URL& url) = 0;
  // A package page may be asked for soon (the pointer or the keyboard
  // rests on a package cell): what it takes long to start, starts now. By
  // default nothing.
  virtual void preparePackagePage() {}
  // The web page of the URL as a full-window article page.
  virtual void showArticle(const foundation::URL& url, const std::optional<foundation::URL>& imageURL) = 0;
  // A newer catalog replaced the section `old` by `now` (the section at its
  // place): the page of `old` shows `now`. A navigator that keeps no pages
  // shows `now`'s page.
  virtual void replaceSection(const std::shared_ptr<const CatalogSection>& old,
                              const std::shared_ptr<const CatalogSection>& now) {
    (void)old;
    showSection(now);
  }
  virtual void goBack() = 0;
  // Whether goBack would do something.
  virtual bool canGoBack() const = 0;
};

// The nearest ancestor view controller (through uxParent) that is a
// navigator, never the controller itself: a navigator that asks gets the one
// above it. None when no ancestor is one.
std::shared_ptr<Navigator> navigatorOf(appkit::NSViewController& controller);

}  // namespace wendaro
