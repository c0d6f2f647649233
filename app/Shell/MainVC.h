#pragma once
// The main window's content: the split view of sidebar and content
// navigator, over which a full-window page (a web article) can be
// presented with a slide. As a navigator it presents articles itself and
// hands everything else to the content navigator; its "back" only takes a
// presented page away.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/NSOpenPanel.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "app/Pages/Navigator.h"
#include "app/Shell/MainSplitVC.h"
#include "app/Shell/SearchFieldActivator.h"

namespace wendaro {

class ContentNavigatingVC;

class MainVC : public basalt::OvViewControllerBase,
               public Navigator,
               public SearchFieldActivator,
               public appkit::NSUserInterfaceValidations {
  APPKIT_CLASS(MainVC, basalt::OvViewControllerBase)

  MainVC() = default;

  // Made with the controller, never replaced.
  const std::shared_ptr<MainSplitVC>& splitView() const { return splitView_; }
  // The content pane of the split view.
  std::shared_ptr<ContentNavigatingVC> contentNavigator() const;
  // The presented page, if any: a child other than the split view.
  std::shared_ptr<appkit::NSViewController> presentedPage() const;

  std::shared_ptr<appkit::NSView> makeView() override;

  // Presents a full-window page over the split view; the sidebar hides.
  void presentPage(const std::shared_ptr<appkit::NSViewController>& page, appkit::NSViewControllerTransitionOptions options);
  // Takes the presented page away; without one, or while it is already
  // leaving, logs and changes nothing.
  void dismissPresentedPage(appkit::NSViewControllerTransitionOptions options);

  void showSection(const std::shared_ptr<const CatalogSection>& section) override;
  void replaceSection(const std::shared_ptr<const CatalogSection>& old,
                      const std::shared_ptr<const CatalogSection>& now) override;
  void search(const std::string& query) override;
  void showList(const std::vector<foundation::URL>& urls, const std::string& title) override;
  void showRepository(const foundation::URL& url) override;
  void preparePackagePage() override;
  // A web article page slides up over the whole window. While one is
  // presented another request is logged and ignored: nothing on screen can
  // ask for it then.
  void showArticle(const foundation::URL& url, const std::optional<foundation::URL>& imageURL) override;
  void goBack() override;
  bool canGoBack() const override;

  // Dismisses the presented page; without one, goes back in the content
  // pane (the Back keys work wherever the keyboard is).
  void navigateBack(const std::shared_ptr<appkit::NSObject>& sender);
  bool validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) override;
  void activateSearchField() override;
  // "Add Folder…" from any page: the file chooser for folders; what is
  // chosen is added on the updates page, which is shown with its section
  // selected. On the updates page the page answers it itself.
  void addFolder(const std::shared_ptr<appkit::NSObject>& sender);

 private:
  std::shared_ptr<appkit::NSView> sidebarView() const;
  // What has the keyboard when a page is presented: an article's web view,
  // else the page itself (its first control holds it).
  static std::shared_ptr<appkit::NSResponder> initialKeyView(appkit::NSViewController& page);
  // The split view in the view, its edges pinned to the view's.
  void pinSplitView(const std::shared_ptr<appkit::NSView>& view);

  std::shared_ptr<MainSplitVC> splitView_ = appkit::make<MainSplitVC>();
  std::vector<std::shared_ptr<appkit::NSLayoutConstraint>> splitEdges_;
  // The presented page while its dismissal runs.
  std::weak_ptr<appkit::NSViewController> leavingPage_;
  // The view that had the keyboard when the presented page came: it gets
  // it back when the page goes.
  std::weak_ptr<appkit::NSView> keyViewBeforePresenting_;
  std::shared_ptr<appkit::NSOpenPanel> openPanel_;
};

}  // namespace wendaro
