#pragma once
// A web page shown as an article over the window's content: a thin header
// bar with the page's title, a share button and "Done" (which goes back),
// above the page. Links that stay on the article's page (a fragment or a
// query) load in place; every other link opens outside, through
// openURLOutside. Only web pages load. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/UI/AppKit/Views/OvStatusPageView.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/NSUserInterfaceValidations.h"
#include "Platform/WebKit/WKWebView.h"
#include "app/Pages/ArticleInfo.h"
#include "app/Pages/ObjectViewControllerBase.h"
#include "app/Pages/URLSharingButtonVC.h"

namespace wendaro {

class WebArticlePageVC : public ObjectViewControllerBase<ArticleInfo>,
                         public webkit::WKNavigationDelegate,
                         public appkit::NSUserInterfaceValidations {
  APPKIT_CLASS(WebArticlePageVC, basalt::OvViewControllerBase)

  WebArticlePageVC() = default;
  ~WebArticlePageVC() override;

  // Made on first use and kept.
  const std::shared_ptr<webkit::WKWebView>& webView();
  const std::shared_ptr<URLSharingButtonVC>& sharingButton();
  const std::shared_ptr<appkit::NSTextField>& titleView();
  const std::shared_ptr<appkit::NSButton>& backButton();
  // Over the page while it loads (a spinner from half a second on), when
  // it could not be loaded and when its web process ended, with the reason
  // and "Try Again".
  const std::shared_ptr<basalt::OvStatusPageView>& statusView();

  // Also shows the title in the header; an empty one hides it there. Kept
  // as catalog titles are (catalog::keptTitle).
  void setTitle(std::optional<std::string> title) override;

  // Asks the enclosing navigator to go back.
  void navigateBack(const std::shared_ptr<appkit::NSObject>& sender);
  void reload(const std::shared_ptr<appkit::NSObject>& sender);
  // Escape closes the page as Done does.
  void keyDown(const appkit::NSEvent& event) override;
  // navigateBack: is enabled when the enclosing navigator can go back.
  bool validateUserInterfaceItem(const std::shared_ptr<appkit::NSObject>& item) override;

  void objectDidChange(const ArticleInfo& info) override;
  void objectDidClear() override;
  std::shared_ptr<appkit::NSView> makeView() override;

  void webView_decidePolicyForNavigationAction_decisionHandler(
      const std::shared_ptr<webkit::WKWebView>& webView, const webkit::WKNavigationAction& action,
      std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) override;
  void webView_didCommitNavigation(const std::shared_ptr<webkit::WKWebView>& webView,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override;
  void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<webkit::WKWebView>& webView,
                                                      const std::shared_ptr<webkit::WKNavigation>& navigation,
                                                      const foundation::Error& error) override;
  // The web process ended: the status view says so in the page's place,
  // with Try Again, which loads the article in a new one.
  void webViewWebContentProcessDidTerminate(const std::shared_ptr<webkit::WKWebView>& webView,
                                            webkit::WKWebContentProcessTerminationReason reason) override;

 private:
  // Loads the article's page, or the blank page of one that is no web
  // page (which then says so).
  void loadArticle(const ArticleInfo& info);
  void showLoadFailure(const std::optional<foundation::Error>& error);
  // The message over the hidden web view, with Try Again for a web page;
  // the keyboard that was in the web view goes to Try Again (else Done).
  void showMessageInPlace(const std::string& title, const std::string& detail);
  void showTitle(const std::optional<std::string>& title);

  std::shared_ptr<webkit::WKWebView> webView_;
  std::shared_ptr<URLSharingButtonVC> sharingButton_;
  std::shared_ptr<appkit::NSTextField> titleView_;
  std::shared_ptr<appkit::NSButton> backButton_;
  std::shared_ptr<basalt::OvStatusPageView> statusView_;
  std::optional<webkit::WKWebView::TitleObserverID> titleObserver_;
  // The blank page of a clear, or of an article that is no web page, is
  // loading: the one navigation off the web that is allowed.
  bool blankPending_ = false;
};

}  // namespace wendaro
