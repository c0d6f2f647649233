#pragma once
// OvWebViewController: a page of web content. Its view is a web view; its
// represented object says what to show (a URL, a URL request or a URL text)
// and it is the web view's navigation delegate, logging every step under the
// module name "WVC" and allowing every navigation. Pages see its own user
// agent, "<name>/<version> Tove/0.1". Main thread only.
//
// Objects given before the view exists are dropped with an error line: the
// controller keeps no queue of pending loads.

#include <memory>
#include <optional>
#include <string>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Basalt/console/ModuleLogger.h"
#include "Platform/WebKit/WKWebView.h"

namespace basalt {

class OvWebViewController : public OvViewControllerBase, public webkit::WKNavigationDelegate {
  APPKIT_CLASS(OvWebViewController, OvViewControllerBase)

  OvWebViewController() = default;

  // The application's name and version from the main bundle, then " Tove/0.1".
  static std::string defaultUserAgent();

  // Both are used when the view is made; later changes do not reach an
  // existing web view. An empty or absent user agent leaves the web view's own.
  std::optional<std::string> wvUserAgent = defaultUserAgent();
  webkit::WKWebViewConfiguration wvConfig{};
  const std::shared_ptr<ModuleLogger> log = ModuleLogger::named("WVC");

  // The view when it is loaded and is a web view; never loads the view.
  std::shared_ptr<webkit::WKWebView> webView() const;
  // Shows an HTML text (no base URL) in the web view.
  virtual void loadHTML(const std::string& html);
  // Loads what the object names: a text (a URL relative to the page shown),
  // a URL or a URL request.
  virtual void loadObject(const foundation::AnyValue& object);

  std::shared_ptr<NSView> makeView() override;
  // An equal URL changes nothing; anything else is stored and loaded again.
  void setRepresentedObject(const foundation::AnyValue& object) override;

  // --- Navigation delegate: every step is a log line; every question is
  // answered allow.
  void webView_decidePolicyForNavigationAction_decisionHandler(
      const std::shared_ptr<webkit::WKWebView>& webView, const webkit::WKNavigationAction& action,
      std::function<void(webkit::WKNavigationActionPolicy)> decisionHandler) override;
  void webView_decidePolicyForNavigationResponse_decisionHandler(
      const std::shared_ptr<webkit::WKWebView>& webView, const webkit::WKNavigationResponse& response,
      std::function<void(webkit::WKNavigationResponsePolicy)> decisionHandler) override;
  void webView_didStartProvisionalNavigation(const std::shared_ptr<webkit::WKWebView>& webView,
                                             const std::shared_ptr<webkit::WKNavigation>& navigation) override;
  void webView_didReceiveServerRedirectForProvisionalNavigation(
      const std::shared_ptr<webkit::WKWebView>& webView, const std::shared_ptr<webkit::WKNavigation>& navigation) override;
  void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<webkit::WKWebView>& webView,
                                                      const std::shared_ptr<webkit::WKNavigation>& navigation,
                                                      const foundation::Error& error) override;
  void webView_didCommitNavigation(const std::shared_ptr<webkit::WKWebView>& webView,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override;
  void webView_didFinishNavigation(const std::shared_ptr<webkit::WKWebView>& webView,
                                   const std::shared_ptr<webkit::WKNavigation>& navigation) override;
  void webView_didFailNavigation_withError(const std::shared_ptr<webkit::WKWebView>& webView,
                                           const std::shared_ptr<webkit::WKNavigation>& navigation,
                                           const foundation::Error& error) override;
  // Only logged: the page is not loaded again.
  void webViewWebContentProcessDidTerminate(const std::shared_ptr<webkit::WKWebView>& webView,
                                            webkit::WKWebContentProcessTerminationReason reason) override;
};

}  // namespace basalt
